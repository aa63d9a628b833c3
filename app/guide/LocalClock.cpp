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
    std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    return { CivilDate { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday }, local.tm_hour * 60 + local.tm_min };
}

void LocalClock::fix(std::optional<LocalMoment> moment) { g_fixed = moment; }

bool LocalClock::fixed() { return g_fixed.has_value(); }

}
