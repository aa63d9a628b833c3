// The demo's screens rendered offscreen: not blank, different from one another, in the
// chosen language, and the same as the reference pictures kept beside this file but for a few
// pixels, so that a lost caption or a control moved by a few pixels fails. A normal run only
// reads the references; scripts/update-screenshot-references writes them anew after a
// deliberate change of look (and this test then reports itself skipped, having compared nothing).
#include "ScenarioHarness.h"

#include "engine/core/Node.h"
#include "engine/media/ImageCodec.h"
#include "engine/ui/TextLabel.h"

#include <cstdlib>
#include <functional>

using namespace guida::scenario;
namespace fs = std::filesystem;

namespace {

const fs::path References = fs::path(GUIDA_SOURCE_DIR) / "tests" / "scenarios" / "reference";

engine::Bitmap load(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto b = engine::image::decode(bytes);
    return b ? b.value() : engine::Bitmap {};
}

// Mean absolute difference per channel, 0..255: how unlike two screens are.
double difference(const engine::Bitmap& a, const engine::Bitmap& b)
{
    if (a.width != b.width || a.height != b.height || a.empty())
        return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / double(a.rgba.size());
}

// Pixels that differ visibly (more than a faint antialiasing step in some channel).
int different_pixels(const engine::Bitmap& a, const engine::Bitmap& b)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height + 1;
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
        int worst = 0;
        for (std::size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        n += worst > 40;
    }
    return n;
}

// What may differ from a reference: rounding in the rasterizer, never a word. The smallest
// caption of these screens at 270 x 480 covers far more pixels than this.
constexpr int MaxDifferentPixels = 12;

// How many distinct colours (coarsely binned) a picture has: a blank screen has one or two.
std::size_t colours(const engine::Bitmap& b)
{
    std::vector<bool> seen(4096);
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < b.rgba.size(); i += 4) {
        unsigned key = (b.rgba[i] >> 4) << 8 | (b.rgba[i + 1] >> 4) << 4 | (b.rgba[i + 2] >> 4);
        if (!seen[key]) {
            seen[key] = true;
            ++n;
        }
    }
    return n;
}

class ScreenshotScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_shots = s.folder() / "shots";
        // The demo municipality, as ./run shows it.
        for (auto& e : fs::recursive_directory_iterator(fs::path(GUIDA_SOURCE_DIR) / "content" / "demo")) {
            if (!e.is_regular_file())
                continue;
            auto rel = fs::relative(e.path(), fs::path(GUIDA_SOURCE_DIR) / "content" / "demo").string();
            std::ifstream in(e.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            s.write(rel, bytes);
        }
        // A fixed clock: the list's open marks and the card's hours are drawn as at that time.
        s.start({ "--size", "270x480", "--now", "2026-12-24T19:55" });
        ASSERT_EQ(s.ready(), "ready");
    }
    engine::Bitmap shot(const std::string& name)
    {
        s.settle();
        auto path = m_shots / (name + ".png");
        auto e = s.run({ "screenshot " + path.string() });
        EXPECT_EQ(Scenario::errors(e), 0) << name;
        return load(path);
    }
    static bool updating() { return std::getenv("GUIDA_UPDATE_REFERENCES") != nullptr; }
    void check_reference(const std::string& name, const engine::Bitmap& b)
    {
        auto ref = References / (name + ".png");
        if (updating()) {
            fs::create_directories(References);
            auto png = engine::image::encode_png(b);
            std::ofstream(ref, std::ios::binary).write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
            return;
        }
        ASSERT_TRUE(fs::exists(ref)) << "no reference " << ref << " (scripts/update-screenshot-references writes them)";
        EXPECT_LE(different_pixels(b, load(ref)), MaxDifferentPixels) << name << " looks different from its reference";
    }
    Scenario s;
    fs::path m_shots;
};

TEST_F(ScreenshotScenario, HomeListAndCardAreDrawnDistinctlyAndInTheChosenLanguage)
{
    auto home = shot("home");
    s.run({ "tap BtnMangiare", "until screens.voci true" });
    auto list = shot("list");
    s.run({ "tap BtnBackToHome", "until screens.voci false", "tap BtnSport", "until screens.scheda true" });
    auto card = shot("card");
    s.run({ "tap BtnCloseScheda", "until screens.scheda false", "tap BtnLingue", "tap Flag#1", "until idLingua \"2\"" });
    auto english = shot("home-english");

    for (auto* b : { &home, &list, &card, &english }) {
        ASSERT_EQ(b->width, 270);
        ASSERT_EQ(b->height, 480);
        EXPECT_GT(colours(*b), 40u) << "not blank";
    }
    EXPECT_GT(difference(home, list), 10);
    EXPECT_GT(difference(home, card), 10);
    EXPECT_GT(difference(list, card), 10);
    EXPECT_GT(difference(home, english), 0.5) << "the captions follow the language";
    EXPECT_EQ(s.state()["idLingua"], "2");

    check_reference("home", home);
    check_reference("list", list);
    check_reference("card", card);
    check_reference("home-english", english);
    if (updating())
        GTEST_SKIP() << "references written to " << References;
}

