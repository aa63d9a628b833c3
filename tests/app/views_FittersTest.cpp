// The grid and picture fitters on a real frame loop: the layout's grid, fitter and picture are
// real components, the rectangles real nodes.

#include "app/views/AdjustGridLayoutCellSize.h"
#include "app/views/SpriteStretch.h"
#include "app/views/zb_imgFitParent.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/media/Picture.h"
#include "engine/ui/AspectFitter.h"
#include "engine/ui/GridLayout.h"
#include "engine/ui/ImageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using engine::Vec2;
using guida::AdjustGridLayoutCellSize;
using Axis = AdjustGridLayoutCellSize::Axis;
using Expand = AdjustGridLayoutCellSize::Expand;
using RatioMode = AdjustGridLayoutCellSize::RatioMode;

// A blank bitmap is enough, since the fitters under test are checked only on the ratio of width to
// height. A height of 0 is used on purpose by some tests.
engine::PicturePtr picture(int w, int h) { return engine::Picture::from_bitmap(engine::Bitmap(w, h)); }

// One node with a GridLayout and the fitter under test. The loop owns the node; the pointers are
// for looking inside. Tests call frame() before they expect fitted values.
struct Grid {
    engine::FrameLoop loop;
    engine::Node* node { nullptr };
    engine::GridLayout* grid { nullptr };
    AdjustGridLayoutCellSize* fitter { nullptr };

    // The case table fills this struct by position, so changing the order of the fields changes
    // the meaning of its rows. The count means columns when expand is X and rows when it is Y.
    struct Setup {
        Axis expand { Axis::X };
        Expand type { Expand::cell };
        RatioMode ratio_mode { RatioMode::Free };
        float cell_ratio { 1 };
        int count { 3 };
        Vec2 size { 1000, 1000 };
        engine::Padding padding {};
        Vec2 cell { 100, 100 };
        Vec2 spacing {};
    };

    explicit Grid(const Setup& s, bool with_grid = true)
    {
        loop.set_screen({ 4000, 4000 }, 1);
        auto n = std::make_unique<engine::Node>("Grid");
        n->place({ 0.5f, 0.5f }, s.size);
        if (with_grid) {
            grid = &n->add_component<engine::GridLayout>();
            // The constrained direction has to agree with the fitter's axis, because the count is
            // what the fitter divides the room by.
            grid->set_constraint(s.expand == Axis::X ? engine::GridConstraint::FixedColumnCount : engine::GridConstraint::FixedRowCount);
            grid->set_constraint_count(s.count);
            grid->set_padding(s.padding);
            grid->set_cell_size(s.cell);
            grid->set_spacing(s.spacing);
        }
        // The fitter is added after the grid, so the GridLayout is already on the node when the
        // fitter is created. Its settings follow before the first frame.
        fitter = &n->add_component<AdjustGridLayoutCellSize>();
        fitter->expand = s.expand;
        fitter->type = s.type;
        fitter->ratioMode = s.ratio_mode;
        fitter->cellRatio = s.cell_ratio;
        node = n.get();
        loop.root().add_child(std::move(n));
    }
    void frame() { loop.run_frame(1.0 / 60.0); }
};

void expect_vec(Vec2 actual, Vec2 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
}

