// Line breaking, hyphenation and fitting of labels, measured with the estimate (at size 20 a
// code point is 11 wide, a line 25 high) against Debian's hyphenation dictionaries.
#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Hyphenator.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/TextSettings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace engine;

namespace {

// What the tag <color=red> has to give; the runs are compared with it exactly.
constexpr Color red { 1, 0, 0, 1 };

std::vector<std::string> drawn(const TextLayout& l)
{
    std::vector<std::string> out;
    for (auto& line : l.lines)
        out.push_back(line.text);
    return out;
}

// Brackets keep the line ends visible in a failure and in the comparison: "a", "b" gives [a][b]
// while "ab" gives [ab], and one empty line gives [] where no lines give nothing.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (auto& l : lines)
        out += "[" + l + "]";
    return out;
}

// The settings of labels on no loop, with the language's dictionary read.
struct Settings {
    Settings(std::string language, float scale = 1)
    {
        set_language(std::move(language));
        TextSettings::unattached().set_scale(scale);
    }
    // Static, so that a test can change the language while a Settings object lives; that object's
    // destructor still puts the shared settings back.
    static void set_language(std::string language)
    {
        TextSettings& s = TextSettings::unattached();
        s.set_language(std::move(language));
        s.set_wait_for_dictionaries(true);
        s.start_frame();
    }
    // The unattached settings are shared by every label that is on no loop, so a language or scale
    // left behind would change the sizes and breaks of later tests.
    ~Settings()
    {
        TextSettings::unattached().set_language("");
        TextSettings::unattached().set_scale(1);
    }
};

