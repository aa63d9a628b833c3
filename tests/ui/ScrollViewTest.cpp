#include "support/UiScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/core/Template.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

constexpr double dt = 1.0 / 60;

// A subclass that can refuse moves, as a pinch-zoom view does while pinching.
struct VetoScrollView : ScrollView {
    bool block { false };
    int moves { 0 };
    void set_content_anchored_position(Vec2 p) override
    {
        ++moves;
        if (!block)
            ScrollView::set_content_anchored_position(p);
    }
};

// A 400 x 300 viewport in the middle of the 1000 x 2000 screen (its centre at 500, 1000),
// holding a content anchored at its top-left corner.
template<class View = ScrollView>
struct Scene : uitest::Scene {
    Node* viewport { nullptr };
    Node* content { nullptr };
    View* view { nullptr };
    int begins { 0 }, ends { 0 };

    explicit Scene(Vec2 content_size)
    {
        viewport = &loop.root().add_child("Scroll");
        viewport->place({ 0.5f, 0.5f }, { 400, 300 });
        content = &viewport->add_child("Content");
        content->place({ 0, 1 }, content_size);
        view = &viewport->add_component<View>();
        view->set_content(content);
        view->add_drag_begin_listener([this] { ++begins; });
        view->add_drag_end_listener([this] { ++ends; });
    }

    // Finger 0 goes down at `from`, moves by `by` in `steps` frames, lifts.
    void drag(Vec2 from, Vec2 by, int steps = 10, bool lift = true)
    {
        loop.input().touch_down(0, from);
        loop.run_frame(dt);
        for (int i = 1; i <= steps; ++i) {
            loop.input().touch_move(0, from + by * (float(i) / float(steps)));
            loop.run_frame(dt);
        }
        if (lift) {
            loop.input().touch_up(0, from + by);
            loop.run_frame(dt);
        }
    }
};

TEST(ScrollView, HorizontalNormalizedPositionRoundTrip)
{
    Scene<> s({ 1000, 300 });
    s.view->set_vertical(false);
    EXPECT_FLOAT_EQ(s.view->horizontal_normalized_position(), 0); // left edges aligned
    for (float v : { 0.f, 0.25f, 0.5f, 0.8f, 1.f }) {
        s.view->set_horizontal_normalized_position(v);
        EXPECT_NEAR(s.view->horizontal_normalized_position(), v, 1e-5) << v;
        EXPECT_NEAR(s.content->anchored_position().x, -600 * v, 1e-3) << v;
    }
    // 1: the content's right edge at the viewport's right edge.
    s.view->set_horizontal_normalized_position(1);
    Rect b = s.view->content_bounds();
    EXPECT_NEAR(b.x + b.width, s.view->view_bounds().x + s.view->view_bounds().width, 1e-3);
}

TEST(ScrollView, VerticalNormalizedPositionRoundTrip)
{
    Scene<> s({ 400, 900 });
    s.view->set_horizontal(false);
    EXPECT_FLOAT_EQ(s.view->vertical_normalized_position(), 1); // top edges aligned
    for (float v : { 1.f, 0.75f, 0.5f, 0.f }) {
        s.view->set_vertical_normalized_position(v);
        EXPECT_NEAR(s.view->vertical_normalized_position(), v, 1e-5) << v;
        EXPECT_NEAR(s.content->anchored_position().y, 600 * (1 - v), 1e-3) << v;
    }
    EXPECT_EQ(s.view->normalized_position(), (Vec2 { 0, 0 }));
}

TEST(ScrollView, ScaledAndCentredContentCountsWithItsScreenBounds)
{
    Scene<> s({ 1, 1 });
    // 500 x 150 scaled twice: 1000 x 300 on screen, pivot in the middle, centred in the view.
    s.content->place({ 0.5f, 0.5f }, { 500, 150 });
    s.content->set_scale(2);
    EXPECT_NEAR(s.view->horizontal_normalized_position(), 0.5f, 1e-5);
    for (float v : { 0.f, 0.3f, 1.f }) {
        s.view->set_horizontal_normalized_position(v);
        EXPECT_NEAR(s.view->horizontal_normalized_position(), v, 1e-5) << v;
    }
    s.view->set_horizontal_normalized_position(0);
    Rect r = s.content->rect();
    Vec2 left = s.content->local_to_screen().apply({ r.x, r.y });
    EXPECT_NEAR(left.x, 500 - 200, 1e-3); // the viewport's left edge on screen
    EXPECT_NEAR(s.content->anchored_position().x, 300, 1e-3);
}

