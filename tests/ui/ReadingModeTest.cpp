// What a screen reader needs of the UI: texts and described pictures join the focus order only
// in reading mode, a finger finds the focusable node it touches, small controls are hit over
// their larger hit area, and in reading mode one finger makes gestures while two fingers drag.
#include "support/UiScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr double dt = 1.0 / 60;

struct Scene : uitest::Scene {
    Node& text(Node& parent, std::string name, Vec2 centre)
    {
        Node& n = parent.add_child(std::move(name));
        n.place({ 0, 0 }, { 600, 80 });
        n.set_pivot({ 0.5f, 0.5f });
        n.set_anchored_position(centre);
        n.add_component<Focusable>().set_reading_only(true);
        return n;
    }
    // One finger from `a` to `b` over a few frames (screen pixels, y up).
    void stroke(Vec2 a, Vec2 b, int id = 0)
    {
        loop.input().touch_down(id, a);
        loop.run_frame(dt);
        for (int i = 1; i <= 4; ++i) {
            loop.input().touch_move(id, { a.x + (b.x - a.x) * float(i) / 4, a.y + (b.y - a.y) * float(i) / 4 });
            loop.run_frame(dt);
        }
        loop.input().touch_up(id, b);
        loop.run_frame(dt);
    }
    // A reader's tap: down, a few still moves, up.
    void tap(Vec2 at) { stroke(at, at); }
};

TEST(ReadingMode, TextsAndDescribedPicturesJoinTheWalkOnlyWhileReading)
{
    Scene s;
    Node& root = s.loop.root();
    s.text(root, "title", { 500, 1900 });
    s.button(root, "close", { 100, 1700 });
    s.text(root, "description", { 500, 1500 });
    s.button(root, "map", { 500, 1300 });
    s.frames(1);

    EXPECT_EQ(s.order(), (std::vector<std::string> { "close", "map" }));
    s.focus.set_reading_mode(true);
    EXPECT_EQ(s.order(), (std::vector<std::string> { "title", "close", "description", "map" }));
    s.focus.set_focus(root.find("description"));
    s.focus.set_reading_mode(false);
    // A text that stops being focusable loses the focus.
    EXPECT_EQ(s.focused(), "(none)");
}

TEST(ReadingMode, AFingerFindsTheSmallestFocusableNodeItTouches)
{
    Scene s;
    Node& root = s.loop.root();
    Node& row = s.button(root, "row", { 500, 1000 }, { 900, 200 });
    s.button(row, "chip", { 750, 100 }, { 120, 120 }); // at 800, 1000 on the screen
    s.focus.set_reading_mode(true);
    s.frames(1);

    Node* at_chip = s.focus.focusable_at({ 800, 1000 });
    ASSERT_NE(at_chip, nullptr);
    EXPECT_EQ(at_chip->name(), "chip");
    ASSERT_NE(s.focus.focusable_at({ 200, 1000 }), nullptr);
    EXPECT_EQ(s.focus.focusable_at({ 200, 1000 })->name(), "row");
    EXPECT_EQ(s.focus.focusable_at({ 200, 200 }), nullptr);
}

TEST(HitArea, ASmallControlIsHitOverItsMinimumSizeWithoutMoving)
{
    Scene s;
    Node& small = s.button(s.loop.root(), "small", { 500, 1000 }, { 80, 60 });
    small.set_min_hit_size({ 126, 126 });
    s.frames(1);

    EXPECT_EQ(small.rect().width, 80);
    Rect hit = small.hit_rect();
    EXPECT_FLOAT_EQ(hit.width, 126);
    EXPECT_FLOAT_EQ(hit.height, 126);
    EXPECT_FLOAT_EQ(hit.x + hit.width / 2, small.rect().x + 40);
    struct Case {
        Vec2 at;
        bool hits;
    };
    for (const Case& c : { Case { { 500, 1000 }, true }, Case { { 560, 1060 }, true }, Case { { 437.5f, 938 }, true },
             Case { { 565, 1000 }, false }, Case { { 500, 1065 }, false } }) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        EXPECT_EQ(EventSystem::hit_test(s.loop, c.at) == &small, c.hits);
    }
    // A tap at the edge of the hit area presses it.
    s.tap({ 555, 1055 });
    EXPECT_EQ(s.pressed, std::vector<std::string> { "small" });
}

TEST(ReadingMode, SwipesMoveTheFocusATapFocusesADoubleTapPresses)
{
    Scene s;
    Node& root = s.loop.root();
    s.button(root, "first", { 300, 1500 });
    s.button(root, "second", { 700, 1500 });
    s.focus.set_reading_mode(true);
    s.frames(1);

    s.stroke({ 200, 800 }, { 600, 810 });
    EXPECT_EQ(s.focused(), "first");
    s.stroke({ 200, 800 }, { 600, 790 });
    EXPECT_EQ(s.focused(), "second");
    s.stroke({ 600, 800 }, { 200, 800 });
    EXPECT_EQ(s.focused(), "first");
    EXPECT_TRUE(s.pressed.empty());

    // A tap on a control focuses it once the time for a second tap has gone, and presses nothing.
    s.tap({ 700, 1500 });
    EXPECT_EQ(s.focused(), "first");
    s.frames(30);
    EXPECT_EQ(s.focused(), "second");
    EXPECT_TRUE(s.pressed.empty());
    // Two quick taps anywhere press the focused control.
    s.tap({ 100, 300 });
    s.tap({ 110, 310 });
    EXPECT_EQ(s.pressed, std::vector<std::string> { "second" });
    s.frames(30);
    EXPECT_EQ(s.focused(), "second");
}

TEST(ReadingMode, TwoFingersDragWhatOneFingerDragsOtherwise)
{
    Scene s;
    Node& view_node = s.box(s.loop.root(), "view", { 500, 1000 }, { 1000, 1000 });
    Node& content = view_node.add_child("content");
    content.set_anchors({ 0, 1 }, { 1, 1 });
    content.set_pivot({ 0.5f, 1 });
    content.set_size_delta({ 0, 3000 });
    auto& view = view_node.add_component<ScrollView>();
    view.set_content(&content);
    view.set_horizontal(false);
    view.set_vertical(true);
    view.set_inertia(false);
    s.frames(2);
    const float start = view.normalized_position().y;

    s.focus.set_reading_mode(true);
    s.stroke({ 500, 800 }, { 500, 1200 });
    s.frames(10);
    EXPECT_FLOAT_EQ(view.normalized_position().y, start);

    auto& in = s.loop.input();
    in.touch_down(0, { 400, 800 });
    in.touch_down(1, { 600, 800 });
    s.frames(1);
    for (int i = 1; i <= 8; ++i) {
        in.touch_move(0, { 400, 800 + 50.f * float(i) });
        in.touch_move(1, { 600, 800 + 50.f * float(i) });
        s.frames(1);
    }
    in.touch_up(0, { 400, 1200 });
    in.touch_up(1, { 600, 1200 });
    s.frames(10);
    EXPECT_LT(view.normalized_position().y, start);
}

}
