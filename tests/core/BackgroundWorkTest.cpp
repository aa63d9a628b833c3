// The engine threads' work: finishing steps on the frame thread in the order handed in, within a
// frame's budget, every job of a deterministic loop finished in the next frame, sequenced jobs one
// at a time, and a loop that goes waits for what it started.
#include "engine/core/BackgroundWork.h"
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace engine;

namespace {

// Frame length in seconds handed to run_frame, about 0.0167.
constexpr double step = 1.0 / 60;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}

TEST(BackgroundWork, AtLeastOneThreadAndOnePerLoop)
{
    EXPECT_GE(BackgroundWork::thread_count(), 1u);
    // hardware_concurrency() may return 0 when the count is unknown, so the upper bound is raised
    // to 1 to agree with the check above.
    EXPECT_LE(BackgroundWork::thread_count(), std::max(1u, std::thread::hardware_concurrency()));
    FrameLoop a, b;
    // Addresses are compared because of() hands out a reference: one loop must lead to the same
    // object on each call, two loops to different ones.
    EXPECT_EQ(&BackgroundWork::of(a), &BackgroundWork::of(a));
    EXPECT_NE(&BackgroundWork::of(a), &BackgroundWork::of(b));
}

TEST(BackgroundWork, FinishingStepsKeepTheOrderOfHandingInWhateverOrderTheWorkEnds)
{
    // Both modes must give the same order. They differ in when the steps run: deterministic puts
    // all six in the first frame, the other mode may spread them over many.
    for (bool deterministic : { true, false }) {
        SCOPED_TRACE(deterministic ? "deterministic" : "as it comes");
        FrameLoop loop;
        BackgroundWork& work = BackgroundWork::of(loop);
        work.set_deterministic(deterministic);
        std::vector<int> finished;
        const std::thread::id frame_thread = std::this_thread::get_id();
        // Atomic because the jobs write it from their own threads. The plain vector above needs no
        // lock, since the finishing steps are expected on the frame thread.
        std::atomic<bool> off_thread { true };
        for (int i = 0; i < 6; ++i) {
            // The first jobs take longest, so they end last.
            std::function<int()> job = [i, frame_thread, &off_thread] {
                if (std::this_thread::get_id() == frame_thread)
                    off_thread = false;
                // Sleeps 18, 15, 12, 9, 6 and 3 ms for i = 0 to 5. With one thread the jobs end in
                // order anyway, and the checks still hold.
                sleep_ms((6 - i) * 3);
                return i;
            };
            std::function<void(int)> done = [&finished, frame_thread](int v) {
                EXPECT_EQ(std::this_thread::get_id(), frame_thread);
                finished.push_back(v);
            };
            work.run(job, done);
        }
        EXPECT_TRUE(finished.empty()) << "nothing finishes inside the call that hands it in";
        // The bound turns a hang into a failure; the deterministic pass needs one round.
        for (int frame = 0; frame < 10'000 && finished.size() < 6; ++frame) {
            loop.run_frame(step);
            if (deterministic) {
                EXPECT_EQ(finished.size(), 6u) << "all of them in the first frame";
            }
            if (finished.size() < 6)
                sleep_ms(1);
        }
        EXPECT_EQ(finished, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
        EXPECT_TRUE(off_thread);
        EXPECT_EQ(work.pending(), 0u);
    }
}

TEST(BackgroundWork, AFrameSpendsAtMostItsBudgetOnFinishingStepsAndAtLeastOneStep)
{
    struct Case {
        double budget_s;
        // A running total, not a count per frame: 1, 2, 3, 4, 5 means one step in each frame.
        std::vector<int> finished_after_each_frame;
    } cases[] = {
        { 0, { 1, 2, 3, 4, 5 } }, // spent by the first step: one a frame, never none
        { 60, { 5, 5, 5, 5, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget_s);
        FrameLoop loop;
        BackgroundWork& work = BackgroundWork::of(loop);
        work.set_deterministic(false);
        work.set_frame_budget(c.budget_s);
        std::atomic<int> ended { 0 };
        int finished = 0;
        std::vector<Completion> completions;
        for (int i = 0; i < 5; ++i)
            completions.push_back(work.post([&ended] { ++ended; }, [&finished] { ++finished; }));
        // Every job has ended on its thread before the first frame (generous bound: a hang fails).
        for (int i = 0; i < 10'000 && ended.load() < 5; ++i)
            sleep_ms(1);
        // Stops the test here on failure: with a job still running, the totals below would depend
        // on its timing and not on the budget.
        ASSERT_EQ(ended.load(), 5);
        std::vector<int> seen;
        for (int frame = 0; frame < 5; ++frame) {
            loop.run_frame(step);
            seen.push_back(finished);
        }
        EXPECT_EQ(seen, c.finished_after_each_frame);
        EXPECT_TRUE(completions[4].done());
        // With budget 0 the first four frames leave 4, 3, 2 and 1 steps behind, and the fifth
        // leaves none, so four frames deferred work.
        EXPECT_EQ(work.deferred_frames(), c.budget_s > 0 ? 0u : 4u);
    }
}

TEST(BackgroundWork, ARoutineWaitingOnAJobResumesInTheFrameItFinishes)
{
    struct Owner : Component { };
    FrameLoop loop;
    BackgroundWork& work = BackgroundWork::of(loop);
    Node& node = loop.root().add_child("owner");
    auto& owner = node.add_component<Owner>();
    std::vector<std::string> order;
    // The coroutine reaches `order` and `work` through the lambda object, so `waiter` must live
    // until both routines end. The parameters are copied into the coroutine frame.
    auto waiter = [&](std::string name, int ms) -> Routine<> {
        std::function<int()> job = [ms] {
            sleep_ms(ms);
            return ms;
        };
        std::function<void(int)> done = [&order, name](int) { order.push_back(name + " finished"); };
        Completion back = work.run(job, done);
        co_await back;
        order.push_back(name + " resumed");
    };
    owner.start(waiter("a", 15), "a");
    owner.start(waiter("b", 1), "b");
    loop.run_frame(step);
    // One frame brings both results: b's short job still finishes behind a's, and both finishing
    // steps run before either routine resumes.
    EXPECT_EQ(order, (std::vector<std::string> { "a finished", "b finished", "a resumed", "b resumed" }));
}

TEST(BackgroundWork, SequencedJobsRunOneAtATimeInOrder)
{
    FrameLoop loop;
    BackgroundWork& work = BackgroundWork::of(loop);
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    std::vector<int> ran; // written by one job at a time
    for (int i = 0; i < 8; ++i)
        (void)work.post(
            [&, i] {
                // fetch_add returns the count before the addition, so anything but 0 means another
                // job is inside.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                sleep_ms(1);
                ran.push_back(i);
                running.fetch_sub(1);
            },
            {}, BackgroundWork::Order::Sequenced);
    // Waits without running a frame. `ran` is a plain vector, so it may be read only once no job
    // can still write to it.
    work.finish_all();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST(BackgroundWork, ALoopThatGoesWaitsForItsJobsAndRunsNoFinishingStep)
{
    // Both counters stand outside the block below because the jobs and finishing steps refer to
    // them until the loop is gone.
    std::atomic<int> worked { 0 };
    int finished = 0;
    {
        FrameLoop loop;
        BackgroundWork& work = BackgroundWork::of(loop);
        for (int i = 0; i < 4; ++i)
            (void)work.post(
                [&worked] {
                    sleep_ms(5);
                    ++worked;
                },
                [&finished] { ++finished; });
    }
    EXPECT_EQ(worked.load(), 4) << "the parallel jobs ran to their end before the loop went";
    // No frame was run, and the loop's end drops the finishing steps instead of running them.
    EXPECT_EQ(finished, 0);
}
