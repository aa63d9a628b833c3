// Work that must not hold a frame (decoding pictures, writing cached files) runs on a few engine
// threads shared by the process (bounded by the cores, at least one). Each job has a finishing
// step that runs on the frame thread, in the routine phase's pump, in the order the jobs were
// handed in; a frame spends at most its budget (8 ms by default) on finishing steps, the rest
// finish in the next frames. One per frame loop: BackgroundWork::of(loop).
//
// Deterministic (the default, for headless runs at a fixed step): the pump waits until every job
// handed in before it has run and finishes all of them, so a job always finishes in the same
// frame, whatever the machine's speed, and two runs give the same events. A window turns it off.
//
// Jobs run on engine threads and must touch nothing of the tree, the loop or a picture: they read
// and write what their own lambda holds. Finishing steps run on the frame thread. When the loop
// goes, sequenced jobs not started yet are dropped, the others are waited for, and no finishing
// step runs any more.
#pragma once

#include "engine/core/Routine.h"
#include "engine/core/SequenceChecker.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace engine {

class FrameLoop;

class BackgroundWork {
public:
    static constexpr double default_frame_budget_s = 0.008;

    explicit BackgroundWork(FrameLoop&);
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // The loop's own, made on first use.
    static BackgroundWork& of(FrameLoop&);

    // Sequenced jobs run one at a time, in the order handed in (writes to one folder); parallel
    // ones on any free thread. Finishing steps keep the order of handing in either way.
    enum class Order { Parallel, Sequenced };

    // Runs `work` on an engine thread, then `finish` on the frame thread. The completion is done
    // once `finish` has run (a routine waits on it).
    Completion post(std::function<void()> work, std::function<void()> finish, Order = Order::Parallel);
    // The same with a value: `work` makes it, `finish` receives it.
    template<class T>
    Completion run(std::function<T()> work, std::function<void(T)> finish, Order order = Order::Parallel)
    {
        auto value = std::make_shared<std::optional<T>>();
        return post([work = std::move(work), value] { value->emplace(work()); },
            [finish = std::move(finish), value] {
                if (finish && *value)
                    finish(std::move(**value));
            },
            order);
    }

    // Seconds of finishing steps a frame may spend (at least one step runs per frame).
    void set_frame_budget(double seconds) { m_budget_s = seconds; }
    double frame_budget() const { return m_budget_s; }
    void set_deterministic(bool on) { m_deterministic = on; }
    bool deterministic() const { return m_deterministic; }

    // Jobs handed in whose finishing step has not run yet.
    std::size_t pending() const { return m_queue.size(); }
    // Finishing steps run so far, and frames that left some for the next one (for benchmarks).
    std::size_t finished_count() const { return m_finished; }
    std::size_t deferred_frames() const { return m_deferred_frames; }
    // Waits for every job handed in and runs all their finishing steps now (tests, shutdown).
    void finish_all();

    // How many engine threads the process runs for this work.
    static std::size_t thread_count();

    // What a job and the engine threads share; defined in the source only.
    struct Job;
    struct Shared;

private:
    void pump(bool wait_for_all);

    FrameLoop& m_loop;
    SequenceChecker m_sequence { "BackgroundWork" };
    std::shared_ptr<Shared> m_shared;
    std::deque<std::shared_ptr<Job>> m_queue;
    double m_budget_s { default_frame_budget_s };
    bool m_deterministic { true };
    std::size_t m_finished { 0 };
    std::size_t m_deferred_frames { 0 };
    int m_pump_id { 0 };
};

}
