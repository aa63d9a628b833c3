// Reading a per-language text list at the chosen language. A language number outside the list
// (language "0" before any language is chosen, or a number beyond the list) reads text 0 when
// there is one, else "" — never an index outside the list.
#pragma once

#include "engine/core/Text.h"

#include <optional>
#include <string>
#include <vector>

namespace guida {

// The list index of a language number written in decimal: number - 1, or -1 when unusable.
inline int language_index(const std::string& idLingua)
{
    auto n = engine::text::parse_int(idLingua);
    return n ? *n - 1 : -1;
}

inline const std::string& text_for_language(const std::vector<std::string>& texts, const std::string& idLingua)
{
    static const std::string empty;
    if (texts.empty())
        return empty;
    int i = language_index(idLingua);
    if (i < 0 || std::size_t(i) >= texts.size())
        return texts[0];
    return texts[std::size_t(i)];
}

}