TEST(TextFitting, CasesBreakHyphenateShrinkAndEllipsize)
{
    struct Case {
        const char* name;
        const char* text;
        const char* language;
        float width;
        float height;   // 0: grows
        int max_lines;  // 0: any
        float min_size; // the largest is 20
        bool wrap;
        std::vector<std::string> lines;
        float size;
    };
    // The expected lines follow from 11 per character at size 20. A width of 150 holds 13:
    // "Veranstaltungs-" would need 165, so the break comes earlier, and "tungskalender" takes 143.
    // At size 10 a character is 5.5 wide, so 40 of them need 220: they fit that width exactly, but
    // at 200 only 36 fit, 35 letters and the hyphen. "Sehenswürdigkeiten" has 18 characters, 148.5
    // wide at size 15 and 158.4 at 16. "Schlie…" is 53.9 wide at size 14, and one more character
    // would make 61.6, over 60.
    const Case cases[] = {
        { "long Italian", "Informazioni sull'amministrazione comunale e sui servizi", "it", 200, 0, 0, 20, true,
            { "Informazioni", "sull'amministra-", "zione comunale e", "sui servizi" }, 20 },
        { "German compound", "Veranstaltungskalender", "de", 150, 0, 0, 20, true, { "Veranstal-", "tungskalender" }, 20 },
        { "German words that used to break inside", "Nachrichten Tourismus", "de", 100, 0, 0, 20, true,
            { "Nachrich-", "ten Tou-", "rismus" }, 20 },
        { "English", "Accessibility statement of the municipality", "en", 120, 0, 0, 20, true,
            { "Accessi-", "bility", "statement", "of the mu-", "nicipality" }, 20 },
        { "no language: no hyphens, words whole", "Veranstaltungskalender Termine", "", 300, 0, 0, 10, true,
            { "Veranstaltungskalender", "Termine" }, 20 },
        { "40-character word shrinks, then is cut with hyphens", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "de", 200, 0, 0, 10, true,
            { "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx-", "xxxxx" }, 10 },
        { "... or fits at the smallest size", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "de", 220, 0, 0, 10, true,
            { "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" }, 10 },
        { "a word that fits once smaller", "Sehenswürdigkeiten", "de", 150, 25, 0, 10, true, { "Sehenswürdigkeiten" }, 15 },
        { "empty", "", "it", 100, 0, 0, 20, true, {}, 20 },
        { "explicit breaks", "Prodotti\ntipici", "it", 300, 0, 0, 20, true, { "Prodotti", "tipici" }, 20 },
        { "explicit breaks kept at the end", "testo\n\n", "it", 300, 0, 0, 20, true, { "testo", "", "" }, 20 },
        { "one line that cannot fit ends in an ellipsis", "Schließen", "de", 60, 0, 1, 14, false, { "Schlie…" }, 14 },
        { "two lines at most", "Informazioni turistiche e culturali", "it", 150, 0, 2, 20, true,
            { "Informazioni", "turistiche e…" }, 20 },
        { "lines past the box end the last one shown with an ellipsis", "uno due tre quattro cinque sei", "it", 100, 50, 0, 20,
            true, { "uno due", "tre quat…" }, 20 },
        { "spaces at a break are not drawn", "aaaa   bbbb", "", 50, 0, 0, 20, true, { "aaaa", "bbbb" }, 20 },
        { "a hyphen only where it saves a line", "Café Pasticceria Centrale", "it", 135, 0, 0, 20, true,
            { "Café", "Pasticceria", "Centrale" }, 20 },
        { "at one size, two lines: words whole before a hyphen", "Il Comune", "it", 70, 0, 2, 20, true, { "Il", "Comune" }, 20 },
        { "at one size, a compound that cannot fit whole is hyphenated", "Veranstaltungskalender", "de", 150, 0, 2, 20, true,
            { "Veranstal-", "tungskalender" }, 20 },
        { "a soft hyphen breaks with a hyphen and is invisible otherwise", "Bürger\xC2\xADmeister Bürger\xC2\xAD" "amt", "", 110, 0, 0, 20, true,
            { "Bürger-", "meister", "Bürgeramt" }, 20 },
    };
    EstimatedTextMetrics metrics;
    // The dictionaries have to be read before the first fit, or the hyphenated cases would depend
    // on how fast they load. The language goes to the fitting directly here, so the shared text
    // settings play no part.
    for (const char* language : { "it", "en", "de" })
        Hyphenator::for_language(language).wait();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFitting f;
        f.max_size = 20;
        f.min_size = c.min_size;
        f.width = c.width;
        f.height = c.height;
        f.max_lines = c.max_lines;
        f.wrap = c.wrap;
        f.language = c.language;
        TextLayout l = TextLayout::fit(c.text, f, metrics);
        EXPECT_EQ(joined(drawn(l)), joined(c.lines));
        EXPECT_FLOAT_EQ(l.font_size, c.size);
        // The 0.01 leaves room for float rounding in lines that fill the width exactly, such as 40
        // characters of 5.5 in 220.
        for (auto& line : l.lines)
            EXPECT_LE(line.width, c.width + 0.01f) << line.text;
        // A height of 0 sets no limit, so there is nothing to compare the laid out height with.
        if (c.height > 0) {
            EXPECT_LE(l.size.y, c.height);
        }
    }
}

// An address wraps after "/" and "@" and before "." at its full size, where without the
// option it is one word that shrinks to fit; what fits on a line stays whole.
TEST(TextFitting, AddressesWrapAtTheirSeparatorsInsteadOfShrinking)
{
    struct Case {
        const char* text;
        bool address;
        std::vector<std::string> lines;
        float size;
    };
    const Case cases[] = {
        { "segreteria@polisportivacastelvento.example", true, { "segreteria@", "polisportivacastelvento", ".example" }, 20 },
        { "segreteria@polisportivacastelvento.example", false, { "segreteria@polisportivacastelvento.example" }, 12 },
        { "www.castelvento.example/orari/estivi", true, { "www.castelvento.example/", "orari/estivi" }, 20 },
        { "info@comune.example", true, { "info@comune.example" }, 20 },
        { "Via Roma 8. Piano terra", true, { "Via Roma 8. Piano terra" }, 20 },
    };
    EstimatedTextMetrics metrics;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.address ? " as an address" : ""));
        TextFitting f;
        f.max_size = 20;
        f.min_size = 10;
        f.width = 300;
        f.address_breaks = c.address;
        TextLayout l = TextLayout::fit(c.text, f, metrics);
        EXPECT_EQ(joined(drawn(l)), joined(c.lines));
        EXPECT_FLOAT_EQ(l.font_size, c.size);
    }
}

