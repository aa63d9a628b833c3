/*
 * Sends touches and mouse input through the event system and checks which node is hit and which
 * button or toggle fires. The hit tests ask about a point directly, without running a frame. The
 * click tests queue input on the loop and then run a frame, because presses are delivered while
 * the frame runs. Boxes are placed by their centre, measured from the parent's bottom-left corner,
 * and later siblings lie on top, so the order in which a test adds nodes matters.
 */
#include "support/UiScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Toggle.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

constexpr double dt = 1.0 / 60;

// Boxes carry an ImageView, which is what catches a hit. The button() here hides the base scene's:
// it counts into the caller's int instead of recording names in `pressed`.
struct Scene : uitest::Scene {
    Node& panel(Node& parent, std::string name, Vec2 center, Vec2 size) { return box(parent, std::move(name), center, size); }
    // A button that counts its presses.
    Button& button(Node& parent, std::string name, Vec2 center, Vec2 size, int& presses)
    {
        auto& b = panel(parent, std::move(name), center, size).add_component<Button>();
        // The counter is held by reference, so it must stay alive for as long as the button can be
        // pressed.
        b.add_listener([&presses] { ++presses; });
        return b;
    }
    Node* hit(Vec2 at) { return EventSystem::hit_test(loop, at); }
};

TEST(HitTest, LaterSiblingsAndChildrenLieOnTop)
{
    Scene s;
    Node& back = s.panel(s.loop.root(), "back", { 500, 1000 }, { 800, 800 });
    // `back` spans 100 to 900 across and 600 to 1400 up, so this child's centre is at 200, 700 on
    // the screen.
    Node& child = s.panel(back, "child", { 100, 100 }, { 100, 100 }); // in back's own corner
    Node& front = s.panel(s.loop.root(), "front", { 700, 1000 }, { 200, 200 });
    Node& label_only = s.loop.root().add_child("label");
    label_only.place({ 0, 0 }, { 1000, 2000 });
    label_only.add_component<TextLabel>("does not catch");

    struct Case {
        Vec2 at;
        Node* expected;
    };
    const Case cases[] = {
        { { 500, 1000 }, &back },
        { { 700, 1000 }, &front },                 // later sibling above
        { { 200, 700 }, &child },                  // back's corner is at 100, 600
        { { 50, 50 }, nullptr },                   // nothing there but a label
        { { 900, 1400 }, &back },                  // the rectangle's edge counts
    };
    for (auto& c : cases)
        EXPECT_EQ(s.hit(c.at), c.expected) << c.at.x << "," << c.at.y;

    // Each change below peels off one catcher and stays in force for the next check. Turning off
    // the raycast target of `back` silences only `back` itself; its child still catches.
    front.set_shown(false);
    EXPECT_EQ(s.hit({ 700, 1000 }), &back);
    back.get_component<ImageView>()->set_raycast_target(false);
    EXPECT_EQ(s.hit({ 500, 1000 }), nullptr);
    EXPECT_EQ(s.hit({ 200, 700 }), &child);
    child.set_scale(0); // a collapsed node catches nothing
    EXPECT_EQ(s.hit({ 200, 700 }), nullptr);
}

TEST(HitTest, MasksClipTheirDescendants)
{
    Scene s;
    Node& window = s.panel(s.loop.root(), "window", { 500, 1000 }, { 200, 200 });
    // The window itself must not catch, or a point inside it that misses `wide` would return the
    // window and blur the result.
    window.get_component<ImageView>()->set_raycast_target(false);
    // Reaches far out of the window.
    Node& wide = s.panel(window, "wide", { 100, 100 }, { 1000, 100 });
    // `wide` covers 0 to 1000 across and the window only 400 to 600. So 900 hits until the mask is
    // there, and 550 hits with it too.
    EXPECT_EQ(s.hit({ 900, 1000 }), &wide);
    window.add_component<Mask>();
    EXPECT_EQ(s.hit({ 900, 1000 }), nullptr);
    EXPECT_EQ(s.hit({ 550, 1000 }), &wide);
    window.get_component<Mask>()->set_enabled(false);
    EXPECT_EQ(s.hit({ 900, 1000 }), &wide);
}

TEST(Click, PressAndReleaseWithoutMovementFiresOnce)
{
    Scene s;
    int presses = 0;
    s.button(s.loop.root(), "BtnShop", { 500, 500 }, { 300, 100 }, presses);
    // The label on the button does not catch, so the button gets the press.
    Node& caption = s.loop.root().find_child("BtnShop")->add_child("caption");
    caption.stretch();
    caption.add_component<TextLabel>("Shop");

    s.tap({ 500, 500 });
    EXPECT_EQ(presses, 1);
    // A frame with no new input must not repeat the press.
    s.loop.run_frame(dt);
    EXPECT_EQ(presses, 1);

    // The mouse is one more finger.
    s.loop.input().set_pointer({ 450, 520 });
    s.loop.input().set_primary_button(true);
    s.loop.run_frame(dt);
    EXPECT_EQ(presses, 1); // not on the way down
    s.loop.input().set_primary_button(false);
    s.loop.run_frame(dt);
    EXPECT_EQ(presses, 2);

    // Down and up within one frame is still a click.
    s.loop.input().touch_down(3, { 500, 500 });
    s.loop.input().touch_up(3, { 500, 500 });
    s.loop.run_frame(dt);
    EXPECT_EQ(presses, 3);
}

