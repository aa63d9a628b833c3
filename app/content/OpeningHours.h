// Opening hours in OpenStreetMap's `opening_hours` notation, the subset a town's shops and offices
// need: rules separated by ";" (a later rule replaces earlier ones on the days it names), each with
// optional month-day ranges ("Dec 24-Jan 06", "Jul-Aug"), optional weekdays ("Mo-Fr", "Mo,We",
// "PH" for public holidays) and times ("08:30-12:30,15:00-19:00", "off", "closed"), or "24/7".
// Times past midnight ("Fr 22:00-02:00") belong to the day they start. Text outside the subset
// does not parse: the caller shows it as written rather than guess.
#pragma once

#include "app/content/CivilDate.h"
#include "app/content/PublicHolidays.h"

#include <optional>
#include <string_view>
#include <vector>

namespace guida {

class OpeningHours {
public:
    // Minutes from the day's midnight; `to` is after `from` and may pass 1440 (the next morning).
    struct Interval {
        int from { 0 };
        int to { 0 };
        friend bool operator==(const Interval&, const Interval&) = default;
    };

    struct Status {
        bool open { false };
        // When it closes (open) or next opens (closed); none for always open, or no opening
        // within a year.
        std::optional<LocalMoment> change;
    };

    static std::optional<OpeningHours> parse(std::string_view text);

    // The intervals that start on `date`, in order.
    std::vector<Interval> intervals_on(const CivilDate& date, const PublicHolidays& holidays) const;
    Status status_at(const LocalMoment& now, const PublicHolidays& holidays) const;

    struct MonthDay {
        int month { 1 };
        int day { 1 };
    };
    struct DateRange {
        MonthDay from;
        MonthDay to; // inclusive; before `from` when the range crosses the new year
    };
    struct Rule {
        std::vector<DateRange> dates;  // empty: every date
        unsigned weekdays { 0 };       // bit 0 Monday .. bit 6 Sunday; 0 and !holidays: every day
        bool holidays { false };       // "PH"
        std::vector<Interval> times;   // empty: closed
    };

private:
    static bool applies(const Rule& rule, const CivilDate& date, const PublicHolidays& holidays);
    std::vector<Rule> m_rules;
};

}
