// The window's pacing: frame-by-frame work runs back to back between presents, presents keep
// the display's rate, waits on seconds sleep instead of spinning, and a loop with nothing to do
// sleeps until a timer, a wait or a wake from another thread, drawing nothing meanwhile.
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/FramePacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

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

namespace {

// Moves its node by one unit in each frame while `left` frames remain: an animation.
struct Mover : Component {
    int left { 0 };
    void on_update() override
    {
        if (left > 0) {
            --left;
            node().set_anchored_position(node().anchored_position() + Vec2 { 1, 0 });
        }
    }
};

// Asks for a frame at a given time of the loop's clock, as a timer does.
struct Alarm : Component {
    double at { -1 };
    int rang { 0 };
    void on_update() override
    {
        if (at < 0)
            return;
        if (loop()->time() >= at) {
            ++rang;
            at = -1;
        } else {
            loop()->request_frame_at(at);
        }
    }
};

double since(std::chrono::steady_clock::time_point t) { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(); }

Routine<> completion(Completion c, int* done)
{
    co_await c;
    *done = 1;
}

TEST_F(FramePacerTest, AnIdleLoopSleepsAndDrawsOnlyWhatChanged)
{
    constexpr double interval = 0.01;
    auto& mover = loop.root().child(0)->add_component<Mover>();
    FramePacer pacer(loop, clock, interval);
    // The first frames draw the new tree, then nothing changes.
    for (int i = 0; i < 3; ++i)
        pacer.step(interval);
    const int drawn_before = drawn;
    const auto frames_before = pacer.logic_frames();
    auto began = std::chrono::steady_clock::now();
    while (since(began) < 0.4)
        pacer.step(0.4 - since(began));
    EXPECT_EQ(drawn, drawn_before) << "nothing changed, nothing drawn";
    // At the display's pace 0.4 s would be 40 frames.
    EXPECT_LE(pacer.logic_frames() - frames_before, 3u) << "the loop slept instead of running frames";
    EXPECT_GE(pacer.idle_seconds(), 0.3);

    // An animation of ten steps: each drawn, in frames that follow the display's pace.
    mover.left = 10;
    loop.mark_changed();
    began = std::chrono::steady_clock::now();
    while (mover.left > 0 && since(began) < 5)
        pacer.step(1);
    pacer.step(1);
    EXPECT_EQ(mover.left, 0);
    EXPECT_GE(drawn - drawn_before, 10);
    EXPECT_GE(since(began), 9 * interval * 0.8) << "frames that move things keep the display's pace";
}

TEST_F(FramePacerTest, ATimerAWaitOnSecondsAndAWakeFromAnotherThreadEndTheSleep)
{
    constexpr double interval = 0.01;
    auto& alarm = loop.root().child(0)->add_component<Alarm>();
    FramePacer pacer(loop, clock, interval);
    for (int i = 0; i < 3; ++i)
        pacer.step(interval);

    // Set from outside a frame, which the loop cannot see: it is asked for one.
    alarm.at = loop.time() + 0.15;
    loop.request_frame();
    auto began = std::chrono::steady_clock::now();
    // Each step may sleep 3 s at most: long enough to tell, short enough that a fault fails.
    while (!alarm.rang && since(began) < 5)
        pacer.step(3);
    EXPECT_EQ(alarm.rang, 1);
    EXPECT_GE(since(began), 0.12);
    EXPECT_LT(since(began), 2.0) << "the timer ended the sleep";

    double resumed_at = -1;
    owner->start(seconds(0.15, &resumed_at, &loop));
    began = std::chrono::steady_clock::now();
    while (resumed_at < 0 && since(began) < 5)
        pacer.step(3);
    EXPECT_GE(resumed_at, 0);
    EXPECT_LT(since(began), 2.0) << "a Seconds wait ended the sleep";

    Completion answer;
    int done = 0;
    owner->start(completion(answer, &done));
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answer.complete();
        loop.wake();
    });
    began = std::chrono::steady_clock::now();
    while (!done && since(began) < 10)
        pacer.step(3);
    worker.join();
    EXPECT_EQ(done, 1);
    EXPECT_LT(since(began), 2.0) << "wake() ended a sleep that nothing else would have ended";
}

// A present that waits for the display's next refresh (vsync): the pacer puts a due present off
// while that refresh is far, and frame-by-frame work runs meanwhile. Frames longer than the
// interval must still be drawn about once each, and a change made when nothing else is to be done
// is drawn by the refresh after it, without logic frames spinning until then.
TEST_F(FramePacerTest, PresentsThatWaitForTheRefreshAreNeitherStarvedNorSpunFor)
{
    constexpr double interval = 0.01;
    const auto origin = std::chrono::steady_clock::now();
    loop.set_renderer([&] {
        ++drawn;
        const double t = since(origin);
        std::this_thread::sleep_until(origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>((std::floor(t / interval) + 1) * interval)));
    });
    auto& mover = loop.root().child(0)->add_component<Mover>();
    FramePacer pacer(loop, clock, interval);

    // Every logic frame moves something and takes longer than the interval.
    struct Slow : Component {
        void on_update() override
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(12'000);
            while (std::chrono::steady_clock::now() < until) { }
        }
    };
    auto& slow = loop.root().child(0)->add_component<Slow>();
    mover.left = 20;
    // Back to back: a routine waits for every next frame.
    int done = 0;
    owner->start(frames(20, &done));
    while (!done)
        pacer.step(1);
    EXPECT_GE(pacer.presents(), 10u) << "long frames are drawn, not put off for ever";
    slow.set_enabled(false);
    while (mover.left > 0)
        pacer.step(1);
    pacer.step(1);

    // One change in an idle loop: drawn at the next refresh or the one after, in a few frames.
    const auto presents = pacer.presents();
    const auto frames = pacer.logic_frames();
    loop.mark_changed();
    auto began = std::chrono::steady_clock::now();
    while (pacer.presents() == presents && since(began) < 5)
        pacer.step(1);
    EXPECT_EQ(pacer.presents(), presents + 1);
    EXPECT_LE(pacer.logic_frames() - frames, 4u) << "no logic frames back to back while the present waits";
}

}
