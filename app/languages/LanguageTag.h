// The one table from a language's name in the languages document ("italiano", "english",
// "deutsch") to its language tag ("it", "en", "de"). Text layout (hyphenation), the screen
// reader's voice and search all ask it, so the three always agree on the language.
#pragma once

#include "app/content/classLingue.h"

#include <string>
#include <string_view>
#include <vector>

namespace guida {

class LanguageTag {
public:
    static constexpr std::string_view Italian { "it" };
    static constexpr std::string_view English { "en" };
    static constexpr std::string_view German { "de" };

    // The tag of a language name, ignoring case and surrounding blanks; the name may also be
    // the tag itself or the language's name in Italian or English. Italian when unknown, since
    // the guide's own texts are Italian first.
    static std::string_view for_lingua(std::string_view lingua);

    // The tag of the language numbered idLingua in `lingue` (MANAGER::idLingua against the
    // selector's list); Italian when no language has that number or it has no name.
    static std::string_view for_id(const std::vector<classLingue>& lingue, const std::string& idLingua);
};

}
