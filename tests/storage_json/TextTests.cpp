/*
 * Table-driven checks of the UTF-8 text helpers: measuring, replacing, splitting, trimming,
 * parsing integers and searching. Each test lists inputs with the expected result and runs them
 * through one function, printing the input when a case fails. Most rows sit on a boundary, such as
 * malformed bytes, empty arguments or the ends of the int range, so a change in a helper's edge
 * behaviour shows up as a single named case.
 */
#include "engine/core/Text.h"

#include <gtest/gtest.h>

#include <climits>

using namespace engine;

TEST(Text, Utf16LengthCountsCodeUnits)
{
    struct Case {
        std::string_view text;
        std::size_t expected;
    };
    // Valid characters count one unit up to U+FFFF and two above it, so the mixed row is 1 + 2 + 1
    // + 4 = 8. Malformed input is never skipped or rejected: in these rows each bad byte counts as
    // one unit, so a four-byte sequence above the Unicode range gives 4.
    const Case cases[] = {
        { "", 0 },
        { "Comune", 6 },
        { "città", 5 },                 // à is two bytes, one unit
        { "perché è così", 13 },
        { "€", 1 },                     // three bytes, one unit
        { "😀", 2 },                    // above U+FFFF: a surrogate pair
        { "a😀b🇮🇹", 8 },               // the flag is two code points above U+FFFF
        { "\xFF", 1 },                  // never valid in UTF-8
        { "a\x80z", 3 },                // stray continuation byte
        { "\xC3", 1 },                  // cut after the lead byte
        { "\xE2\x82", 2 },              // cut three-byte sequence: each byte alone
        { "\xC0\xAF", 2 },              // overlong "/"
        { "\xED\xA0\x80", 3 },          // a UTF-16 surrogate encoded in UTF-8
        { "\xF4\x90\x80\x80", 4 },      // above U+10FFFF
        { "\xF0\x9F\x98", 3 },          // emoji cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::utf16_length(c.text), c.expected) << "text: " << c.text;
}

TEST(Text, ReplaceAll)
{
    struct Case {
        std::string_view s, from, to, expected;
    };
    // In "aaa" the first two letters match and become "b", and the search goes on after them,
    // leaving "ba". An empty search string matches nothing and returns the text unchanged, and an
    // empty replacement deletes the matches.
    const Case cases[] = {
        { "a|b|c", "|", "/", "a/b/c" },
        { "aaa", "aa", "b", "ba" },        // left to right, no overlaps
        { "a", "a", "aa", "aa" },          // the replacement is not searched again
        { "abc", "", "x", "abc" },
        { "", "a", "b", "" },
        { "xx", "x", "", "" },
        { "<b>ciao</b>", "<b>", "", "ciao</b>" },
        { "no match", "zz", "y", "no match" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::replace_all(c.s, c.from, c.to), c.expected) << c.s << " / " << c.from;
}

TEST(Text, SplitKeepsEmptyFields)
{
    struct Case {
        std::string_view s;
        std::vector<std::string> expected;
    };
    // The number of fields is always one more than the number of separators, so empty text gives
    // one empty field and a lone comma gives two. The row with bars stays whole because the loop
    // splits at commas.
    const Case cases[] = {
        { "a,,b", { "a", "", "b" } },
        { "", { "" } },
        { ",", { "", "" } },
        { ",a,", { "", "a", "" } },
        { "abc", { "abc" } },
        { "1|2|3", { "1|2|3" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::split(c.s, ','), c.expected) << c.s;
    EXPECT_EQ(text::split("7|THUMB.PNG", '|'), (std::vector<std::string> { "7", "THUMB.PNG" }));
}

TEST(Text, TrimRemovesAsciiAndUnicodeWhiteSpace)
{
    struct Case {
        std::string_view s, expected;
    };
    // White space has to be matched as whole characters, not as single bytes. The last row shows
    // why: à ends in the byte A0, as the no-break space does, so a trim that looked at the last
    // byte alone would cut the letter in half. U+200B differs from U+200A only in its third byte,
    // yet must stay.
    const Case cases[] = {
        { "", "" },
        { "   ", "" },
        { "ciao", "ciao" },
        { "  a b  ", "a b" },
        { "\t\n\v\f\r x \r\n", "x" },
        { "\u00A0ciao\u3000", "ciao" },
        { "\u0085\u1680\u2000\u2005\u200A x \u2028\u2029\u202F\u205F", "x" },
        { "\u00A0 \u3000", "" },
        { "a\u00A0b", "a\u00A0b" },                 // inner spaces stay
        { "\u200Bx\u200B", "\u200Bx\u200B" },       // zero width space is not white space
        { "\x1Cx\x1F", "\x1Cx\x1F" },               // nor are the ASCII separators
        { "x\xE2\x80\x8B", "x\xE2\x80\x8B" },       // shares two bytes with U+2000..U+200A
        { "città ", "città" },
    };
    // The brackets make leading and trailing spaces visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(text::trim(c.s), c.expected) << "[" << c.s << "]";
}

TEST(Text, IsBlank)
{
    // Empty text counts as blank, and so does a mix of Unicode and ASCII spaces.
    for (std::string_view blank : { "", " ", "\t\r\n", "\u00A0", "\u3000 \u2009" })
        EXPECT_TRUE(text::is_blank(blank)) << "[" << blank << "]";
    // One visible character is enough to fill a text, and the zero width space counts as one, in
    // line with trim.
    for (std::string_view filled : { "a", " a ", "\u200B", "0" })
        EXPECT_FALSE(text::is_blank(filled)) << "[" << filled << "]";
}

TEST(Text, ParseIntAsDotNetIntParse)
{
    struct Case {
        std::string_view s;
        std::optional<int> expected;
    };
    // nullopt keeps a failed parse apart from a real 0. The range is judged by value and not by
    // length, so a long run of leading zeros before 42 is fine. INT_MIN is accepted although its
    // digits without the sign would overflow an int, and one step past either end is refused. A
    // sign must be single and directly before the digits, and the whole text has to be used up, so
    // "12a" and "2.0" fail instead of giving 12 and 2.
    const Case cases[] = {
        { " 2 ", 2 },
        { "+3", 3 },
        { "-4", -4 },
        { "2.0", std::nullopt },
        { "", std::nullopt },
        { "99999999999", std::nullopt },
        { "12a", std::nullopt },
        { "0", 0 },
        { "-0", 0 },
        { "007", 7 },
        { "000000000000000000000042", 42 },
        { "\t\n7\r\n", 7 },
        { "2147483647", INT_MAX },
        { "-2147483648", INT_MIN },
        { "2147483648", std::nullopt },
        { "-2147483649", std::nullopt },
        { "   ", std::nullopt },
        { "-", std::nullopt },
        { "+", std::nullopt },
        { "+-1", std::nullopt },
        { "--1", std::nullopt },
        { "- 1", std::nullopt },
        { "1 2", std::nullopt },
        { "1-", std::nullopt },
        { "0x10", std::nullopt },
        { "1e3", std::nullopt },
        { "1,000", std::nullopt },
        { "\u00A05", std::nullopt },    // only ASCII white space around the number
        { "\xD9\xA3", std::nullopt },   // Arabic-Indic digit three
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::parse_int(c.s), c.expected) << "[" << c.s << "]";
}

TEST(Text, ContainsIsOrdinal)
{
    struct Case {
        std::string_view s, part;
        bool expected;
    };
    // An empty part is found in any text, even an empty one. Case matters, and a part longer than
    // the text is simply not found.
    const Case cases[] = {
        { "abc", "b", true },
        { "abc", "", true },
        { "", "", true },
        { "abc", "B", false },
        { "ab", "abc", false },
        { "città", "tà", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::contains(c.s, c.part), c.expected) << c.s << " / " << c.part;
}
