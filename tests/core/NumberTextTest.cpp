// The browser build writes numbers with the "%g" search instead of std::to_chars: both must give
// the same text, or documents written back would differ between the builds.
#include "engine/core/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

TEST(NumberText, TheRoundTripSearchWritesWhatToCharsWrites)
{
    const double values[] = { 0, -0.0, 1, -1, 0.5, 0.1, 0.2 + 0.1, 1.0 / 3, 2.5e-7, 1e-5, 1e-4, 123456789012.0, 1e15, 1e16,
        1e21, 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308, 45.123456, 3.14159, 100, 1e2 + 0.5, 9007199254740993.0,
        -273.15, 1738929600 };
    for (double v : values) {
        char buffer[64];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
        ASSERT_EQ(error, std::errc());
        std::string expected(buffer, end);
        std::string got = engine::shortest_round_trip_text(v);
        EXPECT_EQ(std::strtod(got.c_str(), nullptr), v) << got;
        EXPECT_EQ(got, expected) << "for " << expected;
    }
    EXPECT_EQ(engine::shortest_round_trip_text(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(engine::shortest_round_trip_text(std::nan("")), "");
}
