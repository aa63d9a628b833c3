// Numbers, sizes, dates, times and plurals in the chosen language's own way ("2,2 MB" and
// "25/12/2026" in Italian, "2.2 MB" in English, "25.12.2026" in German; "1 file" and "2 file").
// One small table per language tag of LanguageTag: the guide speaks three languages, and the
// browser build carries no locale library.
#pragma once

#include "app/content/CivilDate.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace guida {

class LocalFormat {
public:
    // An unknown tag formats as Italian, as LanguageTag reads unknown languages.
    explicit LocalFormat(std::string_view language_tag);

    // A decimal with `decimals` places and the language's separators ("1.234,5").
    std::string number(double value, int decimals = 0) const;
    // Bytes as "512 KB", "2,2 MB", "1,1 GB" (units of 1,024; one decimal from MB on).
    std::string size(std::uint64_t bytes) const;
    // "25/12/2026" in Italian and English (day first, as in Britain), "25.12.2026" in German.
    std::string date(const CivilDate& date) const;
    // "24 dicembre 2026", "24 December 2026", "24. Dezember 2026".
    std::string long_date(const CivilDate& date) const;
    // "8:30", "19:05": the 24-hour clock in every language of the guide.
    std::string time(int minutes_of_day) const;
    // "lunedì", "Monday", "Montag"; 0 is Monday.
    std::string_view weekday(int index) const;
    std::string_view month(int month) const;
    // The singular or the plural by the language's rule (the three have one/other).
    std::string_view plural(long count, std::string_view one, std::string_view other) const;

    std::string_view tag() const { return m_tag; }

private:
    enum class Language { Italian, English, German };
    Language m_language;
    std::string_view m_tag;
};

}
