// A long list (a StackLayout with a virtual view): only rows near the view are laid out and
// drawn, the others keep their nodes and a place from the heights measured so far; the keyboard
// focus still walks every row and brings far ones into view; what is on screen stays put when a
// row above it grows. Then two frame loops in one process: their text settings and focus apart.
#include "support/UiScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FitToText.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextMetrics.h"
#include "engine/ui/TextSettings.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;

namespace {

constexpr double dt = 1.0 / 60;

// A 1000 x 2000 screen: a scroll view over its lower 1800 units, a column of `rows` entries of
// at least 200 units, each a button with a caption that grows it.
struct List {
    FrameLoop loop;
    EventSystem events { loop };
    Node* viewport { nullptr };
    Node* column { nullptr };
    ScrollView* scroll { nullptr };
    StackLayout* stack { nullptr };
    std::vector<TextLabel*> captions;

    explicit List(int rows, bool virtual_view = true)
    {
        uitest::set_phone_screen(loop);
        ui::install(loop);
        viewport = &loop.root().add_child("scroller");
        viewport->stretch(0, 0, 0, 200);
        column = &viewport->add_child("column");
        column->set_anchors({ 0, 1 }, { 1, 1 });
        column->set_pivot({ 0.5f, 1 });
        column->set_size_delta({ 0, 0 });
        stack = &column->add_component<StackLayout>(Axis::Vertical);
        stack->set_padding({ 40, 40, 30, 30 });
        stack->set_spacing(20);
        stack->set_fit_content(true);
        if (virtual_view)
            stack->set_virtual_view(viewport);
        scroll = &viewport->add_component<ScrollView>();
        scroll->set_content(column);
        scroll->set_horizontal(false);
        for (int i = 0; i < rows; ++i) {
            auto row = std::make_unique<Node>("Voce");
            row->set_size_delta({ 1000, 200 });
            Node& text = row->add_child("txt");
            text.stretch(20, 10, 20, 10);
            auto& label = text.add_component<TextLabel>("Voce " + std::to_string(i));
            label.set_font_size(40);
            auto& grow = row->add_component<FitToText>();
            grow.set_label(&label, { 40, 20 });
            grow.set_min_height(200);
            row->add_component<Button>();
            captions.push_back(&label);
            column->add_child(std::move(row));
        }
        loop.run_frame(dt);
    }
    Node& row(std::size_t i) const { return *column->child(i); }
    // The row's box in the viewport's coordinates.
    Rect in_view(std::size_t i) const { return row(i).bounds_in(viewport); }
    bool within_view(std::size_t i) const
    {
        Rect r = in_view(i), v = viewport->rect();
        return r.y >= v.y - 0.5f && r.y + r.height <= v.y + v.height + 0.5f;
    }
    // Top of row i measured down from the column's top edge.
    float top_of(std::size_t i) const
    {
        Rect c = column->rect(), r = row(i).bounds_in(column);
        return (c.y + c.height) - (r.y + r.height);
    }
};

TEST(LongList, OnlyRowsNearTheViewAreVisitedAndEveryRowKeepsItsNodeAndPlace)
{
    List list(2000);
    const auto window = list.column->children_in_view();
    ASSERT_FALSE(window.empty());
    // The view is 1800 units and rows at least 220 apart: the rows within it and half a view
    // either side, not the whole list.
    EXPECT_LE(window.size(), 20u);
    EXPECT_EQ(window.front().get(), &list.row(0));
    EXPECT_EQ(list.column->child_count(), 2000u);

    // Every row has a place: one after the other at 200 units each (their own height, as none
    // far down has been measured), and the column as long as all of them.
    EXPECT_FLOAT_EQ(list.top_of(0), 30);
    EXPECT_FLOAT_EQ(list.top_of(1500), 30 + 1500 * 220.f);
    EXPECT_FLOAT_EQ(list.column->size().y, 30 + 2000 * 200.f + 1999 * 20.f + 30);
    EXPECT_FLOAT_EQ(list.row(1500).size().x, 920);

    // Scrolled to the end, the window follows the view; rows that left it keep their place.
    list.scroll->set_vertical_normalized_position(0);
    list.loop.run_frame(dt);
    const auto end = list.column->children_in_view();
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().get(), &list.row(1999));
    EXPECT_LE(end.size(), 20u);
    EXPECT_TRUE(list.within_view(1999));
    EXPECT_FLOAT_EQ(list.top_of(0), 30);

    // The same list laid out whole gives the same places.
    List whole(2000, false);
    whole.scroll->set_vertical_normalized_position(0);
    whole.loop.run_frame(dt);
    EXPECT_EQ(whole.column->children_in_view().size(), 2000u);
    for (std::size_t i : { 0u, 7u, 1500u, 1999u })
        EXPECT_FLOAT_EQ(list.top_of(i), whole.top_of(i)) << i;
}

