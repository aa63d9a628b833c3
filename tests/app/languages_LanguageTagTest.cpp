// The language table: names of the languages document to tags, and the chosen language's tag.
#include "app/languages/LanguageTag.h"

#include <gtest/gtest.h>

namespace guida::testing {
namespace {

// Checks both lookups of the language table, from a language's name to its tag and from a chosen
// number through the list to a tag, with Italian as the answer when nothing matches.
TEST(LanguageTagTable, NamesMapToTagsAndUnknownIsItalian)
{
    struct Case {
        std::string_view lingua;
        std::string_view tag;
    };
    // Case and surrounding blanks do not matter, and a code with a region counts as its language.
    // A longer word that merely begins with a known name, such as "deutschland", does not match.
    const Case cases[] = {
        { "italiano", "it" },
        { "english", "en" },
        { "deutsch", "de" },
        { "Deutsch", "de" },
        { "  ENGLISH\n", "en" },
        { "tedesco", "de" },
        { "en_GB", "en" },
        { "de", "de" },
        { "français", "it" },
        { "", "it" },
        { "deutschland", "it" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageTag::for_lingua(c.lingua), c.tag) << "lingua \"" << c.lingua << "\"";
}

TEST(LanguageTagTable, ChosenLanguageIsFoundByItsNumber)
{
    const std::vector<classLingue> lingue {
        { "1", "italiano", nullptr },
        { "2", "english", nullptr },
        { "3", "deutsch", nullptr },
        { "4", std::nullopt, nullptr },
    };
    EXPECT_EQ(LanguageTag::for_id(lingue, "1"), "it");
    EXPECT_EQ(LanguageTag::for_id(lingue, "2"), "en");
    EXPECT_EQ(LanguageTag::for_id(lingue, "3"), "de");
    // Number 4 is in the list but has no name; "0" is not in the list at all. Both end at the
    // Italian fallback.
    EXPECT_EQ(LanguageTag::for_id(lingue, "4"), "it");
    EXPECT_EQ(LanguageTag::for_id(lingue, "0"), "it");
    EXPECT_EQ(LanguageTag::for_id({}, "2"), "it");
}

}
}
