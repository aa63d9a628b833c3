#include "engine/core/BackgroundWork.h"

#include "engine/core/FrameLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

struct BackgroundWork::Job {
    std::function<void()> work;
    std::function<void()> finish;
    Completion completion;
    std::atomic<bool> done { false };
};

// What the engine threads share with one BackgroundWork: it outlives it while jobs run.
struct BackgroundWork::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Job>> sequenced;
    bool lane_running { false };
    // Woken when a job is done, so a loop asleep with nothing else to do finishes it; cleared
    // (under the mutex) when the BackgroundWork goes.
    FrameLoop* loop { nullptr };
};

namespace {

#ifdef __EMSCRIPTEN__
// The browser build has no threads: the work waits in this queue and runs on the frame thread,
// in the pump, within the frame's budget (see run_here in pump).
class Workers {
public:
    static Workers& get()
    {
        static Workers* workers = new Workers();
        return *workers;
    }

    std::size_t size() const { return 1; }
    void add(std::function<void()> task) { m_tasks.push_back(std::move(task)); }
    // Runs the oldest task; false when there is none.
    bool run_one()
    {
        if (m_tasks.empty())
            return false;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        task();
        return true;
    }

private:
    std::deque<std::function<void()>> m_tasks;
};
#else
// The process's engine threads. Never destroyed: a thread may still be decoding when the
// process exits, and nothing of it must be torn down under it.
class Workers {
public:
    static Workers& get()
    {
        static Workers* workers = new Workers();
        return *workers;
    }

    std::size_t size() const { return m_size; }

    void add(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    Workers()
    {
        // The frame thread keeps a core of its own; at most four, since decoding is bounded by memory too.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        m_size = std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
        for (std::size_t i = 0; i < m_size; ++i)
            std::thread([this] { serve(); }).detach();
    }

    void serve()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_size { 1 };
};
#endif

void run_job(BackgroundWork::Job& job, BackgroundWork::Shared& shared)
{
    try {
        if (job.work)
            job.work();
    } catch (...) {
        // A job that throws (out of memory) has simply produced nothing; its step still runs.
    }
    job.work = nullptr;
    {
        std::lock_guard lock(shared.mutex);
        job.done.store(true, std::memory_order_release);
        if (shared.loop)
            shared.loop->wake();
    }
    shared.changed.notify_all();
}

}

BackgroundWork::BackgroundWork(FrameLoop& loop) : m_loop(loop), m_shared(std::make_shared<Shared>())
{
    m_pump_id = m_loop.add_pump([this](double) { pump(m_deterministic); });
    m_shared->loop = &loop;
}

BackgroundWork::~BackgroundWork()
{
    m_loop.remove_pump(m_pump_id);
    // Sequenced jobs not started yet are dropped; the others are waited for, since a job may use
    // what outlives the loop only barely (the data folder it writes to).
    std::unique_lock lock(m_shared->mutex);
    m_shared->loop = nullptr;
#ifdef __EMSCRIPTEN__
    lock.unlock();
    while (Workers::get().run_one()) { }
    lock.lock();
#endif
    for (auto& job : m_shared->sequenced)
        job->done.store(true, std::memory_order_release);
    m_shared->sequenced.clear();
    m_shared->changed.wait(lock, [this] {
        return std::all_of(m_queue.begin(), m_queue.end(), [](const auto& job) { return job->done.load(std::memory_order_acquire); });
    });
}

BackgroundWork& BackgroundWork::of(FrameLoop& loop) { return loop.service<BackgroundWork>(); }

std::size_t BackgroundWork::thread_count() { return Workers::get().size(); }

Completion BackgroundWork::post(std::function<void()> work, std::function<void()> finish, Order order)
{
    m_sequence.check();
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->finish = std::move(finish);
    Completion completion = job->completion;
    m_queue.push_back(job);
    if (order == Order::Parallel) {
        Workers::get().add([shared = m_shared, job] { run_job(*job, *shared); });
        return completion;
    }
    bool start_lane = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->sequenced.push_back(job);
        start_lane = !std::exchange(m_shared->lane_running, true);
    }
    if (start_lane) {
        Workers::get().add([shared = m_shared] {
            for (;;) {
                std::shared_ptr<Job> next;
                {
                    std::lock_guard lock(shared->mutex);
                    if (shared->sequenced.empty()) {
                        shared->lane_running = false;
                        return;
                    }
                    next = std::move(shared->sequenced.front());
                    shared->sequenced.pop_front();
                }
                run_job(*next, *shared);
            }
        });
    }
    return completion;
}

void BackgroundWork::pump(bool wait_for_all)
{
    m_sequence.check();
    if (m_queue.empty())
        return;
    const auto start = std::chrono::steady_clock::now();
    // Steps handed in by a finishing step wait for the next frame, so a chain cannot hold one.
    std::size_t left = m_queue.size();
    std::size_t ran = 0;
#ifdef __EMSCRIPTEN__
    // The work itself runs here, the first task of a frame always, more while the budget lasts.
    std::size_t worked = 0;
    auto run_here = [&] {
        bool in_budget = wait_for_all || worked == 0
            || std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < m_budget_s;
        if (!in_budget || !Workers::get().run_one())
            return false;
        ++worked;
        return true;
    };
#else
    auto run_here = [] { return false; };
#endif
    while (left > 0 && !m_queue.empty()) {
        std::shared_ptr<Job> head = m_queue.front();
        if (!head->done.load(std::memory_order_acquire)) {
            if (run_here())
                continue;
            if (!wait_for_all) {
#ifdef __EMSCRIPTEN__
                // Work is left for the next frame, even in a loop otherwise idle.
                m_loop.note_activity();
#endif
                break;
            }
            std::unique_lock lock(m_shared->mutex);
            m_shared->changed.wait(lock, [&] { return head->done.load(std::memory_order_acquire); });
        }
        if (!wait_for_all && ran > 0
            && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= m_budget_s) {
            ++m_deferred_frames;
            // What is left is ready: the next frame finishes it, even in a loop otherwise idle.
            m_loop.note_activity();
            break;
        }
        m_queue.pop_front();
        --left;
        ++ran;
        ++m_finished;
        auto finish = std::move(head->finish);
        if (finish)
            finish();
        head->completion.complete();
    }
}

void BackgroundWork::finish_all()
{
    while (!m_queue.empty())
        pump(true);
}

}
