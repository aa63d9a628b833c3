/*
 * Drives the player through a small guide and checks the state it reports after each step: the
 * screens shown, the navigation stack, the title and the slideshow's page. A test sends commands
 * with run(), where an "until" line waits for a state, then reads state(), or walks the tree that
 * "dump" returns for what the state does not hold. The fixture writes the guide before start(), so
 * card numbers and entry positions in the tests depend on its content. The push test builds its
 * own Scenario, because the refusal must be set before the start-up is complete.
 */
#include "ScenarioHarness.h"

#include "app/shell/MANAGER.h"

using namespace guida::scenario;

namespace {

using Pairs = std::vector<std::vector<int>>;

// Turns one stack level into plain ints, so a whole level is compared at once. Each element must
// hold at least two numbers; further ones are ignored.
Pairs pairs(const json& j)
{
    Pairs out;
    for (auto& p : j)
        out.push_back({ p[0].get<int>(), p[1].get<int>() });
    return out;
}

class NavigationScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // sport: a lone card; servizi: a lone list; mangiare: a list of two cards and a card;
        // prodotti: two cards (its caption has two lines); eventi: two cards.
        s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/club") + R"(],"servizi":[)"
            + list("servizi/uffici", { card("servizi/anagrafe"), card("servizi/tributi") }) + R"(],"mangiare":[)"
            + list("mangiare/ristoranti", { card("mangiare/r1"), card("mangiare/r2") }) + "," + card("mangiare/bar") + R"(],"prodotti":[)"
            + card("prodotti/olio") + "," + card("prodotti/vino") + R"(],"eventi":[)" + card("eventi/sagra") + "," + card("eventi/festa")
            + "]}");
        s.start();
        // A fatal failure here keeps the test's body from running against a player that never got
        // ready.
        ASSERT_EQ(s.ready(), "ready");
    }
    Scenario s;
};

TEST_F(NavigationScenario, ACategoryWithOneCardOpensTheCardOverTheHome)
{
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    auto st = s.state();
    EXPECT_TRUE(st["screens"]["scheda"]);
    EXPECT_FALSE(st["screens"]["voci"]);
    // A lone card pushes no level; the stack holds lists of entries only.
    EXPECT_TRUE(st["stack"].empty());
    EXPECT_EQ(st["scheda"]["title"], "Titolo sport/club");
    EXPECT_FALSE(st["loading"]) << "the start-up's loading screen never covers a card";
}

TEST_F(NavigationScenario, ACategoryWithOneListShowsItsEntriesAndOneBackLeadsHome)
{
    s.run({ "tap BtnServizi", "until screens.voci true 5" });
    auto st = s.state();
    EXPECT_TRUE(st["screens"]["voci"]);
    // The numbers do not follow the JSON written in SetUp, where servizi comes before mangiare:
    // the food cards still take 1 to 3, so the offices start at 4.
    ASSERT_EQ(st["stack"].size(), 1u);
    // Cards are numbered in walk order: the sport card 0, the food cards 1..3, the offices 4, 5.
    EXPECT_EQ(pairs(st["stack"][0]), (Pairs { { 4, -1 }, { 5, -1 } })) << "only the inner list is on the stack";
    s.run({ "tap BtnBackVoci", "until screens.voci false 5" });
    st = s.state();
    EXPECT_FALSE(st["screens"]["voci"]);
    EXPECT_TRUE(st["stack"].empty());
}

TEST_F(NavigationScenario, BackThroughCategoryAndSubList)
{
    s.run({ "tap BtnMangiare", "until screens.voci true 5" });
    EXPECT_EQ(s.state()["stack"].size(), 1u);
    // Levels count from 0, so stack.1 is the sub-list: r1 and r2 are cards 1 and 2. Voce#0 is the
    // list, the first entry of mangiare.
    auto e = s.run({ "tap Voce#0", "until stack.1 [[1,-1],[2,-1]] 5" });
    EXPECT_EQ(Scenario::errors(e), 0);
    auto st = s.state();
    ASSERT_EQ(st["stack"].size(), 2u);
    EXPECT_EQ(st["title"], "Mangiare \u203A Lista mangiare/ristoranti") << "the title says where one is";
    // The first back removes only the sub-list's level, so stack.1 reads null while the category
    // stays open.
    s.run({ "tap BtnBackVoci", "until stack.1 null 5" });
    st = s.state();
    EXPECT_EQ(st["stack"].size(), 1u);
    EXPECT_EQ(st["title"], "Mangiare");
    EXPECT_TRUE(st["screens"]["voci"]);
    s.run({ "tap BtnBackVoci", "until screens.voci false 5" });
    EXPECT_FALSE(s.state()["screens"]["voci"]);
}

TEST_F(NavigationScenario, ATwoLineCaptionGivesAOneLineTitle)
{
    s.run({ "tap BtnProdotti", "until screens.voci true 5" });
    EXPECT_EQ(s.state()["title"], "Prodotti tipici");
}

