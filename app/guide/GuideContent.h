// The guide as the rooms share it: every card and list the structure document built, the
// category lists of the home, the chosen language and the list stack. MANAGER fills it and is
// it (the design's names name the same fields); the rooms below the shell take it bound when
// the screens are built. Lookups by id and the walk of what the home reaches live here once.
//
// The guide a room uses is the one bound to it; one built alone (a test's fixture beside a
// controller) and the free functions that have no component read the installed guide.
#pragma once

#include "app/content/classResources.h"
#include "app/content/classScheda.h"
#include "app/content/classTextUI.h"
#include "app/content/classVoci.h"
#include "engine/media/Picture.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace guida {

class GuideContent {
public:
    // The language shown: its number counted from 1, as text ("0" until the languages stage).
    std::string idLingua { "0" };
    // Every card and list of the structure document; an entry refers to one by its position.
    std::vector<SchedaPtr> list_of_all_schede;
    std::vector<VociPtr> list_of_all_liste;
    // The positions the structure walk gives the next card and the next list.
    int id_scheda { 0 };
    int id_lista { 0 };
    // The seven categories of the home's buttons, and the news the notifications open.
    ResourceList resNotizie, resMangiare, resShop, resSport, resServizi, resProdotti, resEventi, resNews;
    // The picture an entry shows when it has none of its own.
    engine::PicturePtr imgNoImg;
    // The list levels shown, the first one lowest; the back control goes one down.
    std::vector<ResourceList> parentRes;

    GuideContent() = default;
    GuideContent(const GuideContent&) = delete;
    GuideContent& operator=(const GuideContent&) = delete;
    virtual ~GuideContent();

    // The interface texts the start-up read (InterfaceMgr's list), null where there is none.
    virtual const std::vector<classTextUI>* interface_texts() const { return nullptr; }

    // The guide of the running app: the one controller installs itself when it is created.
    static GuideContent* installed();
    // Null uninstalls; a guide uninstalls itself when it goes.
    static void install(GuideContent* guide);

    // --- lookups: null for an id that names nothing ---
    SchedaPtr scheda(int id) const;
    VociPtr lista(int id) const;
    // The card whose folder in the documents is `folder` (its identity across content
    // updates, which renumber the cards): the first such card, or null.
    SchedaPtr scheda_by_folder(std::string_view folder) const;

    // The categories in the structure document's order: its key, the list, its name in the state.
    struct Category {
        const char* key;
        ResourceList GuideContent::*list;
        const char* name;
    };
    static const std::array<Category, 8>& categories();
    // The seven lists of the home's buttons, in their order (not the news).
    std::vector<ResourceList> home_categories() const;
    // Whether the category lists exist yet: false until the first structure document made them.
    bool has_categories() const { return bool(resNotizie); }

    // --- the walk of what the home reaches ---
    // Both rules visit the cards and lists a visitor can reach from the given lists in walk
    // order (a list, then what a tap on it shows), each record once. They differ on entries
    // that name nothing:
    enum class Reach {
        // What search lists: an entry is a card when its card id names a card, else a list
        // when its list id names a list; a list without its record is not followed.
        Records,
        // What the offline plan fetches for: an entry with a card id is a card entry even when
        // the id names nothing; a list entry is followed through the entries it carries even
        // without a record of the list, and each list id is followed once.
        Entries,
    };
    struct Visitor {
        std::function<void(int id, const SchedaPtr&)> card;
        std::function<void(int id, const VociPtr&)> list;
    };
    static void walk(const std::vector<ResourceList>& from, const std::vector<SchedaPtr>& schede, const std::vector<VociPtr>& liste,
        Reach rule, const Visitor& visit);
    // The walk from the home's seven categories.
    void walk_home(Reach rule, const Visitor& visit) const { walk(home_categories(), list_of_all_schede, list_of_all_liste, rule, visit); }
};

}