// The hyphenated cases in this file need these dictionaries. The message names the folder looked
// in, which tells a missing dictionary apart from a wrong break.
TEST(TextFitting, DictionariesOfTheThreeLanguagesAreThere)
{
    for (const char* language : { "it", "en", "de" })
        EXPECT_TRUE(Hyphenator::for_language(language).available()) << language << " in " << Hyphenator::dictionary_dir();
}

TEST(TextFitting, ColourRunsSurviveABreakAndTheHyphenTakesTheirColour)
{
    Settings settings("de");
    Node n("label");
    // At size 20 the width of 150 gives the same break as the German compound in the table. It
    // falls inside the red run, so that run continues on the second line, where the closing tag
    // starts another.
    n.set_size({ 150, 100 });
    auto& label = n.add_component<TextLabel>("<color=red>Veranstaltungs</color>kalender");
    label.set_font_size(20);
    auto& lines = label.line_runs();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 1u);
    // The hyphen isn't in the label's text, so it has no colour of its own and joins the run of
    // the letters before it.
    EXPECT_EQ(lines[0][0].text, "Veranstal-");
    EXPECT_EQ(lines[0][0].color, red);
    ASSERT_EQ(lines[1].size(), 2u);
    EXPECT_EQ(lines[1][0].text, "tungs");
    EXPECT_EQ(lines[1][0].color, red);
    EXPECT_EQ(lines[1][1].text, "kalender");
    EXPECT_EQ(lines[1][1].color, label.color());
}

TEST(TextFitting, ScaleMultipliesSizesAndTheBoxShrinksThemBack)
{
    Node n("label");
    n.set_size({ 300, 60 });
    auto& label = n.add_component<TextLabel>("Eventi e manifestazioni");
    label.set_font_size(20);
    label.set_min_font_size(10);
    label.set_fit(Fit::Box);
    // 23 characters take 253 of the 300 at size 20 and one line is 25 high, so nothing has to
    // shrink yet.
    EXPECT_FLOAT_EQ(label.layout().font_size, 20);
    EXPECT_EQ(label.layout().lines.size(), 1u);
    {
        Settings settings("it", 2);
        // At 40 the text needs two lines of 50 each: too tall; the largest size that fits wins.
        const TextLayout& l = label.layout();
        EXPECT_LT(l.font_size, 40);
        EXPECT_GE(l.font_size, 20);
        EXPECT_LE(l.size.y, 60);
        EXPECT_LE(l.size.x, 300);
        // The scaled size is the one asked for, 20 times 2, whatever the box then makes of it.
        EXPECT_FLOAT_EQ(label.scaled_font_size(), 40);
    }
    // The end of the block has destroyed `settings`, which sets the scale back to 1, and the label
    // has to notice that by itself.
    EXPECT_FLOAT_EQ(label.layout().font_size, 20);
}

