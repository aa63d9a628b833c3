// Drives a frame loop on the real clock, for a window or a headless run in real time. Logic
// frames run back to back while some routine waits for the next frame or the end of the frame;
// the screen is drawn at most once per present interval (the display's rate), and only when
// something drawn changed. Once presents are seen to wait for the display's refresh, one that
// falls due while that refresh is far off is put off and logic frames go on until it is near.
// While something moves, or a frame took input or changed the tree, frames follow at the
// display's rate. When nothing does, the pacer sleeps until the next input, timer (a Seconds wait, FrameLoop::request_frame_at), wake() from another thread, or,
// with a transfer in flight, in the network's own wait. Input is sampled by the caller before
// each step, so every event reaches exactly one logic frame.
#pragma once

#include "engine/core/Clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

namespace engine {

class FrameLoop;

class FramePacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Blocks until input arrives or `seconds` pass; returns early when the loop is woken.
    using InputWait = std::function<void(double seconds)>;

    // `network_busy` says whether some transfer is in flight, so that a wait can sleep in the
    // network's own wait; without it the pacer sleeps plainly. Sets the loop's waker.
    FramePacer(FrameLoop& loop, Clock& clock, double present_interval_s, std::function<bool()> network_busy = {});
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // A window's wait for its events, and its way to end that wait from another thread
    // (FrameLoop::wake calls it). Without one the pacer sleeps on a condition.
    void set_input_wait(InputWait wait, std::function<void()> wake);

    // Sleeps as long as the loop has nothing to do, at most `max_idle_s`, then runs one logic
    // frame, drawn when a present is due and something changed. True when it was drawn.
    bool step(double max_idle_s = std::numeric_limits<double>::infinity())
    {
        wait(max_idle_s);
        return run();
    }
    // The two halves, for a caller that takes its events in between.
    void wait(double max_idle_s = std::numeric_limits<double>::infinity());
    bool run();

    std::uint64_t logic_frames() const { return m_logic_frames; }
    // Frames drawn.
    std::uint64_t presents() const { return m_presents; }
    double present_interval() const { return m_interval; }
    // Wall seconds spent asleep with nothing to do.
    double idle_seconds() const { return m_idle_s; }

private:
    void sleep(double seconds);

    FrameLoop& m_loop;
    Clock& m_clock;
    double m_interval;
    std::function<bool()> m_network_busy;
    InputWait m_input_wait;
    TimePoint m_next_present {};
    TimePoint m_last_frame {};
    bool m_started { false };
    bool m_idle { false }; // the frame about to run follows a sleep with nothing to do
    // The last present waited for the display's refresh, which it returned at; and the last
    // two logic frames' own work (their presents and their pumps' waits left out).
    bool m_present_waits { false };
    TimePoint m_refresh {};
    double m_last_work_s { 0 };
    double m_work_before_s { 0 };
    // A due present was put off until its refresh is near; the next frame comes then.
    bool m_present_deferred { false };
    std::uint64_t m_logic_frames { 0 };
    std::uint64_t m_presents { 0 };
    double m_idle_s { 0 };

    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake_pending { false };
};

}
