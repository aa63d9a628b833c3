/*
 * Checks how colour markup becomes runs, how a label keeps its runs, revision and heights in step
 * with its properties, and how text wraps when sizes are estimated. The parser tests call static
 * functions with the base colour as an argument, while the label tests set properties and read
 * back runs, lines and sizes. Expected sizes are simple multiples of the font size, so they can be
 * worked out by hand. Whole lists of runs are compared as text, which puts a difference in
 * wording, split or colour into one failure message.
 */
#include "engine/core/FrameLoop.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/TextSettings.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Matches none of the named colours tested below, so a run that kept the base colour cannot be
// mistaken for one coloured by a tag.
constexpr Color base { 0.2f, 0.2f, 0.2f, 1 };
constexpr Color red { 1, 0, 0, 1 };
constexpr Color green { 0, 128 / 255.f, 0, 1 }; // Unity's green is half bright
constexpr Color white { 1, 1, 1, 1 };

Color rgba(unsigned r, unsigned g, unsigned b, unsigned a = 255) { return { r / 255.f, g / 255.f, b / 255.f, a / 255.f }; }

// The brackets keep the split visible: runs "a" and "b" give a different string from a single run
// "ab". Colour channels are printed with six decimals, so smaller differences do not count here.
std::string describe(const std::vector<TextRun>& runs)
{
    std::string out;
    for (auto& r : runs)
        out += "[" + r.text + "|" + std::to_string(r.color.r) + "," + std::to_string(r.color.g) + "," + std::to_string(r.color.b) + ","
            + std::to_string(r.color.a) + "]";
    return out;
}

TEST(RichText, ParsesColourRuns)
{
    struct Case {
        const char* text;
        std::vector<TextRun> expected;
    };
    // The base colour stands for text outside any tag. Eight hex digits carry alpha in the last
    // pair, so #FF000080 is red with alpha 0x80 = 128. A refused tag must come back letter for
    // letter, including its closing tag.
    const Case cases[] = {
        { "plain", { { "plain", base } } },
        { "", {} },
        { "a<color=red>b</color>c", { { "a", base }, { "b", red }, { "c", base } } },
        { "<color=green>ok</color>", { { "ok", green } } },
        { "<color=RED>loud</color>", { { "loud", red } } },
        { "<color=#00ff00>x</color>", { { "x", rgba(0, 255, 0) } } },
        { "<color=#FF000080>half</color>", { { "half", rgba(255, 0, 0, 128) } } },
        { "<color=\"white\">q</color>", { { "q", white } } },
        // nesting returns to the enclosing colour
        { "<color=red>r<color=white>w</color>r</color>b", { { "r", red }, { "w", white }, { "r", red }, { "b", base } } },
        // an unclosed run lasts to the end
        { "x<color=red>to the end", { { "x", base }, { "to the end", red } } },
        // unknown tags, bad colours and stray closers stay as written
        { "<b>bold</b>", { { "<b>bold</b>", base } } },
        { "<color=nocolour>x</color>", { { "<color=nocolour>x</color>", base } } },
        { "<color=#12345>x", { { "<color=#12345>x", base } } },
        { "<color=#zzzzzz>x", { { "<color=#zzzzzz>x", base } } },
        { "a</color>b", { { "a</color>b", base } } },
        { "1 < 2 and 3 > 2", { { "1 < 2 and 3 > 2", base } } },
        { "<color=red", { { "<color=red", base } } },
        { "<<color=red>x</color>", { { "<", base }, { "x", red } } },
        // line breaks stay inside runs
        { "one\n<color=red>two\nthree</color>\n", { { "one\n", base }, { "two\nthree", red }, { "\n", base } } },
        // empty runs vanish and neighbours of one colour merge
        { "<color=red></color>x", { { "x", base } } },
        { "<color=red>a</color><color=#ff0000>b</color>", { { "ab", red } } },
        // UTF-8 passes through untouched
        { "caff\xc3\xa8 <color=red>citt\xc3\xa0</color>", { { "caff\xc3\xa8 ", base }, { "citt\xc3\xa0", red } } },
    };
    for (auto& c : cases)
        EXPECT_EQ(describe(TextLabel::parse_rich(c.text, base)), describe(c.expected)) << c.text;
}

