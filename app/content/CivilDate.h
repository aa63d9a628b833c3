// Calendar dates and local times as the content writes them ("2026-12-24", "18:00"), with the
// day arithmetic that dates and opening hours need. No time zone: the device's local time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace guida {

struct CivilDate {
    int year { 1970 };
    int month { 1 }; // 1..12
    int day { 1 };   // 1..31

    // Days since 1970-01-01 (negative before it).
    long days() const;
    static CivilDate from_days(long days);
    // 0 Monday .. 6 Sunday.
    int weekday() const;
    CivilDate plus_days(long n) const { return from_days(days() + n); }

    // "YYYY-MM-DD", a real date of the Gregorian calendar; anything else is nullopt.
    static std::optional<CivilDate> parse(std::string_view text);
    std::string iso() const;

    friend bool operator==(const CivilDate&, const CivilDate&) = default;
    friend auto operator<=>(const CivilDate& a, const CivilDate& b) { return a.days() <=> b.days(); }
};

bool is_leap_year(int year);
int days_in_month(int year, int month);

// A moment of local time: a date and minutes since its midnight (0..1439).
struct LocalMoment {
    CivilDate date;
    int minute { 0 };

    // "YYYY-MM-DDTHH:MM" (or a space for "T"); nullopt otherwise.
    static std::optional<LocalMoment> parse(std::string_view text);
    long minutes() const { return date.days() * 1440 + minute; }
    static LocalMoment from_minutes(long minutes);

    friend bool operator==(const LocalMoment&, const LocalMoment&) = default;
    friend auto operator<=>(const LocalMoment& a, const LocalMoment& b) { return a.minutes() <=> b.minutes(); }
};

// "HH:MM" with HH 00..24 and MM 00..59 ("24:00" is the end of the day): minutes, or nullopt.
std::optional<int> parse_clock(std::string_view text);

}
