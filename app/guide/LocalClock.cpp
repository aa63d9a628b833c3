#include "app/guide/LocalClock.h"

#include <ctime>

namespace guida {

namespace {
std::optional<LocalMoment> g_fixed;
}

LocalMoment LocalClock::now()
{
    if (g_fixed)
        return *g_fixed;
    // Every list row asks each frame: the zone's arithmetic runs once a second at most.
    static thread_local std::time_t last = -1;
    static thread_local LocalMoment moment;
    std::time_t t = std::time(nullptr);
    if (t != last) {
        std::tm local {};
        localtime_r(&t, &local);
        moment = { CivilDate { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday }, local.tm_hour * 60 + local.tm_min };
        last = t;
    }
    return moment;
}

void LocalClock::fix(std::optional<LocalMoment> moment) { g_fixed = moment; }

bool LocalClock::fixed() { return g_fixed.has_value(); }

}
