// Keyboard focus: the reading order over a small tree, scopes that cover what lies below, the
// keys (Tab, Shift+Tab, Enter, Space, PageDown), text fields that take the keys, and focus
// that follows controls into view or drops when they go.
#include "support/UiScene.h"

#include "engine/core/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr double dt = 1.0 / 60;

// Records which keys the per-frame step of a component still sees.
struct KeyReader : Component {
    std::vector<std::string> seen;
    void on_update() override
    {
        // key_down does not report a key that a text field has taken; captured_key_down does. N is
        // looked up both ways, so "N" or "field N" in `seen` tells who had the key.
        if (input().key_down(Key::N))
            seen.push_back("N");
        if (input().key_down(Key::Enter))
            seen.push_back("Enter");
        if (input().key_down(Key::Escape))
            seen.push_back("Escape");
        if (input().captured_key_down(Key::N))
            seen.push_back("field N");
    }
};

using Scene = uitest::Scene;

TEST(FocusOrder, RowsTopToBottomLeftToRightWhateverTheTreeOrder)
{
    Scene s;
    Node& root = s.loop.root();
    // A header row built right to left, a bit uneven in height.
    s.button(root, "home", { 900, 1900 });
    // The centre of "back" is 20 lower than that of "home", so sorting by centre height alone
    // would put "home" first. The two must count as one row, read from the left.
    s.button(root, "back", { 100, 1880 }, { 100, 140 });
    // A 2 x 2 grid built column by column inside a container.
    Node& grid = root.add_child("grid");
    grid.stretch();
    // The tree order is a, c, b, d, while the expected reading order is a, b, c, d. The container
    // has no control of its own and does not appear in the walk.
    s.button(grid, "a", { 300, 1500 });
    s.button(grid, "c", { 300, 1300 });
    s.button(grid, "b", { 700, 1500 });
    s.button(grid, "d", { 700, 1300 });
    // Pictures: one decorative, one described; a control the layout keeps out of the walk.
    s.box(root, "decoration", { 500, 1700 });
    s.box(root, "photo", { 500, 1100 }).add_component<Focusable>();
    // The button alone would put this box in the walk; Focusable(false) overrides that.
    s.button(root, "skipped", { 500, 1000 }).add_component<Focusable>(false);
    s.box(root, "toggle", { 500, 200 }).add_component<Toggle>();
    // A control's own children come after it.
    Node& line = s.button(root, "line", { 500, 600 }, { 800, 100 });
    // Centred on the bottom-left corner of "line", so it reaches to 75 while "line" starts at 100.
    // It still comes second, because a parent goes before its children wherever they lie.
    s.button(line, "inner", { 0, 0 }, { 50, 50 });
    s.loop.run_frame(dt);

    EXPECT_EQ(s.order(), (std::vector<std::string> { "back", "home", "a", "b", "c", "d", "photo", "line", "inner", "toggle" }));
}

TEST(FocusOrder, OnlyTheTopmostScopeIsWalked)
{
    Scene s;
    Node& home = s.loop.root().add_child("home");
    home.stretch();
    home.add_component<FocusScope>();
    s.button(home, "category", { 500, 1000 });
    Node& card = s.loop.root().add_child("card");
    card.stretch();
    card.add_component<FocusScope>();
    s.button(card, "close", { 100, 1900 });
    // This scope is nested in the card's, while the card is a later sibling of "home"; the topmost
    // scope must be found in both arrangements.
    Node& map = card.add_child("map");
    map.stretch();
    map.add_component<FocusScope>();
    s.button(map, "backFromMap", { 100, 1900 });
    s.loop.run_frame(dt);

    EXPECT_EQ(s.order(), std::vector<std::string> { "backFromMap" });
    // No frame runs between hiding a scope and asking, so the order has to reflect the tree as it
    // is at the moment of the question.
    map.set_shown(false);
    EXPECT_EQ(s.order(), std::vector<std::string> { "close" });
    card.set_shown(false);
    EXPECT_EQ(s.order(), std::vector<std::string> { "category" });
}

TEST(FocusKeys, TabWalksAndWrapsShiftTabGoesBackEnterAndSpacePress)
{
    Scene s;
    s.button(s.loop.root(), "one", { 500, 1500 });
    s.button(s.loop.root(), "two", { 500, 1000 });
    auto& reader = s.loop.root().add_component<KeyReader>();
    s.loop.run_frame(dt);
    EXPECT_EQ(s.focused(), "(none)");

    struct Step {
        Key key;
        const char* focused;
    };
    // With two buttons, the third Tab wraps from "two" to "one" and the first BackTab wraps the
    // other way. The walk ends on "two", which is why Enter and Space below both press that one.
    const Step steps[] = { { Key::Tab, "one" }, { Key::Tab, "two" }, { Key::Tab, "one" }, { Key::BackTab, "two" },
        { Key::BackTab, "one" }, { Key::BackTab, "two" } };
    for (const Step& step : steps) {
        s.key(step.key);
        EXPECT_EQ(s.focused(), step.focused);
    }
    EXPECT_TRUE(s.focus.focus_visible());

    s.key(Key::Enter);
    s.key(Key::Space);
    EXPECT_EQ(s.pressed, (std::vector<std::string> { "two", "two" }));
    // Enter went to the control only; other keys reach the components as before.
    s.key(Key::N);
    EXPECT_EQ(reader.seen, std::vector<std::string> { "N" });

    // This is the counterpart of the check above: with no control to take it, Enter is left for
    // the components, and the reader sees it.
    s.focus.clear_focus();
    s.key(Key::Enter);
    EXPECT_EQ(s.pressed.size(), 2u) << "with nothing focused Enter presses nothing";
    EXPECT_EQ(reader.seen.back(), "Enter");
}

