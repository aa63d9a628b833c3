// The paged scroller on a real ScrollView: page positions, steps, easing, arrow keys and drags
// delivered by the engine's event system from touches, as a finger gives them.
#include "gallery_fixture.h"

#include "app/guide/AppPlatform.h"

#include "engine/core/Input.h"
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace guida::testing {
namespace {

// Steps a gallery scroller through frames of a chosen length and reads back its page index, its
// target position and the position of the view. Touches and keys are put into the loop's input and
// take effect when a frame runs; a drag passes through the event system to the scroller, which
// picks a page on release and then eases the view towards it. The fixture holds one loop, one
// event system and one gallery tree, and tests with a table remove the tree after a row before
// building the next. Positions run from 0 on the first page to 1 on the last.
constexpr double Frame = 1.0 / 60.0;

class ScrollRect : public ::testing::Test {
protected:
    // The layout pass (scroll movement, stack layout) as in the player.
    ScrollRect() { engine::ui::install(loop); }

    // Init comes after the pages are attached because it counts them. The new tree replaces the
    // handle to the old one, so a test that calls this again must first remove the old node from
    // the loop.
    void make(int pages)
    {
        tree = attach_gallery(loop.root(), { .name = "Scroller", .pins = false, .pages = pages });
        tree.scroller->Init();
    }

    // Time passes only through dt, so the easing gives the same result however fast the test runs.
    void frame(double dt = Frame) { loop.run_frame(dt); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }

    // Puts the view on page k as if it had settled there.
    void settle_on(int k)
    {
        // k must be an index into listPageValue. With no pages the list still has one entry, so 0
        // is valid there.
        tree.scroller->nowindex = k;
        tree.scroller->targetPos = tree.scroller->listPageValue[std::size_t(k)];
        // View and target agree, which leaves the easing no distance to cover and keeps the next
        // frame from moving the page.
        tree.view->set_horizontal_normalized_position(tree.scroller->targetPos);
    }

    // The node's local origin on the screen, where the touches begin.
    engine::Vec2 centre() const { return tree.node->local_to_screen().apply({ 0, 0 }); }

    // A finger goes down on the gallery, moves dx pixels in `steps` frames and lifts.
    // `during` runs while the finger is still down after its last move.
    void drag(float dx, int steps = 4, const std::function<void()>& during = {})
    {
        // Taken once before the touch, so that every move is measured from the same point.
        const engine::Vec2 start = centre();
        loop.input().touch_down(0, start);
        // Each touch change gets its own frame, so that press, moves and lift are handled one
        // after another instead of all at once.
        frame();
        for (int i = 1; i <= steps; ++i) {
            // Moves are fractions of the whole way: dx -20 in 4 steps gives -5, -10, -15 and -20.
            loop.input().touch_move(0, { start.x + dx * float(i) / float(steps), start.y });
            frame();
        }
        if (during)
            during();
        // The finger lifts where it last was, so the release adds no movement of its own.
        loop.input().touch_up(0, { start.x + dx, start.y });
        frame();
    }

    // Declared before the event system, which is built on it and must be destroyed first.
    engine::FrameLoop loop;
    // Touches turned into drags.
    std::unique_ptr<engine::EventSystem> events { std::make_unique<engine::EventSystem>(loop) };
    GalleryTree tree;
};

TEST_F(ScrollRect, starts_with_one_page_entry_and_the_default_rate)
{
    ScrollRectHelper fresh;
    EXPECT_EQ(fresh.smooting, 5.0f);
    // The single entry makes index 0 usable before Init has run, although totalPages is still 0.
    EXPECT_EQ(fresh.listPageValue, std::vector<float> { 0.0f });
    EXPECT_EQ(fresh.totalPages, 0);
    EXPECT_EQ(fresh.nowindex, 0);
    EXPECT_FALSE(fresh.isDrag);
}

TEST_F(ScrollRect, takes_the_scroll_view_of_its_own_node)
{
    make(2);
    EXPECT_EQ(tree.scroller->srect, tree.view);
}

TEST_F(ScrollRect, pages_and_page_text_by_number_of_pages)
{
    struct Case {
        int pages;
        std::vector<float> values;
        const char* first_text;
        const char* last_text;
    };
    // Page i of n lies at i / (n - 1), so five pages are 0.25 apart. With one page or none that
    // division is not possible, and the list is a single 0. The text is the index plus one, hence
    // "1/0" for an empty gallery.
    const Case cases[] = {
        { 0, { 0.0f }, "1/0", "1/0" },
        { 1, { 0.0f }, "1/1", "1/1" },
        { 2, { 0.0f, 1.0f }, "1/2", "2/2" },
        { 3, { 0.0f, 0.5f, 1.0f }, "1/3", "3/3" },
        { 5, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }, "1/5", "5/5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pages " + std::to_string(c.pages));
        make(c.pages);
        EXPECT_EQ(tree.scroller->totalPages, c.pages);
        EXPECT_EQ(tree.scroller->listPageValue, c.values);
        EXPECT_EQ(tree.scroller->PageText(), c.first_text);
        // Two presses more than there are pages, so the index has to stop at the last page.
        for (int i = 0; i < c.pages + 2; ++i)
            tree.scroller->PressRight();
        EXPECT_EQ(tree.scroller->PageText(), c.last_text);
        EXPECT_EQ(tree.scroller->targetPos, c.values.back());
        // Removed at once, so that the next row's gallery is alone in the loop.
        tree.node->remove(engine::Removal::Now);
    }
}

TEST_F(ScrollRect, steps_stay_within_the_pages)
{
    struct Case {
        int pages;
        int start;
        bool right;
        int index;
        float target;
    };
    // Steps do not wrap round: at either end the index and the target stay where they are, also
    // with one page or none.
    const Case cases[] = {
        { 5, 0, false, 0, 0.0f },
        { 5, 0, true, 1, 0.25f },
        { 5, 3, true, 4, 1.0f },
        { 5, 4, true, 4, 1.0f },
        { 5, 4, false, 3, 0.75f },
        { 1, 0, true, 0, 0.0f },
        { 1, 0, false, 0, 0.0f },
        { 0, 0, true, 0, 0.0f },
        { 0, 0, false, 0, 0.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pages " + std::to_string(c.pages) + " from " + std::to_string(c.start) + (c.right ? " right" : " left"));
        make(c.pages);
        settle_on(c.start);
        if (c.right)
            tree.scroller->PressRight();
        else
            tree.scroller->PressLeft();
        EXPECT_EQ(tree.scroller->nowindex, c.index);
        EXPECT_EQ(tree.scroller->targetPos, c.target);
        tree.node->remove(engine::Removal::Now);
    }
}

TEST_F(ScrollRect, eases_a_share_of_the_distance_each_frame_and_lands_on_a_long_frame)
{
    make(5);
    // Starts the view at exactly 0, so the share covered in one frame can be computed.
    tree.scroller->Reset();
    tree.scroller->PressRight();
    frame();
    // One frame at 60 per second with rate 5 covers 1/12 of the way.
    EXPECT_NEAR(tree.position(), 0.25f / 12, 1e-4);
    // The index is the new page as soon as the step is taken, while the view has barely left the
    // old one.
    EXPECT_EQ(tree.scroller->nowindex, 1);

    // Two presses from page 1 lead to page 3, whose position is 0.75.
    tree.scroller->PressRight();
    tree.scroller->PressRight();
    frame(0.25); // 0.25 s x 5 > 1: lands in this frame, no overshoot
    EXPECT_FLOAT_EQ(tree.position(), 0.75f);
    // Once on the target, further frames must not move the view.
    frames(5);
    EXPECT_FLOAT_EQ(tree.position(), 0.75f);

    tree.scroller->smooting = 20;
    tree.scroller->PressLeft();
    frame(0.1); // 0.1 x 20 = 2, clamped to 1
    EXPECT_FLOAT_EQ(tree.position(), 0.5f);
}

TEST_F(ScrollRect, a_system_that_asks_for_less_motion_gets_the_page_at_once)
{
    make(5);
    tree.scroller->Reset();
    platform().reduced_motion = true;
    tree.scroller->PressRight();
    frame();
    EXPECT_FLOAT_EQ(tree.position(), 0.25f);
    // The flag is not part of the fixture, so it is put back here; the checks before it are
    // EXPECTs, which let the test reach this line even when they fail.
    platform().reduced_motion = false;
    tree.scroller->PressRight();
    frame();
    // The second step covers 1/12 of the 0.25 between the pages and ends near 0.271.
    EXPECT_NEAR(tree.position(), 0.25f + 0.25f / 12, 1e-4);
}

TEST_F(ScrollRect, settles_on_the_target_over_frames)
{
    make(3);
    tree.scroller->PressRight();
    tree.scroller->PressRight();
    // Each frame leaves 11/12 of the distance, so the view approaches the target without hitting
    // it exactly; after 180 frames the rest is far below the tolerance.
    frames(180);
    EXPECT_NEAR(tree.position(), 1.0f, 1e-3);
    EXPECT_EQ(tree.scroller->PageText(), "3/3");
}

TEST_F(ScrollRect, reset_places_the_view_on_the_first_page_at_once)
{
    make(4);
    settle_on(3);
    tree.scroller->Reset();
    EXPECT_EQ(tree.scroller->nowindex, 0);
    EXPECT_EQ(tree.scroller->targetPos, 0.0f);
    // Read without running a frame: Reset moves the view itself and does not leave it to the
    // easing.
    EXPECT_FLOAT_EQ(tree.position(), 0.0f);
}

TEST_F(ScrollRect, init_after_fewer_pages_keeps_the_index_until_the_next_step)
{
    make(5);
    settle_on(3);
    // Child 0 is taken each time because the remaining pages move up after a removal; five pages
    // become two.
    for (int i = 0; i < 3; ++i)
        tree.content->child(0)->remove(engine::Removal::Now);
    tree.scroller->Init();
    EXPECT_EQ(tree.scroller->totalPages, 2);
    EXPECT_EQ(tree.scroller->listPageValue, (std::vector<float> { 0.0f, 1.0f }));
    // Init sets the target back to the first page but leaves the index alone, so the two disagree
    // until the next step.
    EXPECT_EQ(tree.scroller->targetPos, 0.0f);
    EXPECT_EQ(tree.scroller->nowindex, 3);
    EXPECT_EQ(tree.scroller->PageText(), "4/2");

    tree.scroller->PressLeft(); // 2 lies beyond the last page: the last one
    EXPECT_EQ(tree.scroller->nowindex, 1);
    EXPECT_EQ(tree.scroller->targetPos, 1.0f);
}

TEST_F(ScrollRect, arrow_keys_step_one_page_left_before_right)
{
    make(5);
    struct Case {
        int start;
        bool left;
        bool right;
        int index;
    };
    // Both keys in one frame are two steps in a fixed order, which matters at the ends: from page
    // 0, right before left would end on 0 instead of 1.
    const Case cases[] = {
        { 0, false, true, 1 },
        { 2, true, false, 1 },
        { 0, true, false, 0 },
        { 4, false, true, 4 },
        { 2, true, true, 2 },
        { 0, true, true, 1 }, // left is clamped first, then right
        { 4, true, true, 4 }, // left to 3, then right back to 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start));
        settle_on(c.start);
        if (c.left)
            loop.input().press_key(engine::Key::Left);
        if (c.right)
            loop.input().press_key(engine::Key::Right);
        // The keys are pressed before this single frame, so the scroller sees them together.
        frame();
        EXPECT_EQ(tree.scroller->nowindex, c.index);
        EXPECT_EQ(tree.scroller->targetPos, tree.scroller->listPageValue[std::size_t(c.index)]);
    }
    // A key that stays up changes nothing.
    settle_on(2);
    // The presses of the last row must not count a second time.
    frame();
    EXPECT_EQ(tree.scroller->nowindex, 2);
}

TEST_F(ScrollRect, drags_snap_to_a_page)
{
    struct Case {
        int pages;
        int start;
        float dx; // finger movement in pixels: to the left shows the next page
        int index;
    };
    // A page is 400 pixels wide. On release the position is pushed half a page in the direction of
    // the drag and rounded to the nearest page: -20 from page 0 gives 0.05 + 0.5 = 0.55, so page
    // 1; 1040 from page 3 gives 0.4 - 0.5 = -0.1, so page 0.
    const Case cases[] = {
        { 5, 0, -20, 1 },    // a short drag towards the next page
        { 5, 1, 20, 0 },     // the same towards the previous one
        { 5, 2, 20, 1 },
        { 5, 2, -20, 3 },
        { 5, 4, -20, 4 },    // beyond the last page: stays on it
        { 5, 0, 20, 0 },     // before the first page: stays on it
        { 5, 0, -1040, 3 },  // 2.6 pages, pushed half a page onwards: nearest is 3
        { 5, 3, 1040, 0 },
        { 1, 0, -20, 0 },
        { 1, 0, 20, 0 },
        { 0, 0, -20, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pages " + std::to_string(c.pages) + " from " + std::to_string(c.start) + " dx " + std::to_string(c.dx));
        make(c.pages);
        settle_on(c.start);
        float start_position = tree.position();
        bool dragging_seen = false;
        // Lies outside the range of positions, so a callback that never ran cannot pass for a real
        // reading.
        float position_during = -1;
        drag(c.dx, 4, [&] {
            // Read while the finger is down, since the release clears the flag.
            dragging_seen = tree.scroller->isDrag;
            position_during = tree.position();
        });
        EXPECT_TRUE(dragging_seen);
        // pos0 keeps the position at which the drag began.
        EXPECT_FLOAT_EQ(tree.scroller->pos0, start_position);
        EXPECT_FALSE(tree.scroller->isDrag);
        EXPECT_EQ(tree.scroller->nowindex, c.index);
        EXPECT_EQ(tree.scroller->targetPos, tree.scroller->listPageValue[std::size_t(c.index)]);
        // Checked only where there is a further page on the right for the view to move to.
        if (c.pages >= 2 && c.dx < 0 && c.start < c.pages - 1) {
            EXPECT_GT(position_during, start_position); // the content followed the finger
        }
        frames(240);
        // With fewer than two pages there is nothing to scroll, so the position is not compared.
        if (c.pages >= 2) {
            EXPECT_NEAR(tree.position(), tree.scroller->targetPos, 2e-3);
        }
        tree.node->remove(engine::Removal::Now);
    }
}

TEST_F(ScrollRect, easing_stands_still_while_dragging)
{
    make(5);
    settle_on(0);
    const engine::Vec2 start = centre();
    loop.input().touch_down(0, start);
    frame();
    loop.input().touch_move(0, { start.x - 100, start.y });
    frame();
    ASSERT_TRUE(tree.scroller->isDrag);
    float held = tree.position();
    EXPECT_NEAR(held, 100.0f / (4 * GalleryWidth), 1e-3);
    // The target is still page 0, so easing during the drag would pull the view back: 30 frames
    // would shrink 0.0625 to about 0.005.
    frames(30);
    EXPECT_FLOAT_EQ(tree.position(), held);
    // The arrow keys still count during a drag.
    loop.input().press_key(engine::Key::Right);
    frame();
    EXPECT_EQ(tree.scroller->nowindex, 1);
    loop.input().touch_up(0, { start.x - 100, start.y });
    frame();
    EXPECT_FALSE(tree.scroller->isDrag);
}

TEST_F(ScrollRect, a_drag_cut_short_by_hiding_the_view_still_ends)
{
    make(3);
    settle_on(0);
    const engine::Vec2 start = centre();
    loop.input().touch_down(0, start);
    frame();
    loop.input().touch_move(0, { start.x - 30, start.y });
    frame();
    ASSERT_TRUE(tree.scroller->isDrag);
    tree.node->set_shown(false);
    // No frame runs in between: hiding the node ends the drag at once and chooses the page as a
    // release would, here 0.075 + 0.5 pages, so page 1.
    EXPECT_FALSE(tree.scroller->isDrag);
    EXPECT_EQ(tree.scroller->nowindex, 1);
    // The lift arrives after its drag has ended, and the frame has to cope with that.
    loop.input().touch_up(0, { start.x - 30, start.y });
    frame();
}

}
}
