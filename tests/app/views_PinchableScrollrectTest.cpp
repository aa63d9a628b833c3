// The pinch-zoom scroll view on a real frame loop with the UI's late step and event system, so
// the scroll view's own dragging, inertia and spring back run as on a phone. Touches are screen
// pixels; the screen is 1000 x 1000 at canvas scale 1.

#include "app/views/PinchableScrollrect.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using guida::PinchableScrollrect;

// Frame length for all ZoomView frames; seconds() uses it to turn a time into a number of frames.
constexpr double dt = 1.0 / 60.0;

// The event system is built on the loop, so it is declared after it and, as members are destroyed
// in reverse order, goes first. The view and content pointers belong to the loop's tree.
struct ZoomView {
    std::unique_ptr<engine::FrameLoop> loop { std::make_unique<engine::FrameLoop>() };
    std::unique_ptr<engine::EventSystem> events;
    PinchableScrollrect* view { nullptr };
    engine::Node* content { nullptr };

    // A full-screen view whose content (a picture-sized image) covers it exactly.
    explicit ZoomView(const std::string& name, bool big_in_layout = false)
    {
        // At scale 1 and zoom 1 a screen pixel equals a content unit, so touch positions and
        // content coordinates can be compared directly.
        loop->set_screen({ 1000, 1000 }, 1);
        engine::ui::install(*loop);
        events = std::make_unique<engine::EventSystem>(*loop);
        auto viewport = std::make_unique<engine::Node>(name);
        viewport->stretch();
        auto inner = std::make_unique<engine::Node>("Content");
        inner->place({ 0.5f, 0.5f }, { 1000, 1000 });
        inner->add_component<engine::ImageView>();
        content = inner.get();
        viewport->add_child(std::move(inner));
        view = &viewport->add_component<PinchableScrollrect>();
        view->set_content(content);
        // Set before the node joins the loop, because the name is applied after this line:
        // "BigView" gets false here and is still big once the constructor ends. A true value set
        // here is kept whatever the name.
        view->isBig = big_in_layout;
        loop->root().add_child(std::move(viewport));
    }

