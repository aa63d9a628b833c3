// Search through the automation driver, as a visitor types: the results level and its title,
// what is and is not covered, other languages, opening a result and coming back to the query,
// editing keys, and the way home ending the search.
#include "ScenarioHarness.h"

#include <algorithm>
#include <functional>

using namespace guida::scenario;

namespace {

// The Italian text comes first and the English second, the order the language numbers 1 and 2 pick
// from. Nothing is escaped, so a quote or backslash in an argument would break the guide's JSON.
std::string texts(const std::string& it, const std::string& en) { return "[\"" + it + "\",\"" + en + "\"]"; }

// The same pair serves as category and title, so a test can expect one text wherever the card is
// named. Without descriptions the field is still written, as a pair of empty strings.
std::string card(const std::string& folder, const std::string& it, const std::string& en, const std::string& desc_it = "",
    const std::string& desc_en = "")
{
    return R"({"tipo":"scheda","local_folder_path":")" + folder + R"(","icona":"","categoria":)" + texts(it, en) + R"(,"titolo":)"
        + texts(it, en) + R"(,"descrizione":)" + texts(desc_it, desc_en) + "}";
}

// Unlike the other texts, categoria is JSON already, so a caller can pass a texts() pair or the
// one-element array of the dropped list. The entries are finished JSON objects too: the first is
// added without a comma and later ones with it, so A and B become "A,B" and no entries give an
// empty array.
std::string list(const std::string& folder, const std::string& categoria, const std::vector<std::string>& voci)
{
    std::string v;
    for (auto& e : voci)
        v += (v.empty() ? "" : ",") + e;
    return R"({"tipo":"lista","local_folder_path":")" + folder + R"(","icona":"","categoria":)" + categoria + R"(,"voci":[)" + v + "]}";
}

struct Result {
    std::string kind;
    int id;
    std::string titolo;
    std::string lingua;
    friend bool operator==(const Result&, const Result&) = default;
};

// The kind, id and title must be present in each result; the language may be absent and then
// becomes an empty string, which show() leaves out.
std::vector<Result> results(const json& st)
{
    std::vector<Result> out;
    for (auto& r : st["search"]["results"])
        out.push_back({ r["kind"], r["id"], r["titolo"], r.value("lingua", "") });
    return out;
}

// Comparing these strings rather than the vectors makes a failed check print both lists readably,
// and the order of the results counts. A card 4 matched in language 2 reads "scheda 4 Anagrafe @2;
// ", and no results give an empty string.
std::string show(const std::vector<Result>& v)
{
    std::string s;
    for (auto& r : v)
        s.append(r.kind).append(" ").append(std::to_string(r.id)).append(" ").append(r.titolo).append(r.lingua.empty() ? "" : " @").append(r.lingua).append("; ");
    return s;
}

// GoogleTest builds a new fixture for each test, so a query, focus or language left by one test
// does not reach the next.
class SearchScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cards in walk order: 0 Caffè, 1 hidden (its list is dropped), 2 Trattoria, 3 Pizzeria,
        // 4 Anagrafe, 5 the news card. Lists: 0 Ristoranti (the dropped one gave its number back).
        s.write_guide(R"({"interfaceId":1,"notizie":[)" + card("n/caffe", "Caffè Centrale", "Central Café", "Colazioni in piazza", "Breakfast")
            + "," + list("n/nascosta", R"(["***"])", { card("n/nascosta/f", "Farmacia nascosta", "Hidden pharmacy") }) + R"(],"mangiare":[)"
            + list("m/ristoranti", texts("Ristoranti", "Restaurants"),
                { card("m/r/gina", "Trattoria da Gina", "Trattoria da Gina", "Cucina di casa"),
                    card("m/r/mulino", "Pizzeria Il Mulino", "Il Mulino pizzeria", "Forno a legna", "Wood-fired oven") })
            + R"(],"servizi":[)" + card("s/anagrafe", "Anagrafe", "Registry office", "Carta d'identità", "Identity cards")
            + R"(],"news":[)" + card("news/farmacia", "Farmacia di turno", "Pharmacy on duty") + "]}");
        // The guide has to be written before the start. If the readiness check below fails,
        // GoogleTest does not run the test's body.
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
    Scenario s;
};

}

