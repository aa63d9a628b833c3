// The language menu: a modal layer over the home that keeps the focus while open, names its
// flags and marks the chosen one; the choice is kept, and a first start takes the system's
// language when the guide offers it.
#include "ScenarioHarness.h"

using namespace guida::scenario;

namespace {

// The first node named `name` in the tree, or null.
const json* find(const json& node, const std::string& name)
{
    if (node.value("name", "") == name)
        return &node;
    for (auto& c : node["children"])
        if (const json* found = find(c, name))
            return found;
    return nullptr;
}

json tree(Scenario& s)
{
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree")
            return e["root"];
    return {};
}

bool menu_open(Scenario& s)
{
    json t = tree(s);
    const json* menu = find(t, "pnlContainerButtons");
    return menu && (*menu)["active"] == true;
}

class LanguageMenuScenario : public ::testing::Test {
protected:
    void SetUp() override { s.copy_demo(); }
    Scenario s;
};

}

TEST_F(LanguageMenuScenario, ATapOutsideClosesItAndGoesNoFurther)
{
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnLingue", "frames 2" });
    ASSERT_TRUE(menu_open(s));
    // A real tap on the Sport tile, which lies under the veil.
    json t = tree(s);
    const json* sport = find(t, "BtnSport");
    ASSERT_TRUE(sport && sport->contains("hit"));
    const auto& hit = (*sport)["hit"];
    const int x = int(hit[0].get<float>() + hit[2].get<float>() / 2), y = int(hit[1].get<float>() + hit[3].get<float>() / 2);
    s.run({ "click " + std::to_string(x) + " " + std::to_string(y), "frames 10" });
    EXPECT_FALSE(menu_open(s));
    auto st = s.state();
    EXPECT_FALSE(st["screens"]["scheda"]) << "the tap closed the menu and opened nothing";
    EXPECT_FALSE(st["screens"]["voci"]);
}

TEST_F(LanguageMenuScenario, FlagsAreNamedTheChosenIsMarkedAndTheFocusStaysInsideThenReturns)
{
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnLingue", "frames 2" });
    EXPECT_EQ(s.state()["focus"], "Flag#0") << "the focus moves to the chosen language";
    EXPECT_FALSE(s.state()["screens"]["voci"]);
    json t = tree(s);
    std::vector<std::string> names, labels;
    std::vector<bool> marks;
    for (auto& flag : (*find(t, "pnlContainerButtons"))["children"]) {
        names.push_back((*find(flag, "txtNomeLingua"))["text"]);
        marks.push_back((*find(flag, "imgScelta"))["active"].get<bool>());
        labels.push_back(flag["label"]);
    }
    EXPECT_EQ(names, (std::vector<std::string> { "Italiano", "English", "Deutsch" }));
    EXPECT_EQ(marks, (std::vector<bool> { true, false, false }));
    EXPECT_EQ(labels[0], "Italiano, selezionato");
    EXPECT_EQ(labels[1], "English");

    // Tab goes round the menu only: its flags and its own close control.
    for (int i = 0; i < 7; ++i) {
        s.run_line("key TAB");
        std::string focus = s.state()["focus"];
        EXPECT_TRUE(focus.rfind("Flag#", 0) == 0 || focus == "pnlContainerButtons#0") << focus;
    }
    // Choose German with the keyboard: the menu closes and the focus is back on the flag button.
    while (s.state()["focus"] != "Flag#2")
        s.run_line("key TAB");
    s.run({ "key ENTER", "until idLingua \"3\"" });
    EXPECT_FALSE(menu_open(s));
    EXPECT_EQ(s.state()["focus"], "BtnLingue#0");
    EXPECT_EQ(s.state()["prefs"]["Lingua"], "deutsch");
    s.run({ "key TAB" });
    EXPECT_NE(s.state()["focus"].get<std::string>().rfind("Flag#", 0), 0u) << "no trap once it is closed";
}

TEST_F(LanguageMenuScenario, TheChoiceIsKeptAndAFirstStartTakesTheSystemsLanguage)
{
    // A first start on a German system.
    s.start({ "--language", "de" });
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_EQ(s.state()["idLingua"], "3");
    // The citizen chooses English; the next start keeps it, whatever the system says.
    s.run({ "tap BtnLingue", "tap Flag#1", "until idLingua \"2\"" });
    s.start({ "--language", "de" });
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_EQ(s.state()["idLingua"], "2");
}

TEST_F(LanguageMenuScenario, ASystemLanguageTheGuideDoesNotOfferStartsOnTheFirst)
{
    s.start({ "--language", "fr" });
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_EQ(s.state()["idLingua"], "1");
}
