// What the player's tree says of a picture: the image's own size and the size its pixels were
// decoded for, which follows the screen size.
#include "ScenarioHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace guida::scenario {
namespace {

using json = nlohmann::json;

std::vector<json> icons_in(const json& root)
{
    std::vector<json> out;
    std::function<void(const json&)> walk = [&](const json& n) {
        if (n.value("name", "") == "imgIcona" && n.value("active", false) && n.contains("image")
            && n["image"].value("source", "") != "template")
            out.push_back(n["image"]);
        for (auto& c : n["children"])
            walk(c);
    };
    walk(root);
    return out;
}

TEST(PictureScenario, IconsAreDecodedForTheirFrameAtEachScreenSize)
{
    Scenario s;
    s.write_guide(R"({"interfaceId":1,"eventi":[)" + card("e/a") + "," + card("e/b") + "]}");
    for (auto folder : { "e/a", "e/b" })
        s.write(std::string("DATA/2/") + folder + "/i.png", png(600, 400));

    // 152 layout units square at half the reference size, then at the full one: the picture
    // covers the frame and keeps its proportions; its file keeps 600 x 400.
    struct Case {
        const char* size;
        json decoded;
    } cases[] = { { "540x960", json::array({ 114, 76 }) }, { "1080x1920", json::array({ 228, 152 }) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        s.start({ "--size", c.size });
        ASSERT_EQ(s.ready(), "ready");
        s.run({ "tap BtnEventi", "until screens.voci true" });
        s.settle();
        auto icons = icons_in(s.run_line("dump").back()["root"]);
        ASSERT_EQ(icons.size(), 2u);
        for (const json& image : icons) {
            EXPECT_EQ(image["w"], 600);
            EXPECT_EQ(image["h"], 400);
            EXPECT_EQ(image["decoded"], c.decoded) << image.dump();
        }
    }
}

}
}
