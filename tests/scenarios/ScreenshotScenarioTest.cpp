// The demo's screens rendered offscreen: not blank, different from one another, in the
// chosen language, and close to the reference pictures kept beside this file. Set
// GUIDA_UPDATE_REFERENCES=1 to write the references anew after a deliberate change of look.
#include "ScenarioHarness.h"

#include "engine/media/ImageCodec.h"

#include <cstdlib>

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

// Mean absolute difference per channel, 0..255.
double difference(const engine::Bitmap& a, const engine::Bitmap& b)
{
    if (a.width != b.width || a.height != b.height || a.empty())
        return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i)
        sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / double(a.rgba.size());
}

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
        s.start({ "--size", "270x480" });
        ASSERT_EQ(s.ready(), "ready");
    }
    engine::Bitmap shot(const std::string& name)
    {
        auto path = m_shots / (name + ".png");
        auto e = s.run({ "frames 60", "screenshot " + path.string() });
        EXPECT_EQ(Scenario::errors(e), 0) << name;
        return load(path);
    }
    void check_reference(const std::string& name, const engine::Bitmap& b)
    {
        auto ref = References / (name + ".png");
        if (std::getenv("GUIDA_UPDATE_REFERENCES")) {
            fs::create_directories(References);
            auto png = engine::image::encode_png(b);
            std::ofstream(ref, std::ios::binary).write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
            return;
        }
        ASSERT_TRUE(fs::exists(ref)) << "no reference " << ref;
        EXPECT_LT(difference(b, load(ref)), 6.0) << name << " looks different from its reference";
    }
    Scenario s;
    fs::path m_shots;
};

TEST_F(ScreenshotScenario, HomeListAndCardAreDrawnDistinctlyAndInTheChosenLanguage)
{
    auto home = shot("home");
    s.run({ "tap BtnMangiare" });
    auto list = shot("list");
    s.run({ "tap BtnBackToHome", "tap BtnSport" });
    auto card = shot("card");
    s.run({ "tap BtnCloseScheda", "tap BtnLingue", "tap Flag#1", "frames 5" });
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
}

}