// A cell gets the room left after padding and the gaps between cells, divided by the count: (1000
// - 40 - 2 * 30) / 3 = 300 for columns and (1000 - 40 - 3 * 20) / 4 = 225 for rows. With a fixed
// ratio the other side is that result times the ratio, 300 * 1.5 = 450 or 225 * 2 = 450; with a
// free one it keeps its value.
TEST(AdjustGridLayoutCellSize, FitsCellsOrGaps)
{
    // The last two fields are the cell size and spacing expected after one frame, whichever of
    // them the fitter changes.
    struct Case {
        const char* what;
        Grid::Setup setup;
        Vec2 cell;
        Vec2 spacing;
    };
    // The first two values are the horizontal padding and take 40 from the width; the last two are
    // vertical.
    const engine::Padding sides { 20, 20, 0, 0 };
    // Gaps also count the two outer edges, so the room is divided by count + 1: (1000 - 40 - 3 *
    // 250) / 4 = 52.5. Cells wider than the room give 0, not a negative gap. Across, the very wide
    // grid stops at 300 instead of 24925; along, the gap stops at half a cell, 50 instead of 320.
    // A count of 0 leaves both values alone.
    const Case cases[] = {
        { "columns, fixed ratio", { Axis::X, Expand::cell, RatioMode::Fixed, 1.5f, 3, { 1000, 800 }, sides, { 10, 10 }, { 30, 7 } },
            { 300, 450 }, { 30, 7 } },
        { "columns, free height", { Axis::X, Expand::cell, RatioMode::Free, 1.5f, 3, { 1000, 800 }, sides, { 10, 66 }, { 30, 7 } },
            { 300, 66 }, { 30, 7 } },
        { "rows, free width", { Axis::Y, Expand::cell, RatioMode::Free, 1, 4, { 500, 1000 }, { 0, 0, 10, 30 }, { 80, 10 }, { 5, 20 } },
            { 80, 225 }, { 5, 20 } },
        { "rows, fixed ratio", { Axis::Y, Expand::cell, RatioMode::Fixed, 2, 4, { 500, 1000 }, { 0, 0, 10, 30 }, { 80, 10 }, { 5, 20 } },
            { 450, 225 }, { 5, 20 } },
        { "gaps across", { Axis::X, Expand::space, RatioMode::Free, 1, 3, { 1000, 800 }, sides, { 250, 90 }, { 1, 7 } },
            { 250, 90 }, { 52.5f, 7 } },
        { "gaps across, fixed ratio", { Axis::X, Expand::space, RatioMode::Fixed, 0.5f, 3, { 1000, 800 }, sides, { 250, 90 }, { 1, 7 } },
            { 250, 90 }, { 52.5f, 26.25f } },
        { "no room across", { Axis::X, Expand::space, RatioMode::Free, 1, 3, { 1000, 800 }, sides, { 350, 90 }, { 1, 7 } },
            { 350, 90 }, { 0, 7 } },
        { "very wide", { Axis::X, Expand::space, RatioMode::Free, 1, 3, { 100000, 800 }, {}, { 100, 90 }, { 1, 7 } },
            { 100, 90 }, { 300, 7 } },
        { "gaps along, half a cell at most", { Axis::Y, Expand::space, RatioMode::Free, 1, 4, { 500, 2000 }, {}, { 80, 100 }, { 9, 1 } },
            { 80, 100 }, { 9, 50 } },
        { "gaps along, within the limit", { Axis::Y, Expand::space, RatioMode::Fixed, 2, 4, { 500, 550 }, { 0, 0, 25, 25 }, { 80, 100 }, { 9, 1 } },
            { 80, 100 }, { 40, 20 } },
        { "no count: unchanged", { Axis::X, Expand::cell, RatioMode::Fixed, 1, 0, { 1000, 800 }, sides, { 10, 11 }, { 3, 4 } },
            { 10, 11 }, { 3, 4 } },
        { "no count, gaps: unchanged", { Axis::Y, Expand::space, RatioMode::Free, 1, 0, { 1000, 800 }, sides, { 10, 11 }, { 3, 4 } },
            { 10, 11 }, { 3, 4 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(c.setup);
        g.frame();
        expect_vec(g.grid->cell_size(), c.cell);
        expect_vec(g.grid->spacing(), c.spacing);
    }
}

// The first fit is (1000 - 40 - 60) / 3 = 300 wide, and the free height keeps the default 100.
TEST(AdjustGridLayoutCellSize, FollowsSizeChangesOnly)
{
    Grid::Setup s;
    s.padding = { 20, 20, 0, 0 };
    s.spacing = { 30, 0 };
    Grid g(s);
    g.frame();
    expect_vec(g.grid->cell_size(), { 300, 100 });

    // A frame without a size change leaves the grid as someone else set it.
    g.grid->set_cell_size({ 5, 5 });
    g.frame();
    expect_vec(g.grid->cell_size(), { 5, 5 });

    g.node->set_size({ 640, 1000 });
    g.frame();
    // The width is fitted anew, (640 - 40 - 60) / 3 = 180. The height stays 5, which shows that
    // the free side is taken from the grid's current cell and not from the one at the start.
    expect_vec(g.grid->cell_size(), { 180, 5 });
}

TEST(AdjustGridLayoutCellSize, WithoutGridDoesNothing)
{
    Grid g({}, false);
    EXPECT_EQ(g.fitter->transform, g.node);
    EXPECT_EQ(g.fitter->grid, nullptr);
    g.frame();
    // Both updates are also called directly, so the missing grid is met even if the frame does not
    // reach them. Returning without a crash is the check.
    g.fitter->UpdateCellSize();
    g.fitter->UpdateCellSpace();
}

// The same arrangement as Grid for a picture node: the loop owns it, and build() is meant to be
// called once per object.
struct Fitted {
    engine::FrameLoop loop;
    engine::Node* node { nullptr };
    engine::ImageView* image { nullptr };
    engine::AspectFitter* fitter { nullptr };

    // T is the component under test. The fitter starts with ratio 0.7 and FitInParent; no picture
    // in these tests has the ratio 0.7, so finding it later proves that nothing wrote to the
    // fitter.
    template<class T>
    T& build(engine::PicturePtr start_picture, bool with_fitter = true)
    {
        auto n = std::make_unique<engine::Node>("Picture");
        image = &n->add_component<engine::ImageView>(std::move(start_picture));
        if (with_fitter)
            fitter = &n->add_component<engine::AspectFitter>(engine::AspectMode::FitInParent, 0.7f);
        // Added last, because zb_imgFitParent already holds its image and fitter before the first
        // frame, so both must be on the node by then.
        T& c = n->add_component<T>();
        node = n.get();
        loop.root().add_child(std::move(n));
        return c;
    }
    void frame() { loop.run_frame(1.0 / 60.0); }
};

// The component switches the fitter off at creation and keeps its own ratio at 1. Each later
// picture is followed: 200 / 100 gives 2, then 100 / 400 gives 0.25.
TEST(ViewsImgFitParent, FitterStaysOffUntilAPictureThenFollows)
{
    Fitted f;
    auto& c = f.build<guida::zb_imgFitParent>(nullptr);
    EXPECT_EQ(c.img, f.image);
    EXPECT_EQ(c.aspectRatioFitter, f.fitter);
    EXPECT_FALSE(f.fitter->enabled());
    f.frame();
    f.frame();
    EXPECT_FALSE(f.fitter->enabled());
    EXPECT_FLOAT_EQ(c.ratio, 1);

    f.image->set_picture(picture(200, 100));
    f.frame();
    EXPECT_TRUE(f.fitter->enabled());
    EXPECT_FLOAT_EQ(f.fitter->ratio(), 2);
    EXPECT_FLOAT_EQ(c.ratio, 2);
    EXPECT_EQ(f.fitter->mode(), engine::AspectMode::FitInParent);

    f.image->set_picture(picture(100, 400));
    f.frame();
    EXPECT_FLOAT_EQ(f.fitter->ratio(), 0.25f);

    // Without a picture again the fitter stays on with the last ratio.
    f.image->set_picture(nullptr);
    f.frame();
    EXPECT_TRUE(f.fitter->enabled());
    EXPECT_FLOAT_EQ(f.fitter->ratio(), 0.25f);
}

TEST(ViewsImgFitParent, PictureWithoutHeightOrMissingPartsChangeNothing)
{
    {
        // A height of 0 has no usable ratio and counts as no picture, so the fitter stays off.
        Fitted f;
        f.build<guida::zb_imgFitParent>(picture(40, 0));
        f.frame();
        EXPECT_FALSE(f.fitter->enabled());
        EXPECT_FLOAT_EQ(f.fitter->ratio(), 0.7f);
    }
    {
        Fitted f;
        auto& c = f.build<guida::zb_imgFitParent>(picture(200, 100), false);
        f.frame();
        EXPECT_EQ(c.aspectRatioFitter, nullptr);
        // Without a fitter even the component's own ratio stays 1, although the picture's is 2.
        EXPECT_FLOAT_EQ(c.ratio, 1);
    }
}

// The ratio 300 / 100 = 3 is taken once. The square picture set later would give 1 but is ignored,
// unlike in zb_imgFitParent, which follows each new picture.
TEST(ViewsSpriteStretch, EnvelopesParentOnceWithThePictureRatio)
{
    Fitted f;
    auto& c = f.build<guida::SpriteStretch>(picture(300, 100));
    EXPECT_EQ(c.m_fitter, nullptr); // taken before the first frame, not at creation
    f.frame();
    EXPECT_EQ(c.m_fitter, f.fitter);
    EXPECT_FLOAT_EQ(f.fitter->ratio(), 3);
    EXPECT_EQ(f.fitter->mode(), engine::AspectMode::EnvelopeParent);

    f.image->set_picture(picture(100, 100));
    f.frame();
    EXPECT_FLOAT_EQ(f.fitter->ratio(), 3);
}

// Ratio and mode must both stay untouched: switching to EnvelopeParent without a valid ratio would
// stretch the picture by the old 0.7.
TEST(ViewsSpriteStretch, NoUsablePictureLeavesTheFitterAlone)
{
    struct Case {
        const char* what;
        engine::PicturePtr start;
    };
    const Case cases[] = { { "no picture", nullptr }, { "height 0", picture(50, 0) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fitted f;
        f.build<guida::SpriteStretch>(c.start);
        f.frame();
        EXPECT_FLOAT_EQ(f.fitter->ratio(), 0.7f);
        EXPECT_EQ(f.fitter->mode(), engine::AspectMode::FitInParent);
    }
}

}
