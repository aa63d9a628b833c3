// Numbers, sizes, dates and plurals per language.
#include "app/languages/LocalFormat.h"

#include <gtest/gtest.h>

namespace guida::testing {
namespace {

// Checks how LocalFormat writes numbers, sizes, dates, times, names and plurals, by building one
// formatter per language tag and comparing whole strings. The sizes use this no-break space, two
// bytes in UTF-8, so an ordinary space between number and unit would fail the comparison.
const std::string nbsp = "\xC2\xA0";

TEST(LocalFormat, NumbersSizesDatesAndTimesInEachLanguage)
{
    struct Case {
        std::string_view tag;
        std::string number;
        std::string big;
        std::string size;
        std::string small_size;
        std::string date;
        std::string long_date;
    };
    // The "fr" row stands for a tag without a format of its own and expects the Italian results.
    const Case cases[] = {
        { "it", "2,2", "12.345,0", "2,2" + nbsp + "MB", "512" + nbsp + "KB", "25/12/2026", "25 dicembre 2026" },
        { "en", "2.2", "12,345.0", "2.2" + nbsp + "MB", "512" + nbsp + "KB", "25/12/2026", "25 December 2026" },
        { "de", "2,2", "12.345,0", "2,2" + nbsp + "MB", "512" + nbsp + "KB", "25.12.2026", "25. Dezember 2026" },
        { "fr", "2,2", "12.345,0", "2,2" + nbsp + "MB", "512" + nbsp + "KB", "25/12/2026", "25 dicembre 2026" },
    };
    for (const auto& c : cases) {
        LocalFormat f(c.tag);
        EXPECT_EQ(f.number(2.23, 1), c.number) << c.tag;
        EXPECT_EQ(f.number(12345, 1), c.big) << c.tag;
        // 2306867 divided by 1048576 is just under 2.2, so units step by 1024. Below one megabyte
        // the size is in whole KB.
        EXPECT_EQ(f.size(2306867), c.size) << c.tag;
        EXPECT_EQ(f.size(512 * 1024), c.small_size) << c.tag;
        EXPECT_EQ(f.date({ 2026, 12, 25 }), c.date) << c.tag;
        EXPECT_EQ(f.long_date({ 2026, 12, 25 }), c.long_date) << c.tag;
        // Times are minutes since midnight: 510 gives 8:30, with no leading zero.
        EXPECT_EQ(f.time(8 * 60 + 30), "8:30") << c.tag;
    }
    // Italian leaves four digits ungrouped and starts grouping at five, as in 12.345 above;
    // English groups four already.
    EXPECT_EQ(LocalFormat("it").number(1234), "1234");
    EXPECT_EQ(LocalFormat("en").number(1234), "1,234");
    // The value rounds to zero, and the minus sign must go with it.
    EXPECT_EQ(LocalFormat("it").number(-0.04, 1), "0,0");
    EXPECT_EQ(LocalFormat("de").size(3ull << 30), "3,0" + nbsp + "GB");
    // Ten bytes round up to 1 KB, so a file that has content is not shown as 0.
    EXPECT_EQ(LocalFormat("it").size(10), "1" + nbsp + "KB");
}

TEST(LocalFormat, NamesAndPlurals)
{
    // Weekdays count from 0 for Monday to 6 for Sunday, while months count from 1.
    EXPECT_EQ(LocalFormat("it").weekday(0), "lunedì");
    EXPECT_EQ(LocalFormat("de").weekday(6), "Sonntag");
    EXPECT_EQ(LocalFormat("en").month(3), "March");
    const LocalFormat it("it");
    EXPECT_EQ(it.plural(1, "file non scaricato", "file non scaricati"), "file non scaricato");
    // Zero takes the plural form; only 1 takes the singular.
    EXPECT_EQ(it.plural(0, "file non scaricato", "file non scaricati"), "file non scaricati");
    EXPECT_EQ(it.plural(2, "file non scaricato", "file non scaricati"), "file non scaricati");
}

}
}
