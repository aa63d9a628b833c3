// Italy's public holidays, as opening hours mean them with "PH": the national holidays, Easter
// Monday, and the municipality's patron day, which each municipality keeps on its own date.
#pragma once

#include "app/content/CivilDate.h"

#include <optional>
#include <string_view>

namespace guida {

class PublicHolidays {
public:
    // patron_day: "MM-DD", or empty for none; an unusable text means none.
    explicit PublicHolidays(std::string_view patron_day = {});

    bool contains(const CivilDate& date) const;
    static CivilDate easter_sunday(int year);

private:
    std::optional<std::pair<int, int>> m_patron_day;
};

}
