// Drives a frame loop on the real clock for a window. Logic frames run back to back while some
// routine waits for the next frame or the end of the frame; the screen is drawn at most once per
// present interval (the display's rate). When routines wait only on the network or on seconds,
// a frame sleeps in the network wait (or plainly, with nothing in flight) until the next present
// is due, instead of spinning. Input is sampled by the caller before each step, so every event
// reaches exactly one logic frame.
#pragma once

#include "engine/core/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

class FrameLoop;

class FramePacer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `network_busy` says whether some transfer is in flight, so that a wait can sleep in the
    // network's own wait; without it the pacer sleeps plainly.
    FramePacer(FrameLoop& loop, Clock& clock, double present_interval_s, std::function<bool()> network_busy = {});

    // Runs one logic frame, drawn when a present is due. True when it was drawn.
    bool step();

    std::uint64_t logic_frames() const { return m_logic_frames; }
    std::uint64_t presents() const { return m_presents; }
    double present_interval() const { return m_interval; }

private:
    FrameLoop& m_loop;
    Clock& m_clock;
    double m_interval;
    std::function<bool()> m_network_busy;
    TimePoint m_next_present {};
    bool m_started { false };
    std::uint64_t m_logic_frames { 0 };
    std::uint64_t m_presents { 0 };
};

}
