/*
 * Checks the sizes and places that the grid, stack and aspect components give to nodes, using
 * small trees built on a new frame loop. Most cases set up a parent with one component, add
 * children, run a layout pass by hand and compare the result with sums worked out from padding,
 * cell size and spacing. Setters by themselves are not expected to move anything, so a changed
 * setting is followed by another pass before its effect is read. Offsets are measured from the
 * parent's top left corner with y growing downwards. The last case calls no pass itself and gets
 * it from running a frame.
 */
#include "support/UiScene.h"

#include "engine/ui/AspectFitter.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/Layout.h"
#include "engine/ui/StackLayout.h"
#include "engine/ui/TextLabel.h"

#include <gtest/gtest.h>

using namespace engine;
using uitest::offset_in_parent;

namespace {

// The parent owns the new node and the caller gets a reference to it. No position is set, so any
// offset read later comes from the layout pass.
Node& add_box(Node& parent, std::string name, Vec2 size)
{
    Node& n = parent.add_child(std::move(name));
    n.set_size(size);
    return n;
}

TEST(GridLayout, ThreeColumnsWithPaddingAndSpacing)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    Node& grid_node = loop.root().add_child("grid");
    grid_node.place({ 0, 1 }, { 1000, 800 });
    auto& grid = grid_node.add_component<GridLayout>();
    grid.set_constraint(GridConstraint::FixedColumnCount);
    grid.set_constraint_count(3);
    // The horizontal pair comes first, then the vertical pair: cells start at x 20 and y 10.
    grid.set_padding({ 20, 20, 10, 10 });
    grid.set_cell_size({ 300, 200 });
    grid.set_spacing({ 30, 40 });
    for (int i = 0; i < 5; ++i)
        add_box(grid_node, "cell", { 50, 50 }).set_pivot({ 0.3f, 0.8f }); // pivots are kept
    add_box(grid_node, "hidden", { 50, 50 }).set_shown(false);

    ui::apply_layout(loop.root());
    // Columns step by 300 + 30, giving x 20, 350 and 680. The second row starts at 10 + 200 + 40 =
    // 250.
    const Vec2 expected[] = { { 20, 10 }, { 350, 10 }, { 680, 10 }, { 20, 250 }, { 350, 250 } };
    for (int i = 0; i < 5; ++i) {
        Node& cell = *grid_node.child(std::size_t(i));
        EXPECT_EQ(offset_in_parent(cell), expected[i]) << i;
        EXPECT_EQ(cell.size(), (Vec2 { 300, 200 })) << i;
        EXPECT_EQ(cell.pivot(), (Vec2 { 0.3f, 0.8f }));
    }
    EXPECT_EQ(grid_node.child(5)->size(), (Vec2 { 50, 50 })); // hidden children are left alone

    // The same cells by the flexible constraint: as many columns as fit in 960.
    grid.set_constraint(GridConstraint::Flexible);
    ui::apply_layout(grid_node);
    // Three columns need 3 * 300 + 2 * 30 = 960, exactly the width between the paddings, so a fit
    // with nothing to spare must count. A rounding error here would drop to two columns.
    EXPECT_EQ(grid.column_count(5), 3);
    EXPECT_EQ(offset_in_parent(*grid_node.child(3)), (Vec2 { 20, 250 }));

    // Two rows fixed: three columns, still filled row by row.
    grid.set_constraint(GridConstraint::FixedRowCount);
    grid.set_constraint_count(2);
    ui::apply_layout(grid_node);
    // Five cells over two rows round up to three columns. The child at index 2 tells the fill
    // order: row by row it ends the first row at x 680, while filling down the columns would put
    // it at x 350.
    EXPECT_EQ(grid.column_count(5), 3);
    EXPECT_EQ(offset_in_parent(*grid_node.child(2)), (Vec2 { 680, 10 }));
}

TEST(GridLayout, UpperCenterAlignsTheUsedBlockAndFitContentGrows)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    Node& grid_node = loop.root().add_child("grid");
    // The height of 10 is less than one row, so the expected heights can come only from fitting
    // the content.
    grid_node.place({ 0.5f, 1 }, { 1000, 10 });
    auto& grid = grid_node.add_component<GridLayout>();
    grid.set_constraint(GridConstraint::FixedColumnCount);
    grid.set_constraint_count(3);
    grid.set_padding({ 20, 20, 10, 10 });
    grid.set_cell_size({ 300, 200 });
    grid.set_spacing({ 30, 40 });
    grid.set_child_alignment(ChildAlignment::UpperCenter);
    grid.set_fit_content(true);
    add_box(grid_node, "a", { 1, 1 });
    add_box(grid_node, "b", { 1, 1 });

    ui::apply_layout(grid_node);
    // Two cells take 630 of the 960 between the paddings.
    EXPECT_EQ(offset_in_parent(*grid_node.child(0)), (Vec2 { 185, 10 }));
    // The 330 units left over are split evenly: 20 + 165 = 185 for the first cell, and 185 + 330 =
    // 515 for the second.
    EXPECT_EQ(offset_in_parent(*grid_node.child(1)), (Vec2 { 515, 10 }));
    EXPECT_FLOAT_EQ(grid_node.size().y, 220);

    // Seven cells in three columns make three rows, the last one partly filled but counted at full
    // height.
    for (int i = 0; i < 5; ++i)
        add_box(grid_node, "more", { 1, 1 });
    Vec2 top_before = grid_node.local_position();
    ui::apply_layout(grid_node);
    EXPECT_FLOAT_EQ(grid_node.size().y, 10 + 3 * 200 + 2 * 40 + 10);
    EXPECT_EQ(grid_node.local_position(), top_before); // the top pivot stays put: it grows down
}

