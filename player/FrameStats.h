// What the frames cost since the last look: the `frames` field of the driver's `state` event.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace guida::player {

class FrameStats {
public:
    FrameStats();

    // One frame: its wall time from taking input to its end (waits for the network left out)
    // and whether it was drawn.
    void add(double work_s, bool drawn);

    // {"count", "longestMs", "p99Ms", "drawn", "cpuMs"} since the previous report (or the
    // start), cpuMs being the CPU time the whole process used meanwhile; then starts afresh.
    nlohmann::ordered_json take_report();

private:
    std::vector<double> m_work_ms;
    std::uint64_t m_drawn { 0 };
    double m_cpu_ms_at_start { 0 };
};

}
