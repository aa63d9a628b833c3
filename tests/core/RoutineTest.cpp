/*
 * Runs coroutine routines on a hand-driven frame loop and checks when they resume, what stops
 * them, and how values and exceptions reach whoever awaits them. Routines, a per-frame marker
 * component and the renderer write to one event list through a global pointer, so the list shows
 * the phase in which a step ran. Two owners on separate nodes let a test stop the routines of one
 * while those of the other go on. A count of live objects tells whether a stopped routine's locals
 * were destroyed.
 */
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Global because the routines below are free functions and cannot reach the fixture's list. Null
// means that no test is listening, and the line is dropped.
std::vector<std::string>* g_trace = nullptr;
void trace(std::string s)
{
    if (g_trace)
        g_trace->push_back(std::move(s));
}

// Records the phase in which its per-frame step runs, so waits can be placed relative to it.
// It also changes what is drawn, so that every frame renders and the render phase shows too.
struct PhaseMarker : Component {
    void on_update() override
    {
        trace("update");
        mark_changed();
    }
};

// Has no behaviour of its own: it is there to start routines on, which stop when its node is
// hidden or removed.
struct Owner : Component { };

// Counts live instances: proves that a stopped routine destroyed its locals.
struct Counted {
    // Only default construction adds to the count, so use the type as a local that is not copied.
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace = &events;
        Counted::alive = 0;
        auto n = std::make_unique<Node>("owner");
        owner = &n->add_component<Owner>();
        // Sits on the owner's node, so its update lines cease while that node is hidden.
        n->add_component<PhaseMarker>();
        ownerNode = &loop.root().add_child(std::move(n));
        auto o = std::make_unique<Node>("other");
        other = &o->add_component<Owner>();
        loop.root().add_child(std::move(o));
        loop.set_renderer([] { trace("render"); });
    }
    // Members are destroyed in reverse order, `events` before `loop`. Clearing the pointer first
    // keeps anything the loop still runs on its way out from writing to a dead list.
    void TearDown() override { g_trace = nullptr; }
    void frame() { loop.run_frame(1.0 / 60.0); }

    FrameLoop loop;
    std::vector<std::string> events;
    // These pointers do not own: the loop's tree holds the nodes and their components, so they
    // must not be used after a test removes the node.
    Owner* owner {};
    Owner* other {};
    Node* ownerNode {};
};

Routine<> waits_one_frame()
{
    trace("a");
    co_await NextFrame {};
    trace("b");
}

TEST_F(RoutineTest, StartRunsEagerlyUpToTheFirstWait)
{
    auto r = waits_one_frame();
    EXPECT_TRUE(events.empty()) << "calling the function only makes the routine";
    auto h = owner->start(std::move(r), "w");
    EXPECT_EQ(events, (std::vector<std::string> { "a" }));
    EXPECT_FALSE(h.done());
    frame();
    // The wait ends after the per-frame steps and before drawing, hence b between update and
    // render.
    EXPECT_EQ(events, (std::vector<std::string> { "a", "update", "b", "render" }));
    EXPECT_TRUE(h.done());
}

Routine<> each_wait()
{
    co_await NextFrame {};
    trace("next-frame");
    co_await EndOfFrame {};
    trace("end-of-frame");
    // Counted from the frame in which it is reached, t = 1/60. As 0.05 s is three frames, the wait
    // is due at t = 4/60.
    co_await Seconds(0.05);
    trace("seconds");
}

TEST_F(RoutineTest, EachWaitResumesInItsPhase)
{
    owner->start(each_wait());
    frame();
    // Routines resume after the per-frame steps; the end-of-frame wait resumes after rendering.
    EXPECT_EQ(events, (std::vector<std::string> { "update", "next-frame", "render", "end-of-frame" }));
    events.clear();
    frame(); // t = 2/60 < 1/60 + 0.05
    frame(); // t = 3/60
    EXPECT_EQ(std::count(events.begin(), events.end(), "seconds"), 0);
    frame(); // t = 4/60 >= 1/60 + 0.05
    // A wait on seconds resumes before rendering, unlike EndOfFrame, so render is still the last
    // event.
    EXPECT_EQ(events.back(), "render");
    EXPECT_EQ(std::count(events.begin(), events.end(), "seconds"), 1);
}

