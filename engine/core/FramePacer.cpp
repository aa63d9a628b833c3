#include "engine/core/FramePacer.h"

#include "engine/core/FrameLoop.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using Duration = std::chrono::steady_clock::duration;

Duration seconds_to_duration(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)); }

double seconds_between(FramePacer::TimePoint a, FramePacer::TimePoint b) { return std::chrono::duration<double>(b - a).count(); }

}

FramePacer::FramePacer(FrameLoop& loop, Clock& clock, double present_interval_s, std::function<bool()> network_busy)
    : m_loop(loop)
    , m_clock(clock)
    , m_interval(present_interval_s > 0 ? present_interval_s : 1.0 / 60.0)
    , m_network_busy(std::move(network_busy))
{
    m_loop.set_waker([this] {
        {
            std::lock_guard lock(m_mutex);
            m_wake_pending = true;
        }
        m_woken.notify_one();
    });
}

FramePacer::~FramePacer() { m_loop.set_waker({}); }

void FramePacer::set_input_wait(InputWait wait, std::function<void()> wake)
{
    m_input_wait = std::move(wait);
    if (wake)
        m_loop.set_waker(std::move(wake));
}

void FramePacer::sleep(double seconds)
{
    if (m_input_wait) {
        m_input_wait(seconds);
        return;
    }
    std::unique_lock lock(m_mutex);
    m_woken.wait_for(lock, seconds_to_duration(seconds), [this] { return m_wake_pending; });
    m_wake_pending = false;
}

void FramePacer::wait(double max_idle_s)
{
    auto now = std::chrono::steady_clock::now();
    if (!m_started) {
        m_started = true;
        m_next_present = now;
        m_last_frame = now;
    }

    const bool back_to_back = m_loop.has_frame_waits();
    const double work_in = back_to_back ? 0 : m_loop.time_to_next_work();
    const bool idle = work_in > 0;
    m_idle = idle;
    if (!back_to_back && !m_loop.take_wake()) {
        // Something to draw or move waits for the display's pace (and logic frames that draw
        // nothing keep it too); otherwise the next timer.
        TimePoint wake = m_present_deferred ? m_next_present : std::max(m_next_present, m_last_frame + seconds_to_duration(m_interval * 0.85));
        if (idle)
            wake = std::isfinite(work_in) ? std::max(m_next_present, now + seconds_to_duration(work_in)) : TimePoint::max();
        if (std::isfinite(max_idle_s))
            wake = std::min(wake, now + seconds_to_duration(std::max(0.0, max_idle_s)));
        // Within a millisecond of it: no wait that short is worth its frame.
        if (wake > now + std::chrono::milliseconds(1)) {
            if (m_network_busy && m_network_busy()) {
                // Wakes early for an answer, which its routine then takes in this very frame;
                // input waits at most one present interval.
                m_loop.set_next_pump_wait(std::min(seconds_between(now, wake), m_interval));
            } else {
                // Input and wake() end the sleep early.
                sleep(wake == TimePoint::max() ? 3600.0 : seconds_between(now, wake));
                if (idle)
                    m_idle_s += seconds_between(now, std::chrono::steady_clock::now());
            }
        }
    }
}

bool FramePacer::run()
{
    auto now = std::chrono::steady_clock::now();
    if (!m_started) {
        m_started = true;
        m_next_present = now;
        m_last_frame = now;
    }
    const bool idle = m_idle;
    m_idle = false;
    bool present = now + std::chrono::milliseconds(1) >= m_next_present;
    if (present && m_present_waits) {
        // A present waits for the next refresh: drawn at the end of this frame while that is far
        // off, it would hold the thread until then. Logic frames go on instead until the refresh
        // is near: within the margin and two frames like the shorter of the last two (one long
        // frame among short ones does not make the next long; frames that are all long present
        // each time).
        const double to_refresh = m_interval - std::fmod(std::max(0.0, seconds_between(m_refresh, now)), m_interval);
        const double near = m_interval * 0.15 + 2 * std::min(m_last_work_s, m_work_before_s);
        if (to_refresh > near + 0.001) {
            present = false;
            // A frame with nothing to do at once still comes in time for that refresh.
            m_present_deferred = true;
            m_next_present = now + seconds_to_duration(to_refresh - near);
        }
    }
    if (!present)
        m_loop.skip_render_next_frame();
    const double dt = m_clock.next_delta();
    const double elapsed = seconds_between(m_last_frame, now);
    m_last_frame = now;
    const std::uint64_t drawn_before = m_loop.drawn_frames();
    // After a sleep the clock catches up with the wall, while steps see one ordinary frame, so
    // an animation that starts now does not jump.
    if (idle)
        m_loop.run_frame(std::min(dt, m_interval), std::max(elapsed, std::min(dt, m_interval)));
    else
        m_loop.run_frame(dt);
    ++m_logic_frames;
    const bool drawn = m_loop.drawn_frames() != drawn_before;
    auto done = std::chrono::steady_clock::now();
    m_work_before_s = m_last_work_s;
    m_last_work_s = std::max(0.0, seconds_between(now, done) - m_loop.last_render_seconds() - m_loop.last_wait_seconds());
    if (drawn) {
        ++m_presents;
        m_present_deferred = false;
        // A present that took a good part of the margin waited for the display.
        m_present_waits = m_loop.last_render_seconds() > m_interval * 0.05;
        m_refresh = done;
        // With vsync the present has just returned at a refresh: the next one is a whole
        // interval away, and logic frames get most of it. A late present sets the pace from
        // now on rather than catching up with a burst.
        m_next_present = std::max(m_next_present + seconds_to_duration(m_interval), done + seconds_to_duration(m_interval * 0.85));
    }
    return drawn;
}

}