    engine::Input& input() { return loop->input(); }
    void frame() { loop->run_frame(dt); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Rounds to the nearest whole frame, so that a product just below an integer does not lose
    // one: 0.7 s is 42 frames.
    void seconds(double s) { frames(int(std::lround(s / dt))); }

    // Two fingers on a horizontal line through `centre`, d0 apart, spread to d1 in ten frames,
    // then held (not lifted).
    void pinch(Vec2 centre, float d0, float d1)
    {
        // The fingers go down and one frame runs before they move, so the view sees d0 as the
        // starting distance. From 100 to 200 each later frame adds 10.
        input().touch_down(0, { centre.x - d0 / 2, centre.y });
        input().touch_down(1, { centre.x + d0 / 2, centre.y });
        frame();
        for (int i = 1; i <= 10; ++i) {
            float d = d0 + (d1 - d0) * float(i) / 10;
            input().touch_move(0, { centre.x - d / 2, centre.y });
            input().touch_move(1, { centre.x + d / 2, centre.y });
            frame();
        }
    }
    // Every finger lifts where it is.
    void lift_all()
    {
        // A copy of the list, since lifting fingers may change the input's own list during the
        // loop.
        const std::vector<engine::Touch> down = input().touches();
        for (const auto& t : down)
            input().touch_up(t.id, t.position);
        frame();
    }
    // Where a point of the content's own coordinates is on the screen.
    Vec2 on_screen(Vec2 local) const { return content->local_to_screen().apply(local); }
    // The point of the content under a screen point, from the content's lower-left corner, so
    // that moving the pivot does not change it.
    Vec2 content_point(Vec2 screen) const
    {
        // The rectangle's corner is measured from the pivot. For a 1000-unit content with a
        // centred pivot it is at -500, so the local point 0 becomes 500.
        engine::Rect r = content->rect();
        return content->screen_to_local(screen) - Vec2 { r.x, r.y };
    }
};

void expect_near(Vec2 a, Vec2 b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// "Map" in the name raises the upper limit from 3 to 5 and "Big" turns on the glide back; a name
// can have both. giocoIndiziContainer is big without the word and waits 0 s instead of 20. The
// delay is 20 for views that are not big as well, where it has no effect.
TEST(PinchZoomCreation, NameChoosesLimitsAndGlide)
{
    struct Case {
        const char* name;
        bool is_map;
        bool is_big;
        float max_zoom;
        float time_to_reset;
    };
    const Case cases[] = {
        { "ZoomView", false, false, 3, 20 },
        { "MapView", true, false, 5, 20 },
        { "BigView", false, true, 3, 20 },
        { "MapBig", true, true, 5, 20 },
        { "giocoIndiziContainer", false, true, 3, 0 },
        { "mapbig", false, false, 3, 20 }, // the names are case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomView z(c.name);
        EXPECT_TRUE(z.input().multi_touch());
        EXPECT_EQ(z.view->isMap, c.is_map);
        EXPECT_EQ(z.view->isBig, c.is_big);
        EXPECT_FLOAT_EQ(z.view->MinZoom(), 1);
        EXPECT_FLOAT_EQ(z.view->MaxZoom(), c.max_zoom);
        EXPECT_FLOAT_EQ(z.view->time_to_reset, c.time_to_reset);
        EXPECT_FLOAT_EQ(z.view->CurrentZoom(), 1);
    }
}

TEST(PinchZoomCreation, LayoutSwitchStaysOn)
{
    ZoomView z("ZoomView", true);
    EXPECT_TRUE(z.view->isBig);
}

// The target is the zoom at the start times the ratio of the distances, held between 1 and the
// view's maximum. 100 to 500 asks for 5, which a plain view cuts to 3 and a map just allows; 100
// to 50 asks for 0.5 and gives 1.
TEST(PinchZoom, FingerSpreadSetsTargetWithinLimits)
{
    struct Case {
        const char* name;
        float from, to;
        float zoom;
    };
    const Case cases[] = {
        { "ZoomView", 100, 200, 2 },
        { "ZoomView", 100, 500, 3 },
        { "MapView", 100, 500, 5 },
        { "MapView", 100, 400, 4 },
        { "ZoomView", 100, 50, 1 }, // together: the lower limit holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        ZoomView z(c.name);
        z.pinch({ 500, 500 }, c.from, c.to);
        // pinch() does not lift the fingers, so the gesture is still running here.
        EXPECT_TRUE(z.view->_isPinching);
        EXPECT_TRUE(z.view->blockPan);
        EXPECT_NEAR(z.view->CurrentZoom(), c.zoom, 1e-4);
        // The content's scale follows the target and then stops changing.
        z.frames(120);
        EXPECT_NEAR(z.content->scale().x, c.zoom, 0.002);
        EXPECT_FLOAT_EQ(z.content->scale().x, z.content->scale().y);
        // The scale must come to rest exactly, not creep towards the target for ever, hence the
        // comparison without a tolerance.
        engine::Vec3 settled = z.content->scale();
        z.frame();
        EXPECT_EQ(z.content->scale(), settled);
    }
}

// The second spread multiplies the zoom already reached: 2 * 150 / 100 = 3. Starting again from 1
// would give 1.5.
TEST(PinchZoom, SecondPinchStartsFromCurrentZoom)
{
    ZoomView z("MapView");
    z.pinch({ 500, 500 }, 100, 200);
    z.frames(60);
    z.lift_all();
    // The frame that lifts the fingers still counts them. This further one lets the first pinch
    // end before new fingers come down.
    z.frame();
    z.pinch({ 400, 600 }, 100, 150);
    EXPECT_NEAR(z.view->CurrentZoom(), 3, 1e-3);
}

TEST(PinchZoom, PointUnderTheFingersStaysUnderThem)
{
    ZoomView z("MapView");
    // Away from the middle of the view, so that zooming around the content's centre instead of the
    // fingers would show.
    const Vec2 centre { 320, 610 };
    const Vec2 before = z.content_point(centre);
    z.pinch(centre, 100, 300);
    z.frames(90);
    // Makes sure the content really has grown; on unscaled content the next check would prove
    // nothing.
    EXPECT_GT(z.content->scale().x, 2.9f);
    expect_near(z.content_point(centre), before, 0.05f);
    z.lift_all();
    z.frame();

    // A second pinch elsewhere on the zoomed content: the pivot moves without moving the
    // content, and the new centre stays put while the zoom grows.
    const Vec2 second { 700, 300 };
    // The content's corner on the screen, taken before the second pinch. It must not move in the
    // frame where the fingers land, when only the pivot changes.
    const Vec2 corner = z.on_screen({ z.content->rect().x, z.content->rect().y });
    const Vec2 under = z.content_point(second);
    z.input().touch_down(0, { second.x - 50, second.y });
    z.input().touch_down(1, { second.x + 50, second.y });
    z.frame();
    expect_near(z.on_screen({ z.content->rect().x, z.content->rect().y }), corner, 0.05f);
    // The distance ends at 500, which asks for 3 * 5 = 15 and is held at the map's limit of 5.
    for (int i = 1; i <= 10; ++i) {
        float d = 100 + 40 * float(i);
        z.input().touch_move(0, { second.x - d / 2, second.y });
        z.input().touch_move(1, { second.x + d / 2, second.y });
        z.frame();
    }
    z.frames(90);
    EXPECT_NEAR(z.view->CurrentZoom(), 5, 1e-3);
    expect_near(z.content_point(second), under, 0.05f);
}

// A starting distance of 0 gives no ratio to scale by, so the whole gesture leaves the zoom alone.
// A division by it would put infinite or undefined numbers into the scale and pivot, hence the
// finiteness checks.
TEST(PinchZoom, FingersOnOnePointKeepTheZoom)
{
    ZoomView z("ZoomView");
    z.view->set_CurrentZoom(1.5f);
    z.pinch({ 500, 500 }, 0, 200);
    EXPECT_FLOAT_EQ(z.view->CurrentZoom(), 1.5f);
    z.frames(60);
    EXPECT_TRUE(std::isfinite(z.content->scale().x));
    EXPECT_NEAR(z.content->scale().x, 1.5f, 0.002);
    EXPECT_TRUE(std::isfinite(z.content->pivot().x) && std::isfinite(z.content->pivot().y));
}

TEST(PinchZoom, WheelStepScalesAroundThePointer)
{
    ZoomView z("ZoomView");
    z.view->set_CurrentZoom(2);
    // Lets the scale settle at 2 first, so that the point under the pointer is measured on resting
    // content.
    z.frames(90);
    const Vec2 pointer { 250, 700 };
    const Vec2 under = z.content_point(pointer);
    z.input().set_pointer(pointer);
    z.input().add_wheel(0.1f);
    z.frame();
    // The wheel works as a factor: 2 * (1 + 0.1) = 2.2, where adding it would give 2.1.
    EXPECT_NEAR(z.view->CurrentZoom(), 2.2f, 1e-5);
    // The pivot now sits on the point under the pointer.
    EXPECT_NEAR(z.content->pivot().x * 1000, under.x, 0.1f);
    EXPECT_NEAR(z.content->pivot().y * 1000, under.y, 0.1f);
    z.frames(90);
    EXPECT_NEAR(z.content->scale().x, 2.2f, 0.002);
    // The scroll view also scrolls by the wheel's 0.1 units; a misplaced pivot would be off by
    // tens of units.
    expect_near(z.content_point(pointer), under, 0.1f);

    // The wheel is held to the limits too.
    z.input().add_wheel(-0.9f);
    z.frame();
    EXPECT_FLOAT_EQ(z.view->CurrentZoom(), 1);
}

// At 19.5 s the 20 s delay has not run out. At about 20.2 s the glide is under way, so the zoom
// lies strictly between 1 and 2.5. Two seconds later it must be exactly 1, and the content's scale
// gets one more second to follow.
TEST(PinchZoomGlide, BigViewGlidesBackAfterIdleTime)
{
    ZoomView z("MapBig");
    z.pinch({ 500, 500 }, 100, 250);
    ASSERT_NEAR(z.view->CurrentZoom(), 2.5f, 1e-4);
    z.lift_all();
    z.seconds(19.5);
    EXPECT_NEAR(z.view->CurrentZoom(), 2.5f, 1e-4);
    z.seconds(0.7);
    float gliding = z.view->CurrentZoom();
    EXPECT_LT(gliding, 2.5f);
    EXPECT_GT(gliding, 1.f);
    z.seconds(2);
    EXPECT_EQ(z.view->CurrentZoom(), 1.f);
    z.seconds(1);
    EXPECT_NEAR(z.content->scale().x, 1.f, 0.002);
}

TEST(PinchZoomGlide, InputRestartsTheCountdown)
{
    ZoomView z("BigView");
    z.pinch({ 500, 500 }, 100, 200);
    z.lift_all();
    z.seconds(15);
    // A press of the primary button alone, without a touch, is enough to restart the countdown.
    z.input().set_primary_button(true);
    z.frame();
    z.input().set_primary_button(false);
    z.seconds(15);
    EXPECT_NEAR(z.view->CurrentZoom(), 2, 1e-4); // 30 s after the lift, 15 s after the press
    // Now 21 s after the press: the glide started at 20 s and must already have ended.
    z.seconds(6);
    EXPECT_EQ(z.view->CurrentZoom(), 1.f);
}

// ResetZoom skips the 20 s wait, but the zoom still changes in the frames that follow, so one
// frame must run before the check.
TEST(PinchZoomGlide, ResetZoomStartsTheGlideAtOnce)
{
    ZoomView z("MapBig");
    z.pinch({ 500, 500 }, 100, 250);
    z.lift_all();
    z.frame();
    z.view->ResetZoom();
    z.frame();
    EXPECT_LT(z.view->CurrentZoom(), 2.5f);
}

// With a delay of 0 the glide waits only for the fingers to be gone.
TEST(PinchZoomGlide, GiocoIndiziGlidesOnTheFirstIdleFrame)
{
    ZoomView z("giocoIndiziContainer");
    z.pinch({ 500, 500 }, 100, 250);
    EXPECT_NEAR(z.view->CurrentZoom(), 2.5f, 1e-4);
    z.lift_all(); // the lifting frame still counts the fingers
    EXPECT_NEAR(z.view->CurrentZoom(), 2.5f, 1e-4);
    z.frame();
    EXPECT_LT(z.view->CurrentZoom(), 2.5f);
}

// Neither ResetZoom nor three times the 20 s delay moves the zoom of a view that is not big.
TEST(PinchZoomGlide, NoGlideWithoutBig)
{
    ZoomView z("MapView");
    z.pinch({ 500, 500 }, 100, 250);
    z.lift_all();
    z.view->ResetZoom();
    z.seconds(60);
    EXPECT_NEAR(z.view->CurrentZoom(), 2.5f, 1e-4);
    EXPECT_NEAR(z.content->scale().x, 2.5f, 0.002);
}

// The pinch ends when one finger lifts, but blockPan holds until the last one is gone. Otherwise
// the finger left over would drag the content as soon as the other lifts.
TEST(PinchZoomPan, RemainingFingerDoesNotPanUntilLifted)
{
    ZoomView z("ZoomView");
    z.pinch({ 500, 500 }, 100, 200);
    z.frames(60);
    z.input().touch_up(1, { 600, 500 });
    z.frame();
    // The first frame after the lift still sees two fingers; the second one ends the pinch.
    z.frame();
    EXPECT_FALSE(z.view->_isPinching);
    EXPECT_TRUE(z.view->blockPan);
    const Vec2 held = z.content->local_position();
    for (int i = 1; i <= 10; ++i) {
        z.input().touch_move(0, { 400 + 20.f * float(i), 500 - 15.f * float(i) });
        z.frame();
    }
    // Idle frames after the movement, so that a drag coasting on late would also be noticed.
    z.frames(30);
    expect_near(z.content->local_position(), held, 1e-3f);
    EXPECT_NEAR(z.view->CurrentZoom(), 2, 1e-4);

    z.input().touch_up(0, { 600, 350 });
    z.frame();
    z.frame();
    EXPECT_FALSE(z.view->blockPan);

    // With every finger lifted, one finger pans again.
    z.input().touch_down(0, { 500, 500 });
    z.frame();
    for (int i = 1; i <= 10; ++i) {
        z.input().touch_move(0, { 500 + 10.f * float(i), 500 });
        z.frame();
    }
    // The finger moves 100 pixels to the right. The bound of 50 only asks for a clear movement,
    // not an exact distance.
    EXPECT_GT(z.content->local_position().x, held.x + 50);
}

TEST(PinchZoomPan, ScrollViewMovementStillRunsWhenNotPinching)
{
    ZoomView z("ZoomView");
    // At zoom 2 the 1000-unit content is 2000 wide in a view of 1000, which leaves 500 to pan on
    // either side of the centre.
    z.view->set_CurrentZoom(2);
    z.frames(120);
    // A quick flick coasts on after the finger lifts (inertia of the late step).
    z.input().touch_down(0, { 500, 500 });
    z.frame();
    for (int i = 1; i <= 5; ++i) {
        z.input().touch_move(0, { 500 + 30.f * float(i), 500 });
        z.frame();
    }
    z.input().touch_up(0, { 650, 500 });
    z.frame();
    const float lifted = z.content->local_position().x;
    z.frames(3);
    EXPECT_GT(z.content->local_position().x, lifted);

    // Dragged past the edge, the content springs back inside the view.
    z.frames(200);
    z.input().touch_down(0, { 100, 500 });
    z.frame();
    // An 800-pixel drag is more than the 500 units of room to the right of the centre, so it pulls
    // the content's left edge into the view.
    for (int i = 1; i <= 10; ++i) {
        z.input().touch_move(0, { 100 + 80.f * float(i), 500 });
        z.frame();
    }
    z.input().touch_up(0, { 900, 500 });
    z.frame();
    z.frames(200);
    // At rest the content must cover the view's full width again, within half a unit on each side.
    engine::Rect bounds = z.view->content_bounds();
    engine::Rect view = z.view->view_bounds();
    EXPECT_LE(bounds.x, view.x + 0.5f);
    EXPECT_GE(bounds.x + bounds.width, view.x + view.width - 0.5f);
}

// Changing the pivot alone would shift the rectangle, so SetPivot has to move the node to make up
// for it, and by the scaled size: a pivot change of 0.1 across a width of 200 at scale 2.5 is 50
// units. The zoomed cases catch a correction that leaves out the scale.
TEST(PinchZoomPivot, SetPivotKeepsTheRectangleOnScreen)
{
    struct Case {
        const char* what;
        bool stretched;
        float scale;
        Vec2 pivot;
    };
    const Case cases[] = {
        { "point anchors", false, 1, { 0.2f, 0.9f } },
        { "point anchors, zoomed", false, 2.5f, { 0.75f, 0.1f } },
        { "stretched", true, 1, { 0.0f, 1.0f } },
        { "stretched, zoomed", true, 3, { 0.3f, 0.6f } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::FrameLoop loop;
        loop.set_screen({ 800, 600 }, 1);
        auto parent = std::make_unique<engine::Node>("Parent");
        parent->place({ 0.5f, 0.5f }, { 400, 300 }, { 30, -20 });
        auto rect = std::make_unique<engine::Node>("Rect");
        if (c.stretched)
            rect->stretch(10, 20, 30, 40);
        else
            rect->place({ 0.3f, 0.7f }, { 200, 120 }, { 15, 5 });
        rect->set_scale(c.scale);
        engine::Node* r = rect.get();
        parent->add_child(std::move(rect));
        loop.root().add_child(std::move(parent));

        engine::Rect own = r->rect();
        Vec2 low = r->local_to_screen().apply({ own.x, own.y });
        Vec2 high = r->local_to_screen().apply({ own.x + own.width, own.y + own.height });
        PinchableScrollrect::SetPivot(r, c.pivot);
        EXPECT_EQ(r->pivot(), c.pivot);
        // Read again, because the rectangle's corner is relative to the pivot that has just moved;
        // the old one would give other points.
        own = r->rect();
        expect_near(r->local_to_screen().apply({ own.x, own.y }), low, 1e-3f);
        expect_near(r->local_to_screen().apply({ own.x + own.width, own.y + own.height }), high, 1e-3f);
    }
    PinchableScrollrect::SetPivot(nullptr, { 0, 0 }); // nothing to move
}

// The screen points are 300 and 400 apart along the axes, so the distance is 500. At scale 2 a
// content unit covers two pixels and the same points are 250 apart.
TEST(PinchZoomPivot, DistanceIsMeasuredInContentUnits)
{
    ZoomView z("ZoomView");
    EXPECT_NEAR(z.view->Distance({ 100, 100 }, { 400, 500 }), 500, 1e-3);
    // Set straight on the node without running a frame, so the distance must use the content's
    // scale at the time of the call.
    z.content->set_scale(2);
    EXPECT_NEAR(z.view->Distance({ 100, 100 }, { 400, 500 }), 250, 1e-3);
}

}
