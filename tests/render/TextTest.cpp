/*
 * Compares what the text code reports about text with what it draws. Most tests build a Scene, add
 * labels, render to a bitmap and check the bounding box of the bright pixels against widths,
 * heights or lines taken from the metrics or the label. Metrics belong to a FrameLoop and are
 * fetched through TextSettings::of(), so they are asked for only once the Scene that owns the loop
 * exists. Layout units and pixels differ by the Scene's scale, which is 1 unless a test passes
 * another.
 */
#include "RenderFixture.h"

#include "engine/render/FontMetrics.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/TextSettings.h"

namespace render_test {
namespace {

// Words are parted by single spaces, with none at either end and no line breaks. The wrapping test
// relies on this to rebuild the text by joining lines with one space.
const std::string long_text = "La Guida del Comune di Castelvento raccoglie notizie, eventi, negozi, "
                              "ristoranti e servizi per cittadini e visitatori";

// Position and size are in layout units, so at another scale callers convert before comparing with
// pixels. The text is white to stand out from the black background that lit is measured against.
TextLabel& label(Scene& s, const std::string& text, float x, float y, float w, float h, float size = 24)
{
    auto& l = box(s.root(), "label", x, y, w, h).add_component<TextLabel>(text);
    l.set_font_size(size);
    l.set_color({ 1, 1, 1, 1 });
    return l;
}

auto lit = differs_from(black, 60);

TEST(TextMetrics, TheRendererInstallsFontMetricsInTheLoopItFollowsOnly)
{
    FrameLoop other;
    {
        // The inner scope destroys the Scene and its renderer before the last check, which
        // therefore also covers the effect of teardown on a loop that the renderer never followed.
        Scene s(100, 100);
        ASSERT_NE(s.out->renderer().metrics(), nullptr);
        EXPECT_EQ(&TextSettings::of(s.loop).metrics(), s.out->renderer().metrics());
        EXPECT_NE(dynamic_cast<EstimatedTextMetrics*>(&TextSettings::of(other).metrics()), nullptr);
        EXPECT_NE(dynamic_cast<EstimatedTextMetrics*>(&TextSettings::unattached().metrics()), nullptr);
    }
    EXPECT_NE(dynamic_cast<EstimatedTextMetrics*>(&TextSettings::of(other).metrics()), nullptr);
}

TEST(TextMetrics, WrapsLongTextIntoLinesThatFit)
{
    Scene s(400, 400);
    TextMetrics& m = TextSettings::of(s.loop).metrics();
    const float max_width = 200;
    auto lines = m.wrap_lines(long_text, 20, false, max_width);
    ASSERT_GE(lines.size(), 4u);
    std::string joined;
    for (auto& line : lines) {
        // A maximum width of 0 means no wrapping, so this is the line's natural width.
        EXPECT_LE(m.measure(line, 20, false, 0).x, max_width) << line;
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.front(), ' ');
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, long_text);
    // Each line but the last is full: its next word would not have fitted.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // When the next line is a single word, find() gives npos and substr() takes the whole
        // line.
        std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
        EXPECT_GT(m.measure(lines[i] + " " + next_word, 20, false, 0).x, max_width);
    }
    Vec2 size = m.measure(long_text, 20, false, max_width);
    EXPECT_LE(size.x, max_width);
    // The height is a whole number of lines: five wrapped lines measure five line heights, with
    // nothing added above or below.
    EXPECT_FLOAT_EQ(size.y, float(lines.size()) * m.line_height(20, false));
    // Line height comes from the font, not the estimate.
    EXPECT_NEAR(m.line_height(20, false), 23.3f, 1.5f);
    EXPECT_EQ(m.measure("", 20, false, 0).x, 0);
    // The final line break opens an empty line that counts: "a", "bb" and "" make three.
    EXPECT_EQ(m.measure("a\nbb\n", 20, false, 0).y, 3 * m.line_height(20, false));
}

