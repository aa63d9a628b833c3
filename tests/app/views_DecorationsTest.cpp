// The turning icon at the loop's fixed rate and the node remover among running screens.

#include "app/views/DestroyMeOnLoad.h"
#include "app/views/RotateUI.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/ImageView.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using guida::RotateUI;

// The loop owns the node and, through it, the components. The raw pointers are taken before
// ownership moves and stay valid as long as the loop keeps the node.
struct Icon {
    engine::FrameLoop loop;
    engine::Node* node { nullptr };
    engine::ImageView* image { nullptr };
    RotateUI* rotate { nullptr };

    explicit Icon(bool step, float speed = 1, float start_rotation = 0)
    {
        auto n = std::make_unique<engine::Node>("Icon");
        image = &n->add_component<engine::ImageView>();
        rotate = &n->add_component<RotateUI>();
        rotate->step = step;
        rotate->speed = speed;
        // The node's rotation and RotateUI's angle are separate values: angle reads 30 before the
        // first turn even when the node starts at 0. Smooth tests therefore start the node at 30
        // or set angle themselves.
        n->set_rotation(start_rotation);
        node = n.get();
        loop.root().add_child(std::move(n));
        // A frame without time: the start step runs, no fixed step yet.
        loop.run_frame(0);
    }
    // One frame of exactly one fixed step.
    void fixed_step() { loop.run_frame(loop.fixed_delta_time()); }
};

// A fixed step is 0.02 s, so two steps gather 0.04 and stay below the 0.05 limit. The third
// reaches 0.06 and turns the icon by -30 degrees, from 30 to 0; three more steps take it to -30.
TEST(RotateUI, SteppingTurnsThirtyDegreesOnceEnoughTimeGathered)
{
    Icon icon(true);
    EXPECT_EQ(icon.rotate->myImage, icon.image);
    icon.fixed_step();
    icon.fixed_step();
    EXPECT_NEAR(icon.rotate->rotationSpeed, 0.04f, 1e-6);
    EXPECT_FLOAT_EQ(icon.rotate->angle, 30);
    EXPECT_FLOAT_EQ(icon.node->rotation(), 30);
    icon.fixed_step(); // 0.06 >= 0.05: one step, the remainder dropped
    EXPECT_FLOAT_EQ(icon.rotate->rotationSpeed, 0);
    EXPECT_FLOAT_EQ(icon.rotate->angle, 0);
    EXPECT_FLOAT_EQ(icon.node->rotation(), 0);
    for (int i = 0; i < 3; ++i)
        icon.fixed_step();
    EXPECT_FLOAT_EQ(icon.node->rotation(), -30);
}

TEST(RotateUI, SmoothAdvancesBySpeedTimesStep)
{
    Icon icon(false, 90, 30);
    float previous = icon.node->rotation();
    for (int i = 0; i < 5; ++i) {
        icon.fixed_step();
        // Speed 90 times 0.02 s is 1.8 degrees. Comparing step by step also catches uneven
        // movement that a total after five steps would hide.
        EXPECT_NEAR(icon.node->rotation() - previous, 1.8f, 1e-3);
        previous = icon.node->rotation();
    }
    EXPECT_FLOAT_EQ(icon.rotate->angle, icon.node->rotation());
}

TEST(RotateUI, SmoothWithNegativeSpeedTurnsBack)
{
    // The target lies 20 degrees behind: the short way, not 340 degrees forward.
    Icon icon(false, -20, 10);
    // Makes angle agree with the node's start of 10, so the one step of -20 * 0.02 ends at 9.6.
    icon.rotate->angle = 10;
    icon.fixed_step();
    EXPECT_NEAR(icon.node->rotation(), 10 - 20 * 0.02f, 1e-3);
}

TEST(RotateUI, RunsAtTheFixedRateNotTheFrameRate)
{
    Icon icon(false, 90, 30);
    // 0.1 s holds five steps of 0.02 s, so this single frame must turn the icon by 9 degrees, to
    // 39.
    icon.loop.run_frame(0.1); // five fixed steps
    EXPECT_NEAR(icon.node->rotation(), 30 + 5 * 1.8f, 1e-2);
}

TEST(RotateUI, InvisibleIconKeepsItsAngleAndResumes)
{
    for (bool step : { true, false }) {
        SCOPED_TRACE(step ? "stepping" : "smooth");
        Icon icon(step, 90, 30);
        icon.image->set_color({ 1, 1, 1, 0 });
        for (int i = 0; i < 10; ++i)
            icon.fixed_step();
        EXPECT_FLOAT_EQ(icon.node->rotation(), 30);
        EXPECT_FLOAT_EQ(icon.rotate->angle, 30);
        // No time is gathered while the alpha is 0. Otherwise the 0.2 s of these ten steps would
        // already have passed the 0.05 limit.
        EXPECT_FLOAT_EQ(icon.rotate->rotationSpeed, 0);
        icon.image->set_color({ 1, 1, 1, 0.01f });
        for (int i = 0; i < 3; ++i)
            icon.fixed_step();
        // Three visible steps gather 0.06 s, which is one turn from 30 to 0; the speed of 90 does
        // not hasten the stepping mode. Smooth mode goes on from 30 to 35.4.
        EXPECT_FLOAT_EQ(icon.node->rotation(), step ? 0.f : 30 + 3 * 1.8f);
    }
}

TEST(ViewsDestroyMeOnLoad, RemovesItsNodeOnlyWhenMainCameraRuns)
{
    // A null camera means that no such node is added at all, and camera_shown then has no effect.
    struct Case {
        const char* camera;
        bool camera_shown;
        bool removed;
    };
    const Case cases[] = {
        { "* Main Camera", true, true },
        { nullptr, true, false },
        { "Main Camera", true, false },
        { "* Main Camera", false, false }, // a hidden node is not among the running screens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera ? c.camera : "no camera");
        engine::FrameLoop loop;
        // The camera is added before the marked node, so it is already in the tree when
        // DestroyMeOnLoad first runs.
        if (c.camera)
            loop.root().add_child(c.camera).set_shown(c.camera_shown);
        auto marked = std::make_unique<engine::Node>("Marked");
        marked->add_child("Child");
        marked->add_component<guida::DestroyMeOnLoad>();
        loop.root().add_child(std::move(marked));
        // Removal waits for the end of the frame.
        EXPECT_NE(loop.root().find_child("Marked"), nullptr);
        loop.run_frame(1.0 / 60.0);
        EXPECT_EQ(loop.root().find_child("Marked") == nullptr, c.removed);
        // A second frame shows that the outcome is final: a node that was kept is not removed one
        // frame late.
        loop.run_frame(1.0 / 60.0);
        EXPECT_EQ(loop.root().find_child("Marked") == nullptr, c.removed);
    }
}

}