TEST(ScrollView, ContentNoLargerThanTheViewReadsAnEnd)
{
    // A small content counts as view-sized and placed by its pivot (here the top-left corner),
    // so where it rests it reads 0; pushed past that place it reads 1.
    Scene<> s({ 200, 100 });
    EXPECT_EQ(s.view->normalized_position(), (Vec2 { 0, 0 }));
    s.content->set_anchored_position({ -50, 50 });
    EXPECT_EQ(s.view->normalized_position(), (Vec2 { 1, 0 }));
    s.content->set_anchored_position({ 0, 0 });
    s.view->set_normalized_position({ 0.5f, 0.5f });
    EXPECT_EQ(s.content->anchored_position(), (Vec2 { 0, 0 }));
}

TEST(ScrollView, NormalizedPositionSeesFreshlyBuiltContent)
{
    Scene<> s({ 10, 300 });
    auto& row = s.content->add_component<StackLayout>(Axis::Horizontal);
    row.set_fit_content(true);
    for (int i = 0; i < 3; ++i)
        s.content->add_child("Slide").set_size({ 400, 300 });
    // No frame has run: the content is still 10 wide until the view lays it out.
    s.view->set_horizontal_normalized_position(1);
    EXPECT_FLOAT_EQ(s.content->size().x, 1200);
    EXPECT_NEAR(s.content->anchored_position().x, -800, 1e-3);
    s.view->set_horizontal_normalized_position(0.5f);
    EXPECT_NEAR(s.content->anchored_position().x, -400, 1e-3);
}

TEST(ScrollView, DragThroughTheEventSystemMovesTheContent)
{
    Scene<> s({ 1000, 300 });
    s.view->set_vertical(false);
    s.view->set_inertia(false);
    // A button on the content under the finger: dragging must not press it.
    Node& item = s.content->add_child("Voce");
    item.place({ 0, 1 }, { 1000, 300 });
    item.add_component<ImageView>();
    int presses = 0;
    item.add_component<Button>().add_listener([&] { ++presses; });

    s.drag({ 500, 1000 }, { -150, 40 }, 10, false);
    EXPECT_TRUE(s.view->is_dragging());
    EXPECT_EQ(s.begins, 1);
    EXPECT_EQ(s.ends, 0);
    EXPECT_NEAR(s.content->anchored_position().x, -150, 1e-3); // follows the finger from where it went down
    EXPECT_EQ(s.content->anchored_position().y, 0);              // the vertical axis does not scroll
    s.loop.input().touch_up(0, { 350, 1040 });
    s.loop.run_frame(dt);
    EXPECT_FALSE(s.view->is_dragging());
    EXPECT_EQ(s.begins, 1);
    EXPECT_EQ(s.ends, 1);
    EXPECT_EQ(presses, 0);
    EXPECT_NEAR(s.view->horizontal_normalized_position(), 150.f / 600, 1e-4);

    // The drag begins once the finger has gone beyond 10 pixels, not before.
    s.loop.input().touch_down(0, { 500, 1000 });
    s.loop.run_frame(dt);
    s.loop.input().touch_move(0, { 492, 1000 });
    s.loop.run_frame(dt);
    EXPECT_EQ(s.begins, 1);
    EXPECT_NEAR(s.content->anchored_position().x, -150, 1e-3);
    s.loop.input().touch_move(0, { 480, 1000 });
    s.loop.run_frame(dt);
    EXPECT_EQ(s.begins, 2);
    EXPECT_NEAR(s.content->anchored_position().x, -170, 1e-3);
    s.loop.input().touch_up(0, { 480, 1000 });
    s.loop.run_frame(dt);
    EXPECT_EQ(s.ends, 2);
}

