/*
 * Flattens the guide into search sources: the walk calls back for each card or list, and the
 * callbacks append in that order.
 */
#include "app/search/GuideSources.h"

#include "app/guide/GuideContent.h"

namespace guida::search {

std::vector<Source> guide_sources(const std::vector<ResourceList>& categories, const std::vector<SchedaPtr>& schede,
    const std::vector<VociPtr>& liste)
{
    std::vector<Source> out;
    GuideContent::Visitor visit;
    // The addresses point at strings inside the record, not at the `s` handle.
    visit.card = [&out](int id, const SchedaPtr& s) { out.push_back({ Kind::Scheda, id, &s->titolo, &s->categoria, &s->descrizione }); };
    // A list is known by its caption alone: that is its title.
    visit.list = [&out](int id, const VociPtr& v) { out.push_back({ Kind::Lista, id, &v->categoria, nullptr, nullptr }); };
    GuideContent::walk(categories, schede, liste, GuideContent::Reach::Records, visit);
    return out;
}

}
