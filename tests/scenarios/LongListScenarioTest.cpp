// A list of 1,600 entries, where only the entries near the view are laid out and drawn: the
// driver still finds and taps one far down, the tree still holds every entry, and the keyboard
// focus still walks the rows and brings the one it reaches into view.
#include "ScenarioHarness.h"

#include <gtest/gtest.h>

namespace guida::scenario {
namespace {

constexpr int Entries = 1600;

std::string long_news()
{
    json root { { "interfaceId", 1 }, { "logo", { { "timestamp", "1" } } } };
    for (const char* c : { "notizie", "mangiare", "shop", "sport", "servizi", "prodotti", "eventi", "news" })
        root[c] = json::array();
    for (int i = 0; i < Entries; ++i) {
        const std::string n = std::to_string(i);
        root["notizie"].push_back({ { "tipo", "scheda" }, { "local_folder_path", "sole" }, { "icona", "i.png" },
            { "icona_timestamp", "1" }, { "categoria", { "Voce " + n, "Entry " + n } }, { "gallery", json::array() },
            { "logo", "" }, { "titolo", { "Titolo " + n, "Title " + n } }, { "descrizione", { "Descrizione " + n, "Description " + n } },
            { "info", json::array() }, { "map", nullptr }, { "pdf", "" } });
    }
    return root.dump();
}

// The node of the dumped tree reached by `tap`'s NAME#K, or null.
const json* find_nth(const json& node, const std::string& name, int& k)
{
    if (node.value("name", "") == name && node.value("active", false) && k-- == 0)
        return &node;
    for (const auto& c : node["children"])
        if (const json* found = find_nth(c, name, k))
            return found;
    return nullptr;
}

std::string until_outcome(const std::vector<json>& events)
{
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if ((*it)["event"] == "until")
            return it->dump();
    std::string all;
    for (auto& e : events)
        all += e.dump().substr(0, 200) + "\n";
    return "no until event in:\n" + all;
}

json tree_of(Scenario& s)
{
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree")
            return e["root"];
    return {};
}

// Whether the hit rectangle [x, y, w, h] (window pixels from the top left) of the K-th node
// lies inside the scroller's.
bool shown_in_scroller(const json& root, const std::string& name, int k)
{
    int kk = k, zero = 0;
    const json* node = find_nth(root, name, kk);
    const json* scroller = find_nth(root, "scrVoci", zero);
    if (!node || !scroller || !node->contains("hit"))
        return false;
    const json& h = (*node)["hit"];
    // The scroller has no control of its own: its rectangle comes from the screen's size.
    const float top = 320.f * 960.f / 1920.f; // the title bar, at the canvas scale
    const float y0 = h[1].get<float>(), y1 = y0 + h[3].get<float>();
    return y0 >= top - 1 && y1 <= 960 + 1;
}

TEST(LongListScenario, TheDriverTapsAnEntryFarDownAndTabBringsRowsIntoView)
{
    Scenario s;
    s.write_guide(long_news());
    s.write("DATA/2/sole/i.png", png(64, 64));
    s.start({ "--size", "540x960" });
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnNotizie", "until screens.voci true" });

    // Every entry keeps its node, far down too.
    int count = 0;
    std::function<void(const json&)> walk = [&](const json& n) {
        if (n.value("name", "") == "Voce")
            ++count;
        for (const auto& c : n["children"])
            walk(c);
    };
    const json root = tree_of(s);
    walk(root);
    EXPECT_EQ(count, Entries);

    // Tapped by name and number without scrolling, it opens its card.
    auto events = s.run({ "tap Voce#1500", "until scheda.id 1500" });
    EXPECT_NE(until_outcome(events).find("\"reached\""), std::string::npos) << until_outcome(events);
    EXPECT_EQ(s.state()["scheda"]["title"], "Titolo 1500");
    s.run({ "tap BtnCloseScheda", "until screens.scheda false" });

    // Tab walks the rows in order and brings each into view.
    s.run({ "tap BtnBackVoci", "frames 2", "tap BtnNotizie", "until screens.voci true", "frames 2" });
    for (int i = 0; i < 12; ++i)
        s.run({ "key TAB", "frames 1" });
    json state = s.state();
    const std::string focused = state["focus"].get<std::string>();
    ASSERT_EQ(focused.rfind("Voce#", 0), 0u) << focused;
    const int k = std::stoi(focused.substr(5));
    EXPECT_GT(k, 6) << "the first screen's rows were passed";
    EXPECT_TRUE(shown_in_scroller(tree_of(s), "Voce", k)) << focused;
    // With nothing focused (the list built again), Shift+Tab reaches the last entry, far
    // below, and shows it.
    s.run({ "tap BtnBackVoci", "frames 2", "tap BtnNotizie", "until screens.voci true", "frames 2" });
    EXPECT_TRUE(s.state()["focus"].is_null());
    s.run({ "key SHIFT_TAB", "frames 2" });
    EXPECT_EQ(s.state()["focus"], "Voce#" + std::to_string(Entries - 1));
    EXPECT_TRUE(shown_in_scroller(tree_of(s), "Voce", Entries - 1));
    // Enter opens it.
    events = s.run({ "key ENTER", "until scheda.id " + std::to_string(Entries - 1) });
    EXPECT_NE(until_outcome(events).find("\"reached\""), std::string::npos) << until_outcome(events);
    EXPECT_EQ(s.state()["scheda"]["title"], "Titolo " + std::to_string(Entries - 1));
}

}
}
