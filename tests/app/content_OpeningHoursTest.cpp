// Dates, public holidays and opening hours as the structure document writes them.
#include "app/content/ContentDate.h"
#include "app/content/OpeningHours.h"
#include "app/content/PublicHolidays.h"

#include <gtest/gtest.h>

#include <sstream>

namespace guida::testing {
namespace {

// Checks dates, holidays and opening hours against tables of short texts, with two parsing helpers
// and a week writer shared by the tests. Dates become day numbers and moments become a date plus a
// minute of that day. An opening-hours text has to be parsed first; the parsed value is then asked
// for the intervals of one day or for its status at one moment, and the caller passes the holidays
// in with each question. No clock is read, so the results depend on the tables alone.
CivilDate day(const char* iso) { return *CivilDate::parse(iso); }
// The text must be a valid moment, because the parse result is dereferenced at once; texts meant
// to fail go to parse directly.
LocalMoment at(const char* iso) { return *LocalMoment::parse(iso); }

TEST(CivilDate, CountsDaysAndWeekdaysAcrossCenturiesAndLeapYears)
{
    EXPECT_EQ(day("1970-01-01").days(), 0);
    // 2000 is a leap year, so 29 February lies between the two dates; 1900 is not, so there the
    // distance is 1.
    EXPECT_EQ(day("2000-03-01").days() - day("2000-02-28").days(), 2);
    EXPECT_EQ(day("1900-03-01").days() - day("1900-02-28").days(), 1);
    // Weekdays count from Monday as 0, which makes Friday 4.
    EXPECT_EQ(day("2026-12-25").weekday(), 4); // a Friday
    // Day number -1 has to give Wednesday, 2, so the weekday calculation must not yield a negative
    // remainder before 1970.
    EXPECT_EQ(day("1969-12-31").weekday(), 2);
    // Goes there and back for day numbers about 2,190 years either side of 1970. The step of 997
    // keeps the loop short and is no multiple of 7, so the samples fall on changing weekdays and
    // months.
    for (long d = -800000; d < 800000; d += 997)
        ASSERT_EQ(CivilDate::from_days(d).days(), d);
    EXPECT_EQ(day("2026-12-31").plus_days(1), day("2027-01-01"));

    // Some of these fail on the calendar (2026 has no 29 February) and others on the form: months
    // need two digits, years four, and nothing may follow the day.
    for (const char* bad : { "2026-02-29", "2026-13-01", "2026-00-10", "2026-1-05", "26-01-05", "2026-01-05x", "" })
        EXPECT_FALSE(CivilDate::parse(bad)) << bad;
    EXPECT_TRUE(CivilDate::parse("2028-02-29"));
    // A moment stops at 23:59; 24:00 is accepted only as the end of an interval in an
    // opening-hours text.
    EXPECT_FALSE(LocalMoment::parse("2026-12-24T24:00"));
    // The minute counts from midnight, here 1085, and not from the full hour.
    EXPECT_EQ(at("2026-12-24T18:05").minute, 18 * 60 + 5);
}

TEST(PublicHolidays, ItalysHolidaysEasterAndThePatronDay)
{
    EXPECT_EQ(PublicHolidays::easter_sunday(2025), day("2025-04-20"));
    EXPECT_EQ(PublicHolidays::easter_sunday(2026), day("2026-04-05"));
    EXPECT_EQ(PublicHolidays::easter_sunday(2027), day("2027-03-28"));
    // 25 April is the latest date Easter can fall on, so this year tests the upper edge of the
    // calculation.
    EXPECT_EQ(PublicHolidays::easter_sunday(2038), day("2038-04-25"));

    // The patron day is given as month and day and returns each year; here it is 24 June.
    const PublicHolidays holidays("06-24");
    struct Case {
        const char* date;
        bool holiday;
    };
    // 6 April 2026 is Easter Monday, derived from Easter on the 5th, and the Tuesday after it is
    // an ordinary day. 4 October counts in 2026 but not in 2025, so the answer depends on the year
    // as well as on the month and day.
    const Case cases[] = {
        { "2026-01-01", true }, { "2026-01-06", true }, { "2026-04-06", true }, { "2026-04-07", false },
        { "2026-04-25", true }, { "2026-06-02", true }, { "2026-06-24", true }, { "2026-08-15", true },
        { "2025-10-04", false }, { "2026-10-04", true }, { "2026-12-08", true }, { "2026-12-24", false },
        { "2026-12-25", true }, { "2026-12-26", true }, { "2026-12-27", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(holidays.contains(day(c.date)), c.holiday) << c.date;
    EXPECT_FALSE(PublicHolidays("").contains(day("2026-06-24")));
    // A month and day that cannot exist gives no patron day instead of an error.
    EXPECT_FALSE(PublicHolidays("13-40").contains(day("2026-06-24")));
}

// A week as text: one "Mo 08:30-12:30,15:00-18:00" line a day, "-" for closed.
std::string week_of(const OpeningHours& hours, const char* monday, const PublicHolidays& holidays)
{
    // Names are picked by the offset from `monday`, not by weekday(), so the date passed in must
    // be a Monday or the labels will not match.
    static const char* names[] = { "Mo", "Tu", "We", "Th", "Fr", "Sa", "Su" };
    std::ostringstream out;
    for (int i = 0; i < 7; ++i) {
        out << names[i] << ' ';
        // Each day is asked for separately, and a night belongs to the day it starts on: "Fr
        // 22:00-02:00" shows under Friday and leaves nothing under Saturday.
        auto intervals = hours.intervals_on(day(monday).plus_days(i), holidays);
        if (intervals.empty())
            out << '-';
        for (std::size_t k = 0; k < intervals.size(); ++k) {
            char buf[32];
            // Hours are not wrapped at 24, so an end past midnight stays visible: 1560 minutes
            // print as 26:00. The longest normal entry, a comma and 11 characters, fits the buffer
            // easily.
            std::snprintf(buf, sizeof buf, "%s%02d:%02d-%02d:%02d", k ? "," : "", intervals[k].from / 60,
                intervals[k].from % 60, intervals[k].to / 60, intervals[k].to % 60);
            out << buf;
        }
        out << (i < 6 ? "; " : "");
    }
    return out.str();
}

TEST(OpeningHours, TextsParseToTheirWeekOrNotAtAll)
{
    // 24 June 2026 is the Wednesday of the summer week below. It stays open there, because a
    // holiday changes nothing unless a rule names PH.
    const PublicHolidays holidays("06-24");
    struct Case {
        const char* text;
        const char* monday;
        const char* week; // nullptr: does not parse
    };
    // Ranges may wrap round: Sa-Mo over the end of the week, Oct-May and Dec 24-Jan 06 over the
    // new year. Days without times are open for the full day, and intervals come back sorted even
    // if written afternoon first. One semicolon at the end is allowed, but an empty rule between
    // two others rejects the text, as does an interval whose start and end are equal.
    const Case cases[] = {
        { "Mo-Fr 08:30-12:30,15:00-18:00; Sa 08:30-12:30", "2026-12-14",
            "Mo 08:30-12:30,15:00-18:00; Tu 08:30-12:30,15:00-18:00; We 08:30-12:30,15:00-18:00; "
            "Th 08:30-12:30,15:00-18:00; Fr 08:30-12:30,15:00-18:00; Sa 08:30-12:30; Su -" },
        // The holidays of Christmas week close it; a later rule wins on the days it names.
        { "Mo-Sa 09:00-13:00; PH off", "2026-12-21", "Mo 09:00-13:00; Tu 09:00-13:00; We 09:00-13:00; Th 09:00-13:00; Fr -; Sa -; Su -" },
        { "Mo-Su 10:00-14:00; We off", "2026-12-14", "Mo 10:00-14:00; Tu 10:00-14:00; We -; Th 10:00-14:00; Fr 10:00-14:00; Sa 10:00-14:00; Su 10:00-14:00" },
        { "Fr,Sa 22:00-02:00", "2026-12-14", "Mo -; Tu -; We -; Th -; Fr 22:00-26:00; Sa 22:00-26:00; Su -" },
        { "Sa-Mo 10:00-12:00", "2026-12-14", "Mo 10:00-12:00; Tu -; We -; Th -; Fr -; Sa 10:00-12:00; Su 10:00-12:00" },
        { "24/7", "2026-12-14", "Mo 00:00-24:00; Tu 00:00-24:00; We 00:00-24:00; Th 00:00-24:00; Fr 00:00-24:00; Sa 00:00-24:00; Su 00:00-24:00" },
        { "Mo,We", "2026-12-14", "Mo 00:00-24:00; Tu -; We 00:00-24:00; Th -; Fr -; Sa -; Su -" },
        { "PH 10:00-12:00", "2026-12-21", "Mo -; Tu -; We -; Th -; Fr 10:00-12:00; Sa 10:00-12:00; Su -" },
        { "Dec 24-Jan 06 10:00-20:00", "2026-12-21", "Mo -; Tu -; We -; Th 10:00-20:00; Fr 10:00-20:00; Sa 10:00-20:00; Su 10:00-20:00" },
        { "Jun-Sep Tu-Su 10:00-19:00; Oct-May Sa,Su 10:00-17:00", "2026-12-14", "Mo -; Tu -; We -; Th -; Fr -; Sa 10:00-17:00; Su 10:00-17:00" },
        { "Jun-Sep Tu-Su 10:00-19:00; Oct-May Sa,Su 10:00-17:00", "2026-06-22", "Mo -; Tu 10:00-19:00; We 10:00-19:00; Th 10:00-19:00; Fr 10:00-19:00; Sa 10:00-19:00; Su 10:00-19:00" },
        { "Mo-Fr 15:00-18:00,08:30-12:30;", "2026-12-14",
            "Mo 08:30-12:30,15:00-18:00; Tu 08:30-12:30,15:00-18:00; We 08:30-12:30,15:00-18:00; "
            "Th 08:30-12:30,15:00-18:00; Fr 08:30-12:30,15:00-18:00; Sa -; Su -" },
        { "Mo-Fr 09:00-17:00; Dec 24 09:00-12:00", "2026-12-21", "Mo 09:00-17:00; Tu 09:00-17:00; We 09:00-17:00; Th 09:00-12:00; Fr 09:00-17:00; Sa -; Su -" },
        // Outside the subset, or plainly wrong: shown as written.
        { "", nullptr, nullptr },
        { "sempre aperto", nullptr, nullptr },
        { "Mo-Fr 8:30-12:30", nullptr, nullptr },
        { "Mo-Fr 08:30-25:00x", nullptr, nullptr },
        { "Lu-Ve 08:30-12:30", nullptr, nullptr },
        { "Mo-Fr 08:30-12:30; ; Sa off", nullptr, nullptr },
        { "SH off", nullptr, nullptr },
        { "Feb 30 off", nullptr, nullptr },
        { "Mo-Fr 08:30-12:30 \"su appuntamento\"", nullptr, nullptr },
        { "08:00-08:00", nullptr, nullptr },
    };
    for (const auto& c : cases) {
        auto hours = OpeningHours::parse(c.text);
        // These rows have no Monday either, so the loop must move on before day() is given a null
        // pointer.
        if (!c.week) {
            EXPECT_FALSE(hours) << "\"" << c.text << "\" should not parse";
            continue;
        }
        // An ASSERT, since the next line dereferences the result; a failure here ends the test and
        // leaves the remaining rows unchecked.
        ASSERT_TRUE(hours) << "\"" << c.text << "\" should parse";
        EXPECT_EQ(week_of(*hours, c.monday, holidays), c.week) << c.text;
    }
}

TEST(OpeningHours, OpenNowAndTheNextChangeAcrossMidnightWeekendsAndHolidays)
{
    const PublicHolidays holidays("06-24");
    struct Case {
        const char* text;
        const char* now;
        bool open;
        const char* change; // nullptr: none
    };
    // The end of an interval is already closed: at 12:30 the shop is shut and the next change is
    // 15:00. At 01:30 on Saturday the open interval is Friday's, so the day before must be looked
    // at too. The season row needs a search reaching 158 days ahead.
    const Case cases[] = {
        // Thursday evening before Christmas: closed until Monday, the two holidays and Sunday between.
        { "Mo-Fr 08:30-12:30,15:00-19:30; Sa 08:30-12:30; Su,PH off", "2026-12-24T19:55", false, "2026-12-28T08:30" },
        { "Mo-Fr 08:30-12:30,15:00-19:30; Sa 08:30-12:30; Su,PH off", "2026-12-24T11:00", true, "2026-12-24T12:30" },
        { "Mo-Fr 08:30-12:30,15:00-19:30; Sa 08:30-12:30; Su,PH off", "2026-12-24T12:30", false, "2026-12-24T15:00" },
        // A night that starts on Friday.
        { "Fr 22:00-02:00", "2026-12-19T01:30", true, "2026-12-19T02:00" },
        { "Fr 22:00-02:00", "2026-12-18T23:00", true, "2026-12-19T02:00" },
        { "Fr 22:00-02:00", "2026-12-19T02:00", false, "2026-12-25T22:00" },
        // Touching intervals run on: open till the second one ends.
        { "Sa 20:00-24:00; Su 00:00-03:00", "2026-12-19T23:00", true, "2026-12-20T03:00" },
        // The weekend.
        { "Mo-Fr 09:00-17:00", "2026-12-19T10:00", false, "2026-12-21T09:00" },
        // The patron day.
        { "Mo-Sa 09:00-13:00; PH off", "2026-06-24T10:00", false, "2026-06-25T09:00" },
        { "24/7", "2026-12-25T03:00", true, nullptr },
        { "Mo off", "2026-12-25T03:00", false, nullptr },
        // A season far ahead.
        { "Jun-Sep 10:00-19:00", "2026-12-25T10:00", false, "2027-06-01T10:00" },
    };
    for (const auto& c : cases) {
        auto hours = OpeningHours::parse(c.text);
        ASSERT_TRUE(hours) << c.text;
        auto status = hours->status_at(at(c.now), holidays);
        EXPECT_EQ(status.open, c.open) << c.text << " at " << c.now;
        if (c.change) {
            ASSERT_TRUE(status.change) << c.text << " at " << c.now;
            // The change is given on its real calendar day: Friday's end at minute 1560 must
            // arrive as Saturday, minute 120, to equal the expected moment.
            EXPECT_EQ(*status.change, at(c.change)) << c.text << " at " << c.now << ": " << status.change->date.iso()
                                                    << " minute " << status.change->minute;
        } else {
            EXPECT_FALSE(status.change) << c.text << " at " << c.now;
        }
    }
}

TEST(ContentDate, DaysTimesAndRanges)
{
    auto single = ContentDate::parse("2026-12-24");
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->is_range());
    // A date without a time lasts the whole day and ends at the next midnight.
    EXPECT_FALSE(single->ended_before(at("2026-12-24T23:59")));
    EXPECT_TRUE(single->ended_before(at("2026-12-25T00:00")));

    auto evening = ContentDate::parse("2026-12-24T18:00/2026-12-24T23:00");
    ASSERT_TRUE(evening);
    // Both ends on the same day still make a range.
    EXPECT_TRUE(evening->is_range());
    EXPECT_EQ(evening->first_minute, 18 * 60);
    // The end minute itself already counts as ended.
    EXPECT_TRUE(evening->ended_before(at("2026-12-24T23:00")));

    // Spaces around the text are ignored, and the last day of the range belongs to it.
    auto days = ContentDate::parse(" 2026-12-24/2026-12-26 ");
    ASSERT_TRUE(days);
    EXPECT_EQ(days->last, day("2026-12-26"));
    // A day without a time starts at midnight and so sorts before the same day's 18:00.
    EXPECT_LT(single->start_minutes(), evening->start_minutes());

    // A range must not run backwards or lack its second half, and one bad part rejects the whole
    // text.
    for (const char* bad : { "", "24/12/2026", "2026-12-26/2026-12-24", "2026-12-24/", "2026-12-24T25:00", "domani" })
        EXPECT_FALSE(ContentDate::parse(bad)) << bad;
}

}
}