TEST(TextFitting, UnchangedTextAndBoxDoNoLayoutWork)
{
    Settings settings("it");
    Node n("label");
    n.set_size({ 200, 100 });
    auto& label = n.add_component<TextLabel>("Ristoranti e trattorie del centro storico");
    // A serial of 0 is taken to mean that nothing has been laid out yet. The comma expression then
    // lays the label out and reads the serial after that, so `first` always belongs to a finished
    // layout.
    const std::uint64_t first = label.layout_serial() ? label.layout_serial() : (label.layout(), label.layout_serial());
    for (int frame = 0; frame < 3; ++frame) {
        // Setting an equal text must not count as a change, since an app may well do it every
        // frame.
        label.set_text("Ristoranti e trattorie del centro storico");
        label.layout();
        label.line_runs();
    }
    EXPECT_EQ(label.layout_serial(), first);

    // Each of these lays it out once again.
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    // The changes reach the label by different ways: its own setter, its node's size and the
    // shared settings, which know nothing of this label. They add up, each starting from what the
    // one before left.
    const Change changes[] = {
        { "text", [&] { label.set_text("Ristoranti"); } },
        { "width", [&] { n.set_size({ 120, 100 }); } },
        { "language", [&] { Settings::set_language("de"); } },
        { "scale", [&] { TextSettings::unattached().set_scale(1.5f); } },
    };
    for (const Change& c : changes) {
        std::uint64_t before = label.layout_serial();
        c.make();
        label.layout();
        EXPECT_NE(label.layout_serial(), before) << c.name;
        // The second layout checks the other half: after the change has been taken in, asking
        // again must reuse the result.
        before = label.layout_serial();
        label.layout();
        EXPECT_EQ(label.layout_serial(), before) << c.name;
    }
}

}

namespace {

TEST(TextFitting, MalformedUtf8FromTheServerIsLaidOutNotFatal)
{
    EstimatedTextMetrics metrics;
    TextFitting f;
    f.max_size = 20;
    f.width = 100;
    f.language = "de";
    // In order: bytes that occur nowhere in UTF-8, a lead byte with nothing after it, an encoded
    // surrogate, and a three-byte character missing its last byte. The first literal is split so
    // that "de" isn't read as part of the hex escape.
    const std::string texts[] = { "Kalen\xff\xfe" "der und mehr", std::string("\xc3", 1), "\xed\xa0\x80 surrogate", "ok \xe2\x82",
        "fine \xEF\xBF\xBF testo dopo" /* U+FFFF, the line breaker's end of text */ };
    for (const std::string& t : texts) {
        TextLayout l = TextLayout::fit(t, f, metrics);
        ASSERT_FALSE(l.lines.empty()) << t;
        // Line ends are byte offsets into the text, so a character cut short at the end must not
        // carry them past its last byte.
        for (auto& line : l.lines)
            EXPECT_LE(line.end, t.size());
    }
}

}

