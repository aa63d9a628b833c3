/*
 * Reads a day, a moment or a range of either, and tells when it is over. The text is trimmed,
 * split at the first "/", and each side goes through parse_point; without a slash the one point
 * serves as both start and end.
 */
#include "app/content/ContentDate.h"

namespace guida {

namespace {

struct Point {
    CivilDate date;
    std::optional<int> minute;
};

std::optional<Point> parse_point(std::string_view text)
{
    if (auto moment = LocalMoment::parse(text))
        return Point { moment->date, moment->minute };
    if (auto date = CivilDate::parse(text))
        return Point { *date, std::nullopt };
    return std::nullopt;
}

}

std::optional<ContentDate> ContentDate::parse(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::size_t slash = text.find('/');
    auto first = parse_point(text.substr(0, slash));
    if (!first)
        return std::nullopt;
    Point last = *first;
    if (slash != std::string_view::npos) {
        // A second "/" or a space beside the slash stays in the text and makes parse_point refuse
        // it.
        auto second = parse_point(text.substr(slash + 1));
        if (!second)
            return std::nullopt;
        last = *second;
    }
    ContentDate date { first->date, first->minute, last.date, last.minute };
    long start = date.start_minutes();
    long end = last.date.days() * 1440 + last.minute.value_or(1440);
    if (end < start)
        return std::nullopt;
    return date;
}

bool ContentDate::ended_before(const LocalMoment& now) const
{
    // The end is exclusive: "2026-12-24" is over from 00:00 on the 25th, and a single moment is
    // over at its own minute.
    long end = last.days() * 1440 + last_minute.value_or(1440);
    return end <= now.minutes();
}

}
