/*
 * Keeps a map of integers and texts in memory and mirrors it to one JSON file. The constructor
 * fills the map from the file; after that, reads are answered from memory, and a change goes into
 * the map first and then has save() write the whole map again. The outcome of that write stays in
 * m_unsaved, which the two setters consult before they skip an unchanged value.
 */
#include "engine/storage/Preferences.h"

#include "engine/core/Log.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace engine {

Preferences::Preferences(DataFolder& folder, std::string file_name)
    : m_folder(folder)
    , m_path(folder.root() + "/" + file_name)
{
    // No file yet is an ordinary start: the map stays empty and nothing is logged.
    if (!m_folder.file_exists(m_path))
        return;
    auto text = m_folder.read_text(m_path);
    if (!text) {
        log::error("preferences: " + text.error());
        return;
    }
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value for
    // the test below.
    auto document = nlohmann::json::parse(text.value(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        log::error("preferences: " + m_path + " is damaged; starting empty");
        return;
    }
    std::size_t dropped = 0;
    for (auto& [key, value] : document.items()) {
        if (value.is_string()) {
            m_values.emplace(key, value.get<std::string>());
        } else if (value.is_number_integer() && value >= std::numeric_limits<int>::min()
            && value <= std::numeric_limits<int>::max()) {
            // The range is tested on the JSON value first, because get<int>() narrows silently:
            // 2147483647 is kept, while 3000000000 is dropped, and so is 1.5, which is no integer.
            m_values.emplace(key, value.get<int>());
        } else {
            ++dropped;
        }
    }
    if (dropped > 0)
        log::error("preferences: " + m_path + " is damaged; dropped " + std::to_string(dropped) + " entries");
}

std::optional<int> Preferences::get_int(std::string_view key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end() || !std::holds_alternative<int>(found->second))
        return std::nullopt;
    return std::get<int>(found->second);
}

int Preferences::get_int(std::string_view key, int fallback) const { return get_int(key).value_or(fallback); }

std::optional<std::string> Preferences::get_string(std::string_view key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end() || !std::holds_alternative<std::string>(found->second))
        return std::nullopt;
    return std::get<std::string>(found->second);
}

std::string Preferences::get_string(std::string_view key, std::string_view fallback) const
{
    auto value = get_string(key);
    // Only a missing key or an integer gives the fallback; a stored empty text is returned as it
    // is.
    return value ? std::move(*value) : std::string(fallback);
}

void Preferences::set_int(std::string_view key, int value)
{
    // An unchanged value needs no save (each save flushes the file).
    if (auto found = m_values.find(key); found != m_values.end() && !m_unsaved && found->second == Value(value))
        return;
    // Replaces the whole variant, so a key that held a text becomes an integer.
    m_values.insert_or_assign(std::string(key), value);
    save();
}

void Preferences::set_string(std::string_view key, std::string_view value)
{
    if (auto found = m_values.find(key); found != m_values.end() && !m_unsaved && found->second == Value(std::string(value)))
        return;
    m_values.insert_or_assign(std::string(key), std::string(value));
    save();
}

void Preferences::remove(std::string_view key)
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return;
    m_values.erase(found);
    save();
}

bool Preferences::has_key(std::string_view key) const { return m_values.find(key) != m_values.end(); }

std::vector<std::pair<std::string, Preferences::Value>> Preferences::entries() const
{
    return { m_values.begin(), m_values.end() };
}

void Preferences::save() const
{
    auto document = nlohmann::json::object();
    // The visit writes the int or the string itself, so the JSON type tells the constructor which
    // kind to restore.
    for (const auto& [key, value] : m_values)
        std::visit([&, &key = key](const auto& v) { document[key] = v; }, value);
    // Texts set by the app may hold any bytes; bad UTF-8 is replaced rather than refused.
    auto text = document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    auto written = m_folder.write_atomic(m_path, text, WhenFull::FreeCachedPictures);
    m_unsaved = !written;
    if (!written)
        log::error("preferences: " + written.error());
}

}
