// The guide's lookups, its categories' table, and the one walk of what the home reaches under
// the two rules (search's and the offline plan's), which part only on entries naming nothing.
#include "app/guide/GuideContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace guida {
namespace {

// A card with only its id set, which is enough here because the tests compare ids and pointers.
SchedaPtr card(int id)
{
    auto c = std::make_shared<classScheda>();
    c->id = id;
    return c;
}

// An id of -1 names nothing on its side, so entry(2, -1) points at card 2 alone and entry(-1, 0)
// at list 0 alone. The entries it carries are its own next level, null unless given.
classResources entry(int scheda, int voci, ResourceList carried = nullptr) { return classResources { scheda, voci, std::move(carried) }; }

ResourceList level(std::vector<classResources> entries) { return std::make_shared<std::vector<classResources>>(std::move(entries)); }

// Cards 0 and 2 exist, card 1 is a hole; list 0 (holding card 2) exists, list 1 is a hole.
struct SmallGuide : GuideContent {
    // A record's place in its vector is its id, so the null at index 1 keeps card 2 at index 2.
    SmallGuide()
    {
        list_of_all_schede = { card(0), nullptr, card(2) };
        auto list = std::make_shared<classVoci>();
        list->id = 0;
        list->list_of_resources = level({ entry(2, -1) });
        list_of_all_liste = { list, nullptr };
    }
};

// Writes the visits in the order they come, "S" for a card and "L" for a list, so one string
// comparison checks the order, the ids and that nothing is visited twice.
std::string walked(const GuideContent& guide, const ResourceList& from, GuideContent::Reach rule)
{
    std::string out;
    GuideContent::Visitor visit;
    visit.card = [&out](int id, const SchedaPtr&) { out += (std::string("S") += std::to_string(id)) += " "; };
    visit.list = [&out](int id, const VociPtr&) { out += (std::string("L") += std::to_string(id)) += " "; };
    GuideContent::walk({ from }, guide.list_of_all_schede, guide.list_of_all_liste, rule, visit);
    return out;
}

TEST(GuideContent, LookupsGiveNothingForAnIdThatNamesNothing)
{
    SmallGuide g;
    EXPECT_EQ(g.scheda(0), g.list_of_all_schede[0]);
    EXPECT_EQ(g.scheda(2)->id, 2);
    // Three cards are held: 1 is the hole, 3 the first id past the end.
    for (int id : { -1, 1, 3, 1000 })
        EXPECT_EQ(g.scheda(id), nullptr) << id;
    EXPECT_EQ(g.lista(0), g.list_of_all_liste[0]);
    for (int id : { -1, 1, 2 })
        EXPECT_EQ(g.lista(id), nullptr) << id;
}

TEST(GuideContent, TheHomeHasSevenCategoriesInButtonOrderAndTheNewsBeside)
{
    GuideContent g;
    EXPECT_FALSE(g.has_categories());
    // Fills each category through its pointer to member, so a row bound to the wrong field would
    // leave another one null.
    for (auto& c : GuideContent::categories())
        g.*c.list = make_resource_list();
    EXPECT_TRUE(g.has_categories());
    std::vector<ResourceList> expected { g.resNotizie, g.resMangiare, g.resShop, g.resSport, g.resServizi, g.resProdotti, g.resEventi };
    EXPECT_EQ(g.home_categories(), expected);
    std::vector<std::string> keys, names;
    for (auto& c : GuideContent::categories()) {
        keys.push_back(c.key);
        names.push_back(c.name);
    }
    // The table has eight rows while home_categories() gives seven: the last row, the news, is in
    // the table but not among the home's categories.
    EXPECT_EQ(keys, (std::vector<std::string> { "notizie", "mangiare", "shop", "sport", "servizi", "prodotti", "eventi", "news" }));
    EXPECT_EQ(names.back(), "resNews");
}

TEST(GuideContent, TheTwoRulesOfTheWalkPartOnlyOnEntriesThatNameNothing)
{
    SmallGuide g;
    using R = GuideContent::Reach;
    // Each row gives the visits expected under Records and then under Entries. For entry(5, 0),
    // card 5 is past the end: Records turns to list 0 and gives "L0 S2 ", Entries gives nothing.
    // For entry(1, 0), card 1 is a hole within the range, and neither rule turns to the list.
    struct Case {
        const char* what;
        ResourceList from;
        std::string records, entries;
    } cases[] = {
        { "cards and a list, each once", level({ entry(0, -1), entry(-1, 0), entry(0, -1), entry(-1, 0) }), "S0 L0 S2 ", "S0 L0 S2 " },
        { "a card id past the end beside a list id", level({ entry(5, 0) }), "L0 S2 ", "" },
        { "a card id on a hole beside a list id", level({ entry(1, 0) }), "", "" },
        { "a hole in the lists carrying its entries", level({ entry(-1, 1, level({ entry(0, -1) })) }), "", "S0 " },
        { "a list id past the end carrying its entries", level({ entry(-1, 7, level({ entry(0, -1) })) }), "", "S0 " },
        { "the entries a list entry carries win over its record's", level({ entry(-1, 0, level({ entry(0, -1) })) }), "L0 S0 ", "L0 S0 " },
        { "a list id followed once, whatever it carries", level({ entry(-1, 7, level({ entry(0, -1) })), entry(-1, 7, level({ entry(2, -1) })) }),
            "", "S0 " },
        { "no list at all", nullptr, "", "" },
    };
    for (const Case& c : cases) {
        // Both rules walk the same starting level, so a difference between the two strings comes
        // from the rule alone.
        EXPECT_EQ(walked(g, c.from, R::Records), c.records) << c.what;
        EXPECT_EQ(walked(g, c.from, R::Entries), c.entries) << c.what;
    }
}

}
}