// Taken by value, yet the test completes its own copy and this routine resumes: copies of a
// Completion share one state.
Routine<> completion_wait(Completion c)
{
    co_await c;
    trace("completed");
}

TEST_F(RoutineTest, CompletionResumesInTheRoutinePhaseOnceDone)
{
    Completion c;
    owner->start(completion_wait(c));
    frame();
    EXPECT_EQ(std::count(events.begin(), events.end(), "completed"), 0);
    // A pump runs inside the frame ahead of the routine phase, so completing there resumes the
    // waiter in that same frame.
    int pump = loop.add_pump([&](double) { c.complete(); });
    frame();
    // The last event is render, so the one before it must be the resumed routine.
    EXPECT_EQ(events[events.size() - 2], "completed");
    loop.remove_pump(pump);
    // Already complete: no suspension at all.
    events.clear();
    owner->start(completion_wait(c));
    EXPECT_EQ(events, (std::vector<std::string> { "completed" }));
}

// Loops for ever, so it can end only by being stopped. The destructor of `c` then shows that the
// coroutine's frame was destroyed.
Routine<> holds_counted(int* steps)
{
    Counted c;
    for (;;) {
        co_await NextFrame {};
        ++*steps;
    }
}

TEST_F(RoutineTest, HidingOrRemovingTheOwnerStopsTheRoutineAndDestroysItsLocals)
{
    int steps = 0;
    auto h = owner->start(holds_counted(&steps));
    frame();
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(Counted::alive, 1);
    ownerNode->set_shown(false);
    // Checked without running a frame: hiding the node stops the routine inside set_shown itself.
    EXPECT_TRUE(h.done());
    EXPECT_TRUE(h.stopped());
    EXPECT_EQ(Counted::alive, 0);
    ownerNode->set_shown(true);
    // Showing the owner again does not bring the stopped routine back.
    frame();
    EXPECT_EQ(steps, 1) << "a stopped routine takes no further step";

    auto h2 = owner->start(holds_counted(&steps));
    EXPECT_EQ(Counted::alive, 1);
    ownerNode->remove(Removal::Now);
    EXPECT_TRUE(h2.stopped());
    EXPECT_EQ(Counted::alive, 0);
    // Neither stopped routine may leave an entry among the loop's waits, which would point at a
    // destroyed coroutine.
    EXPECT_EQ(loop.waiting_count(), 0u);
}

TEST_F(RoutineTest, StartingOnAnInactiveOwnerEndsAtOnceWithAnErrorLine)
{
    std::vector<std::string> errors;
    auto previous = log::set_sink([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Error)
            errors.emplace_back(text);
    });
    ownerNode->set_shown(false);
    int steps = 0;
    auto h = owner->start(holds_counted(&steps));
    // Put back before the ASSERT below, which leaves the function when it fails: the sink writes
    // to the local `errors`.
    log::set_sink(previous);
    EXPECT_TRUE(h.done());
    EXPECT_EQ(Counted::alive, 0);
    ASSERT_EQ(errors.size(), 1u);
}

Routine<> hides_own_owner(Node* node, int* after)
{
    node->set_shown(false);
    ++*after; // the routine that hid its owner goes on to its next wait
    co_await NextFrame {};
    ++*after;
}

TEST_F(RoutineTest, RoutineHidingItsOwnOwnerStopsAtItsNextWait)
{
    int after = 0;
    auto h = owner->start(hides_own_owner(ownerNode, &after));
    // All of this happens inside start(): the node is hidden, the count goes to 1, and the first
    // co_await ends the routine, so the handle is already stopped on return.
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(h.stopped());
    frame();
    EXPECT_EQ(after, 1);
}

// Needs two frames, so a stop after the first catches it halfway, with `c` still alive.
Routine<> child_step(int* counter)
{
    Counted c;
    co_await NextFrame {};
    ++*counter;
    co_await NextFrame {};
    ++*counter;
}

Routine<> detached_worker(int* counter)
{
    for (int i = 0; i < 3; ++i) {
        co_await NextFrame {};
        ++*counter;
    }
}

