/*
 * Gathers the work time of each frame and, when asked, turns the batch into a count, a maximum, a
 * 99th percentile and the process's CPU use, then empties itself so that no frame is counted in
 * two reports.
 */
#include "player/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace guida::player {

namespace {

double process_cpu_ms()
{
    timespec t {};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return 0;
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double rounded(double ms) { return std::round(ms * 1000) / 1000; }

}

FrameStats::FrameStats() : m_cpu_ms_at_start(process_cpu_ms()) { }

void FrameStats::add(double work_s, bool drawn)
{
    m_work_ms.push_back(work_s * 1e3);
    if (drawn)
        ++m_drawn;
}

nlohmann::ordered_json FrameStats::take_report()
{
    double longest = 0, p99 = 0;
    if (!m_work_ms.empty()) {
        std::sort(m_work_ms.begin(), m_work_ms.end());
        longest = m_work_ms.back();
        // Nearest rank: the smallest time that at least 99 % of the frames do not exceed.
        std::size_t rank = std::size_t(std::ceil(0.99 * double(m_work_ms.size())));
        // 250 frames give 247.5, hence rank 248 and index 247; below 100 frames the rank is the
        // last one and p99 equals the longest.
        p99 = m_work_ms[std::max<std::size_t>(rank, 1) - 1];
    }
    const double cpu = process_cpu_ms();
    nlohmann::ordered_json report { { "count", m_work_ms.size() }, { "longestMs", rounded(longest) }, { "p99Ms", rounded(p99) },
        { "drawn", m_drawn }, { "cpuMs", rounded(cpu - m_cpu_ms_at_start) } };
    m_work_ms.clear();
    m_drawn = 0;
    // One reading ends this report and begins the next, leaving no CPU time uncounted.
    m_cpu_ms_at_start = cpu;
    return report;
}

}
