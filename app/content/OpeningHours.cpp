/*
 * Reads opening hours written in a subset of the OpenStreetMap syntax and answers which intervals
 * a day has and whether a moment is open. The text is split at ";" and parse_rule moves one Cursor
 * over each part, through dates, weekdays and times in that order; a part that fails refuses the
 * whole text. For a given day the last rule that applies decides alone. status_at lays the
 * intervals of neighbouring days on one axis of absolute minutes, so nights that cross midnight
 * need no special case.
 */
#include "app/content/OpeningHours.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace guida {

namespace {

constexpr std::array<std::string_view, 7> WeekdayNames { "Mo", "Tu", "We", "Th", "Fr", "Sa", "Su" };
constexpr std::array<std::string_view, 12> MonthNames { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
    "Sep", "Oct", "Nov", "Dec" };

// A cursor over one rule's text; every reader skips the spaces before what it reads.
class Cursor {
public:
    explicit Cursor(std::string_view text)
        : m_text(text)
    {
    }

    void skip_spaces()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool at_end()
    {
        skip_spaces();
        return m_at == m_text.size();
    }
    bool take(char c)
    {
        skip_spaces();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Takes the word only if no letter or digit follows, so "Mon" is not read as "Mo". On failure
    // nothing but spaces has been passed, which lets callers try one word after another at the
    // same place.
    bool take_word(std::string_view word)
    {
        skip_spaces();
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        std::size_t end = m_at + word.size();
        if (end < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[end])))
            return false;
        m_at = end;
        return true;
    }
    template<std::size_t N>
    std::optional<int> take_name(const std::array<std::string_view, N>& names)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (take_word(names[i]))
                return int(i);
        return std::nullopt;
    }
    std::optional<int> take_number(std::size_t max_digits)
    {
        skip_spaces();
        std::size_t start = m_at;
        int value = 0;
        while (m_at < m_text.size() && m_at - start < max_digits && std::isdigit(static_cast<unsigned char>(m_text[m_at])))
            value = value * 10 + (m_text[m_at++] - '0');
        if (m_at == start)
            return std::nullopt;
        return value;
    }
    // "HH:MM", hours up to 48 (OpenStreetMap writes a night's end either way: "02:00" or "26:00").
    std::optional<int> take_clock()
    {
        skip_spaces();
        if (m_at + 5 > m_text.size() || m_text[m_at + 2] != ':')
            return std::nullopt;
        std::string_view hh = m_text.substr(m_at, 2), mm = m_text.substr(m_at + 3, 2);
        for (char c : std::string(hh) + std::string(mm))
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        int h = (hh[0] - '0') * 10 + (hh[1] - '0');
        int m = (mm[0] - '0') * 10 + (mm[1] - '0');
        if (m > 59 || h > 48 || (h == 48 && m != 0))
            return std::nullopt;
        // The cursor moves only once the whole time is accepted, so a failed attempt leaves the
        // text for another reader.
        m_at += 5;
        return h * 60 + m;
    }
    // A day of the month: one or two digits that are not the hours of a time.
    std::optional<int> take_day()
    {
        skip_spaces();
        std::size_t start = m_at;
        auto value = take_number(2);
        // In "Dec 10:00-12:00" the 10 is an hour. Stepping back leaves it for parse_times, and
        // December counts as a whole month.
        if (value && m_at < m_text.size() && m_text[m_at] == ':') {
            m_at = start;
            return std::nullopt;
        }
        return value;
    }
    bool peek_name_of_month()
    {
        skip_spaces();
        for (auto name : MonthNames)
            if (m_text.substr(m_at, 3) == name)
                return true;
        return false;
    }

private:
    std::string_view m_text;
    std::size_t m_at { 0 };
};

bool valid_month_day(const OpeningHours::MonthDay& d)
{
    // Any year: 29 February is a day some years have.
    return d.day >= 1 && d.day <= days_in_month(2000, d.month);
}