Routine<> parent(int* nested, int* detached, Owner* other, RoutineHandle* started)
{
    *started = other->start(detached_worker(detached));
    // Reached only after the handle has been stored, so the test can read `started` as soon as
    // start() returns.
    co_await child_step(nested); // nested: shares this routine's owner
    trace("parent-after-child");
}

TEST_F(RoutineTest, NestedStepSharesItsCallersOwnerWhileOtherOwnersRoutinesGoOn)
{
    int nested = 0, detached = 0;
    RoutineHandle started;
    auto h = owner->start(parent(&nested, &detached, other, &started));
    frame();
    // After one frame both counters stand at 1. Hiding the owner freezes `nested` there, while two
    // more frames take `detached` to 3.
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(Counted::alive, 1);
    ownerNode->set_shown(false);
    EXPECT_TRUE(h.stopped());
    EXPECT_EQ(Counted::alive, 0) << "stopping the caller stops its nested step";
    frame();
    frame();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(detached, 3) << "a routine started on another owner outlives its caller";
    EXPECT_TRUE(started.done());
    // done() holds for an ended and for a stopped routine alike; stopped() tells that this one ran
    // to its own end.
    EXPECT_FALSE(started.stopped());
}

Routine<> ends_at_once() { co_return; }

Routine<> ends_after_a_frame()
{
    co_await NextFrame {};
    trace("worker-end");
}

Routine<> waits_for(Owner* other, bool at_once)
{
    RoutineHandle h = other->start(at_once ? ends_at_once() : ends_after_a_frame());
    // Waits on the handle and not on the routine itself: the worker belongs to `other`, and this
    // routine merely watches for its end.
    co_await h;
    trace("waiter-resumed");
}

TEST_F(RoutineTest, WaitingForARoutineResumesInTheStepItEnds)
{
    owner->start(waits_for(other, true));
    EXPECT_EQ(events, (std::vector<std::string> { "waiter-resumed" })) << "no suspension for an ended routine";
    events.clear();
    owner->start(waits_for(other, false));
    frame();
    // The waiter resumes directly after the worker's last step, in the same routine phase, not one
    // frame later.
    EXPECT_EQ(events, (std::vector<std::string> { "update", "worker-end", "waiter-resumed", "render" }));
}

TEST_F(RoutineTest, AStoppedRoutineCountsAsEndedForItsWaiter)
{
    int steps = 0;
    RoutineHandle target = other->start(holds_counted(&steps));
    // The handle is a parameter and not a capture: parameters are copied into the coroutine frame,
    // while captures stay in the lambda object and would be lost with it.
    auto waiter = [](RoutineHandle t) -> Routine<> {
        co_await t;
        trace("waiter-resumed");
    };
    owner->start(waiter(target));
    other->node().set_shown(false);
    // No frame has been run: the waiter resumes within the set_shown call that stops its target.
    EXPECT_EQ(events, (std::vector<std::string> { "waiter-resumed" }));
}

TEST_F(RoutineTest, AStoppedWaiterIsUnlinkedFromWhatItWaitsOn)
{
    RoutineHandle target = other->start(ends_after_a_frame());
    auto waiter = [](RoutineHandle t) -> Routine<> {
        Counted c;
        co_await t;
        trace("must-not-run");
    };
    owner->start(waiter(target));
    ownerNode->set_shown(false);
    frame(); // target ends: must not resume the freed waiter
    EXPECT_EQ(std::count(events.begin(), events.end(), "must-not-run"), 0);
    // The waiter's local went when its owner was hidden, although its target was still running.
    EXPECT_EQ(Counted::alive, 0);
}

// ---------------------------------------------------------------- values and exceptions

Routine<std::string> word_after_a_frame(std::string w)
{
    // `w` is a by-value parameter and so lives in the coroutine frame; the word outlasts the wait
    // even when the caller passed a temporary.
    co_await NextFrame {};
    co_return w;
}

Routine<int> length_of_two_words()
{
    // The two steps run one after the other, so the result takes two frames: 3 letters and 6
    // letters give 9.
    std::string a = co_await word_after_a_frame("due");
    std::string b = co_await word_after_a_frame("parole");
    co_return int(a.size() + b.size());
}

Routine<int> at_once_value() { co_return 7; }