TEST(StackLayout, VerticalFitContentHoldsItsChildren)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    Node& list = loop.root().add_child("content");
    list.place({ 0.5f, 1 }, { 400, 10 });
    auto& stack = list.add_component<StackLayout>(Axis::Vertical);
    stack.set_padding({ 10, 10, 5, 5 });
    stack.set_spacing(8);
    stack.set_fit_content(true);
    add_box(list, "a", { 50, 50 });
    add_box(list, "b", { 90, 70 });
    add_box(list, "off", { 90, 300 }).set_shown(false);

    ui::apply_layout(loop.root());
    // The hidden child adds neither its 300 units nor a second spacing.
    EXPECT_FLOAT_EQ(list.size().y, 5 + 50 + 8 + 70 + 5);
    EXPECT_EQ(offset_in_parent(*list.child(0)), (Vec2 { 10, 5 }));
    EXPECT_EQ(offset_in_parent(*list.child(1)), (Vec2 { 10, 63 }));
    EXPECT_EQ(list.child(0)->size(), (Vec2 { 380, 50 })); // stretched across, own height kept
    EXPECT_EQ(list.child(1)->size(), (Vec2 { 380, 70 }));

    // Without control of the width the children keep theirs and sit by the alignment.
    stack.set_control_child_size(false);
    stack.set_child_alignment(ChildAlignment::UpperRight);
    // The earlier pass widened this child to 380, so its own width is put back first. Right
    // alignment then gives 400 - 10 - 50 = 340.
    list.child(0)->set_size({ 50, 50 });
    ui::apply_layout(list);
    EXPECT_EQ(offset_in_parent(*list.child(0)), (Vec2 { 340, 5 }));
}

TEST(StackLayout, NestedFittedGroupsAndLabelsCountWithTheirContent)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    Node& content = loop.root().add_child("content");
    content.place({ 0, 1 }, { 100, 10 });
    auto& outer = content.add_component<StackLayout>(Axis::Vertical);
    outer.set_fit_content(true);
    // With this on, the label's height comes from its wrapped text instead of the 10 units it was
    // given.
    outer.set_fit_labels(true);

    // A label of three 4-letter words at size 20 (11 per code point): two lines at width 100.
    Node& title = add_box(content, "title", { 100, 10 });
    // "aaaa bbbb" is 9 code points, 99 units wide, and just fits in 100; the third word goes to
    // the second line. The colour tags must not count towards the width.
    title.add_component<TextLabel>("aaaa bbbb <color=red>cccc</color>").set_font_size(20);

    Node& inner = add_box(content, "inner", { 100, 10 });
    auto& inner_stack = inner.add_component<StackLayout>(Axis::Vertical);
    inner_stack.set_fit_content(true);
    inner_stack.set_spacing(10);
    add_box(inner, "x", { 10, 30 });
    add_box(inner, "y", { 10, 30 });

    // One pass has to settle both levels: the inner stack's 30 + 10 + 30 = 70 must be known before
    // the outer one can add it to the title's 50.
    ui::apply_layout(loop.root());
    EXPECT_FLOAT_EQ(title.size().y, 50);
    EXPECT_FLOAT_EQ(inner.size().y, 70);
    EXPECT_FLOAT_EQ(content.size().y, 120);
    EXPECT_EQ(offset_in_parent(inner), (Vec2 { 0, 50 }));
}

TEST(StackLayout, HorizontalStretchesHeightAndGrowsWidth)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    Node& row = loop.root().add_child("row");
    row.place({ 0, 1 }, { 10, 120 });
    auto& stack = row.add_component<StackLayout>(Axis::Horizontal);
    stack.set_padding({ 4, 6, 10, 10 });
    stack.set_spacing(5);
    stack.set_fit_content(true);
    add_box(row, "a", { 30, 1 });
    add_box(row, "b", { 40, 1 });
    ui::apply_layout(row);
    EXPECT_FLOAT_EQ(row.size().x, 4 + 30 + 5 + 40 + 6);
    // x is 4 + 30 + 5 = 39, which shows that the left padding comes before the right. The height
    // is 120 less 10 at the top and bottom.
    EXPECT_EQ(offset_in_parent(*row.child(1)), (Vec2 { 39, 10 }));
    EXPECT_EQ(row.child(1)->size(), (Vec2 { 40, 100 }));
}

