// The window's pacing: frame-by-frame work runs back to back between presents, presents keep
// the display's rate, and waits on seconds sleep instead of spinning.
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/FramePacer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace engine;

namespace {

struct Owner : Component { };

class FramePacerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto n = std::make_unique<Node>("owner");
        owner = &n->add_component<Owner>();
        loop.root().add_child(std::move(n));
        loop.set_renderer([this] { ++drawn; });
    }
    FrameLoop loop;
    RealClock clock;
    Owner* owner {};
    int drawn { 0 };
};

Routine<> frames(int n, int* done)
{
    for (int i = 0; i < n; ++i)
        co_await NextFrame {};
    *done = 1;
}

Routine<> seconds(double s, double* resumed_at, FrameLoop* loop)
{
    co_await Seconds(s);
    *resumed_at = loop->time();
}

TEST_F(FramePacerTest, FrameByFrameWorkRunsBetweenPresents)
{
    constexpr double interval = 0.02;
    FramePacer pacer(loop, clock, interval);
    int done = 0;
    owner->start(frames(2000, &done));
    auto began = std::chrono::steady_clock::now();
    while (!done)
        pacer.step();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(pacer.logic_frames(), 2000u);
    EXPECT_EQ(std::uint64_t(drawn), pacer.presents());
    // Never more presents than the display's rate allows, however many logic frames ran.
    EXPECT_LE(double(pacer.presents()), took / interval + 2);
    EXPECT_LT(pacer.presents(), pacer.logic_frames() / 4);
}

TEST_F(FramePacerTest, WaitingOnSecondsSleepsUntilTheNextPresentAndKeepsTheClock)
{
    constexpr double interval = 0.02;
    FramePacer pacer(loop, clock, interval);
    double resumed_at = -1;
    owner->start(seconds(0.2, &resumed_at, &loop));
    auto began = std::chrono::steady_clock::now();
    while (resumed_at < 0)
        pacer.step();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(resumed_at, 0.2);
    EXPECT_GE(took, 0.2 - interval) << "the loop's clock is the real one";
    // About one logic frame per present: no spinning while nothing is to be done.
    EXPECT_LE(pacer.logic_frames(), pacer.presents() + 2);
    EXPECT_LE(double(pacer.logic_frames()), took / interval + 3);
}

}