TEST(ScrollView, InertiaKeepsTheContentMovingAndDecays)
{
    Scene<> s({ 100000, 300 });
    s.view->set_vertical(false);
    s.view->set_movement(Movement::Unrestricted);
    s.view->set_velocity({ -500, 0 });
    float x0 = s.content->anchored_position().x;
    for (int i = 0; i < 60; ++i)
        s.view->late_step(dt);
    // One second: the velocity falls to the deceleration rate's share.
    EXPECT_NEAR(s.view->velocity().x, -500 * 0.135f, 1.0);
    // Distance: the integral of 500 * 0.135^t over a second, about 216.
    float moved = x0 - s.content->anchored_position().x;
    EXPECT_NEAR(moved, 500 * (1 - 0.135f) / -std::log(0.135f), 10);
    for (int i = 0; i < 600; ++i)
        s.view->late_step(dt);
    EXPECT_EQ(s.view->velocity(), (Vec2 { 0, 0 })); // slow enough: stops

    // A flick through the event system leaves the content coasting the same way.
    s.view->set_movement(Movement::Elastic);
    s.content->set_anchored_position({ -5000, 0 });
    s.drag({ 500, 1000 }, { -200, 0 }, 4);
    float released_at = s.content->anchored_position().x;
    EXPECT_LT(s.view->velocity().x, -100);
    s.loop.run_frame(dt);
    EXPECT_LT(s.content->anchored_position().x, released_at);

    // A finger going down on a coasting view stops it.
    s.loop.input().touch_down(1, { 500, 1000 });
    s.loop.run_frame(dt);
    EXPECT_EQ(s.view->velocity(), (Vec2 { 0, 0 }));
}

TEST(ScrollView, ClampedNeverLeavesTheBounds)
{
    Scene<> s({ 1000, 300 });
    s.view->set_vertical(false);
    s.view->set_movement(Movement::Clamped);
    s.drag({ 500, 1000 }, { 200, 0 }, 10, false); // towards the left of the first page: nothing there
    EXPECT_NEAR(s.content->anchored_position().x, 0, 1e-3);
    s.loop.input().touch_up(0, { 700, 1000 });
    s.loop.run_frame(dt);
    s.drag({ 500, 1000 }, { -900, 0 });
    EXPECT_NEAR(s.content->anchored_position().x, -600, 1e-3);
    for (int i = 0; i < 30; ++i)
        s.loop.run_frame(dt);
    EXPECT_NEAR(s.view->horizontal_normalized_position(), 1, 1e-4);
}

TEST(ScrollView, ElasticStretchesThenSpringsBack)
{
    Scene<> s({ 1000, 300 });
    s.view->set_vertical(false);
    s.drag({ 500, 1000 }, { 200, 0 }, 10, false);
    float stretched = s.content->anchored_position().x;
    EXPECT_GT(stretched, 0);   // past the edge ...
    EXPECT_LT(stretched, 200); // ... by less than the finger went
    s.loop.input().touch_up(0, { 700, 1000 });
    s.loop.run_frame(dt);
    for (int i = 0; i < 90; ++i)
        s.loop.run_frame(dt);
    EXPECT_NEAR(s.content->anchored_position().x, 0, 0.5);
    EXPECT_EQ(s.view->velocity(), (Vec2 { 0, 0 }));

    // The same from outside a drag: content left out of bounds springs back on its own.
    s.content->set_anchored_position({ -900, 0 });
    for (int i = 0; i < 90; ++i)
        s.loop.run_frame(dt);
    EXPECT_NEAR(s.content->anchored_position().x, -600, 0.5);
}