TEST(TextMetrics, MeasureMatchesTheDrawnWidth)
{
    struct Case {
        std::string text;
        float size;
        bool bold;
        float scale;
    };
    // Size 14 at scale 1 and size 28 at scale 0.5 both come to 14 pixels, reached once directly
    // and once through scaling.
    const Case cases[] = {
        { "Guida del Comune", 30, false, 1 },
        { "Guida del Comune", 30, true, 1 },
        { "Ristoranti e bar", 14, false, 1 },
        { "Ristoranti e bar", 28, false, 0.5f },
        { "Notizie", 40, false, 1.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.size) + " x" + std::to_string(c.scale));
        Scene s(600, 200, c.scale);
        // Dividing by the scale keeps the box 580 pixels wide inside the 600 pixel image: at scale
        // 0.5 it is 1160 units. The text then has room in each case.
        auto& l = label(s, c.text, 10, 10, 580 / c.scale, 100);
        l.set_bold(c.bold);
        l.set_wrap(Wrap::None);
        const float measured = TextSettings::of(s.loop).metrics().measure(c.text, c.size, c.bold, 0).x * c.scale;
        l.set_font_size(c.size);
        Ink ink = find(s.render(), lit);
        ASSERT_FALSE(ink.empty());
        // The ink lies within the advance width, short of it only by the outer side bearings.
        EXPECT_GE(ink.x0, 10 * c.scale);
        // ink.x1 is the last lit column, so one is added to get the right edge. The other 1 allows
        // for rounding to whole pixels.
        EXPECT_LE(float(ink.x1 + 1), 10 * c.scale + measured + 1);
        // The allowance grows with the drawn size: 2 + 0.15 * 30 = 6.5 pixels for size 30 at scale
        // 1, and 4.1 for size 28 at scale 0.5.
        EXPECT_GE(float(ink.width()), measured - 2 - 0.15f * c.size * c.scale);
    }

    // Measured in layout units, the same text is about as wide at any scale.
    Scene one(100, 100, 1);
    float at_one = TextSettings::of(one.loop).metrics().measure(long_text, 20, false, 0).x;
    Scene three(100, 100, 3);
    float at_three = TextSettings::of(three.loop).metrics().measure(long_text, 20, false, 0).x;
    EXPECT_NEAR(at_one, at_three, at_one * 0.02f);
}

TEST(TextLabel, WrappedTextStaysInItsWidth)
{
    Scene s(400, 600);
    auto& l = label(s, long_text, 20, 20, 200, 400, 20);
    auto lines = l.lines();
    ASSERT_GE(lines.size(), 4u);
    Ink ink = find(s.render(), lit);
    EXPECT_GE(ink.x0, 20);
    EXPECT_LE(ink.x1, 220);
    EXPECT_GE(ink.y0, 20);
    // The last line ends within the label's preferred height, and below the line before it.
    float height = l.preferred_height();
    EXPECT_LE(ink.y1, 20 + height + 1);
    // Together with the check above, this places the lowest ink in the last line's own band, so a
    // missing last line would fail here.
    EXPECT_GT(ink.y1, 20 + height - l.line_height());
}

TEST(TextLabel, AlignsInNinePlaces)
{
    struct Case {
        TextAlign align;
        int column; // 0 left, 1 centre, 2 right
        int row;    // 0 top, 1 middle, 2 bottom
    };
    const Case cases[] = {
        { TextAlign::TopLeft, 0, 0 }, { TextAlign::Top, 1, 0 }, { TextAlign::TopRight, 2, 0 },
        { TextAlign::Left, 0, 1 }, { TextAlign::Center, 1, 1 }, { TextAlign::Right, 2, 1 },
        { TextAlign::BottomLeft, 0, 2 }, { TextAlign::Bottom, 1, 2 }, { TextAlign::BottomRight, 2, 2 },
    };
    const float x0 = 50, y0 = 50, w = 300, h = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.align));
        // A new Scene for each case keeps the ink of one placement out of the next one's bounding
        // box.
        Scene s(400, 300);
        auto& l = label(s, "Home\nEventi", x0, y0, w, h);
        l.set_alignment(c.align);
        Ink ink = find(s.render(), lit);
        ASSERT_FALSE(ink.empty());
        const float block = l.preferred_height();
        // The wider of the two lines sets the ink's left and right edges, so each column is
        // checked on the side, or the centre, that its alignment fixes.
        switch (c.column) {
        case 0: EXPECT_NEAR(ink.x0, x0, 4); break;
        case 1: EXPECT_NEAR(ink.cx(), x0 + w / 2, 3); break;
        default: EXPECT_NEAR(ink.x1 + 1, x0 + w, 4); break;
        }
        // Ink sits inside the block of lines; the block sits at the top, middle or bottom.
        float block_top = c.row == 0 ? y0 : c.row == 1 ? y0 + (h - block) / 2 : y0 + h - block;
        EXPECT_GE(ink.y0, block_top);
        // The 10 pixels leave room for the gap between a line's edge and its glyphs. If the block
        // were 56 high, the middle row would start at 50 + (200 - 56) / 2 = 122 and its ink
        // between 122 and 132.
        EXPECT_LE(ink.y0, block_top + 10);
        EXPECT_LE(ink.y1, block_top + block);
        EXPECT_GE(ink.y1, block_top + block - 10);
    }
}

TEST(TextLabel, RunsKeepTheirColoursAndOrder)
{
    Scene s(400, 100);
    label(s, "<color=red>Mangiare</color> <color=#00ff00>Shop</color>", 10, 10, 380, 80, 30);
    Bitmap b = s.render();
    Ink r = find(b, reddish), g = find(b, greenish);
    ASSERT_FALSE(r.empty());
    ASSERT_FALSE(g.empty());
    EXPECT_LT(r.x1, g.x0);
    EXPECT_NEAR(r.cy(), g.cy(), 4);
    // No white: every glyph has its run's colour.
    EXPECT_TRUE(find(b, [](Rgba c) { return c.r > 150 && c.g > 150; }).empty());
    // A colour change does not move the text: the same letters without tags start and end alike.
    Scene plain(400, 100);
    label(plain, "Mangiare Shop", 10, 10, 380, 80, 30);
    Ink all = find(plain.render(), lit);
    EXPECT_NEAR(all.x0, r.x0, 1);
    EXPECT_NEAR(all.x1, g.x1, 1);
}