TEST_F(SearchScenario, TypingShowsTheResultsLevelWithoutAskingTheServer)
{
    // Requests made while starting are dropped here, so the check at the end sees just those
    // caused by the search.
    s.server().clear_requests();
    // The query has capitals and no accent while the title is "Caffè Centrale", so this also shows
    // that neither matters for a match.
    auto e = s.run({ "tap txtCerca", "type CAFFE", "until screens.voci true" });
    s.settle();
    EXPECT_EQ(Scenario::errors(e), 0);
    auto st = s.state();
    EXPECT_EQ(st["search"]["query"], "CAFFE");
    EXPECT_EQ(show(results(st)), show({ { "scheda", 0, "Caffè Centrale", "" } }));
    EXPECT_EQ(st["title"], "Cerca: CAFFE");
    EXPECT_TRUE(st["screens"]["voci"]);
    EXPECT_FALSE(st["screens"]["scheda"]) << "a lone result is a list of one, not an opened card";
    ASSERT_EQ(st["stack"].size(), 1u);
    // The single level holds one entry, whose first number is the card's id, 0.
    EXPECT_EQ(st["stack"][0], json::parse("[[0,-1]]"));
    EXPECT_TRUE(s.server().requests().empty()) << "searching asks the server nothing";
}

TEST_F(SearchScenario, CoversTheCategoriesButNotDroppedListsOrTheNews)
{
    // The word stands both in the card of the dropped list and in the news card, so one empty
    // result covers both exclusions.
    s.run({ "tap txtCerca", "type farmacia" });
    EXPECT_TRUE(results(s.state()).empty());
    EXPECT_EQ(s.state()["search"]["indexed"], 5) << "Caffè, Ristoranti, its two cards, Anagrafe";
    // Escape empties the field, otherwise "ristor" would be added to "farmacia". It also takes the
    // focus away, hence the second tap.
    s.run({ "key ESCAPE", "tap txtCerca", "type ristor" });
    EXPECT_EQ(show(results(s.state())), show({ { "lista", 0, "Ristoranti", "" } }));
}

TEST_F(SearchScenario, AWordOfAnotherLanguageIsFoundAndMarkedWithItsFlag)
{
    // Italian is the chosen language and "registry" stands in the English title alone, so the
    // result keeps its Italian title and carries language 2, where the match was found.
    s.run({ "tap txtCerca", "type registry" });
    auto st = s.state();
    EXPECT_EQ(show(results(st)), show({ { "scheda", 4, "Anagrafe", "2" } })) << "titled in the chosen language";
    auto flag = s.run_line("dump");
    std::string tree = flag.back()["root"].dump();
    // This looks for a piece of the serialized tree, so it depends on the name and shown fields
    // being neighbours in that order. The check for no flag at the end of the test relies on the
    // same form.
    EXPECT_NE(tree.find(R"("name":"imgLingua","shown":true)"), std::string::npos) << "the entry shows the English flag";

    // With English chosen the same result is an ordinary one.
    s.run({ "tap BtnLingue", "tap Flag#1", "until idLingua \"2\"" });
    s.settle();
    st = s.state();
    EXPECT_EQ(st["idLingua"], "2");
    // Nothing was typed again: the kept query is answered anew in English, and as the match is now
    // in the chosen language the mark is gone.
    EXPECT_EQ(show(results(st)), show({ { "scheda", 4, "Registry office", "" } }));
    tree = s.run_line("dump").back()["root"].dump();
    EXPECT_EQ(tree.find(R"("name":"imgLingua","shown":true)"), std::string::npos);
}

