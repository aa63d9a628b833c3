// The interface texts stage and the captions that follow the chosen language, through the real
// start-up and the in-process content server.
#include "languages_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace guida::testing {
namespace {

// Runs the real start-up against the in-process server and checks where the interface texts are
// asked for, where they are stored and when the captions redraw. Each test writes its documents
// before attaching the home screen, because the start-up begins at once on attachment. Inside one
// test the stored data carries over from one start to the next, which is how a start without the
// server's texts is tried. The captions are judged by their text and by a revision counter that
// shows how often they were redrawn.
class InterfaceTexts : public ::testing::Test {
protected:
    AppHarness harness { "interface" };

    // Two languages are needed so that flag 0 chooses "1" and flag 1 chooses "2"; the tests press
    // flags by these positions.
    void SetUp() override
    {
        harness.write("2/struttura_comune.json", MinimalStructure);
        harness.write("2/lingue.json", lingue_json({ { "1", "italiano" }, { "2", "english" } }));
        harness.write("DATA/lingue/italiano.png", picture_bytes(8, 8));
        harness.write("DATA/lingue/english.png", picture_bytes(9, 9));
    }

    HomeScreen start_app(const HomeOptions& options)
    {
        auto& loop = harness.new_loop();
        HomeScreen home = attach_home(loop, options);
        EXPECT_TRUE(harness.run_until([&] { return home.manager->init_ended; }, 20));
        // The start-up can end before the captions have had their turn; this frame lets them take
        // the texts, so a test may read the labels straight away.
        harness.frame();
        return home;
    }
};

// Mixes object and array entries, since both forms must be read. In this raw string the JSON holds
// an escaped backslash followed by n, so the parsed text still has two characters, which the
// caption must turn into a real line break.
const char* const ThreeTexts = R"([
    {"id":"btn_news","it":"Notizie","en":"News"},
    ["btn_food","Mangiare","Food"],
    {"id":"lbl_hint","it":"Tocca\\nuna bandiera","en":"Tap\\ta flag"}
])";

TEST_F(InterfaceTexts, AskedForMunicipalityOneAndStoredUnderTheBuildNumber)
{
    DevMode dev;
    LogCapture log;
    harness.write("1/home_interface.json", ThreeTexts);
    // A decoy: if the texts were asked for with the app's own municipality 2, the captions would
    // show SBAGLIATO.
    harness.write("2/home_interface.json", R"([{"id":"x","it":"SBAGLIATO","en":"WRONG"}])");

    HomeScreen home = start_app({ .captions = { "1", "2", "3" } });

    auto requests = harness.server->requests();
    auto asked = std::count_if(requests.begin(), requests.end(), [](const RequestRecord& r) { return r.action == "GET_INTERFACE_TEXTS"; });
    EXPECT_EQ(asked, 1);
    for (const auto& r : requests)
        if (r.action == "GET_INTERFACE_TEXTS") {
            EXPECT_EQ(r.idcomune, "1");
        }
    auto stored = harness.data->read_text(harness.data_path("2/jsons/home_interface.json"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value(), ThreeTexts);
    // Municipality 1 appears only in the request; the device gets no folder of that name.
    EXPECT_FALSE(harness.data_file_exists("1"));
    EXPECT_TRUE(log.contains("<color=orange>TROVATI 3 testi sul SERVER</color>"));

    // Caption numbers count from one, so idContent "1" shows the first entry, whatever its id.
    EXPECT_EQ(home.labels[0]->text(), "Notizie");
    EXPECT_EQ(home.labels[1]->text(), "Mangiare");
    EXPECT_EQ(home.labels[2]->text(), "Tocca\nuna bandiera");

    // The next start cannot reach the texts: the stored copy of municipality 2 serves.
    harness.server->set_fault({ .action = "GET_INTERFACE_TEXTS", .status = 500, .body = "<html>Errore</html>" });
    HomeScreen offline = start_app({ .captions = { "1", "3" } });
    ASSERT_EQ(offline.texts->list_of_interface_texts.size(), 3u);
    EXPECT_EQ(offline.labels[0]->text(), "Notizie");
    offline.press_flag(*harness.loop, 1);
    harness.frame();
    // Label 1 belongs to caption "3" in this second start, hence the third entry in its second
    // language.
    EXPECT_EQ(offline.labels[1]->text(), "Tap\ta flag");
}

TEST_F(InterfaceTexts, EntriesAreReadByPositionWhateverTheirKeys)
{
    // The first member is the id whatever its key, and the number 7 becomes "7". A null or an
    // object keeps its place as an empty text, so later languages do not shift.
    harness.write("1/home_interface.json", R"([
        {"zz":7,"b":"uno","c":null,"d":{"x":1}},
        ["solo_id"],
        {"id":"t","1":"primo","2":"secondo","3":"terzo"}
    ])");

    HomeScreen home = start_app({});

    const auto& list = home.texts->list_of_interface_texts;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "7");
    EXPECT_EQ(list[0].testo, (std::vector<std::optional<std::string>> { "uno", std::nullopt, std::nullopt }));
    EXPECT_EQ(list[1].id, "solo_id");
    EXPECT_TRUE(list[1].testo.empty());
    EXPECT_EQ(list[2].id, "t");
    EXPECT_EQ(list[2].testo, (std::vector<std::optional<std::string>> { "primo", "secondo", "terzo" }));
}

