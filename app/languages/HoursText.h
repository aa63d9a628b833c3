// What a card and a list row say about a date and about opening hours, in the chosen language:
// "24 dicembre 2026, 18:00", "Aperto ora · chiude alle 12:30", "Chiuso · apre lunedì alle 8:30",
// and the week's hours a line a day.
#pragma once

#include "app/content/ContentDate.h"
#include "app/content/OpeningHours.h"
#include "app/languages/LocalFormat.h"

#include <string>

namespace guida {

enum class DateLength { Short, Long };

std::string date_text(const ContentDate& date, const LocalFormat& format, DateLength length);
std::string status_text(const OpeningHours::Status& status, const LocalMoment& now, const LocalFormat& format);
// Seven lines from `today`: "lunedì 28/12: 8:30–12:30, 15:00–19:00", "chiuso" for a day
// without hours, "(festivo)" after a public holiday's name.
std::string week_text(const OpeningHours& hours, const CivilDate& today, const PublicHolidays& holidays, const LocalFormat& format);

}
