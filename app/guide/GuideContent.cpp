/*
 * Finds cards and lists by position or folder, and walks nested entries depth first, reporting the
 * records it reaches to a visitor. walk() makes one Walk, whose entries() calls itself for nested
 * lists while card() and first_time_list() drop repeats through shared marks. The installed guide
 * is a plain process-wide pointer that owns nothing.
 */
#include "app/guide/GuideContent.h"

namespace guida {

namespace {

GuideContent* g_installed = nullptr;

template <class T>
std::shared_ptr<T> at(const std::vector<std::shared_ptr<T>>& records, int id)
{
    // An empty slot gives null just as an id out of range does, so callers need one test.
    return id >= 0 && std::size_t(id) < records.size() ? records[std::size_t(id)] : nullptr;
}

struct Walk {
    const std::vector<SchedaPtr>& schede;
    const std::vector<VociPtr>& liste;
    GuideContent::Reach rule;
    const GuideContent::Visitor& visit;
    // Sized once from the vectors above, so a visitor must not add cards or lists during the walk.
    std::vector<bool> seen_scheda = std::vector<bool>(schede.size());
    std::vector<bool> seen_lista = std::vector<bool>(liste.size());
    std::vector<int> seen_unrecorded; // list ids without a record, followed once (Entries)

    void card(int id, const SchedaPtr& s)
    {
        // A non-null record came from at(), which proves the id in range for the index.
        if (!s || seen_scheda[std::size_t(id)])
            return;
        seen_scheda[std::size_t(id)] = true;
        if (visit.card)
            visit.card(id, s);
    }

    bool first_time_list(int id)
    {
        if (std::size_t(id) < liste.size()) {
            if (seen_lista[std::size_t(id)])
                return false;
            // Marked before its entries are followed, so a list that contains itself ends the
            // recursion.
            seen_lista[std::size_t(id)] = true;
            return true;
        }
        for (int seen : seen_unrecorded)
            if (seen == id)
                return false;
        seen_unrecorded.push_back(id);
        return true;
    }

    void entries(const ResourceList& list)
    {
        if (!list)
            return;
        for (const classResources& r : *list) {
            if (rule == GuideContent::Reach::Records) {
                if (SchedaPtr s = at(schede, r.id_classScheda)) {
                    card(r.id_classScheda, s);
                } else if (VociPtr v = at(liste, r.id_classVoci)) {
                    // With 10 cards, card id 99 and list id 2 lead to list 2 here, while Entries
                    // stops at the card id.
                    if (r.id_classScheda >= 0 && std::size_t(r.id_classScheda) < schede.size())
                        continue; // the card id is in range, only its record is missing
                    if (!first_time_list(r.id_classVoci))
                        continue;
                    if (visit.list)
                        visit.list(r.id_classVoci, v);
                    entries(r.m_resources ? r.m_resources : v->list_of_resources);
                }
            } else if (r.id_classScheda >= 0) {
                if (SchedaPtr s = at(schede, r.id_classScheda))
                    card(r.id_classScheda, s);
            } else if (r.id_classVoci >= 0) {
                if (!first_time_list(r.id_classVoci))
                    continue;
                VociPtr v = at(liste, r.id_classVoci);
                if (v && visit.list)
                    visit.list(r.id_classVoci, v);
                // The entry's own resources win over the record's; as an id is followed once, the
                // first entry met decides which are walked.
                entries(r.m_resources ? r.m_resources : v ? v->list_of_resources : ResourceList());
            }
        }
    }
};

}

GuideContent::~GuideContent()
{
    // A guide already replaced by another install must leave its successor's pointer alone.
    if (g_installed == this)
        g_installed = nullptr;
}

GuideContent* GuideContent::installed() { return g_installed; }

void GuideContent::install(GuideContent* guide) { g_installed = guide; }

SchedaPtr GuideContent::scheda_by_folder(std::string_view folder) const
{
    // Otherwise an empty folder would match the first card that has none.
    if (folder.empty())
        return nullptr;
    for (const SchedaPtr& card : list_of_all_schede)
        if (card && card->local_folder_path == folder)
            return card;
    return nullptr;
}

SchedaPtr GuideContent::scheda(int id) const { return at(list_of_all_schede, id); }

VociPtr GuideContent::lista(int id) const { return at(list_of_all_liste, id); }

const std::array<GuideContent::Category, 8>& GuideContent::categories()
{
    static const std::array<Category, 8> table { {
        { "notizie", &GuideContent::resNotizie, "resNotizie" },
        { "mangiare", &GuideContent::resMangiare, "resMangiare" },
        { "shop", &GuideContent::resShop, "resShop" },
        { "sport", &GuideContent::resSport, "resSport" },
        { "servizi", &GuideContent::resServizi, "resServizi" },
        { "prodotti", &GuideContent::resProdotti, "resProdotti" },
        { "eventi", &GuideContent::resEventi, "resEventi" },
        { "news", &GuideContent::resNews, "resNews" },
    } };
    return table;
}

std::vector<ResourceList> GuideContent::home_categories() const
{
    std::vector<ResourceList> out;
    // Lists not made yet go in as null, which entries() skips, so an early walk visits nothing.
    for (const Category& c : categories())
        if (c.list != &GuideContent::resNews)
            out.push_back(this->*c.list);
    return out;
}

void GuideContent::walk(const std::vector<ResourceList>& from, const std::vector<SchedaPtr>& schede, const std::vector<VociPtr>& liste,
    Reach rule, const Visitor& visit)
{
    // One Walk serves all the lists, so a card found in two categories is visited once.
    Walk w { schede, liste, rule, visit };
    for (const ResourceList& list : from)
        w.entries(list);
}

}
