#include "app/search/GuideSources.h"

namespace guida::search {

namespace {

struct Walk {
    const std::vector<SchedaPtr>& schede;
    const std::vector<VociPtr>& liste;
    std::vector<bool> seen_scheda, seen_lista;
    std::vector<Source> out;

    void entries(const ResourceList& list)
    {
        if (!list)
            return;
        for (const classResources& r : *list) {
            if (r.id_classScheda >= 0 && std::size_t(r.id_classScheda) < schede.size()) {
                const auto& s = schede[std::size_t(r.id_classScheda)];
                if (!s || seen_scheda[std::size_t(r.id_classScheda)])
                    continue;
                seen_scheda[std::size_t(r.id_classScheda)] = true;
                out.push_back({ Kind::Scheda, r.id_classScheda, &s->titolo, &s->categoria, &s->descrizione });
            } else if (r.id_classVoci >= 0 && std::size_t(r.id_classVoci) < liste.size()) {
                const auto& v = liste[std::size_t(r.id_classVoci)];
                if (!v || seen_lista[std::size_t(r.id_classVoci)])
                    continue;
                seen_lista[std::size_t(r.id_classVoci)] = true;
                // A list is known by its caption alone: that is its title.
                out.push_back({ Kind::Lista, r.id_classVoci, &v->categoria, nullptr, nullptr });
                // What a tap on the list would show.
                entries(r.m_resources ? r.m_resources : v->list_of_resources);
            }
        }
    }
};

}

std::vector<Source> guide_sources(const std::vector<ResourceList>& categories, const std::vector<SchedaPtr>& schede,
    const std::vector<VociPtr>& liste)
{
    Walk walk { schede, liste, std::vector<bool>(schede.size()), std::vector<bool>(liste.size()), {} };
    for (const auto& category : categories)
        walk.entries(category);
    return std::move(walk.out);
}

}