TEST_F(NavigationScenario, EventsWithoutALabelAreTitledNews)
{
    // Taken before the call, so only events logged from here on are searched.
    auto from = s.mark();
    {
        // The handler is called directly and not by a tap, so the test enters the loop's scope
        // itself; the braces close it before events are read.
        engine::FrameLoop::Scope scope(s.player().loop());
        guida::MANAGER::instance->OnBtn_ShowEventi(nullptr);
    }
    bool logged = false;
    for (auto& e : s.since(from))
        logged |= e["event"] == "log" && e["text"] == "CARICATO EVENTI";
    EXPECT_TRUE(logged);
    s.run_line("until title NEWS");
    EXPECT_EQ(s.state()["title"], "NEWS");
}

TEST_F(NavigationScenario, AListEntryShowsTheMarkerACardEntryNever)
{
    s.run({ "tap BtnMangiare", "until screens.voci true 5" });
    auto tree = s.run_line("dump");
    // back() on an empty vector is undefined, so the test must stop here without a dump.
    ASSERT_FALSE(tree.empty());
    // Entries in order: the list (two cards) then the bar card.
    std::vector<bool> markers;
    // Collects one flag for each active Voce in tree order; inactive ones are skipped, or they
    // would add flags beyond the two entries.
    std::function<void(const json&)> walk = [&](const json& n) {
        if (n["name"] == "Voce" && n["active"]) {
            bool marker = false;
            std::function<void(const json&)> find = [&](const json& m) {
                if (m.contains("name") && m["name"] == "imgCategoria")
                    marker = m["shown"];
                for (auto& c : m["children"])
                    find(c);
            };
            find(n);
            markers.push_back(marker);
        }
        for (auto& c : n["children"])
            walk(c);
    };
    walk(tree.back()["root"]);
    EXPECT_EQ(markers, (std::vector<bool> { true, false }));
}

TEST_F(NavigationScenario, HomeEmptiesTheStackAndPutsTheSlideshowOnItsFirstPage)
{
    // Leaves the first page beforehand, so that index 0 at the end proves a reset and not just the
    // starting value.
    s.run({ "key RIGHT", "until scrollers.GalleryHome.nowindex 1" });
    EXPECT_EQ(s.state()["scrollers"]["GalleryHome"]["nowindex"], 1);
    s.run({ "tap BtnMangiare", "until screens.voci true 5", "tap Voce#0", "until stack.1 [[1,-1],[2,-1]] 5", "tap BtnBackToHome",
        "until screens.voci false 5" });
    auto st = s.state();
    EXPECT_TRUE(st["stack"].empty());
    EXPECT_FALSE(st["screens"]["voci"]);
    EXPECT_EQ(st["scrollers"]["GalleryHome"]["nowindex"], 0);
    EXPECT_EQ(st["scrollers"]["GalleryHome"]["pageText"], "1/2");
}

TEST_F(NavigationScenario, ALanguageChangeReachesTheEntriesWithinAFrame)
{
    s.run({ "tap BtnMangiare", "until screens.voci true 5" });
    // Exactly one frame, not an "until": a wait would also pass if the entries changed later.
    // Flag#1 is the second flag, hence idLingua "2".
    s.run({ "tap BtnLingue", "tap Flag#1", "frames 1" });
    EXPECT_EQ(s.state()["idLingua"], "2");
    auto tree = s.run_line("dump").back()["root"];
    bool english = false;
    std::function<void(const json&)> walk = [&](const json& n) {
        if (n.contains("text") && n["text"] == "Card mangiare/bar")
            english = true;
        for (auto& c : n["children"])
            walk(c);
    };
    walk(tree);
    EXPECT_TRUE(english);
}

}

namespace {

TEST(PushScenario, ARefusedPermissionStillSubscribesTheClickListener)
{
    Scenario s;
    // Two event cards, so the click opens the list screen; a lone card would open by itself.
    s.write_guide(R"({"interfaceId":1,"eventi":[)" + card("e/a") + "," + card("e/b") + "]}");
    s.start();
    s.run({ "push-permission refused" });
    ASSERT_EQ(s.ready(), "ready");
    // The recording client answers the permission request on the next frame.
    s.until([&] { return Scenario::of(s.since(0), "push", "op").size() >= 4; }, 30);
    // Read from the very first event, since the client's calls begin during start-up. The order
    // matters too: "subscribe" must still come after the refusal.
    auto ops = Scenario::of(s.since(0), "push", "op");
    EXPECT_EQ(ops, (std::vector<std::string> { "init", "permission", "consent", "subscribe" }));
    s.run({ "push-click", "seconds 2.1" });
    auto st = s.state();
    EXPECT_TRUE(st["screens"]["voci"]);
    EXPECT_EQ(st["title"], "NEWS");
}

}