TEST_F(RoutineTest, ANestedStepGivesItsValueToItsCaller)
{
    int got = 0;
    auto caller = [](int* got) -> Routine<> {
        *got = co_await at_once_value();
        trace("at-once");
        *got += co_await length_of_two_words();
        trace("two-words");
    };
    owner->start(caller(&got));
    EXPECT_EQ(events, (std::vector<std::string> { "at-once" })) << "a value ready at once needs no frame";
    EXPECT_EQ(got, 7);
    frame();
    frame();
    // 7 came at once and is kept; the two words add 3 + 6, for 16 in all.
    EXPECT_EQ(got, 7 + 3 + 6);
    EXPECT_EQ(events.back(), "render");
    EXPECT_EQ(std::count(events.begin(), events.end(), "two-words"), 1);
}

TEST_F(RoutineTest, AStartedRoutinesValueReachesEachWaiterAndAStoppedOneGivesNothing)
{
    // Waiters in place before the end, and one that comes after it.
    ResultHandle<std::string> word = other->start(word_after_a_frame("ciao"), "word");
    // Optional entries tell two cases apart: an empty one is a wait that ended without a value, a
    // missing one is a waiter that never resumed.
    std::vector<std::optional<std::string>> got;
    auto waiter = [](ResultHandle<std::string> h, std::vector<std::optional<std::string>>* got) -> Routine<> {
        got->push_back(co_await h);
    };
    owner->start(waiter(word, &got));
    owner->start(waiter(word, &got));
    frame();
    // This waiter starts after the end and gets its word inside start(), with no frame. The
    // earlier waiters must therefore leave the value in place for later ones.
    owner->start(waiter(word, &got));
    EXPECT_EQ(got, (std::vector<std::optional<std::string>> { "ciao", "ciao", "ciao" }));

    got.clear();
    ResultHandle<std::string> stopped = other->start(word_after_a_frame("mai"), "stopped");
    owner->start(waiter(stopped, &got));
    other->node().set_shown(false);
    EXPECT_EQ(got, (std::vector<std::optional<std::string>> { std::nullopt })) << "a stopped routine ends its waiter's wait, empty";
    owner->start(waiter(stopped, &got));
    EXPECT_EQ(got.size(), 2u);
    // A waiter that comes after the stop is not left hanging either: it gets the same empty result
    // at once.
    EXPECT_FALSE(got[1]);
}

Routine<int> fails_after_a_frame()
{
    co_await NextFrame {};
    throw std::runtime_error("guasto");
    co_return 0;
}

TEST_F(RoutineTest, AnExceptionIsRethrownWhereTheRoutineIsAwaited)
{
    std::vector<std::string> lines;
    // Keeps lines of every level, so the empty check below rules out warnings as well as errors.
    auto previous = log::set_sink([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
    auto nested = [](std::string* caught) -> Routine<> {
        try {
            // The exception leaves the nested step a frame later, when this routine has long
            // returned from start(), and still lands in the try block around the co_await.
            co_await fails_after_a_frame();
            trace("must-not-run");
        } catch (const std::runtime_error& e) {
            *caught = e.what();
        }
    };
    std::string caught;
    owner->start(nested(&caught), "nested");
    frame();
    EXPECT_EQ(caught, "guasto");
    EXPECT_TRUE(lines.empty()) << "caught in the caller: nothing to log";

    // Uncaught: the started routine ends, its name in the log; its waiter rethrows in turn.
    auto started = other->start(fails_after_a_frame(), "failing");
    auto waiter = [](ResultHandle<int> h, std::string* caught) -> Routine<> {
        try {
            co_await h;
            trace("must-not-run");
        } catch (const std::runtime_error& e) {
            *caught = std::string("waiter: ") + e.what();
        }
    };
    owner->start(waiter(started, &caught), "waiter");
    frame();
    EXPECT_TRUE(started.done());
    EXPECT_EQ(caught, "waiter: guasto");
    // Two routines saw the exception but one line is logged: the waiter caught its own, so only
    // the failing routine is reported.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("failing"), std::string::npos);
    EXPECT_NE(lines[0].find("guasto"), std::string::npos);
    EXPECT_EQ(std::count(events.begin(), events.end(), "must-not-run"), 0);
    // The sink refers to the local `lines`, so it must be replaced before the test returns.
    log::set_sink(previous);
}

}