TEST(ScrollView, OverriddenMoveStepCanVetoMoves)
{
    Scene<VetoScrollView> s({ 1000, 300 });
    s.view->set_vertical(false);
    s.view->set_inertia(false);
    s.view->block = true;
    s.drag({ 500, 1000 }, { -100, 0 });
    EXPECT_GT(s.view->moves, 0);
    EXPECT_EQ(s.content->anchored_position().x, 0);
    EXPECT_EQ(s.begins, 1); // the drag events still come
    EXPECT_EQ(s.ends, 1);

    s.view->block = false;
    s.drag({ 500, 1000 }, { -100, 0 });
    EXPECT_NEAR(s.content->anchored_position().x, -100, 1e-3);

    // Setting the position directly does not go through the move step.
    int before = s.view->moves;
    s.view->block = true;
    s.view->set_horizontal_normalized_position(1);
    EXPECT_EQ(s.view->moves, before);
    EXPECT_NEAR(s.content->anchored_position().x, -600, 1e-3);
}

TEST(ScrollView, HidingTheViewMidDragEndsTheDrag)
{
    Scene<> s({ 1000, 300 });
    s.drag({ 500, 1000 }, { -100, 0 }, 5, false);
    EXPECT_EQ(s.begins, 1);
    s.viewport->set_shown(false);
    EXPECT_EQ(s.ends, 1);
    EXPECT_FALSE(s.view->is_dragging());
    s.loop.input().touch_up(0, { 400, 1000 });
    s.loop.run_frame(dt);
    EXPECT_EQ(s.ends, 1);
    EXPECT_EQ(s.events.pointer_count(), 0u);
}

TEST(ScrollView, WheelScrollsTheViewUnderThePointer)
{
    Scene<> s({ 400, 900 });
    s.view->set_horizontal(false);
    s.view->set_scroll_sensitivity(50);
    s.view->set_vertical_normalized_position(0.5f);
    float y = s.content->anchored_position().y;
    s.loop.input().set_pointer({ 500, 1000 });
    s.loop.input().add_wheel(1); // up: shows what lies above
    s.loop.run_frame(dt);
    EXPECT_NEAR(s.content->anchored_position().y, y - 50, 1e-3);
    s.loop.input().set_pointer({ 50, 50 }); // outside the view: nothing
    s.loop.input().add_wheel(1);
    s.loop.run_frame(dt);
    EXPECT_NEAR(s.content->anchored_position().y, y - 50, 1e-3);
}

TEST(ScrollView, ViewportGetsAMask)
{
    Scene<> s({ 1000, 300 });
    EXPECT_NE(s.viewport->get_component<Mask>(), nullptr);
    Node& window = s.viewport->add_child("Viewport");
    s.view->set_viewport(&window);
    EXPECT_NE(window.get_component<Mask>(), nullptr);
}

TEST(ScrollView, SubclassSkippingTheBaseCreationStepStillGetsAMask)
{
    struct Own : ScrollView {
        void on_create() override { }
    };
    FrameLoop loop;
    ui::install(loop);
    Node& n = loop.root().add_child("MapBig");
    n.add_component<Own>();
    EXPECT_EQ(n.get_component<Mask>(), nullptr);
    loop.run_frame(dt);
    EXPECT_NE(n.get_component<Mask>(), nullptr);
}

TEST(ScrollView, ClonedFromATemplateItsViewportIsMasked)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    Template gallery = [] {
        auto n = std::make_unique<Node>("GalleryScheda");
        n->set_size({ 400, 300 });
        Node& content = n->add_child("Content");
        auto& view = n->add_component<ScrollView>();
        view.set_content(&content);
        return n;
    };
    Node* clone = engine::clone(gallery, loop.root());
    ASSERT_NE(clone, nullptr);
    auto* mask = clone->get_component<Mask>();
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->active());
}

TEST(ScrollView, ValueChangedReportsMovesFromTheLateStep)
{
    Scene<> s({ 1000, 300 });
    s.view->set_vertical(false);
    std::vector<float> seen;
    s.view->add_value_changed_listener([&](Vec2 v) { seen.push_back(v.x); });
    s.loop.run_frame(dt);
    s.loop.run_frame(dt);
    EXPECT_TRUE(seen.empty()); // nothing moved
    s.content->set_anchored_position({ -300, 0 });
    s.loop.run_frame(dt);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 0.5f, 1e-5);
}

}