TEST(RichText, KnowsUnitysColourNames)
{
    struct Case {
        const char* name;
        Color color;
    };
    // Some names share a colour: gray and grey, cyan and aqua, magenta and fuchsia. Full-strength
    // green is called lime, while green itself is 128.
    const Case cases[] = {
        { "red", rgba(255, 0, 0) }, { "green", rgba(0, 128, 0) }, { "blue", rgba(0, 0, 255) },
        { "yellow", rgba(255, 255, 0) }, { "orange", rgba(255, 165, 0) }, { "white", rgba(255, 255, 255) },
        { "black", rgba(0, 0, 0) }, { "gray", rgba(128, 128, 128) }, { "grey", rgba(128, 128, 128) },
        { "cyan", rgba(0, 255, 255) }, { "magenta", rgba(255, 0, 255) }, { "purple", rgba(128, 0, 128) },
        { "brown", rgba(165, 42, 42) }, { "lime", rgba(0, 255, 0) }, { "silver", rgba(192, 192, 192) },
        { "maroon", rgba(128, 0, 0) }, { "navy", rgba(0, 0, 128) }, { "olive", rgba(128, 128, 0) },
        { "teal", rgba(0, 128, 128) }, { "aqua", rgba(0, 255, 255) }, { "fuchsia", rgba(255, 0, 255) },
    };
    for (auto& c : cases) {
        auto parsed = TextLabel::parse_color(c.name);
        // Stops the test when a name is not found, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(*parsed, c.color) << c.name;
    }
    // A refused colour gives an empty result, not a default. The second input fails with four hex
    // digits; the accepted forms in these tests have six or eight.
    EXPECT_FALSE(TextLabel::parse_color("chartreuse"));
    EXPECT_FALSE(TextLabel::parse_color("#ff00"));
}

// Setting a value that is already there must leave the revision alone, so that a reader comparing
// revisions sees no change. Despite the test's name, a new font size counts as a change too. Only
// growth is checked, not the size of the step.
TEST(TextLabel, RevisionChangesOnlyWithTheText)
{
    TextLabel label;
    label.set_text("Ciao");
    auto r = label.revision();
    label.set_text("Ciao");
    EXPECT_EQ(label.revision(), r);
    label.set_text("Ciao!");
    EXPECT_GT(label.revision(), r);
    // Takes a new starting point, so the font size checks do not pass merely because the text
    // changed earlier.
    r = label.revision();
    label.set_font_size(label.font_size());
    EXPECT_EQ(label.revision(), r);
    label.set_font_size(30);
    EXPECT_GT(label.revision(), r);
}

// The base colour is changed after the text was parsed, so the runs must follow it without another
// call to set_text.
TEST(TextLabel, RunsFollowTextAndBaseColour)
{
    TextLabel label("a<color=red>b</color>");
    label.set_color(white);
    EXPECT_EQ(describe(label.runs()), describe({ { "a", white }, { "b", red } }));
    label.set_color(base);
    EXPECT_EQ(label.runs().front().color, base);
    EXPECT_EQ(label.plain_text(), "ab");
    // With rich text off the tags are ordinary characters again, which also shows that the label
    // still holds its source text.
    label.set_rich_text(false);
    EXPECT_EQ(label.plain_text(), "a<color=red>b</color>");
}

