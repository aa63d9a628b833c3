/*
 * Writes numbers, sizes, dates and times by fixed rules for three languages. The constructor
 * reduces the tag to one Language value, which then selects the separators and the row of the name
 * tables. The methods change no state: size builds on number, and long_date on month.
 */
#include "app/languages/LocalFormat.h"

#include "app/languages/LanguageTag.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace guida {

namespace {

// The rows follow the order of the Language enum, whose value is used as the index; a new language
// needs its row at the same place here and in Months.
constexpr std::array<std::array<std::string_view, 7>, 3> Weekdays { {
    { "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato", "domenica" },
    { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" },
    { "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag" },
} };

constexpr std::array<std::array<std::string_view, 12>, 3> Months { {
    { "gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre",
        "novembre", "dicembre" },
    { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
        "December" },
    { "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
        "Dezember" },
} };

}

// m_tag is set from LanguageTag's constants and not from the argument, so the caller's text need
// not outlive the object.
LocalFormat::LocalFormat(std::string_view language_tag)
{
    if (language_tag == LanguageTag::English) {
        m_language = Language::English;
        m_tag = LanguageTag::English;
    } else if (language_tag == LanguageTag::German) {
        m_language = Language::German;
        m_tag = LanguageTag::German;
    } else {
        m_language = Language::Italian;
        m_tag = LanguageTag::Italian;
    }
}

std::string LocalFormat::number(double value, int decimals) const
{
    const char decimal_mark = m_language == Language::English ? '.' : ',';
    const char group_mark = m_language == Language::English ? ',' : '.';
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals < 0 ? 0 : decimals, std::fabs(value));
    std::string text(digits);
    std::size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string out;
    // Italian and German leave four-digit numbers ungrouped ("1234"), English groups them.
    bool group = whole.size() > (m_language == Language::English ? 3u : 4u);
    // A mark goes where the digits left are a multiple of three: in "12345" before index 2, with
    // three left.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (group && i > 0 && (whole.size() - i) % 3 == 0)
            out += group_mark;
        out += whole[i];
    }
    if (point != std::string::npos)
        out += decimal_mark + text.substr(point + 1);
    // A value that rounds to zero loses its minus: -0.04 with one decimal is "0.0" in English, not
    // "-0.0".
    bool negative = value < 0 && out.find_first_not_of("0.,") != std::string::npos;
    return negative ? "-" + out : out;
}

std::string LocalFormat::size(std::uint64_t bytes) const
{
    // A no-break space keeps the number with its unit at a line's end.
    constexpr std::string_view nbsp = "\xC2\xA0";
    const double kb = double(bytes) / 1024.0;
    // Rounded up and at least 1, so 0 bytes read "1 KB" and 1,500 bytes "2 KB". From MB on the
    // value is rounded to one decimal: 2,300,000 bytes are 2.19 MB, shown as "2,2 MB" in Italian.
    if (kb < 1024.0)
        return number(std::max(1.0, std::ceil(kb))) + std::string(nbsp) + "KB";
    const double mb = kb / 1024.0;
    if (mb < 1024.0)
        return number(mb, 1) + std::string(nbsp) + "MB";
    return number(mb / 1024.0, 1) + std::string(nbsp) + "GB";
}

std::string LocalFormat::date(const CivilDate& d) const
{
    char text[32];
    if (m_language == Language::German)
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
    return text;
}

std::string LocalFormat::long_date(const CivilDate& d) const
{
    std::string day = std::to_string(d.day);
    std::string month_name(month(d.month));
    std::string year = std::to_string(d.year);
    if (m_language == Language::German)
        return day + ". " + month_name + " " + year;
    return day + " " + month_name + " " + year;
}

std::string LocalFormat::time(int minutes_of_day) const
{
    char text[16];
    // Hours wrap at midnight: 510 gives "8:30", and 1500, an hour past the day's end, gives
    // "1:00".
    std::snprintf(text, sizeof text, "%d:%02d", (minutes_of_day / 60) % 24, minutes_of_day % 60);
    return text;
}

std::string_view LocalFormat::weekday(int index) const
{
    // The second step brings negative indexes into range: -1 becomes 6, Sunday, and 7 becomes 0,
    // Monday.
    return Weekdays[std::size_t(m_language)][std::size_t(((index % 7) + 7) % 7)];
}

std::string_view LocalFormat::month(int month) const
{
    // Months count from 1. Adding 12 lets a neighbouring year's month wrap: 0 is December, 13 is
    // January.
    return Months[std::size_t(m_language)][std::size_t((month - 1 + 12) % 12)];
}

std::string_view LocalFormat::plural(long count, std::string_view one, std::string_view other) const
{
    // Zero takes the plural form.
    return count == 1 ? one : other;
}

}
