// The home's tiles share one text size in every language and at every text size, and the
// "A A" control says which size is active.
#include "ScenarioHarness.h"

using namespace guida::scenario;

namespace {

void collect(const json& node, const std::string& name, std::vector<const json*>& out)
{
    if (node.value("name", "") == name && node.value("active", false))
        out.push_back(&node);
    for (auto& c : node["children"])
        collect(c, name, out);
}

json tree(Scenario& s)
{
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree")
            return e["root"];
    return {};
}

class TileText : public ::testing::TestWithParam<float> {
};

}

TEST_P(TileText, OneSizeForEveryTileInEveryLanguage)
{
    Scenario s;
    s.copy_demo();
    s.start({ "--size", "360x640", "--text-scale", std::to_string(GetParam()) });
    ASSERT_EQ(s.ready(), "ready");
    for (int language = 1; language <= 3; ++language) {
        SCOPED_TRACE("language " + std::to_string(language));
        if (language > 1)
            s.run({ "tap BtnLingue", "tap Flag#" + std::to_string(language - 1), "until idLingua \"" + std::to_string(language) + "\"" });
        s.run_line("frames 3");
        json t = tree(s);
        std::vector<const json*> tiles;
        for (const char* name : { "BtnNotizie", "BtnMangiare", "BtnShop", "BtnSport", "BtnServizi", "BtnProdotti", "BtnEventi" })
            collect(t, name, tiles);
        std::vector<float> sizes;
        std::string texts;
        for (const json* tile : tiles) {
            std::vector<const json*> captions;
            collect(*tile, "txtCategoria", captions);
            for (const json* c : captions) {
                sizes.push_back((*c)["fontSize"].get<float>());
                texts += (*c)["text"].get<std::string>() + " " + std::to_string(sizes.back()) + "; ";
                for (auto& line : (*c)["lines"])
                    EXPECT_NE(line.get<std::string>().back(), '-') << "a tile's word hyphenated: " << (*c)["text"];
            }
        }
        ASSERT_EQ(sizes.size(), 7u);
        for (float size : sizes)
            EXPECT_FLOAT_EQ(size, sizes[0]) << texts;
    }
    std::vector<const json*> control;
    json t = tree(s);
    collect(t, "BtnTextSize", control);
    ASSERT_EQ(control.size(), 1u);
    EXPECT_NE((*control[0])["label"].get<std::string>().find(std::to_string(int(GetParam() * 100 + 0.5f)) + "%"), std::string::npos)
        << (*control[0])["label"];
}

INSTANTIATE_TEST_SUITE_P(TextSizes, TileText, ::testing::Values(1.f, 1.5f, 2.f),
    [](const auto& info) { return "x" + std::to_string(int(info.param * 10)); });