TEST(TextLabel, LineSpacingAndBold)
{
    // Returns the distance between the bottoms of two equal letters, which is the line pitch, with
    // the label's line height. The first search stops one line height below the label's top so
    // that it sees only the upper letter.
    auto rows = [](float spacing) {
        Scene s(200, 300);
        auto& l = label(s, "A\nA", 10, 10, 180, 280, 30);
        l.set_line_spacing(spacing);
        Bitmap b = s.render();
        Ink first = find(b, lit, 0, 0, 200, 10 + int(l.line_height()));
        Ink all = find(b, lit);
        return std::pair { all.y1 - first.y1, l.line_height() };
    };
    auto [gap1, line1] = rows(1);
    auto [gap2, line2] = rows(2);
    EXPECT_NEAR(gap1, line1, 1);
    // line_height() leaves the spacing factor out, so the pitch is twice the value returned with
    // it.
    EXPECT_NEAR(gap2, 2 * line2, 1);

    Scene s(400, 100);
    auto& regular = label(s, "Servizi", 10, 10, 380, 40, 30);
    auto& bold = label(s, "Servizi", 10, 50, 380, 40, 30);
    bold.set_bold(true);
    Bitmap b = s.render();
    // The labels meet at y = 50, and splitting the search there gives each its own ink box and
    // pixel count.
    Ink r = find(b, lit, 0, 0, 400, 50), k = find(b, lit, 0, 50, 400, 100);
    EXPECT_GT(k.width(), r.width());
    // Bold has to light over a quarter more pixels, which shows heavier strokes and not just wider
    // spacing.
    EXPECT_GT(k.count, r.count * 5 / 4);
    EXPECT_GT(bold.preferred_width(), regular.preferred_width());
}

// With the real font: the fitted lines, their hyphens and "…" are drawn inside the box, at the
// width the layout measured for them.
TEST(TextLabel, FittedTextWithHyphensAndEllipsisIsDrawnInsideItsBox)
{
    struct Case {
        const char* text;
        float w, h;
        int max_lines;
        Wrap wrap;
    };
    const Case cases[] = {
        // Too long for the box even at the smallest size: it is hyphenated.
        { "Veranstaltungskalender der Gemeinde", 100, 200, 0, Wrap::Words },
        { "Schließen und weitere Informationen", 120, 40, 1, Wrap::None },
        { "Bürgerinformationsveranstaltungskalender", 100, 60, 2, Wrap::Words },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Scene s(400, 300);
        TextSettings::of(s.loop).set_language("de");
        // Language and waiting are set before start_frame() and before the label exists, so that
        // German hyphenation is ready when the text is laid out. Without the wait, the result
        // could depend on when a dictionary arrives.
        TextSettings::of(s.loop).set_wait_for_dictionaries(true);
        TextSettings::of(s.loop).start_frame();
        auto& l = label(s, c.text, 20, 20, c.w, c.h, 24);
        // Fitting may shrink the text from 24 down to 12 but no further; what still does not fit
        // has to be broken or cut.
        l.set_min_font_size(12);
        l.set_fit(Fit::Box);
        l.set_wrap(c.wrap);
        l.set_max_lines(c.max_lines);
        Ink ink = find(s.render(), lit);
        ASSERT_FALSE(ink.empty());
        // The layout is read after rendering, and at scale 1 its sizes compare directly with
        // pixels.
        const TextLayout& laid = l.layout();
        EXPECT_LE(laid.size.x, c.w);
        EXPECT_LE(laid.size.y, c.h);
        EXPECT_GE(ink.x0, 20);
        EXPECT_LE(ink.x1, 20 + c.w);
        EXPECT_GE(ink.y0, 20);
        EXPECT_LE(ink.y1, 20 + c.h);
        // The widest line's ink reaches close to its measured width: the hyphen or "…" is drawn.
        EXPECT_GE(float(ink.x1 - 20), laid.size.x - 4);
        bool marked = false;
        for (auto& line : laid.lines)
            marked = marked || line.ending != LaidLine::Ending::Break;
        EXPECT_TRUE(marked) << "expected a hyphen or an ellipsis";
    }
}

TEST(TextLabel, EmptyAndTransparentTextDrawNothing)
{
    Scene s(200, 100);
    label(s, "", 0, 0, 200, 50);
    // This label has glyphs to draw but zero alpha, while the one above has no glyphs at all, so
    // two different ways of drawing nothing are covered.
    auto& clear = label(s, "invisible", 0, 50, 200, 50);
    clear.set_color({ 1, 1, 1, 0 });
    EXPECT_TRUE(find(s.render(), lit).empty());
}

}
}
