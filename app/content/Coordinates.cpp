/*
 * Reads latitude and longitude from text and writes them back in short form. Each number passes
 * through degrees with its own limit, and a pair exists only if both are accepted.
 */
#include "app/content/Coordinates.h"

#include <cmath>
#include <cstdio>

namespace guida {

std::optional<double> Coordinates::degrees(std::string_view text, double limit)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    // strtod reads the locale's decimal mark; coordinates are always written with a point.
    std::string copy(text);
    // Keeps out forms that strtod would otherwise take, such as "inf", "nan" and hexadecimal
    // numbers.
    for (char c : copy)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    // strtod stops at what it cannot read, so the end check refuses "43.3.1" instead of taking
    // 43.3.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value < -limit || value > limit)
        return std::nullopt;
    return value;
}

namespace {

std::string shortest(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string out(text);
    // The decimal point stops the loop, so "90.000000" becomes "90." and then "90", not "9".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out == "-0" ? "0" : out;
}

}

std::optional<Coordinates> Coordinates::parse(std::string_view lat, std::string_view lon)
{
    auto a = degrees(lat, 90), b = degrees(lon, 180);
    if (!a || !b)
        return std::nullopt;
    return Coordinates { *a, *b };
}

std::string Coordinates::text() const
{
    return shortest(lat) + "," + shortest(lon);
}

}
