/*
 * Keeps the starred folders as one preference text, a folder per line, and a list in memory that
 * is read from it once at construction. Each accepted toggle writes the whole list back.
 */
#include "app/favourites/Favourites.h"

#include "engine/storage/Preferences.h"

#include <algorithm>

namespace guida {

namespace {

bool usable(std::string_view folder)
{
    // The line break separates folders in the stored text, so a folder containing one would come
    // back as two.
    return !folder.empty() && folder.find_first_of("\r\n") == std::string_view::npos;
}

}

Favourites::Favourites(engine::Preferences& preferences)
    : m_preferences(preferences)
{
    std::string stored = preferences.get_string(PreferenceKey, "");
    std::size_t start = 0;
    while (start < stored.size()) {
        std::size_t end = stored.find('\n', start);
        std::string folder = stored.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Blank lines and repeats in the stored text are dropped here, and the first of equal
        // folders keeps its place.
        if (usable(folder) && !contains(folder))
            m_folders.push_back(std::move(folder));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

bool Favourites::contains(std::string_view folder) const
{
    return std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end();
}

void Favourites::toggle(std::string_view folder)
{
    if (!usable(folder))
        return;
    auto found = std::find(m_folders.begin(), m_folders.end(), folder);
    if (found != m_folders.end())
        m_folders.erase(found);
    else
        m_folders.emplace_back(folder);
    save();
}

void Favourites::save()
{
    std::string text;
    // No folder in the list is empty, so the text is empty only before the first one, and the
    // separator goes strictly between folders.
    for (const auto& folder : m_folders)
        text += (text.empty() ? "" : "\n") + folder;
    m_preferences.set_string(PreferenceKey, text);
}

std::vector<SchedaPtr> Favourites::cards(const GuideContent& guide) const
{
    std::vector<SchedaPtr> out;
    // A folder without a card is skipped here but stays in m_folders, so its star returns if the
    // card does.
    for (const auto& folder : m_folders)
        if (SchedaPtr card = guide.scheda_by_folder(folder))
            out.push_back(std::move(card));
    return out;
}

}
