// Where frame time comes from: the real clock in a window, a fixed step in headless runs (so a
// headless run is deterministic and runs as fast as the machine allows).
#pragma once

#include <chrono>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the previous call (the first call gives the nominal step).
    virtual double next_delta() = 0;
};

class FixedStepClock final : public Clock {
public:
    explicit FixedStepClock(double step = 1.0 / 60.0) : m_step(step) { }
    double next_delta() override { return m_step; }
    double step() const { return m_step; }

private:
    double m_step;
};

class RealClock final : public Clock {
public:
    // Long stalls (a blocking probe, a debugger) are clamped so animations do not jump.
    explicit RealClock(double max_delta = 0.25) : m_max_delta(max_delta) { }
    double next_delta() override
    {
        auto now = std::chrono::steady_clock::now();
        if (!m_started) {
            m_started = true;
            m_last = now;
            return 1.0 / 60.0;
        }
        double dt = std::chrono::duration<double>(now - m_last).count();
        m_last = now;
        return dt > m_max_delta ? m_max_delta : dt;
    }

private:
    double m_max_delta;
    bool m_started { false };
    std::chrono::steady_clock::time_point m_last;
};

}