TEST_F(InterfaceTexts, CaptionsKeepTheirLayoutTextUntilTheTextsArrive)
{
    harness.write("1/home_interface.json", ThreeTexts);
    // The gate holds the answer back until it is opened, which freezes the start-up between the
    // language choice and the texts.
    harness.server->set_fault({ .action = "GET_INTERFACE_TEXTS", .gate = "texts" });
    auto& loop = harness.new_loop();
    HomeScreen home = attach_home(loop, { .captions = { "1", "2" } });
    const auto revision = home.labels[0]->revision();

    // The language is chosen while the texts are still on their way.
    ASSERT_TRUE(harness.run_until([&] { return home.manager->idLingua == "1"; }, 20));
    harness.frames(3);
    ASSERT_TRUE(home.texts->list_of_interface_texts.empty());
    EXPECT_EQ(home.labels[0]->text(), "layout 0");
    EXPECT_EQ(home.labels[1]->text(), "layout 1");
    // An unchanged revision shows more than an unchanged text: the caption was not even rewritten
    // with the same words.
    EXPECT_EQ(home.labels[0]->revision(), revision);

    harness.server->open_gate("texts");
    ASSERT_TRUE(harness.run_until([&] { return !home.texts->list_of_interface_texts.empty(); }, 20));
    harness.frame();
    EXPECT_EQ(home.labels[0]->text(), "Notizie");
    EXPECT_EQ(home.labels[1]->text(), "Mangiare");
    EXPECT_EQ(home.labels[0]->revision(), revision + 1);
}

TEST_F(InterfaceTexts, EachLanguageSwitchRedrawsEachCaptionOnce)
{
    harness.write("1/home_interface.json", ThreeTexts);
    HomeScreen home = start_app({ .captions = { "1", "2", "3" } });
    // Lets the captions settle, so that the counts taken below include no redraw left over from
    // the start-up.
    harness.frames(3);

    auto revisions = [&] {
        std::vector<std::uint64_t> r;
        for (auto* label : home.labels)
            r.push_back(label->revision());
        return r;
    };
    // Takes the counts by value, so start stays the fixed base for each comparison.
    auto plus = [](std::vector<std::uint64_t> r, std::uint64_t n) {
        for (auto& v : r)
            v += n;
        return r;
    };
    const auto start = revisions();

    home.press_flag(*harness.loop, 1);
    harness.frames(5);
    EXPECT_EQ(revisions(), plus(start, 1));
    EXPECT_EQ(home.labels[0]->text(), "News");
    EXPECT_EQ(home.labels[1]->text(), "Food");
    EXPECT_EQ(home.labels[2]->text(), "Tap\ta flag");

    home.press_flag(*harness.loop, 0);
    harness.frames(5);
    EXPECT_EQ(revisions(), plus(start, 2));
    EXPECT_EQ(home.labels[0]->text(), "Notizie");

    // There and back within one frame: nothing to redraw.
    home.press_flag(*harness.loop, 1);
    home.press_flag(*harness.loop, 0);
    // Several frames, so that a redraw coming late would be counted too.
    harness.frames(5);
    EXPECT_EQ(revisions(), plus(start, 2));
}

}
}