// The estimate: 0.55 x font size per code point, 1.25 x font size per line. At size 20 a code
// point is 11 wide and a line 25 high.
TEST(TextMetrics, WrapsAtSpacesAndCutsLongWords)
{
    // A width of 0 turns wrapping off. An empty text has no lines at all, while a trailing line
    // break adds an empty last line.
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { "", 100, {} },
        { "aaaa bbbb cccc", 100, { "aaaa bbbb", "cccc" } },   // 9 code points = 99 fit
        { "aaaa bbbb cccc", 0, { "aaaa bbbb cccc" } },        // no wrap
        { "aaaa   bbbb", 50, { "aaaa", "bbbb" } },            // spaces at a break go
        { "one\ntwo", 1000, { "one", "two" } },
        { "one\n\ntwo", 1000, { "one", "", "two" } },
        { "end\n", 1000, { "end", "" } },
        { "abcdefghijkl", 50, { "abcd", "efgh", "ijkl" } },   // 4 code points = 44 fit in 50
        { "\xc3\xa8\xc3\xa8\xc3\xa8\xc3\xa8\xc3\xa8", 25, { "\xc3\xa8\xc3\xa8", "\xc3\xa8\xc3\xa8", "\xc3\xa8" } }, // cut between code points
        { "x", 5, { "x" } },                                   // at least one code point per line
    };
    EstimatedTextMetrics metrics;
    for (auto& c : cases)
        EXPECT_EQ(metrics.wrap_lines(c.text, 20, false, c.width), c.lines) << c.text << " at " << c.width;
    // The width is that of the widest line, 9 x 11 = 99, not the 100 allowed. The height is two
    // lines of 25. The last check has 5 code points in 6 bytes, so 55 shows that bytes are not
    // counted.
    EXPECT_EQ(metrics.measure("aaaa bbbb cccc", 20, false, 100).x, 99);
    EXPECT_EQ(metrics.measure("aaaa bbbb cccc", 20, false, 100).y, 50);
    EXPECT_EQ(metrics.measure("caff\xc3\xa8", 20, false, 0).x, 55);
}

TEST(TextLabel, PreferredHeightAndLinesUseTheInstalledMetrics)
{
    Node n("label");
    // The width of 100 decides the wrapping. The height of 10 is less than one line, so the
    // preferred height cannot simply be the node's own.
    n.set_size({ 100, 10 });
    auto& label = n.add_component<TextLabel>("aaaa <color=red>bbbb cccc</color>");
    label.set_font_size(20);
    EXPECT_FLOAT_EQ(label.preferred_height(), 50);
    label.set_line_spacing(1.5f);
    // Spacing stretches the step between lines but not the first line: 25 + 25 x 1.5 = 62.5.
    // Scaling both lines would give 75.
    EXPECT_FLOAT_EQ(label.preferred_height(), 25 * 2.5f);
    label.set_wrap(Wrap::None);
    EXPECT_FLOAT_EQ(label.preferred_height(), 25);
    label.set_wrap(Wrap::Words);
    // The preferred width ignores wrapping: 14 visible code points x 11 = 154, wider than the
    // node.
    EXPECT_FLOAT_EQ(label.preferred_width(), 14 * 11);

    // The space before the tag stays in the first run, the space at the line break goes, and red
    // carries on into the second line.
    auto lines = label.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(describe(lines[0]), describe({ { "aaaa ", label.color() }, { "bbbb", red } }));
    EXPECT_EQ(describe(lines[1]), describe({ { "cccc", red } }));

    // A renderer's metrics take over from the estimate.
    struct Wide : TextMetrics {
        // Each byte is 25 wide, so "aaaa" just fits in 100 and "aaaa bbbb" at 225 does not. Three
        // lines of 10 give the 30 expected below.
        Vec2 measure(std::string_view text, float, bool, float) override { return { float(text.size()) * 25, 10 }; }
        float line_height(float, bool) override { return 10; }
    } wide;
    TextSettings::of(label.node()).set_metrics(&wide);
    label.set_line_spacing(1);
    EXPECT_FLOAT_EQ(label.preferred_height(), 30); // one word a line
    // Null brings the estimate back, two lines of 25. It also drops the pointer to a local object
    // before that object goes out of scope.
    TextSettings::of(label.node()).set_metrics(nullptr);
    EXPECT_FLOAT_EQ(label.preferred_height(), 50);
}

