/*
 * Drives Button and Toggle directly through press() and their setters, with no event system and no
 * run_frame. Each test makes its own FrameLoop and hangs nodes under its root, so no state passes
 * between tests. Listeners write into locals captured by reference, and the checks read those
 * locals to see who was called, in what order and how often.
 */
#include "engine/core/FrameLoop.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Toggle.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(Button, PressFiresListenersInOrder)
{
    FrameLoop loop;
    auto& button = loop.root().add_child("BtnMangiare").add_component<Button>();
    std::vector<int> calls;
    button.add_listener([&] { calls.push_back(1); });
    // The id of the middle listener is kept, so its removal must leave both neighbours in place
    // and in order: 1, 2, 3 becomes 1, 3.
    int second = button.add_listener([&] { calls.push_back(2); });
    button.add_listener([&] { calls.push_back(3); });
    button.press();
    EXPECT_EQ(calls, (std::vector<int> { 1, 2, 3 }));

    calls.clear();
    button.remove_listener(second);
    button.press();
    EXPECT_EQ(calls, (std::vector<int> { 1, 3 }));
}

TEST(Button, DoesNothingWhenNotInteractableOrInactive)
{
    FrameLoop loop;
    Node& n = loop.root().add_child("b");
    auto& button = n.add_component<Button>();
    int presses = 0;
    button.add_listener([&] { ++presses; });

    // The three switches are turned off one at a time, each back on before the next, so each zero
    // comes from one switch alone. The last press, with all on, shows that the listener survived
    // them.
    button.set_interactable(false);
    button.press();
    EXPECT_EQ(presses, 0);
    button.set_interactable(true);
    n.set_shown(false);
    button.press();
    EXPECT_EQ(presses, 0);
    n.set_shown(true);
    button.set_enabled(false);
    button.press();
    EXPECT_EQ(presses, 0);
    button.set_enabled(true);
    button.press();
    EXPECT_EQ(presses, 1);
}

TEST(Button, ListenerMayChangeTheListOrRemoveTheNode)
{
    FrameLoop loop;
    Node& n = loop.root().add_child("b");
    auto& button = n.add_component<Button>();
    int later = 0;
    std::vector<std::string> calls;
    button.add_listener([&] {
        // The list grows while it is being run; the new listener must neither disturb "second" nor
        // be called in the same round.
        calls.push_back("first");
        button.add_listener([&] { ++later; });
    });
    button.add_listener([&] { calls.push_back("second"); });
    button.press();
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "second" }));
    EXPECT_EQ(later, 0); // added during the press: from the next one

    Node& gone = loop.root().add_child("gone");
    auto& closing = gone.add_component<Button>();
    bool after = false;
    closing.add_listener([&] { gone.remove(Removal::Now); });
    closing.add_listener([&] { after = true; });
    {
        // The press comes from outside run_frame, so the scope is opened by hand, and the checks
        // wait until it has closed. Removal::Now takes the node during the press, so `gone` and
        // `closing` must not be used afterwards: the test reads `after` and looks the node up by
        // name.
        FrameLoop::Scope scope(loop);
        closing.press();
    }
    EXPECT_TRUE(after);
    EXPECT_EQ(loop.root().find_child("gone"), nullptr);
}

TEST(Toggle, SwitchesAndNotifiesOnChangeOnly)
{
    FrameLoop loop;
    Node& n = loop.root().add_child("t");
    auto& toggle = n.add_component<Toggle>();
    auto& check = n.add_child("check").add_component<ImageView>();
    toggle.set_graphic(&check);
    EXPECT_FALSE(check.enabled());

    std::vector<bool> heard;
    toggle.add_listener([&](bool on) { heard.push_back(on); });
    // The toggle is already off, so setting it off again is no change and nobody is told.
    toggle.set_is_on(false);
    EXPECT_TRUE(heard.empty());
    toggle.set_is_on(true);
    EXPECT_TRUE(check.enabled());
    toggle.press();
    EXPECT_FALSE(toggle.is_on());
    EXPECT_FALSE(check.enabled());
    // The graphic follows but listeners do not hear it: `heard` keeps only the true from set_is_on
    // and the false from press().
    toggle.set_is_on_without_notify(true);
    EXPECT_TRUE(check.enabled());
    EXPECT_EQ(heard, (std::vector<bool> { true, false }));

    toggle.set_interactable(false);
    toggle.press();
    EXPECT_TRUE(toggle.is_on());
}

}
