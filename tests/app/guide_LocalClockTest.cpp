// The device's clock in the device's zone: the zone TZ names moves "now" by its offset, and a
// fixed moment stands whatever the zone.
#include "app/guide/LocalClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

namespace guida::testing {
namespace {

class ZoneOfThisTest {
public:
    explicit ZoneOfThisTest(const char* zone)
    {
        if (const char* was = std::getenv("TZ"))
            m_was = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneOfThisTest()
    {
        if (m_was)
            ::setenv("TZ", m_was->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_was;
};

// The moment UTC shows `offset_hours` later, as the clock's reading is made.
LocalMoment utc_plus(std::time_t t, int offset_hours)
{
    const std::time_t shifted = t + std::time_t(offset_hours) * 3600;
    std::tm utc {};
    gmtime_r(&shifted, &utc);
    return { CivilDate { utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday }, utc.tm_hour * 60 + utc.tm_min };
}

// A reading taken within one second of `t` (the clock works the zone out once a second).
LocalMoment reading_after_the_next_second()
{
    const std::time_t start = std::time(nullptr);
    for (int i = 0; i < 300 && std::time(nullptr) == start; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return LocalClock::now();
}

TEST(LocalClock, FollowsTheDevicesZoneAndStandsWhenFixed)
{
    LocalClock::fix(std::nullopt);
    // POSIX zones (no zone database needed): "west" is twelve hours behind UTC, "east" fourteen ahead.
    for (auto [zone, offset] : { std::pair { "WEST12", -12 }, std::pair { "EAST-14", 14 } }) {
        SCOPED_TRACE(zone);
        ZoneOfThisTest in(zone);
        const LocalMoment read = reading_after_the_next_second();
        const std::time_t t = std::time(nullptr);
        // The reading and the check may straddle a minute.
        EXPECT_TRUE(read == utc_plus(t, offset) || read == utc_plus(t - 60, offset)) << read.date.days() << " " << read.minute;
    }
    const LocalMoment eve = *LocalMoment::parse("2026-12-24T19:55");
    LocalClock::fix(eve);
    {
        ZoneOfThisTest in("EAST-14");
        EXPECT_EQ(LocalClock::now(), eve);
        EXPECT_TRUE(LocalClock::fixed());
    }
    LocalClock::fix(std::nullopt);
    EXPECT_FALSE(LocalClock::fixed());
}

}
}