TEST(LongList, ARowMeasuredTallerMovesTheRowsBelowItAndKeepsWhatIsOnScreen)
{
    List list(2000);
    list.captions[1500]->set_text(std::string(400, 'x') + " lungo");
    list.loop.run_frame(dt);
    // Not near the view: still at its old height.
    EXPECT_FLOAT_EQ(list.row(1500).size().y, 200);

    // Brought near, it is measured; what is on screen does not jump.
    list.scroll->scroll_into_view(list.row(1498));
    list.loop.run_frame(dt);
    EXPECT_TRUE(list.within_view(1498));
    const float tall = list.row(1500).size().y;
    EXPECT_GT(tall, 200);
    EXPECT_FLOAT_EQ(list.top_of(1501), list.top_of(1500) + tall + 20);
    const Rect shown = list.in_view(1498);

    // A row far above the view gets a longer text: it is not near, so it keeps its height and
    // nothing moves.
    list.captions[1480]->set_text(std::string(300, 'y') + " lungo");
    list.loop.run_frame(dt);
    EXPECT_FLOAT_EQ(list.row(1480).size().y, 200);
    EXPECT_NEAR(list.in_view(1498).y, shown.y, 0.5f);
    // The content moves down 1500 units: that row comes near and is measured taller, and the
    // rows below it move on the screen by the scroll alone.
    list.column->set_anchored_position(list.column->anchored_position() - Vec2 { 0, 1500 });
    list.loop.run_frame(dt);
    EXPECT_GT(list.row(1480).size().y, 200);
    EXPECT_NEAR(list.in_view(1498).y, shown.y - 1500, 0.5f);
}

TEST(LongList, TabWalksEveryRowAndBringsFarOnesIntoView)
{
    List list(400);
    FocusManager& focus = list.events.focus();
    const auto order = focus.focus_order();
    ASSERT_EQ(order.size(), 400u);
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], &list.row(i)) << i;

    // Tab down the first rows: each comes into view.
    for (std::size_t i = 0; i < 12; ++i) {
        list.loop.input().press_key(Key::Tab);
        list.loop.run_frame(dt);
        ASSERT_EQ(focus.focused(), &list.row(i));
        EXPECT_TRUE(list.within_view(i)) << i;
    }
    // Shift+Tab from the first row wraps to the last, far below.
    focus.set_focus(&list.row(0));
    list.loop.input().press_key(Key::BackTab);
    list.loop.run_frame(dt);
    ASSERT_EQ(focus.focused(), &list.row(399));
    EXPECT_TRUE(list.within_view(399));
    list.loop.run_frame(dt);
    EXPECT_TRUE(list.within_view(399));
    // A row in the middle, taller than the others once measured, comes into view too.
    list.captions[200]->set_text(std::string(500, 'z'));
    focus.set_focus(&list.row(200), FocusManager::Cause::Keyboard);
    list.loop.run_frame(dt);
    EXPECT_TRUE(list.within_view(200));
}

TEST(LongList, FocusStaysLiveWithoutAWalkAndDropsWhenItsRowGoes)
{
    List list(50);
    FocusManager& focus = list.events.focus();
    list.loop.run_frame(dt); // the components' first steps
    focus.set_focus(&list.row(3), FocusManager::Cause::Keyboard);
    const auto revision = list.loop.tree_revision();
    for (int i = 0; i < 5; ++i)
        list.loop.run_frame(dt);
    EXPECT_EQ(list.loop.tree_revision(), revision) << "a steady frame changes nothing in the tree";
    EXPECT_EQ(focus.focused(), &list.row(3));
    list.row(3).remove(Removal::Now);
    EXPECT_EQ(focus.focused(), nullptr);
    focus.set_focus(&list.row(4), FocusManager::Cause::Keyboard);
    list.row(4).set_shown(false);
    EXPECT_EQ(focus.focused(), nullptr);
}

TEST(LoopServices, TwoLoopsKeepTheirOwnTextSettingsMetricsAndFocus)
{
    List a(5), b(5);
    TextSettings::of(a.loop).set_scale(2);
    TextSettings::of(a.loop).set_language("it");
    EXPECT_FLOAT_EQ(TextSettings::of(b.loop).scale(), 1);
    EXPECT_EQ(TextSettings::of(b.loop).language(), "");
    EXPECT_EQ(&TextSettings::of(a.row(0)), &TextSettings::of(a.loop));
    EXPECT_NE(&TextSettings::of(a.loop), &TextSettings::of(b.loop));
    a.loop.run_frame(dt);
    b.loop.run_frame(dt);
    EXPECT_FLOAT_EQ(a.captions[0]->scaled_font_size(), 80);
    EXPECT_FLOAT_EQ(b.captions[0]->scaled_font_size(), 40);
    EXPECT_GT(a.captions[0]->preferred_height(), b.captions[0]->preferred_height());

    struct Wide : TextMetrics {
        Vec2 measure(std::string_view text, float size, bool, float) override { return { float(text.size()) * size, size }; }
    } wide;
    TextSettings::of(b.loop).set_metrics(&wide);
    EXPECT_EQ(&TextSettings::of(b.loop).metrics(), &wide);
    EXPECT_NE(&TextSettings::of(a.loop).metrics(), &wide);
    TextSettings::of(b.loop).set_metrics(nullptr);

    EXPECT_EQ(FocusManager::of(a.loop), &a.events.focus());
    EXPECT_EQ(FocusManager::of(b.loop), &b.events.focus());
    a.events.focus().set_focus(&a.row(2), FocusManager::Cause::Keyboard);
    EXPECT_EQ(a.events.focus().focused(), &a.row(2));
    EXPECT_EQ(b.events.focus().focused(), nullptr);
    // A node of one loop never takes the focus of the other.
    b.events.focus().set_focus(&a.row(1), FocusManager::Cause::Keyboard);
    EXPECT_EQ(b.events.focus().focused(), nullptr);
}

}
