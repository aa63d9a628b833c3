// The shortest decimal text that reads back as the same double, as std::to_chars writes it. The
// browser build's libc++ has no floating-point to_chars: there the shortest "%.*g" that reads
// back is taken, which gives the same digits.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace engine {

inline std::string shortest_number_text(double value)
{
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    if (!std::isfinite(value))
        return {};
    char buffer[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
#else
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return {};
    return std::string(buffer, end);
#endif
}

}