// "Dec", "Dec 24", "Dec 24-26", "Dec 24-Jan 06", "Jul-Aug".
std::optional<OpeningHours::DateRange> parse_date_range(Cursor& in)
{
    auto month = in.take_name(MonthNames);
    if (!month)
        return std::nullopt;
    OpeningHours::DateRange range;
    range.from.month = *month + 1;
    auto day = in.take_day();
    range.from.day = day ? *day : 1;
    range.to = range.from;
    bool whole_month = !day;
    if (whole_month)
        range.to.day = days_in_month(2000, range.to.month);
    if (in.take('-')) {
        if (auto to_month = in.take_name(MonthNames)) {
            range.to.month = *to_month + 1;
            auto to_day = in.take_day();
            // Both ends must name a day or neither: "Jul-Aug" runs from 1 July to 31 August, while
            // "Dec 24-Jan" is refused.
            if (whole_month != !to_day)
                return std::nullopt;
            range.to.day = to_day ? *to_day : days_in_month(2000, range.to.month);
        } else if (auto to_day = in.take_day(); to_day && !whole_month) {
            range.to.day = *to_day;
        } else {
            return std::nullopt;
        }
    }
    if (!valid_month_day(range.from) || !valid_month_day(range.to))
        return std::nullopt;
    return range;
}

// Finding no weekday at all is a success that leaves the rule's weekdays empty, since they are
// optional. After a comma, or after the "-" of a range, a missing name is an error.
bool parse_weekdays(Cursor& in, OpeningHours::Rule& rule)
{
    bool any = false;
    do {
        if (in.take_word("PH")) {
            rule.holidays = true;
        } else if (auto first = in.take_name(WeekdayNames)) {
            int last = *first;
            if (in.take('-')) {
                auto to = in.take_name(WeekdayNames);
                if (!to)
                    return false;
                last = *to;
            }
            // "Sa-Mo" wraps round the week.
            for (int d = *first;; d = (d + 1) % 7) {
                rule.weekdays |= 1u << d;
                if (d == last)
                    break;
            }
        } else {
            return !any;
        }
        any = true;
    } while (in.take(','));
    return true;
}

bool parse_times(Cursor& in, OpeningHours::Rule& rule)
{
    // Leaves times empty, which means closed. The rule still applies to its days, so it can
    // override an earlier one. A rule that ends without any times means the opposite, open all
    // day.
    if (in.take_word("off") || in.take_word("closed"))
        return true;
    if (in.at_end()) {
        rule.times.push_back({ 0, 1440 });
        return true;
    }
    do {
        auto from = in.take_clock();
        if (!from || !in.take('-'))
            return false;
        auto to = in.take_clock();
        if (!to || *from >= 1440 || *to == *from)
            return false;
        // An end at or before the start belongs to the next day: "18:00-02:00" gives 1080 and 120
        // + 1440 = 1560, the same as "18:00-26:00". Intervals may thus run past 1440, but not last
        // longer than a day.
        int end = *to <= *from ? *to + 1440 : *to;
        if (end - *from > 1440)
            return false;
        rule.times.push_back({ *from, end });
    } while (in.take(','));
    // status_at takes the front interval of a day as its first opening, so the order written in
    // the text must not matter.
    std::sort(rule.times.begin(), rule.times.end(), [](auto& a, auto& b) { return a.from < b.from; });
    return true;
}

std::optional<OpeningHours::Rule> parse_rule(std::string_view text)
{
    Cursor in(text);
    OpeningHours::Rule rule;
    // "24/7" has to be the whole rule; it becomes one interval of 0 to 1440 with no limit on dates
    // or weekdays.
    if (in.take_word("24/7"))
        return in.at_end() ? std::optional(OpeningHours::Rule { {}, 0, false, { { 0, 1440 } } }) : std::nullopt;
    if (in.peek_name_of_month()) {
        do {
            auto range = parse_date_range(in);
            if (!range)
                return std::nullopt;
            rule.dates.push_back(*range);
        } while (in.take(','));
    }
    bool had_weekdays_or_dates = !rule.dates.empty();
    if (!parse_weekdays(in, rule))
        return std::nullopt;
    had_weekdays_or_dates = had_weekdays_or_dates || rule.weekdays || rule.holidays;
    if (!had_weekdays_or_dates && in.at_end())
        return std::nullopt;
    // Text left over after the times refuses the rule, so unsupported syntax is not half
    // understood.
    if (!parse_times(in, rule) || !in.at_end())
        return std::nullopt;
    return rule;
}

// 32 is more than the days of a month, so these numbers sort by month and then by day: 24 December
// is 408, 6 January is 38. They serve comparison and are not day counts.
int ordinal(int month, int day) { return month * 32 + day; }

}