TEST(TextLabel, TextPastItsLengthCapIsCutBeforeLayoutWithOneLogLine)
{
    auto repeated = [](std::string_view piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // The field for the log holds only a part of the expected message, since it is searched for
    // inside the line.
    struct Case {
        const char* name;
        std::string text;
        int max_lines;
        Wrap wrap;
        std::string plain;  // what is laid out
        std::string logged; // empty: nothing
    };
    // The cap is 2000 when lines are limited to one or two or wrapping is off, and 50000 for
    // wrapped text with max_lines 0. Characters are code points after the tags are removed: 1990 +
    // 100 = 2090, of which all the r's and 10 b's remain. Reaching the cap exactly cuts and logs
    // nothing.
    const Case cases[] = {
        { "one line", std::string(5000, 'x'), 1, Wrap::Words, std::string(2000, 'x'),
            "a text of 5000 characters is cut to 2000 before layout: \"" + std::string(40, 'x') + "...\"" },
        { "two lines", std::string(2001, 'x'), 2, Wrap::Words, std::string(2000, 'x'), "of 2001 characters is cut to 2000" },
        { "two lines at the cap", std::string(2000, 'x'), 2, Wrap::Words, std::string(2000, 'x'), "" },
        { "no wrapping", repeated("\xC3\xA0", 3000), 0, Wrap::None, repeated("\xC3\xA0", 2000), "of 3000 characters is cut to 2000" },
        { "a description", std::string(60000, 'y'), 0, Wrap::Words, std::string(50000, 'y'), "of 60000 characters is cut to 50000" },
        { "a description under the cap", std::string(49000, 'y'), 0, Wrap::Words, std::string(49000, 'y'), "" },
        { "tags do not count", "<color=red>" + std::string(1990, 'r') + "</color>" + std::string(100, 'b'), 1, Wrap::Words,
            std::string(1990, 'r') + std::string(10, 'b'), "of 2090 characters is cut to 2000" },
        { "a line break in the start logged as a space", "a\nb" + std::string(3000, 'c'), 1, Wrap::Words,
            "a\nb" + std::string(1997, 'c'), "before layout: \"a b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts before the label is built and is new for each case, so the count of one below
        // belongs to this label alone.
        test::LogCapture log;
        TextLabel label(c.text);
        label.set_max_lines(c.max_lines);
        label.set_wrap(c.wrap);
        EXPECT_EQ(label.plain_text(), c.plain);
        EXPECT_EQ(label.text(), c.text); // kept as set
        // Asking again must not log again; the single line expected below covers all these calls.
        label.runs();
        label.plain_text();
        if (c.logged.empty()) {
            EXPECT_TRUE(log.errors().empty());
        } else {
            // The count is asserted first because the next line reads element 0.
            ASSERT_EQ(log.errors().size(), 1u);
            EXPECT_NE(log.errors()[0].find(c.logged), std::string::npos) << log.errors()[0];
        }
    }
}

TEST(RichText, ManyOpenBracketsBeforeOneCloseAreText)
{
    // Each '<' once looked for the '>' at the far end: a square of the length.
    const std::string text = std::string(200000, '<') + "<color=red>x</color>>";
    // No time limit is checked, so a parser that rescans the rest for each bracket would show up
    // as a very slow test. The one spare '>' at the end must remain as text.
    const std::vector<TextRun> runs = TextLabel::parse_rich(text, base);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, std::string(200000, '<'));
    EXPECT_EQ(runs[1].text, "x");
    EXPECT_EQ(runs[1].color, red);
    EXPECT_EQ(runs[2].text, ">");
}

}
