/*
 * Draws small scenes offscreen and probes the pixels to check the renderer: placement, rotation,
 * partial fills, aspect, blending, rounded corners, tree order, masks, scale and culling. A
 * typical test builds nodes under the scene's root, renders once, then reads single pixels with
 * at() or measures the bounding box of a colour with find(). Scenes at scale 1 map a layout unit
 * to a pixel, so expected positions can be worked out by hand. Exact comparisons are used for flat
 * areas and tolerances where edges are smoothed or rounded.
 */
#include "RenderFixture.h"

#include "engine/ui/Mask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

namespace render_test {
namespace {

const Color red { 1, 0, 0, 1 };
const Color green { 0, 1, 0, 1 };
const Color blue { 0, 0, 1, 1 };
const Color yellow { 1, 1, 0, 1 };
// The colours above are floats for drawing; this one is in bytes for reading back, and matches the
// 128 / 255 given to the background.
const Rgba navy { 0, 0, 128 };

TEST(Renderer, DrawsASmallScreen)
{
    Scene s(400, 600);
    auto& bg = s.root().add_child("bg");
    bg.stretch();
    bg.add_component<ImageView>().set_color({ 0, 0, 128 / 255.f, 1 });

    panel(s.root(), "panel", 20, 20, 100, 60, red);

    auto& pic = box(s.root(), "picture", 140, 20, 80, 40).add_component<ImageView>();
    // Eight columns stretched over 80 pixels, ten each: green from 140 to 179, blue from 180 to
    // 219. The probes at 150 and 210 stay clear of the seam.
    pic.set_picture(make_picture(8, 4, [](int x, int) { return x < 4 ? Rgba { 0, 255, 0 } : Rgba { 0, 0, 255 }; }));

    auto& label = box(s.root(), "label", 20, 100, 300, 40).add_component<TextLabel>("Hi <color=#ff0000>RED</color> ok");
    label.set_font_size(24);
    label.set_color({ 1, 1, 1, 1 });

    // A scroll view whose content is taller than its viewport, scrolled halfway.
    auto& viewport = box(s.root(), "viewport", 20, 200, 200, 100);
    auto& scroll = viewport.add_component<ScrollView>();
    auto& content = box(viewport, "content", 0, 0, 200, 400);
    content.add_component<ImageView>().set_color(yellow);
    scroll.set_content(&content);
    scroll.set_horizontal(false);
    // The content is 300 taller than the viewport, so halfway leaves it overhanging both above and
    // below. No Mask is added: the scroll view has to do the clipping.
    scroll.set_vertical_normalized_position(0.5f);

    auto& spinner = centred(s.root(), "spinner", 340, 400, 80, 10).add_component<ImageView>();
    spinner.set_picture(solid_picture(16, 2, { 0, 255, 0 }));
    spinner.node().set_rotation(90);

    Bitmap b = s.render();
    ASSERT_EQ(b.width, 400);

    EXPECT_EQ(at(b, 5, 5), navy);
    EXPECT_EQ(at(b, 21, 21), (Rgba { 255, 0, 0 }));
    // The panel covers 20 to 119 across and 20 to 79 down, so this is its last pixel and (120, 80)
    // is the first one outside.
    EXPECT_EQ(at(b, 119, 79), (Rgba { 255, 0, 0 }));
    EXPECT_EQ(at(b, 120, 80), navy);
    EXPECT_EQ(at(b, 19, 50), navy);

    EXPECT_TRUE(greenish(at(b, 150, 40))) << at(b, 150, 40);
    EXPECT_EQ(at(b, 210, 40).b, 255);

    // Text: white and red pixels inside the label's rectangle, the red run after the white "Hi".
    Ink white = find(b, [](Rgba c) { return c.r > 200 && c.g > 200 && c.b > 200; }, 0, 90, 400, 150);
    // The search band, 90 to 150, is wider than the label's 100 to 140, so text spilling over the
    // edge would be found and fail the bounds below.
    Ink reds = find(b, reddish, 0, 90, 400, 150);
    ASSERT_FALSE(white.empty());
    ASSERT_FALSE(reds.empty());
    EXPECT_GE(white.x0, 20);
    EXPECT_LE(white.x1, 320);
    EXPECT_GE(white.y0, 100);
    EXPECT_LT(white.y1, 140);
    EXPECT_GE(reds.y0, 100);
    EXPECT_LT(reds.y1, 140);
    EXPECT_LT(white.x0, reds.x0);
    // The untagged " ok" returns to the label's own white after the red run.
    EXPECT_GT(white.x1, reds.x1);

    // The content shows only inside the viewport.
    Ink yellows = find(b, [](Rgba c) { return c.r > 200 && c.g > 200 && c.b < 60; });
    ASSERT_FALSE(yellows.empty());
    EXPECT_EQ(yellows.x0, 20);
    EXPECT_EQ(yellows.y0, 200);
    EXPECT_EQ(yellows.x1, 219);
    EXPECT_EQ(yellows.y1, 299);
    // The bounding box alone would miss holes; the count shows that the whole viewport is filled.
    EXPECT_EQ(yellows.count, 200 * 100);

    // The bar turned upright about its centre.
    Ink bar = find(b, greenish, 250, 300, 400, 500);
    // The search area leaves out the green half of the picture further up. An 80 x 10 bar turned
    // by 90 degrees measures 10 x 80 about the same centre.
    EXPECT_NEAR(bar.cx(), 340, 1);
    EXPECT_NEAR(bar.cy(), 400, 1);
    EXPECT_NEAR(bar.width(), 10, 1);
    EXPECT_NEAR(bar.height(), 80, 1);
}

TEST(Renderer, RotatesPicturesAboutTheirPivot)
{
    // Which colour each quadrant of the screen shows after a counter-clockwise turn.
    struct Case {
        float degrees;
        Rgba top_left, top_right, bottom_left, bottom_right;
    };
    const Rgba r { 255, 0, 0 }, g { 0, 255, 0 }, bl { 0, 0, 255 }, w { 255, 255, 255 };
    // At 90 degrees the top-right green moves to the top left and the top-left red to the bottom
    // left. The -90 row must equal the 270 one.
    const Case cases[] = {
        { 0, r, g, bl, w },
        { 90, g, w, r, bl },
        { 180, w, bl, g, r },
        { 270, bl, r, w, g },
        { -90, bl, r, w, g },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Scene s(200, 200);
        auto& image = centred(s.root(), "spinner", 100, 100, 80, 80).add_component<ImageView>();
        image.set_picture(quadrant_picture(40));
        image.node().set_rotation(c.degrees);
        Bitmap b = s.render();
        // The square spans 60 to 139, so a probe 20 pixels from the centre each way sits
        // mid-quadrant, away from the blended seams.
        EXPECT_TRUE(close_to(at(b, 80, 80), c.top_left, 8)) << at(b, 80, 80);
        EXPECT_TRUE(close_to(at(b, 120, 80), c.top_right, 8)) << at(b, 120, 80);
        EXPECT_TRUE(close_to(at(b, 80, 120), c.bottom_left, 8)) << at(b, 80, 120);
        EXPECT_TRUE(close_to(at(b, 120, 120), c.bottom_right, 8)) << at(b, 120, 120);
        EXPECT_EQ(at(b, 100, 30), black);
    }

    // 45 degrees: the corners of the square swing out along the axes.
    Scene s(200, 200);
    auto& image = centred(s.root(), "spinner", 100, 100, 80, 80).add_component<ImageView>();
    image.set_color(green);
    image.node().set_rotation(45);
    Bitmap b = s.render();
    Ink ink = find(b, greenish);
    // The diagonal of an 80 square: 80 * 1.414 = 113.
    EXPECT_NEAR(ink.width(), 113, 3);
    EXPECT_NEAR(ink.height(), 113, 3);
    // This point lies inside the unrotated square but outside the turned one; (100, 48) is the
    // reverse, as the top corner now reaches about 43.
    EXPECT_EQ(at(b, 62, 62), black);
    EXPECT_TRUE(greenish(at(b, 100, 48)));
}

TEST(Renderer, FillAmountDrawsTheLeftShare)
{
    struct Case {
        const char* what;
        bool picture;
        float radius;
    };
    // Plain or textured, square or rounded: the fill has to cut all four combinations at the same
    // place.
    const Case cases[] = {
        { "plain", false, 0 },
        { "picture", true, 0 },
        { "rounded plain", false, 20 },
        { "rounded picture", true, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s(200, 100);
        auto& image = panel(s.root(), "bar", 0, 0, 200, 100, green);
        // The picture is white, so the panel's green tint gives the same colour as the plain case
        // and one check serves both.
        if (c.picture)
            image.set_picture(solid_picture(10, 10, { 255, 255, 255 }));
        image.set_corner_radius(c.radius);
        image.set_fill_amount(0.5f);
        Bitmap b = s.render();
        Ink ink = find(b, greenish);
        EXPECT_EQ(ink.x0, 0);
        // Half of 200 is 100 columns, 0 to 99. The left edge still reaches 0 with rounded corners,
        // because its middle stays straight.
        EXPECT_NEAR(ink.x1, 99, 1);
        EXPECT_NEAR(ink.cy(), 50, 1);
        EXPECT_EQ(at(b, 101, 50), black);
        EXPECT_EQ(at(b, 150, 50), black);
        EXPECT_EQ(at(b, 190, 50), black);
    }

    Scene s(200, 100);
    auto& image = panel(s.root(), "bar", 0, 0, 200, 100, green);
    // A zero fill draws nothing, not even a sliver at the left edge.
    image.set_fill_amount(0);
    EXPECT_TRUE(find(s.render(), greenish).empty());
}

TEST(Renderer, FillCutsThePictureNotJustTheRectangle)
{
    // A half fill shows the left half of the picture at its own place, not the whole picture squeezed.
    Scene s(200, 100);
    auto& image = panel(s.root(), "bar", 0, 0, 200, 100, { 1, 1, 1, 1 });
    image.set_picture(make_picture(4, 1, [](int x, int) { return x < 2 ? Rgba { 255, 0, 0 } : Rgba { 0, 255, 0 }; }));
    image.set_fill_amount(0.5f);
    Bitmap b = s.render();
    EXPECT_TRUE(reddish(at(b, 20, 50)));
    // The probe that tells the two apart: cut, the red half spans 0 to 99; squeezed, it would end
    // at 50 and this pixel would be green.
    EXPECT_TRUE(reddish(at(b, 80, 50)));
    EXPECT_TRUE(find(b, greenish).empty());
}

TEST(Renderer, PreserveAspectLetterboxes)
{
    struct Case {
        int picture_w, picture_h;
        int inside_x, inside_y, outside_x, outside_y;
    };
    const Case cases[] = {
        { 40, 20, 50, 50, 50, 10 }, // wide: bands above and below
        { 20, 40, 50, 50, 10, 50 }, // tall: bands left and right
    };
    for (const Case& c : cases) {
        Scene s(100, 100);
        auto& image = panel(s.root(), "photo", 0, 0, 100, 100, { 1, 1, 1, 1 });
        image.set_picture(solid_picture(c.picture_w, c.picture_h, { 255, 0, 0 }));
        image.set_preserve_aspect(true);
        Bitmap b = s.render();
        EXPECT_EQ(at(b, c.inside_x, c.inside_y), (Rgba { 255, 0, 0 }));
        EXPECT_EQ(at(b, c.outside_x, c.outside_y), black);
        Ink ink = find(b, reddish);
        // A 40 x 20 picture grows by 2.5 to 100 x 50, leaving bands of 25 that hold the outside
        // probe at 10.
        EXPECT_EQ(std::max(ink.width(), ink.height()), 100);
        EXPECT_NEAR(std::min(ink.width(), ink.height()), 50, 1);
    }
}

TEST(Renderer, TintsAndBlends)
{
    Scene s(100, 100);
    panel(s.root(), "under", 0, 0, 100, 100, blue);
    panel(s.root(), "half red", 0, 0, 50, 100, { 1, 0, 0, 0.5f });
    // The colour multiplies the picture: white times (0.5, 1, 0) reads as (128, 255, 0).
    auto& tinted = panel(s.root(), "tinted", 50, 0, 50, 50, { 0.5f, 1, 0, 1 });
    tinted.set_picture(solid_picture(4, 4, { 255, 255, 255 }));
    // The colour's alpha fades an opaque picture, so this must blend just like the half red panel.
    auto& faded = panel(s.root(), "faded picture", 50, 50, 50, 50, { 1, 1, 1, 0.5f });
    faded.set_picture(solid_picture(4, 4, { 255, 0, 0 }));
    Bitmap b = s.render();
    // Half red over blue: 255 * 0.5 gives about 128 red and leaves 127 blue. close_to compares
    // colour without alpha.
    EXPECT_TRUE(close_to(at(b, 25, 50), { 128, 0, 127 }, 2)) << at(b, 25, 50);
    EXPECT_TRUE(close_to(at(b, 75, 25), { 128, 255, 0 }, 2)) << at(b, 75, 25);
    EXPECT_TRUE(close_to(at(b, 75, 75), { 128, 0, 127 }, 2)) << at(b, 75, 75);
}

TEST(Renderer, RoundsCorners)
{
    for (bool picture : { false, true }) {
        SCOPED_TRACE(picture ? "picture" : "plain");
        Scene s(120, 120);
        auto& image = panel(s.root(), "card", 10, 10, 100, 100, green);
        if (picture)
            image.set_picture(solid_picture(8, 8, { 255, 255, 255 }));
        image.set_corner_radius(30);
        Bitmap b = s.render();
        // With radius 30 the first arc is centred at (40, 40). Pixel (11, 11) is about 40 away
        // from it, so outside, while (25, 25) below is about 20 away and inside.
        for (auto [x, y] : { std::pair { 11, 11 }, { 108, 11 }, { 11, 108 }, { 108, 108 } })
            EXPECT_EQ(at(b, x, y), black) << x << "," << y;
        for (auto [x, y] : { std::pair { 60, 60 }, { 60, 11 }, { 11, 60 }, { 108, 60 }, { 60, 108 }, { 25, 25 }, { 94, 94 } })
            EXPECT_TRUE(greenish(at(b, x, y))) << x << "," << y << " " << at(b, x, y);
        // Rounding must not shrink the card: its straight sides still reach the full 10 to 109.
        Ink ink = find(b, greenish);
        EXPECT_EQ(ink.x0, 10);
        EXPECT_EQ(ink.x1, 109);
        EXPECT_EQ(ink.y0, 10);
        EXPECT_EQ(ink.y1, 109);
    }

    // The radius is limited to half the shorter side: a pill, not a broken shape.
    Scene s(120, 60);
    auto& pill = panel(s.root(), "pill", 10, 10, 100, 40, green);
    pill.set_corner_radius(500);
    Bitmap b = s.render();
    EXPECT_TRUE(greenish(at(b, 60, 30)));
    // The radius becomes 20, half of 40. The left end is centred at (30, 30), so (12, 30) is
    // inside while (12, 12), about 25 away, is not.
    EXPECT_TRUE(greenish(at(b, 12, 30)));
    EXPECT_EQ(at(b, 12, 12), black);
    EXPECT_EQ(find(b, greenish).width(), 100);
}

TEST(Renderer, DrawsInTreeOrderAndOnlyWhatIsShown)
{
    Scene s(100, 100);
    auto& parent = panel(s.root(), "parent", 0, 0, 100, 100, red);
    panel(parent.node(), "child", 0, 0, 50, 50, green);
    panel(s.root(), "later sibling", 25, 25, 50, 50, blue);

    auto& hidden = panel(s.root(), "hidden", 80, 80, 20, 20, yellow);
    panel(hidden.node(), "under hidden", 0, 0, 10, 10, green);
    // Hiding acts on the node and takes its subtree along; set_enabled(false) further down turns
    // off just the image component.
    hidden.node().set_shown(false);

    auto& off = panel(s.root(), "switched off", 0, 80, 20, 20, yellow);
    off.set_enabled(false);
    panel(off.node(), "child of switched off", 0, 0, 10, 10, green);

    Bitmap b = s.render();
    EXPECT_EQ(at(b, 10, 10), (Rgba { 0, 255, 0 }));   // child over parent
    EXPECT_EQ(at(b, 40, 40), (Rgba { 0, 0, 255 }));   // later sibling over both
    EXPECT_EQ(at(b, 90, 10), (Rgba { 255, 0, 0 }));
    EXPECT_EQ(at(b, 85, 85), (Rgba { 255, 0, 0 }));   // hidden subtree: nothing of it
    EXPECT_EQ(at(b, 15, 95), (Rgba { 255, 0, 0 }));   // switched-off image: not drawn
    EXPECT_EQ(at(b, 5, 85), (Rgba { 0, 255, 0 }));    // ... but its children are
}

TEST(Renderer, ToggleShowsItsGraphicOnlyWhenOn)
{
    Scene s(100, 100);
    auto& node = box(s.root(), "toggle", 0, 0, 100, 100);
    node.add_component<ImageView>().set_color(blue);
    auto& check = panel(node, "checkmark", 25, 25, 50, 50, green);
    auto& toggle = node.add_component<Toggle>();
    toggle.set_graphic(&check);
    // Assigning the graphic to a toggle that is off must already hide it, so the blue beneath
    // shows through.
    EXPECT_EQ(at(s.render(), 50, 50), (Rgba { 0, 0, 255 }));
    toggle.set_is_on(true);
    EXPECT_EQ(at(s.render(), 50, 50), (Rgba { 0, 255, 0 }));
    toggle.set_graphic(nullptr);
}

TEST(Renderer, MasksClipTheirSubtrees)
{
    Scene s(200, 200);
    auto& outer = panel(s.root(), "outer", 50, 50, 100, 100, blue);
    outer.node().add_component<Mask>();
    auto& inner = panel(outer.node(), "inner", 50, 50, 100, 100, red);
    // The inner mask clips but does not paint, so its red must be nowhere in the picture.
    inner.node().add_component<Mask>().set_show_graphic(false);
    // In screen terms the content runs from 0 to 300, far past both masks. The outer covers 50 to
    // 149 and the inner starts at 100, which leaves 100 to 149.
    panel(inner.node(), "content", -100, -100, 300, 300, green);
    panel(s.root(), "after the mask", 0, 0, 20, 20, yellow);

    Bitmap b = s.render();
    // The content shows only where both masks overlap; the inner mask's own graphic not at all.
    Ink ink = find(b, greenish);
    EXPECT_EQ(ink.x0, 100);
    EXPECT_EQ(ink.y0, 100);
    EXPECT_EQ(ink.x1, 149);
    EXPECT_EQ(ink.y1, 149);
    EXPECT_EQ(ink.count, 50 * 50);
    EXPECT_TRUE(find(b, reddish).empty());
    EXPECT_EQ(at(b, 60, 60), (Rgba { 0, 0, 255 }));
    // Clipping ends with the subtree.
    EXPECT_EQ(at(b, 5, 5), (Rgba { 255, 255, 0 }));

    // A mask entirely off screen hides its content, and a rotated mask clips to its bounds.
    Scene t(200, 200);
    auto& away = box(t.root(), "away", 300, 300, 50, 50);
    away.add_component<Mask>();
    // Offset by -400 from 300 and 800 wide, this would cover the whole screen if the mask were
    // ignored because it lies out of view.
    panel(away, "content", -400, -400, 800, 800, green);
    auto& turned = centred(t.root(), "turned", 100, 100, 40, 40);
    turned.add_component<Mask>();
    turned.set_rotation(45);
    auto& inside = centred(turned, "inside", 20, 20, 400, 400).add_component<ImageView>();
    inside.set_color(red);
    // Turning back by 45 degrees sets the red upright again, and at 400 wide it overfills the
    // mask, so the mask alone decides the extent.
    inside.node().set_rotation(-45);
    Bitmap c = t.render();
    EXPECT_TRUE(find(c, greenish).empty());
    Ink turned_ink = find(c, reddish);
    // The bounds of a 40 square at 45 degrees: 40 * 1.414 = 57.
    EXPECT_NEAR(turned_ink.width(), 57, 2);
    EXPECT_NEAR(turned_ink.height(), 57, 2);
    EXPECT_NEAR(turned_ink.cx(), 100, 1);
}

TEST(Renderer, LayoutIsIndependentOfPixelDensity)
{
    // The same screen at canvas scale 0.5 and 1: everything lands at proportional places.
    auto build = [](Scene& s) {
        auto& card = s.root().add_child("card");
        card.stretch(40, 600, 40, 200);
        card.add_component<ImageView>().set_color(blue);
        auto& label = box(card, "title", 20, 20, 800, 200).add_component<TextLabel>("Benvenuti a <color=red>Castelvento</color>");
        label.set_font_size(48);
        label.set_color({ 1, 1, 1, 1 });
        auto& logo = centred(card, "logo", 500, 700, 200, 200).add_component<ImageView>();
        logo.set_picture(quadrant_picture(20));
        logo.set_corner_radius(40);
    };
    // 540 x 960 at 0.5 and 1080 x 1920 at 1 are the same size in layout units, so one build
    // function serves both.
    Scene half(540, 960, 0.5f);
    Scene full(1080, 1920, 1);
    build(half);
    build(full);
    Bitmap a = half.render();
    Bitmap b = full.render();

    auto compare = [](const Ink& small, const Ink& large, float tolerance) {
        EXPECT_NEAR(small.x0 * 2, large.x0, tolerance);
        EXPECT_NEAR(small.y0 * 2, large.y0, tolerance);
        // x1 is inclusive, so one is added before doubling: a last column of 499 gives (499 + 1) *
        // 2 = 1000, matching 999 + 1.
        EXPECT_NEAR((small.x1 + 1) * 2, large.x1 + 1, tolerance);
        EXPECT_NEAR((small.y1 + 1) * 2, large.y1 + 1, tolerance);
    };
    auto is_blue = [](Rgba c) { return c.b > 200 && c.r < 40 && c.g < 40; };
    Ink card_half = find(a, is_blue), card_full = find(b, is_blue);
    EXPECT_EQ(card_full.x0, 40);
    EXPECT_EQ(card_full.y0, 200);
    compare(card_half, card_full, 1);

    auto white = [](Rgba c) { return c.r > 180 && c.g > 180 && c.b > 180; };
    SCOPED_TRACE("title");
    // The search stops at 600, above the logo that begins at 800, because its white and red
    // quadrants would otherwise count as text.
    compare(find(a, white, 0, 0, 540, 300), find(b, white, 0, 0, 1080, 600), 6);
    compare(find(a, reddish, 0, 0, 540, 300), find(b, reddish, 0, 0, 1080, 600), 6);
    SCOPED_TRACE("logo");
    // Green occurs just in the logo's top-right quadrant, so this box stands for its place and
    // size.
    compare(find(a, greenish), find(b, greenish), 2);
}

TEST(Renderer, ZoomedContentIsScaled)
{
    Scene s(200, 200);
    auto& zoom = centred(s.root(), "MapBig", 100, 100, 50, 50);
    zoom.set_scale(2);
    // (25, 25) is the middle of the zoomed node, so the map grows about the screen centre: 50 * 2
    // = 100 wide, from 50 to 149.
    auto& image = centred(zoom, "map", 25, 25, 50, 50).add_component<ImageView>();
    image.set_color(green);
    Ink ink = find(s.render(), greenish);
    EXPECT_EQ(ink.width(), 100);
    EXPECT_EQ(ink.height(), 100);
    EXPECT_EQ(ink.x0, 50);
}

TEST(Renderer, SkipsWhatLiesOutsideTheView)
{
    Scene s(100, 100);
    auto& viewport = box(s.root(), "viewport", 0, 0, 100, 100);
    viewport.add_component<Mask>();
    // Fifty rows of 20 make 1000 units in a viewport of 100, so rows 0 to 4 are in view.
    for (int i = 0; i < 50; ++i) {
        auto& row = panel(viewport, "row", 0, float(i) * 20, 100, 20, { 0, float(i % 2), 1, 1 });
        row.node().add_component<TextLabel>("row " + std::to_string(i));
    }
    s.render();
    // Five rows are on screen; drawing has not touched the others, but for text a little
    // beyond the edge (text may run past its rectangle).
    EXPECT_EQ(s.out->renderer().stats().images, 5u);
    // Looser than the image count: up to five lines beyond the visible ones may be made, far below
    // the fifty that exist.
    EXPECT_LE(s.out->renderer().text_texture_count(), 10u);
}

}
}
