/*
 * Orders a dated list by sorting rows that point back to the entries through their index, so the
 * entries themselves stay where they are. Events are first put in a group relative to `now`, and
 * the group outranks the start time. The sort is stable, which is what keeps equal and undated
 * entries in document order.
 */
#include "app/list/DatedOrder.h"

#include <algorithm>

namespace guida {

namespace {

DatedRow::Group group_of(const ContentDate& date, const LocalMoment& now)
{
    if (date.ended_before(now))
        return DatedRow::Group::Past;
    // Started already, or starting today: it is on today.
    if (date.first <= now.date)
        return DatedRow::Group::Today;
    // With Monday as 0, a Thursday (3) adds 3 days. On a Sunday nothing is added, so an event
    // starting tomorrow is already Later.
    const CivilDate sunday = now.date.plus_days(6 - now.date.weekday());
    return date.first <= sunday ? DatedRow::Group::ThisWeek : DatedRow::Group::Later;
}

}

std::vector<DatedRow> dated_order(const std::vector<std::optional<ContentDate>>& dates, DatedList kind, const LocalMoment& now)
{
    std::vector<DatedRow> rows;
    rows.reserve(dates.size());
    const bool any = std::any_of(dates.begin(), dates.end(), [](auto& d) { return d.has_value(); });
    for (std::size_t i = 0; i < dates.size(); ++i) {
        DatedRow row { DatedRow::Group::None, i };
        if (any && kind == DatedList::Events)
            row.group = dates[i] ? group_of(*dates[i], now) : DatedRow::Group::Later;
        rows.push_back(row);
    }
    if (!any)
        return rows;
    // Reads the date without a test: call it only for rows known to have one.
    auto start = [&](const DatedRow& r) { return dates[r.index]->start_minutes(); };
    std::stable_sort(rows.begin(), rows.end(), [&](const DatedRow& a, const DatedRow& b) {
        const bool da = dates[a.index].has_value(), db = dates[b.index].has_value();
        if (kind == DatedList::News) {
            if (da != db)
                return da;
            return da && start(a) > start(b);
        }
        // Relies on the order of the enum's values, in which Past is last.
        if (a.group != b.group)
            return a.group < b.group;
        if (da != db)
            return da;
        if (!da)
            return false;
        // What is over: the one that ended last first.
        return a.group == DatedRow::Group::Past ? start(a) > start(b) : start(a) < start(b);
    });
    return rows;
}

}
