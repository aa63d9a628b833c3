/*
 * Composes the sentences for dates and opening hours from values already worked out elsewhere:
 * LocalFormat writes the days and times, app_text supplies the translated words. Times are minutes
 * of a day and all pass through clock. Nothing is stored and the current moment is always a
 * parameter, so the same arguments and language give the same text.
 */
#include "app/languages/HoursText.h"

#include "app/languages/AppTexts.h"

#include <cctype>

namespace guida {

namespace {

constexpr std::string_view Dash = "\xE2\x80\x93"; // en dash

std::string day_text(const CivilDate& day, const LocalFormat& format, DateLength length)
{
    return length == DateLength::Long ? format.long_date(day) : format.date(day);
}

// Minutes past midnight wrap into the next day: 1470 is shown as 30 minutes past midnight, and
// 1440 as midnight itself.
std::string clock(int minute, const LocalFormat& format) { return format.time(minute % 1440); }

}

std::string date_text(const ContentDate& date, const LocalFormat& format, DateLength length)
{
    std::string out = day_text(date.first, format, length);
    if (date.first_minute)
        out += ", " + clock(*date.first_minute, format);
    if (!date.is_range())
        return out;
    std::string end;
    // The end repeats the day only when it differs from the first. A range within one day adds
    // just the closing time, as in "24 dicembre 2026, 18:00 – 20:00".
    if (date.last != date.first) {
        end = day_text(date.last, format, length);
        if (date.last_minute)
            end += ", " + clock(*date.last_minute, format);
    } else if (date.last_minute) {
        end = clock(*date.last_minute, format);
    }
    return end.empty() ? out : out + " " + std::string(Dash) + " " + end;
}

std::string status_text(const OpeningHours::Status& status, const LocalMoment& now, const LocalFormat& format)
{
    // Without a coming change the present state has no end to announce.
    if (!status.change)
        return app_text(status.open ? app_texts::AlwaysOpen : app_texts::Closed);
    const std::string at = clock(status.change->minute, format);
    if (status.open)
        return app_text(app_texts::OpenClosesAt, { at });
    // Counts calendar days, not hours: at 23:00, an opening at 8:30 the next morning is one day
    // away.
    const long days = status.change->date.days() - now.date.days();
    if (days <= 0)
        return app_text(app_texts::ClosedOpensAt, { at });
    if (days == 1)
        return app_text(app_texts::ClosedOpensTomorrow, { at });
    // A weekday name is clear only up to six days ahead; on the seventh it would be today's own
    // name, so the date is given instead.
    if (days < 7)
        return app_text(app_texts::ClosedOpensOn, { format.weekday(status.change->date.weekday()), at });
    return app_text(app_texts::ClosedOpensDate, { format.date(status.change->date), at });
}

std::string week_text(const OpeningHours& hours, const CivilDate& today, const PublicHolidays& holidays, const LocalFormat& format)
{
    std::string out;
    for (int i = 0; i < 7; ++i) {
        const CivilDate day = today.plus_days(i);
        std::string line(format.weekday(day.weekday()));
        // The cast matters because toupper is undefined for negative char values, which the bytes
        // of accented letters can be.
        if (!line.empty())
            line[0] = char(std::toupper(static_cast<unsigned char>(line[0])));
        line += ' ';
        // Keeps the first five characters, "28/12" of a date written "28/12/2026".
        line += format.date(day).substr(0, 5);
        if (holidays.contains(day))
            line += " (" + app_text(app_texts::Holiday) + ")";
        line += ": ";
        const auto intervals = hours.intervals_on(day, holidays);
        if (intervals.empty())
            line += app_text(app_texts::ClosedDay);
        for (std::size_t k = 0; k < intervals.size(); ++k) {
            if (k)
                line += ", ";
            line += clock(intervals[k].from, format) + std::string(Dash) + clock(intervals[k].to, format);
        }
        // The break goes before each line but the first, so the text has no trailing one.
        out += (i ? "\n" : "") + line;
    }
    return out;
}

}
