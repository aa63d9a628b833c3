// The order of a list whose entries carry dates. News: newest first. Events: those going on
// today, then those starting later this week (to Sunday), then later ones, each group by start;
// events that are over come last, the latest first, under their own heading. Entries without a
// date keep the document's order after the dated ones (events: at the end of "later"). A list
// with no dated entry keeps the document's order.
#pragma once

#include "app/content/ContentDate.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace guida {

enum class DatedList { News, Events };

struct DatedRow {
    enum class Group { None, Today, ThisWeek, Later, Past };
    Group group { Group::None };
    std::size_t index { 0 }; // the entry's position in the document
};

// One row per entry, in the order to show; `group` is None for news and for an undated list.
std::vector<DatedRow> dated_order(const std::vector<std::optional<ContentDate>>& dates, DatedList kind, const LocalMoment& now);

}
