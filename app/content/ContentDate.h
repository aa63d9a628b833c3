// The date of a piece of news or an event, as the structure document writes it: a day
// ("2026-12-24"), a day and time ("2026-12-24T18:00"), or a range of either joined by "/"
// ("2026-12-24/2026-12-26", "2026-12-24T18:00/2026-12-24T23:00").
#pragma once

#include "app/content/CivilDate.h"

#include <optional>
#include <string_view>

namespace guida {

struct ContentDate {
    CivilDate first;
    std::optional<int> first_minute; // the start time, when written
    CivilDate last;                  // == first for a single day
    std::optional<int> last_minute;

    // nullopt for anything else, and for a range that ends before it starts.
    static std::optional<ContentDate> parse(std::string_view text);

    bool is_range() const { return last != first || (last_minute && last_minute != first_minute); }
    // The moment it starts, for ordering: a day without a time starts at its midnight.
    long start_minutes() const { return first.days() * 1440 + first_minute.value_or(0); }
    // Whether it is over at `now`: a day without a time lasts to its end.
    bool ended_before(const LocalMoment& now) const;
};

}
