// The home's tiles share one text size in every language and at every text size, no word
// hyphenated that fits a tile whole at body size, the link tiles above them one size but for a
// word too long for it, and the "A A" control says which size is active.
#include "ScenarioHarness.h"

#include "app/screens/ScreenKit.h"
#include "engine/core/Node.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/TextSettings.h"

#include <algorithm>
#include <functional>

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

// Whether the word of a caption (a label named `name`) that a line ends inside (`line` ends in
// its hyphen) would fit the label's line whole at `size` (0: the tiles' smallest size, body
// text): only a word that would not may be hyphenated.
bool fits_whole(Scenario& s, const std::string& name, const std::string& text, const std::string& line, float size = 0)
{
    const std::string head = line.substr(0, line.size() - 1);
    const std::size_t at = text.find(head);
    if (at == std::string::npos)
        return true;
    const std::size_t begin = text.rfind(' ', at + head.size()) == std::string::npos ? 0 : text.rfind(' ', at + head.size()) + 1;
    const std::size_t end = std::min(text.find(' ', at + head.size()), text.find('\n', at + head.size()));
    const std::string word = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    std::function<const engine::TextLabel*(const engine::Node&)> find = [&](const engine::Node& n) -> const engine::TextLabel* {
        if (n.active() && n.name() == name)
            if (auto* l = n.get_component<engine::TextLabel>(); l && l->text() == text)
                return l;
        for (auto& c : n.children())
            if (auto* l = find(*c))
                return l;
        return nullptr;
    };
    const engine::TextLabel* label = find(s.player().loop().root());
    if (!label)
        return true;
    engine::TextFitting f;
    f.max_size = f.min_size = size > 0 ? size : guida::screens::type::body;
    f.bold = label->bold();
    f.wrap = false;
    f.max_lines = 1;
    f.width = label->node().rect().width;
    return engine::TextLayout::fit(word, f, engine::TextSettings::of(label->node()).metrics()).fits;
}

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
                for (auto& line : (*c)["lines"]) {
                    if (line.get<std::string>().back() == '-') {
                        EXPECT_FALSE(fits_whole(s, "txtCategoria", (*c)["text"], line.get<std::string>()))
                            << "a tile's word hyphenated that fits whole at body size: " << (*c)["text"];
                    }
                }
            }
        }
        ASSERT_EQ(sizes.size(), 7u);
        for (float size : sizes)
            EXPECT_FLOAT_EQ(size, sizes[0]) << texts;
        EXPECT_GE(sizes[0], guida::screens::type::body) << "no tile below body text: " << texts;
        if (language == 1) {
            EXPECT_TRUE(fits_whole(s, "txtCategoria", "Mangiare", "Man-")) << "the check knows a word that fits";
        }

        // The four links: one size, but a word that fits only far smaller ("Veranstaltungskalender")
        // stays smaller alone rather than taking the others down; none hyphenated that fits whole.
        std::vector<const json*> links;
        for (int k = 0; k < 4; ++k)
            collect(t, "Link-" + std::to_string(k), links);
        std::vector<float> link_sizes;
        std::string link_texts;
        for (const json* link : links) {
            std::vector<const json*> captions;
            collect(*link, "txtLink", captions);
            for (const json* c : captions) {
                const float size = (*c)["fontSize"].get<float>();
                link_sizes.push_back(size);
                link_texts += (*c)["text"].get<std::string>() + " " + std::to_string(size) + "; ";
                for (auto& line : (*c)["lines"]) {
                    if (line.get<std::string>().back() == '-') {
                        EXPECT_FALSE(fits_whole(s, "txtLink", (*c)["text"], line.get<std::string>(), size))
                            << "a link's word hyphenated that fits whole on its line: " << (*c)["lines"];
                    }
                }
            }
        }
        ASSERT_EQ(link_sizes.size(), 4u);
        const float largest = *std::max_element(link_sizes.begin(), link_sizes.end());
        int at_largest = 0;
        for (float size : link_sizes)
            at_largest += size == largest;
        EXPECT_GE(at_largest, 3) << "the links at one size, one long word apart: " << link_texts;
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