// The comparison itself: the home with one caption gone, and with a tile's pictogram moved by
// three pixels, each fails against the home's reference.
TEST_F(ScreenshotScenario, ALostCaptionOrAMovedControlFailsTheComparison)
{
    if (updating())
        GTEST_SKIP() << "the references are being written";
    const engine::Bitmap reference = load(References / "home.png");
    ASSERT_FALSE(reference.empty());
    ASSERT_LE(different_pixels(shot("same"), reference), MaxDifferentPixels) << "the home as it is matches";

    engine::Node* root = &s.player().loop().root();
    auto find = [&](const std::string& name) {
        std::function<engine::Node*(engine::Node&)> walk = [&](engine::Node& n) -> engine::Node* {
            if (n.name() == name && n.active())
                return &n;
            for (auto& c : n.children())
                if (auto* f = walk(*c))
                    return f;
            return nullptr;
        };
        return walk(*root);
    };
    engine::Node* tile = find("BtnMangiare");
    ASSERT_TRUE(tile);
    engine::Node* caption = nullptr;
    std::function<void(engine::Node&)> first_text = [&](engine::Node& n) {
        if (!caption && n.get_component<engine::TextLabel>())
            caption = &n;
        for (auto& c : n.children())
            first_text(*c);
    };
    first_text(*tile);
    ASSERT_TRUE(caption);

    caption->set_shown(false);
    const int without_caption = different_pixels(shot("no-caption"), reference);
    caption->set_shown(true);
    EXPECT_GT(without_caption, MaxDifferentPixels) << "a lost caption must fail";

    // The tile's pictogram, 12 units (3 pixels at this size) to the right.
    engine::Node* icon = nullptr;
    for (auto& c : tile->children())
        if (c->name() == "imgIcona")
            icon = c.get();
    ASSERT_TRUE(icon);
    const engine::Vec2 at = icon->anchored_position();
    icon->set_anchored_position({ at.x + 12, at.y });
    const int moved = different_pixels(shot("moved"), reference);
    icon->set_anchored_position(at);
    EXPECT_GT(moved, MaxDifferentPixels) << "a control moved by 3 pixels must fail";
    std::cout << "pixels off the reference: caption gone " << without_caption << ", control moved " << moved << "\n";
}

// The README's pictures (docs/screenshots/) are the current build's: the tour that
// scripts/update-readme-screenshots runs is run again here, on the demo as guida-server serves
// it, and each picture compared with the committed one.
TEST(ReadmePictures, AreWhatTheCurrentBuildShows)
{
    const fs::path docs = fs::path(GUIDA_SOURCE_DIR) / "docs" / "screenshots";
    std::ifstream tour(fs::path(GUIDA_SOURCE_DIR) / "scripts" / "readme" / "tour.txt");
    ASSERT_TRUE(tour) << "no README tour";
    Scenario s;
    s.copy_demo();
    s.start({ "--size", "540x960", "--reduced-motion" });
    const fs::path shots = s.folder() / "readme";
    fs::create_directories(shots);
    std::vector<std::string> pictures;
    for (std::string line; std::getline(tour, line);) {
        if (line.empty() || line[0] == '#' || line == "quit")
            continue;
        if (line.rfind("screenshot ", 0) == 0) {
            const std::string name = line.substr(11);
            auto e = s.run({ "screenshot " + (shots / name).string() });
            ASSERT_EQ(Scenario::errors(e), 0) << name;
            pictures.push_back(name);
            continue;
        }
        for (auto& e : s.run({ line }))
            ASSERT_NE(e.value("state", ""), "timeout") << line;
    }
    ASSERT_GE(pictures.size(), 4u);
    // A 540 x 960 picture: four times the pixels the references at 270 x 480 allow.
    for (const std::string& name : pictures) {
        const engine::Bitmap committed = load(docs / name);
        ASSERT_FALSE(committed.empty()) << "no " << (docs / name) << " (scripts/update-readme-screenshots makes it)";
        EXPECT_LE(different_pixels(load(shots / name), committed), 4 * MaxDifferentPixels)
            << "docs/screenshots/" << name << " is stale: scripts/update-readme-screenshots makes it anew";
    }
}

}