std::optional<OpeningHours> OpeningHours::parse(std::string_view text)
{
    OpeningHours hours;
    std::size_t start = 0;
    // The <= lets a text that ends in ";" yield one last blank part, which is tolerated below. An
    // empty text yields a blank part too, but with no rule before it, and is refused.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        bool blank = part.find_first_not_of(" \t") == std::string_view::npos;
        bool last = end == std::string_view::npos;
        if (blank) {
            // Tolerate one trailing ";", nothing else empty.
            if (!last || hours.m_rules.empty())
                return std::nullopt;
        } else {
            auto rule = parse_rule(part);
            if (!rule)
                return std::nullopt;
            hours.m_rules.push_back(std::move(*rule));
        }
        if (last)
            break;
        start = end + 1;
    }
    if (hours.m_rules.empty())
        return std::nullopt;
    return hours;
}

bool OpeningHours::applies(const Rule& rule, const CivilDate& date, const PublicHolidays& holidays)
{
    if (!rule.dates.empty()) {
        const int at = ordinal(date.month, date.day);
        bool inside = std::any_of(rule.dates.begin(), rule.dates.end(), [&](const DateRange& r) {
            const int from = ordinal(r.from.month, r.from.day), to = ordinal(r.to.month, r.to.day);
            // A range whose start sorts after its end runs over New Year. With "Dec 24-Jan 06"
            // (408 to 38), 30 December is 414 and passes the first test, 3 January is 35 and
            // passes the second.
            return from <= to ? at >= from && at <= to : at >= from || at <= to;
        });
        if (!inside)
            return false;
    }
    // The date ranges must match first; after that a weekday or a public holiday is enough. A rule
    // that names neither holds for each day within its dates.
    if (!rule.weekdays && !rule.holidays)
        return true;
    if (rule.weekdays & (1u << date.weekday()))
        return true;
    return rule.holidays && holidays.contains(date);
}

std::vector<OpeningHours::Interval> OpeningHours::intervals_on(const CivilDate& date, const PublicHolidays& holidays) const
{
    // Searches from the last rule back and does not merge. With "Mo-Fr 09:00-18:00; We
    // 09:00-12:00", Wednesday has just the morning, and a later "off" rule returns an empty list
    // at once.
    for (auto rule = m_rules.rbegin(); rule != m_rules.rend(); ++rule)
        if (applies(*rule, date, holidays))
            return rule->times;
    return {};
}

OpeningHours::Status OpeningHours::status_at(const LocalMoment& now, const PublicHolidays& holidays) const
{
    const long t = now.minutes();
    // Every interval as absolute minutes, from the day before (a night that runs into today) on.
    auto intervals_from = [&](long first_day, long days) {
        std::vector<std::pair<long, long>> all;
        for (long d = first_day; d < first_day + days; ++d)
            for (const auto& i : intervals_on(CivilDate::from_days(d), holidays))
                all.push_back({ d * 1440 + i.from, d * 1440 + i.to });
        std::sort(all.begin(), all.end());
        return all;
    };
    const long today = now.date.days();
    // Nine days, from yesterday to today + 7, so the stretch covered ends at (today + 8) * 1440,
    // the limit used below.
    auto near = intervals_from(today - 1, 9);
    for (std::size_t i = 0; i < near.size(); ++i) {
        // The start counts as open and the end as closed: with "10:00-12:00", 12:00 is already
        // closed.
        if (near[i].first > t || near[i].second <= t)
            continue;
        // Open: it closes at the end of the run of intervals that touch or overlap this one.
        long end = near[i].second;
        // Relies on the sorted order. "20:00-24:00" followed by "00:00-02:00" on the next day
        // touch at midnight, so the closing time given is 02:00.
        for (std::size_t j = i + 1; j < near.size() && near[j].first <= end; ++j)
            end = std::max(end, near[j].second);
        // The run reaches the end of the days looked at, as "24/7" does, so no closing time is
        // given.
        if (end >= (today + 8) * 1440)
            return { true, std::nullopt };
        return { true, LocalMoment::from_minutes(end) };
    }
    // The list is sorted by start, so the first interval that begins after now is the next
    // opening.
    for (const auto& i : near)
        if (i.first > t)
            return { false, LocalMoment::from_minutes(i.first) };
    // Closed for more than a week (a season that starts later): look up to a year ahead.
    for (long d = today + 8; d <= today + 366; ++d) {
        auto day = intervals_on(CivilDate::from_days(d), holidays);
        if (!day.empty())
            return { false, LocalMoment::from_minutes(d * 1440 + day.front().from) };
    }
    return { false, std::nullopt };
}

}