TEST(Click, MovementBeyondTheThresholdOrAReleaseElsewhereDoesNotPress)
{
    struct Case {
        const char* what;
        Vec2 move_to;
        Vec2 release_at;
        int presses;
    };
    // The button spans 350 to 650 across and 450 to 550 up, so all three move targets are still on
    // it. The second case moves about 9 pixels and counts as still. The third moves 40 and comes
    // back to the start, so the excess has to be remembered until the release. The last moves only
    // with the release itself.
    const Case cases[] = {
        { "still", { 500, 500 }, { 500, 500 }, 1 },
        { "within the threshold", { 507, 506 }, { 507, 506 }, 1 },
        { "beyond it and back", { 540, 500 }, { 500, 500 }, 0 },
        { "released off the button", { 500, 500 }, { 800, 1500 }, 0 },
    };
    for (auto& c : cases) {
        // A fresh scene for each case, so neither a finger nor a count carries over.
        Scene s;
        int presses = 0;
        s.button(s.loop.root(), "b", { 500, 500 }, { 300, 100 }, presses);
        s.loop.input().touch_down(0, { 500, 500 });
        s.loop.run_frame(dt);
        s.loop.input().touch_move(0, c.move_to);
        s.loop.run_frame(dt);
        s.loop.input().touch_up(0, c.release_at);
        s.loop.run_frame(dt);
        EXPECT_EQ(presses, c.presses) << c.what;
    }
}

TEST(Click, AncestorButtonGetsThePressAndPanelsAboveBlockIt)
{
    Scene s;
    int presses = 0;
    Button& b = s.button(s.loop.root(), "Voce", { 500, 500 }, { 400, 200 }, presses);
    // The icon has an ImageView of its own and catches the tap at 350, 450; the press then has to
    // climb to the button that is its parent.
    Node& icon = s.panel(b.node(), "icon", { 50, 50 }, { 80, 80 });
    s.tap(uitest::screen_center(icon));
    EXPECT_EQ(presses, 1);

    // A non-interactable button still takes the press, so nothing behind it fires.
    int behind = 0;
    // Added later at the same place and size, so it lies over "Voce" and is the one hit.
    s.button(s.loop.root(), "cover", { 500, 500 }, { 400, 200 }, behind).set_interactable(false);
    s.tap({ 500, 500 });
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(behind, 0);
    s.loop.root().find_child("cover")->set_shown(false);

    // An opaque full-screen panel (a loading screen) blocks everything below it.
    Node& loading = s.panel(s.loop.root(), "pnlLOADING", { 500, 1000 }, { 1000, 2000 });
    s.tap({ 500, 500 });
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(s.hit({ 500, 500 }), &loading);
    // Once the panel stops catching, the tap reaches "Voce" again; "cover" is already hidden and
    // does not get in the way.
    loading.get_component<ImageView>()->set_raycast_target(false);
    s.tap({ 500, 500 });
    EXPECT_EQ(presses, 2);
}

TEST(Click, TogglesSwitchAndPressesMayRemoveTheirButton)
{
    Scene s;
    Node& t = s.panel(s.loop.root(), "Flag", { 200, 200 }, { 100, 100 });
    auto& toggle = t.add_component<Toggle>();
    s.tap({ 200, 200 });
    EXPECT_TRUE(toggle.is_on());
    s.tap({ 200, 200 });
    EXPECT_FALSE(toggle.is_on());

    int presses = 0;
    Button& close = s.button(s.loop.root(), "BtnCloseScheda", { 700, 700 }, { 100, 100 }, presses);
    // This runs after the counting listener, in the middle of the press that the event system is
    // delivering. Afterwards `close` refers to a removed node, so the test looks it up by name
    // only.
    close.add_listener([&] { close.node().remove(Removal::Now); });
    s.tap({ 700, 700 });
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(s.loop.root().find_child("BtnCloseScheda"), nullptr);
    // The same spot is tapped again to show that nothing still holds on to the removed button.
    s.tap({ 700, 700 });
    EXPECT_EQ(presses, 1);
}

TEST(Click, TwoFingersPressTwoButtons)
{
    Scene s;
    int left = 0, right = 0;
    s.button(s.loop.root(), "l", { 200, 500 }, { 100, 100 }, left);
    s.button(s.loop.root(), "r", { 800, 500 }, { 100, 100 }, right);
    // Both fingers go down in the same frame and come up in the opposite order. Each release must
    // fire the button its own finger pressed, so right counts first while left still waits.
    s.loop.input().touch_down(0, { 200, 500 });
    s.loop.input().touch_down(1, { 800, 500 });
    s.loop.run_frame(dt);
    s.loop.input().touch_up(1, { 800, 500 });
    s.loop.run_frame(dt);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 0);
    s.loop.input().touch_up(0, { 200, 500 });
    s.loop.run_frame(dt);
    EXPECT_EQ(left, 1);
}

TEST(Click, ScreenScaleMapsPixelsToLayoutUnits)
{
    // The shared scene is fixed at scale 1, so this test builds its own loop and event system.
    FrameLoop loop;
    loop.set_screen({ 2000, 4000 }, 2); // the root is 1000 x 2000 units
    EventSystem events(loop);
    Node& b = loop.root().add_child("b");
    b.place({ 1, 1 }, { 100, 100 }); // top-right corner
    b.add_component<ImageView>();
    int presses = 0;
    b.add_component<Button>().add_listener([&] { ++presses; });
    // The button covers 900 to 1000 by 1900 to 2000 units, which is 1800 to 2000 by 3800 to 4000
    // pixels. So 1950 is inside and 1750 outside; read as units, 1950 would lie beyond the root's
    // right edge.
    EXPECT_EQ(EventSystem::hit_test(loop, { 1950, 3950 }), &b);
    EXPECT_EQ(EventSystem::hit_test(loop, { 1750, 3950 }), nullptr);
    loop.input().touch_down(0, { 1950, 3950 });
    loop.run_frame(dt);
    loop.input().touch_up(0, { 1950, 3950 });
    loop.run_frame(dt);
    EXPECT_EQ(presses, 1);
}

}