namespace {

// The estimate, counting the bytes it is asked to measure: a layout that measured the rest of
// a long text for every line (as cutting a word once did) asks for hundreds of times its length.
class CountingMetrics final : public TextMetrics {
public:
    // Counts, then passes the call on unchanged, so the layout comes out as with the plain
    // estimate. Bytes are counted and not calls, because one call over a long rest costs as much
    // as many short ones.
    Vec2 measure(std::string_view text, float size, bool bold, float max_width) override
    {
        measured += text.size();
        return m_estimate.measure(text, size, bold, max_width);
    }
    std::size_t measured { 0 };

private:
    EstimatedTextMetrics m_estimate;
};

std::string letters(std::size_t count)
{
    std::string out;
    // 7 and 26 share no factor, so the letters run a, h, o, v, c and so on through the whole
    // alphabet before repeating, with no blank or other place to break.
    for (std::size_t i = 0; i < count; ++i)
        out += char('a' + (i * 7) % 26);
    return out;
}

TEST(TextFitting, WordsWithoutBreaksAreCutInLinesOfTheWidthForAFewMeasurementsAByte)
{
    struct Case {
        const char* name;
        std::string text;
        const char* language;
        bool cut; // whether some word is cut between characters
        LaidLine::Ending cut_ending { LaidLine::Ending::Hyphen }; // a hyphen between letters only
    };
    std::string zero_width_breaks;
    // Each round adds two letters and a U+200B of three bytes, 25,000 bytes in all, of which
    // 10,000 are letters.
    for (int i = 0; i < 5000; ++i)
        zero_width_breaks += "ab\xE2\x80\x8B";
    // The accented letters take two bytes each, so bytes and characters can't be confused
    // unnoticed. The digits are cut too, but end their lines without a hyphen.
    const Case cases[] = {
        { "a word of 20,000 letters", letters(20000), "it", true },
        { "the same word between two others", "Prima " + letters(20000) + " dopo", "de", true },
        { "a word of 20,000 accented letters", [] { std::string s; for (int i = 0; i < 20000; ++i) s += "\xC3\xA0"; return s; }(), "it", true },
        { "20,000 digits", std::string(20000, '7'), "", true, LaidLine::Ending::Break },
        { "prose of 20,000 characters", [] { std::string s; while (s.size() < 20000) s += "Il museo civico apre la domenica. "; return s; }(), "it", false },
        { "5,000 zero-width breaks", zero_width_breaks, "it", false },
        { "20,000 spaces after a word", "parola" + std::string(20000, ' ') + "fine", "it", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingMetrics metrics;
        TextFitting f;
        f.max_size = 20;
        // With the smallest size equal to the largest there is no shrinking, so a word too long
        // for the line has to be cut.
        f.min_size = 20;
        f.width = 200;
        f.language = c.language;
        const TextLayout l = TextLayout::fit(c.text, f, metrics);
        // A line holds about 17 letters and a hyphen, so 20,000 letters make some 1,180 lines.
        // Measuring the whole rest for each would ask for about 590 times the text's length, well
        // over the 100 allowed.
        EXPECT_LE(metrics.measured, 100 * c.text.size());
        ASSERT_FALSE(l.lines.empty());
        // Cutting a word between characters counts as not fitting, even though every line keeps to
        // the width.
        EXPECT_EQ(l.fits, !c.cut);
        std::size_t at = 0;
        for (const LaidLine& line : l.lines) {
            EXPECT_LE(line.width, f.width + 0.01f) << line.text;
            // Lines come in order and don't overlap, but gaps are allowed: the 20,000 spaces at a
            // break belong to no line.
            EXPECT_GE(line.begin, at);
            EXPECT_GT(line.end, line.begin);
            at = line.end;
        }
        // The 3 is the length in bytes of the zero-width break that ends one of the texts; the
        // prose ends with a single space.
        EXPECT_GE(at + 3, c.text.size()); // all of it laid out (a blank at the end is not drawn)
        if (c.cut) {
            // A cut line holds as many characters as the width does (11 each at size 20).
            const LaidLine& second = l.lines.at(1);
            EXPECT_EQ(second.ending, c.cut_ending);
            // 200 less two characters is 178, so a line of 17 characters (187) passes and one of
            // 16 (176) does not. The second line is looked at because the first may hold just the
            // short word before the long one.
            EXPECT_GE(second.width, f.width - 2 * 11);
        }
    }
}

TEST(TextFitting, ALineOfManyBreaksEndsWhereTheWidthDoes)
{
    // 50 words of "a " fill 1,100 exactly (11 each, the last one's space dropped): far more
    // breaks than are tried one by one, so the end is found by doubling and halving.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "a ";
    EstimatedTextMetrics metrics;
    TextFitting f;
    f.max_size = 20;
    f.width = 1100;
    const TextLayout l = TextLayout::fit(text, f, metrics);
    // A 51st word would bring the line to 101 characters, 1,111 wide, so each line takes 50 of the
    // 200 words. That leaves 50 letters and the 49 spaces between them, 99 bytes.
    ASSERT_EQ(l.lines.size(), 4u);
    for (const LaidLine& line : l.lines)
        EXPECT_EQ(line.text.size(), 99u) << line.text;
    EXPECT_TRUE(l.fits);
}

}

namespace {

TEST(TextFitting, EveryLineOfManyColourRunsTakesTheColoursOfItsOwnCharacters)
{
    std::string text;
    // Without its tags each round is the five bytes "abcd ". A width of 100 holds nine characters,
    // thus two rounds a line and about 150 lines, enough for the check on more than 100 below.
    for (int i = 0; i < 300; ++i)
        text += "<color=red>ab</color>cd ";
    Node n("label");
    n.set_size({ 100, 100 });
    auto& label = n.add_component<TextLabel>(text);
    label.set_font_size(20);
    const std::string plain = label.plain_text();
    const TextLayout& layout = label.layout();
    const auto& lines = label.line_runs();
    ASSERT_EQ(lines.size(), layout.lines.size());
    ASSERT_GT(lines.size(), 100u);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::string joined_text;
        // Starts again from each line's own offset, because the space dropped at a break is in the
        // plain text but in no run; a count carried over from line to line would drift by one each
        // time.
        std::size_t at = layout.lines[l].begin;
        for (const TextRun& run : lines[l]) {
            joined_text += run.text;
            for (std::size_t i = 0; i < run.text.size(); ++i, ++at) {
                const bool is_red = (at % 5) < 2; // "ab" of each "abcd "
                EXPECT_EQ(run.color, is_red ? red : label.color()) << "line " << l << " byte " << at;
            }
        }
        EXPECT_EQ(joined_text, layout.lines[l].text) << "line " << l;
    }
}

}

