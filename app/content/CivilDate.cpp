/*
 * Turns dates into day counts from 1970-01-01 and back, and reads and writes their fixed-width
 * texts. The parsers test length and separators first, then read each field with digits and check
 * its range, so a malformed text ends as nullopt, not as a corrected date. Weekdays, ordering and
 * LocalMoment rest on days() and from_days(), which must stay exact inverses of each other.
 */
#include "app/content/CivilDate.h"

#include <cstdio>

namespace guida {

namespace {

// Whole digits only, exactly `count` of them.
std::optional<int> digits(std::string_view text, std::size_t count)
{
    if (text.size() != count)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}

bool is_leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// The proleptic Gregorian calendar counted in eras of 400 years (146,097 days), which makes the
// conversion exact for every year without tables.
long CivilDate::days() const
{
    // The year is counted from March, so the leap day comes last and shifts no other month. For
    // 1970-01-01, y is 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era 135080; 4 *
    // 146097 + 135080 - 719468 gives 0.
    const long y = long(year) - (month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long year_of_era = y - era * 400;
    const long shifted_month = month > 2 ? month - 3 : month + 9;
    const long day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
    const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

CivilDate CivilDate::from_days(long days)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long day_of_era = days - era * 146097;
    // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399; without the last term it would be 400, outside the era.
    const long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long shifted_month = (5 * day_of_year + 2) / 153;
    const int day = int(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    const int month = int(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    const long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return { int(year), month, day };
}

int CivilDate::weekday() const
{
    // 1970-01-01 was a Thursday (3 counted from Monday).
    const long d = days();
    // d % 7 can be negative before 1970, hence the + 7: day -1 gives (-1 + 7 + 3) % 7 = 2, a
    // Wednesday.
    return int(((d % 7) + 7 + 3) % 7);
}

std::optional<CivilDate> CivilDate::parse(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    auto y = digits(text.substr(0, 4), 4);
    auto m = digits(text.substr(5, 2), 2);
    auto d = digits(text.substr(8, 2), 2);
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > days_in_month(*y, *m))
        return std::nullopt;
    return CivilDate { *y, *m, *d };
}

std::string CivilDate::iso() const
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

std::optional<int> parse_clock(std::string_view text)
{
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    auto h = digits(text.substr(0, 2), 2);
    auto m = digits(text.substr(3, 2), 2);
    if (!h || !m || *m > 59 || *h > 24 || (*h == 24 && *m != 0))
        return std::nullopt;
    return *h * 60 + *m;
}

std::optional<LocalMoment> LocalMoment::parse(std::string_view text)
{
    if (text.size() != 16 || (text[10] != 'T' && text[10] != ' '))
        return std::nullopt;
    auto date = CivilDate::parse(text.substr(0, 10));
    auto minute = parse_clock(text.substr(11));
    // parse_clock accepts "24:00" as 1440, which is no minute of a day; such a moment has to be
    // written as 00:00 of the next date.
    if (!date || !minute || *minute >= 1440)
        return std::nullopt;
    return LocalMoment { *date, *minute };
}

LocalMoment LocalMoment::from_minutes(long minutes)
{
    // Rounds down for negative values too, which keeps the minute in 0..1439: -1 becomes day -1,
    // minute 1439.
    long days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    return { CivilDate::from_days(days), int(minutes - days * 1440) };
}

}