TEST_F(SearchScenario, BackFromAnOpenedCardOrListReturnsToTheResultsWithTheQueryKept)
{
    // The second word is just the beginning of "Gina", so a query may end in an unfinished word.
    s.run({ "tap txtCerca", "type trattoria gi" });
    EXPECT_EQ(show(results(s.state())), show({ { "scheda", 2, "Trattoria da Gina", "" } }));
    s.run({ "tap Voce#0", "until screens.scheda true" });
    s.settle();
    auto st = s.state();
    EXPECT_TRUE(st["screens"]["scheda"]);
    EXPECT_EQ(st["scheda"]["title"], "Trattoria da Gina");
    s.run({ "tap BtnCloseScheda", "until screens.scheda false" });
    s.settle();
    st = s.state();
    EXPECT_FALSE(st["screens"]["scheda"]);
    EXPECT_TRUE(st["screens"]["voci"]);
    EXPECT_EQ(st["search"]["query"], "trattoria gi");
    EXPECT_EQ(st["title"], "Cerca: trattoria gi");

    // A list opened from the results is a level above them.
    s.run({ "tap txtCercaVoci", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE",
        "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "type ristoranti" });
    // Twelve backspaces removed "trattoria gi" (9 + 1 + 2 characters), which leaves "ristoranti"
    // as the whole query.
    st = s.state();
    ASSERT_EQ(show(results(st)), show({ { "lista", 0, "Ristoranti", "" } }));
    // Level 0 is the results and level 1 the opened list. Its first entry is card 2, so the wait
    // ends once the list's own cards, 2 and 3, are there.
    s.run({ "tap Voce#0", "until stack.1.0 [2,-1]" });
    s.settle();
    st = s.state();
    EXPECT_EQ(st["stack"].size(), 2u);
    EXPECT_EQ(st["stack"][1], json::parse("[[2,-1],[3,-1]]"));
    // The path reads as null once the upper level is gone, which is how the wait knows that the
    // results are on top again.
    s.run({ "tap BtnBackVoci", "until stack.1 null" });
    s.settle();
    st = s.state();
    EXPECT_EQ(st["stack"].size(), 1u);
    EXPECT_EQ(st["search"]["query"], "ristoranti");
    EXPECT_EQ(show(results(st)), show({ { "lista", 0, "Ristoranti", "" } }));
    EXPECT_EQ(st["title"], "Cerca: ristoranti");

    // Home ends the search; the next search starts empty.
    s.run({ "tap BtnBackToHome", "until screens.voci false" });
    s.settle();
    st = s.state();
    EXPECT_FALSE(st["screens"]["voci"]);
    EXPECT_EQ(st["search"]["query"], "");
    EXPECT_TRUE(st["search"]["results"].empty());
    auto e = s.run({ "type x" });
    EXPECT_EQ(Scenario::errors(e), 1) << "the field no longer has the focus";
}

TEST_F(SearchScenario, BackspaceEditsAndEscapeEmptiesAndLeavesTheField)
{
    // Two letters too many are not forgiven. Deleting one leaves "pizzeriaz", a single letter away
    // from "pizzeria", and the card is found.
    s.run({ "tap txtCerca", "type pizzeriazz" });
    auto st = s.state();
    EXPECT_TRUE(results(st).empty());
    auto tree = s.run_line("dump").back()["root"].dump();
    EXPECT_NE(tree.find("Nessun risultato"), std::string::npos);
    s.run({ "key BACKSPACE" });
    st = s.state();
    EXPECT_EQ(st["search"]["query"], "pizzeriaz");
    EXPECT_EQ(show(results(st)), show({ { "scheda", 3, "Pizzeria Il Mulino", "" } })) << "one typo forgiven";
    s.run({ "key ESCAPE", "until screens.voci false" });
    s.settle();
    st = s.state();
    EXPECT_EQ(st["search"]["query"], "");
    EXPECT_FALSE(st["screens"]["voci"]) << "an empty query leaves the results";
    // Escape took the focus along with the text, so typing is refused with one error.
    EXPECT_EQ(Scenario::errors(s.run({ "type a" })), 1);
}

TEST_F(SearchScenario, TypeNeedsAFocusedField)
{
    auto e = s.run({ "type caffe" });
    ASSERT_EQ(Scenario::errors(e), 1);
    EXPECT_EQ(s.state()["search"]["query"], "");
}

// It uses no fixture because it needs a guide of its own, with more cards than the limit of
// entries.
TEST(SearchScenarioMany, AtMostAHundredEntriesAndALineForTheRest)
{
    Scenario s;
    std::string cards;
    for (int i = 0; i < 105; ++i)
        cards += std::string(i ? "," : "") + card("n/bar" + std::to_string(i), "Bar " + std::to_string(i), "Bar " + std::to_string(i));
    s.write_guide(R"({"interfaceId":1,"notizie":[)" + cards + "]}");
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap txtCerca", "type bar", "until search.shown 100" });
    s.settle();
    auto st = s.state();
    // All 105 matches stay in the results while the screen and its level take 100, so the closing
    // line speaks of the other 5.
    EXPECT_EQ(st["search"]["results"].size(), 105u);
    EXPECT_EQ(st["search"]["shown"], 100);
    EXPECT_EQ(st["stack"][0].size(), 100u);
    auto tree = s.run_line("dump").back()["root"].dump();
    EXPECT_NE(tree.find("Altri 5 risultati"), std::string::npos);
    // The second space is part of the typed text, so the query grows from "bar" to "bar 99", which
    // fits one card of Bar 0 to Bar 104.
    s.run({ "type  99", "until search.shown 1" });
    s.settle();
    st = s.state();
    ASSERT_EQ(st["search"]["results"].size(), 1u) << "a longer query narrows";
    EXPECT_EQ(st["search"]["results"][0]["titolo"], "Bar 99");
    tree = s.run_line("dump").back()["root"].dump();
    EXPECT_EQ(tree.find("risultati"), std::string::npos);
}

TEST_F(SearchScenario, ATypoIsForgivenTheMatchIsShownAndAnEmptiedQueryKeepsTheResults)
{
    // One letter is missing from "pizzeria"; the result is flagged as forgiven.
    s.run({ "tap txtCerca", "type pizeria" });
    auto st = s.state();
    ASSERT_EQ(show(results(st)), show({ { "scheda", 3, "Pizzeria Il Mulino", "" } }));
    EXPECT_EQ(st["search"]["results"][0]["forgiven"], true);

    // A match outside the title shows the words around it, the matched one marked.
    s.run({ "key ESCAPE", "tap txtCerca", "type legna" });
    st = s.state();
    ASSERT_EQ(show(results(st)), show({ { "scheda", 3, "Pizzeria Il Mulino", "" } }));
    EXPECT_EQ(st["search"]["results"][0]["snippet"], "Forno a <color=#0b4f4a>legna</color>");
    auto tree = s.run_line("dump").back()["root"].dump();
    EXPECT_NE(tree.find("Forno a <color=#0b4f4a>legna</color>"), std::string::npos) << "the entry shows it";
    // In a line of its own under the name, smaller than the name.
    json name, excerpt;
    // A std::function lets the lambda call itself. An inactive node ends the walk for its whole
    // subtree, so hidden labels are not picked up. The nodes found are copied, and each variable
    // stays null if there was no match.
    std::function<void(const json&)> find = [&](const json& n) {
        if (!n.value("active", false))
            return;
        // The home's tiles have captions of this name too, so the text must match as well. Full
        // equality also proves that the excerpt was not appended to the name.
        if (n["name"] == "txtCategoria" && n.value("text", "") == "Pizzeria Il Mulino")
            name = n;
        if (n["name"] == "txtEstratto")
            excerpt = n;
        for (auto& c : n["children"])
            find(c);
    };
    find(s.run_line("dump").back()["root"]);
    ASSERT_FALSE(name.is_null()) << "the name alone in its label";
    ASSERT_FALSE(excerpt.is_null());
    EXPECT_EQ(excerpt["text"], "Forno a <color=#0b4f4a>legna</color>");
    EXPECT_LT(excerpt["fontSize"].get<double>(), name["fontSize"].get<double>());

    // Every letter deleted: the results screen stays, empty, with its field, to type again.
    s.run({ "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "key BACKSPACE", "until search.query \"\"" });
    st = s.state();
    EXPECT_TRUE(st["screens"]["voci"]) << "emptying the query keeps the results screen";
    // Typing began in the home's field, but the focus is now in the one on the results screen.
    // Five backspaces emptied "legna" without losing it, unlike Escape.
    EXPECT_EQ(st["focus"], "txtCercaVoci#0");
    EXPECT_TRUE(results(st).empty());
    tree = s.run_line("dump").back()["root"].dump();
    EXPECT_EQ(tree.find("Nessun risultato"), std::string::npos) << "nothing asked, nothing missing";
    // No tap comes first, so this works only if the field kept its focus. The query lacks one
    // letter of "ristoranti".
    s.run({ "type ristornti" });
    EXPECT_EQ(show(results(s.state())), show({ { "lista", 0, "Ristoranti", "" } }));
}

TEST_F(SearchScenario, TheReaderSaysHowManyResultsOnceTypingPauses)
{
    // SetUp has already started the player without the reader, so it is started again with the
    // option, and readiness is checked anew.
    s.start({ "--screen-reader" });
    ASSERT_EQ(s.ready(), "ready");
    // The 1.5 seconds are the pause after which the count is spoken; without them the events could
    // end before the announcement.
    auto e = s.run({ "tap txtCerca", "type pizzeria", "seconds 1.5" });
    auto said = Scenario::of(e, "speech", "text");
    EXPECT_NE(std::find(said.begin(), said.end(), "pizzeria: 1 risultato"), said.end()) << ::testing::PrintToString(said);
    e = s.run({ "type zz", "seconds 1.5" });
    said = Scenario::of(e, "speech", "text");
    EXPECT_NE(std::find(said.begin(), said.end(), "pizzeriazz: Nessun risultato"), said.end());
}
