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

// The fewest significant digits that read back, written as std::to_chars writes them: plain
// decimals or scientific notation, whichever is shorter (plain on a tie). "" for inf and NaN.
inline std::string shortest_round_trip_text(double value)
{
    if (!std::isfinite(value))
        return {};
    char buffer[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    // buffer: [-]d[.ddd]e(+|-)XX
    std::string text = buffer;
    std::string sign = text[0] == '-' ? "-" : "";
    std::size_t e = text.find('e');
    std::string mantissa = text.substr(sign.size(), e - sign.size());
    int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;
    std::string scientific = text;
    std::string plain;
    if (exponent >= 0) {
        if (std::size_t(exponent) + 1 >= digits.size()) {
            plain = digits + std::string(std::size_t(exponent) + 1 - digits.size(), '0');
        } else {
            plain = digits.substr(0, std::size_t(exponent) + 1) + "." + digits.substr(std::size_t(exponent) + 1);
        }
    } else {
        plain = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    plain = sign + plain;
    return plain.size() <= scientific.size() ? plain : scientific;
}

inline std::string shortest_number_text(double value)
{
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    return shortest_round_trip_text(value);
#else
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return {};
    return std::string(buffer, end);
#endif
}

}