TEST(AspectFitter, FitsInsideOrAroundTheParent)
{
    // The ratio is width over height. With ratio 4, fitting inside keeps the width of 1000 and
    // takes 1000 / 4 = 250, while enveloping keeps the height of 500 and takes 500 * 4 = 2000.
    struct Case {
        AspectMode mode;
        float ratio;
        Vec2 size;
    };
    // Parent 1000 x 500.
    const Case cases[] = {
        { AspectMode::FitInParent, 1, { 500, 500 } },
        { AspectMode::EnvelopeParent, 1, { 1000, 1000 } },
        { AspectMode::FitInParent, 4, { 1000, 250 } },
        { AspectMode::EnvelopeParent, 4, { 2000, 500 } },
        { AspectMode::FitInParent, 2, { 1000, 500 } },
        { AspectMode::WidthControlsHeight, 1.5f, { 300, 200 } },
        { AspectMode::HeightControlsWidth, 1.5f, { 150, 100 } },
        { AspectMode::None, 3, { 300, 100 } },
    };
    for (auto& c : cases) {
        FrameLoop loop;
        uitest::set_phone_screen(loop);
        Node& parent = loop.root().add_child("parent");
        parent.place({ 0.5f, 0.5f }, { 1000, 500 });
        Node& picture = parent.add_child("picture");
        // The modes that ignore the parent start from this size: a width of 300 gives 300 / 1.5 =
        // 200, and a height of 100 gives 150.
        picture.set_size({ 300, 100 });
        auto& fitter = picture.add_component<AspectFitter>(c.mode, c.ratio);
        ui::apply_layout(loop.root());
        EXPECT_EQ(picture.size(), c.size) << int(c.mode) << " " << c.ratio;
        EXPECT_EQ(fitter.ratio(), c.ratio);
        if (c.mode == AspectMode::FitInParent || c.mode == AspectMode::EnvelopeParent) {
            EXPECT_EQ(uitest::screen_center(picture), uitest::screen_center(parent)); // centred
        }
    }
}

TEST(AspectFitter, SwitchedOffOrUnchangedLeavesTheNodeAlone)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    Node& parent = loop.root().add_child("parent");
    parent.place({ 0.5f, 0.5f }, { 1000, 500 });
    Node& picture = parent.add_child("picture");
    picture.set_size({ 300, 100 });
    auto& fitter = picture.add_component<AspectFitter>(AspectMode::EnvelopeParent, 1);
    fitter.set_enabled(false);
    ui::apply_layout(loop.root());
    EXPECT_EQ(picture.size(), (Vec2 { 300, 100 }));

    fitter.set_enabled(true);
    ui::apply_layout(loop.root());
    EXPECT_EQ(picture.size(), (Vec2 { 1000, 1000 }));

    // Panning the fitted node survives later passes while nothing it depends on changes.
    picture.set_anchored_position({ 120, -40 });
    ui::apply_layout(loop.root());
    EXPECT_EQ(picture.anchored_position(), (Vec2 { 120, -40 }));
    fitter.set_ratio(1); // the same value is no change
    ui::apply_layout(loop.root());
    EXPECT_EQ(picture.anchored_position(), (Vec2 { 120, -40 }));

    // A new ratio or a new parent size fits again.
    fitter.set_ratio(2);
    ui::apply_layout(loop.root());
    EXPECT_EQ(picture.size(), (Vec2 { 1000, 500 }));
    EXPECT_EQ(picture.anchored_position(), (Vec2 { 0, 0 }));
    // Covering 400 x 400 at ratio 2 takes the full height and a width of 800.
    parent.set_size({ 400, 400 });
    ui::apply_layout(loop.root());
    EXPECT_EQ(picture.size(), (Vec2 { 800, 400 }));

    fitter.set_ratio(0); // kept above zero
    // A NaN compares false with everything, so this form of check also fails if a NaN gets stored.
    EXPECT_GT(fitter.ratio(), 0);
    fitter.set_ratio(std::nanf(""));
    EXPECT_GT(fitter.ratio(), 0);
}

TEST(Layout, FrameLoopRunsTheLayoutPassBeforeRendering)
{
    FrameLoop loop;
    uitest::set_phone_screen(loop);
    ui::install(loop);
    Node& list = loop.root().add_child("content");
    list.place({ 0, 1 }, { 200, 10 });
    list.add_component<StackLayout>(Axis::Vertical).set_fit_content(true);
    add_box(list, "a", { 1, 40 });

    // A negative start value tells a renderer that never ran from one that saw a height of zero.
    float seen_at_render = -1;
    // The height is read inside the callback, so a pass that ran after rendering would show up as
    // the initial 10 instead of 40.
    loop.set_renderer([&] { seen_at_render = list.size().y; });
    loop.run_frame(1.0 / 60);
    EXPECT_FLOAT_EQ(seen_at_render, 40);

    // Without a renderer the pass still runs.
    loop.set_renderer({});
    add_box(list, "b", { 1, 60 });
    loop.run_frame(1.0 / 60);
    EXPECT_FLOAT_EQ(list.size().y, 100);
}

}
