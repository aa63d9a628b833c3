#include "engine/core/FramePacer.h"

#include "engine/core/FrameLoop.h"

#include <algorithm>
#include <thread>

namespace engine {

FramePacer::FramePacer(FrameLoop& loop, Clock& clock, double present_interval_s, std::function<bool()> network_busy)
    : m_loop(loop)
    , m_clock(clock)
    , m_interval(present_interval_s > 0 ? present_interval_s : 1.0 / 60.0)
    , m_network_busy(std::move(network_busy))
{
}

bool FramePacer::step()
{
    using std::chrono::duration;
    using std::chrono::duration_cast;
    auto interval = duration_cast<std::chrono::steady_clock::duration>(duration<double>(m_interval));
    auto now = std::chrono::steady_clock::now();
    if (!m_started) {
        m_started = true;
        m_next_present = now;
    }

    // Within a millisecond of the present it is due: no wait that short is worth its frame.
    bool present = now + std::chrono::milliseconds(1) >= m_next_present;
    if (!present && !m_loop.has_frame_waits()) {
        if (m_network_busy && m_network_busy()) {
            // Wakes early for an answer, which its routine then takes in this very frame.
            m_loop.set_next_pump_wait(duration<double>(m_next_present - now).count());
        } else {
            // Nothing can happen before then but input, which waits for the next frame anyway.
            std::this_thread::sleep_until(m_next_present);
            present = true;
        }
    }
    if (!present)
        m_loop.skip_render_next_frame();
    m_loop.run_frame(m_clock.next_delta());
    ++m_logic_frames;
    if (present) {
        ++m_presents;
        // With vsync the present has just returned at a refresh: the next one is a whole
        // interval away, and logic frames get most of it. A late present sets the pace from
        // now on rather than catching up with a burst.
        auto done = std::chrono::steady_clock::now();
        auto lead = duration_cast<std::chrono::steady_clock::duration>(duration<double>(m_interval * 0.85));
        m_next_present = std::max(m_next_present + interval, done + lead);
    }
    return present;
}

}