TEST(FocusKeys, ATextFieldTakesEveryKeyButTab)
{
    Scene s;
    Node& field = s.box(s.loop.root(), "field", { 500, 1800 }, { 800, 100 });
    // Wanting text input is what makes the field hold the keys; a plain Focusable would only be a
    // stop in the walk.
    field.add_component<Focusable>().set_wants_text_input(true);
    s.button(s.loop.root(), "after", { 500, 1000 });
    auto& reader = s.loop.root().add_component<KeyReader>();
    s.loop.run_frame(dt);

    s.key(Key::Tab);
    ASSERT_EQ(s.focused(), "field");
    EXPECT_TRUE(s.focus.text_input_active());
    s.key(Key::N);
    s.key(Key::Escape);
    s.key(Key::Enter);
    // The reader asks for captured keys only with N. A single entry therefore shows that N, Escape
    // and Enter were all withheld from the plain key_down.
    EXPECT_EQ(reader.seen, std::vector<std::string> { "field N" });
    EXPECT_TRUE(s.pressed.empty());

    // No trap: Tab leaves the field, and the keys are everyone's again.
    s.key(Key::Tab);
    EXPECT_EQ(s.focused(), "after");
    s.key(Key::N);
    EXPECT_EQ(reader.seen.back(), "N");
}

TEST(FocusKeys, FocusFollowsControlsIntoViewAndDropsWhenTheyGo)
{
    Scene s;
    Node& viewport = s.loop.root().add_child("viewport");
    viewport.place({ 0, 0 }, { 1000, 1000 });
    viewport.set_pivot({ 0, 0 });
    Node& content = viewport.add_child("content");
    // The content hangs from the top edge of the viewport and is 3000 high in a window of 1000, so
    // most rows start out of view.
    content.set_anchors({ 0, 1 }, { 1, 1 });
    content.set_pivot({ 0.5f, 1 });
    content.set_size_delta({ 0, 3000 });
    auto& view = viewport.add_component<ScrollView>();
    view.set_content(&content);
    view.set_horizontal(false);
    view.set_movement(Movement::Clamped);
    std::vector<Node*> rows;
    for (int i = 0; i < 10; ++i) {
        // The centre passed here is a placeholder; the anchors and position set next pin the row
        // to the top of the content.
        Node& row = s.button(content, "row" + std::to_string(i), {}, { 900, 250 });
        row.set_anchors({ 0.5f, 1 }, { 0.5f, 1 });
        // Rows are 250 high and 300 apart. Row 7 has its centre 2250 below the content's top and
        // reaches down to 2375, so the view must scroll at least 1375 to show it whole.
        row.set_anchored_position({ 0, -150.f - 300.f * float(i) });
        rows.push_back(&row);
    }
    s.loop.run_frame(dt);

    // The first Tab lands on row0, so the eighth lands on row7.
    for (int i = 0; i < 8; ++i)
        s.key(Key::Tab);
    ASSERT_EQ(s.focused(), "row7");
    Rect r = rows[7]->bounds_in(nullptr);
    // The viewport occupies 0 to 1000 on the screen; half a unit is allowed on each side for
    // rounding.
    EXPECT_GE(r.y, -0.5f);
    EXPECT_LE(r.y + r.height, 1000.5f);

    // Back to the top, where row7 is out of sight but still focused. PageDown has to find the view
    // through the focused control, not through what is visible.
    view.set_vertical_normalized_position(1);
    s.key(Key::PageDown);
    EXPECT_LT(view.vertical_normalized_position(), 1.f) << "PageDown pages the focused control's view";

    // Again no frame is run: focus must be gone as soon as it is asked about.
    rows[7]->set_shown(false);
    EXPECT_EQ(s.focused(), "(none)");
}

TEST(FocusPointer, APressFocusesWithoutTheRing)
{
    Scene s;
    s.button(s.loop.root(), "one", { 500, 1500 });
    // A box that catches the press but has no control on it, so tapping it takes the focus away
    // and gives it to nobody.
    s.box(s.loop.root(), "backdrop", { 500, 500 });
    s.loop.run_frame(dt);
    std::vector<std::string> heard;
    // The listener gets null when focus is dropped, so the node must be checked before its name is
    // read.
    s.focus.add_listener([&](Node* n) { heard.push_back(n ? n->name() : "(none)"); });

    auto tap = [&](Vec2 at) {
        s.loop.input().touch_down(0, at);
        s.loop.run_frame(dt);
        s.loop.input().touch_up(0, at);
        s.loop.run_frame(dt);
    };
    tap({ 500, 1500 });
    EXPECT_EQ(s.focused(), "one");
    // Focus that arrives by a press is not shown, unlike focus reached with Tab.
    EXPECT_FALSE(s.focus.focus_visible());
    tap({ 500, 500 });
    EXPECT_EQ(s.focused(), "(none)");
    EXPECT_EQ(heard, (std::vector<std::string> { "one", "(none)" }));
    EXPECT_EQ(FocusManager::of(s.loop), &s.focus);
}

}
