/*
 * Maps a language's name, or its id in the selector's list, to a language tag. for_id finds the
 * entry and hands its name to for_lingua, which normalises it and searches a fixed table; whatever
 * is not recognised ends as Italian, so callers need no error case.
 */
#include "app/languages/LanguageTag.h"

#include <array>
#include <cctype>
#include <utility>

namespace guida {

namespace {

// Only the searched name is folded, so entries here must be lower case with hyphens or they will
// not match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> Names { {
    { "italiano", LanguageTag::Italian },
    { "italian", LanguageTag::Italian },
    { "it", LanguageTag::Italian },
    { "english", LanguageTag::English },
    { "inglese", LanguageTag::English },
    { "en", LanguageTag::English },
    { "deutsch", LanguageTag::German },
    { "tedesco", LanguageTag::German },
    { "german", LanguageTag::German },
    { "de", LanguageTag::German },
    { "en-us", LanguageTag::English },
    { "en-gb", LanguageTag::English },
} };

// Trims white space, lowers the case and turns underscores into hyphens: " EN_us " becomes
// "en-us".
std::string folded(std::string_view text)
{
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}

std::string_view LanguageTag::for_lingua(std::string_view lingua)
{
    const std::string name = folded(lingua);
    for (const auto& [known, tag] : Names)
        if (name == known)
            return tag;
    return Italian;
}

std::string_view LanguageTag::for_id(const std::vector<classLingue>& lingue, const std::string& idLingua)
{
    // The first entry with this id decides, even when it has no name.
    for (const auto& lingua : lingue)
        if (lingua.id && *lingua.id == idLingua)
            return lingua.lingua ? for_lingua(*lingua.lingua) : Italian;
    return Italian;
}

}
