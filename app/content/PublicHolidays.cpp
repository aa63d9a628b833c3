/*
 * Decides whether a date is a public holiday in three steps: a table of fixed month-day pairs,
 * Easter Sunday and Monday worked out for the date's year, and the patron day given at
 * construction. An object holds nothing but that patron day, so the answer depends on it and the
 * date alone.
 */
#include "app/content/PublicHolidays.h"

namespace guida {

PublicHolidays::PublicHolidays(std::string_view patron_day)
{
    // The year is only there to make a full date to parse, and is dropped again. 2000 is a leap
    // year, so "02-29" names a real day in it.
    if (auto date = CivilDate::parse(std::string("2000-") + std::string(patron_day)))
        m_patron_day = std::pair { date->month, date->day };
}

// The anonymous Gregorian computus (Meeus, Jones, Butcher).
CivilDate PublicHolidays::easter_sunday(int year)
{
    const int a = year % 19, b = year / 100, c = year % 100;
    const int d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // For 2024, a = 10, h = 4, l = 5 and m = 0, so the sum is 123: 123 / 31 = 3 and 123 % 31 + 1 =
    // 31, which is 31 March.
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    return { year, month, day };
}

bool PublicHolidays::contains(const CivilDate& date) const
{
    struct Fixed {
        int month, day;
    };
    static constexpr Fixed national[] = {
        { 1, 1 },   // Capodanno
        { 1, 6 },   // Epifania
        { 4, 25 },  // Liberazione
        { 5, 1 },   // Festa del lavoro
        { 6, 2 },   // Festa della Repubblica
        { 8, 15 },  // Ferragosto
        { 11, 1 },  // Ognissanti
        { 12, 8 },  // Immacolata
        { 12, 25 }, // Natale
        { 12, 26 }, // Santo Stefano
    };
    for (const auto& f : national)
        if (date.month == f.month && date.day == f.day)
            return true;
    // San Francesco, a national holiday again from 2026.
    if (date.year >= 2026 && date.month == 10 && date.day == 4)
        return true;
    // Monday comes from date arithmetic, so it may fall in the next month: Easter on 31 March 2024
    // gives 1 April.
    const CivilDate easter = easter_sunday(date.year);
    if (date == easter || date == easter.plus_days(1))
        return true;
    return m_patron_day && date.month == m_patron_day->first && date.day == m_patron_day->second;
}

}