// Over languages and text sizes: a label shrinks within its range before any hyphen, and a
// word is split only when it alone cannot fit a line at the smallest size.
TEST(TextFitting, ShrinksBeforeAnyHyphenInEveryLanguageAndTextSize)
{
    struct Word {
        const char* language;
        const char* text;
    };
    const Word texts[] = {
        { "it", "Castelvento" }, { "it", "Il Comune" }, { "it", "Mangiare" }, { "it", "Osteria del Poggio" },
        { "it", "Prodotti tipici" }, { "en", "Food & drink" }, { "en", "Accessibility statement" },
        { "de", "Ölmühle Bellavista" }, { "de", "Essen & Trinken" }, { "de", "Veranstaltungskalender" },
        { "de", "Barrierefreiheitserklärung" },
    };
    EstimatedTextMetrics metrics;
    const float min_size = 10;
    for (const Word& w : texts)
        for (float scale : { 1.f, 1.5f, 2.f })
            for (float width : { 90.f, 120.f, 160.f }) {
                SCOPED_TRACE(std::string(w.language) + " \"" + w.text + "\" x" + std::to_string(scale) + " in " + std::to_string(width));
                TextFitting f;
                // Only the largest size grows with the scale, so the range to shrink in widens
                // from 10 to 20 up to 10 to 40.
                f.max_size = 20 * scale;
                f.min_size = min_size;
                f.width = width;
                f.max_lines = 2;
                f.wrap = true;
                f.language = w.language;
                TextLayout l = TextLayout::fit(w.text, f, metrics);
                // The estimate: at size s a code point is 0.55 s wide.
                std::size_t longest = 0, current = 0;
                for (const char* p = w.text; *p; ++p) {
                    if (*p == ' ') {
                        current = 0;
                        continue;
                    }
                    // Continuation bytes have 10 as their top two bits and are skipped, so "Ö"
                    // counts once although it takes two bytes.
                    current += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
                    longest = std::max(longest, current);
                }
                // "Veranstaltungskalender" has 22 letters, 121 wide at size 10: it may be split at
                // widths 90 and 120 but not at 160. The same holds for
                // "Barrierefreiheitserklärung" with 26 letters and 143. The other words fit whole
                // at every width tried.
                const bool whole_at_smallest = float(longest) * 0.55f * min_size <= width + 0.01f;
                // A hyphen at a line's end can be taken as a split because none of the texts
                // contains one itself.
                bool split = false;
                for (auto& line : l.lines)
                    split = split || (!line.text.empty() && line.text.back() == '-');
                // The rule is checked one way only: where the longest word can't fit whole, the
                // test doesn't ask how it was broken.
                if (whole_at_smallest) {
                    EXPECT_FALSE(split) << joined(drawn(l)) << " at " << l.font_size;
                }
                EXPECT_LE(l.font_size, f.max_size);
                EXPECT_GE(l.font_size, min_size);
            }
}
