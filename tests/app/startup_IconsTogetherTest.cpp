// A first start fetches the icons of the whole structure together, while the walk keeps its
// order: the same numbers, the same log lines in the same order, each icon asked for once.
#include "startup_fixture.h"

#include "app/gallery/GalleryMgr.h"
#include "engine/core/BackgroundWork.h"
#include "engine/media/PictureBudget.h"
#include "server/FaultRule.h"

#include <algorithm>
#include <fstream>
#include <map>

using namespace guida;
using namespace guida::testing;

namespace {

// 40 cards: most in categories, some inside two lists.
std::string forty_cards()
{
    auto card = [](int i) {
        std::string n = std::to_string(i);
        return R"({"tipo":"scheda","local_folder_path":"c/)" + n + R"(","icona":"i.png","icona_timestamp":"1","categoria":["C)" + n
            + R"("],"gallery":[],"logo":"","titolo":["T"],"descrizione":["D"],"info":[],"map":null,"pdf":""})";
    };
    auto list = [&](int n, int first, int count) {
        std::string voci;
        for (int i = first; i < first + count; ++i)
            voci += (voci.empty() ? "" : ",") + card(i);
        return R"({"tipo":"lista","local_folder_path":"l/)" + std::to_string(n) + R"(","icona":"i.png","icona_timestamp":"1","categoria":["L"],"voci":[)"
            + voci + "]}";
    };
    std::string notizie, eventi;
    for (int i = 0; i < 20; ++i)
        notizie += (notizie.empty() ? "" : ",") + card(i);
    eventi = list(0, 20, 8) + "," + card(28) + "," + list(1, 29, 6);
    for (int i = 35; i < 40; ++i)
        eventi += "," + card(i);
    return R"({"interfaceId":1,"logo":{"timestamp":"5"},"notizie":[)" + notizie + R"(],"eventi":[)" + eventi + "]}";
}

class IconsTogetherTest : public StartupFixture {
protected:
    void SetUp() override
    {
        write_documents(forty_cards());
        for (int i = 0; i < 40; ++i)
            h.write("DATA/2/c/" + std::to_string(i) + "/i.png", picture_bytes(16, 16, false, std::uint8_t(i)));
        for (int n = 0; n < 2; ++n)
            h.write("DATA/2/l/" + std::to_string(n) + "/i.png", picture_bytes(16, 16));
        engine::environment::set_dev_environment(true);
        SETTINGS::debug = true;
        engine::log::set_debug(true);
    }
    void TearDown() override
    {
        engine::environment::set_dev_environment(false);
        engine::log::set_debug(false);
    }

    // A first start on a device with nothing stored: its log lines and the cards' numbers.
    struct Run {
        std::vector<std::string> lines;
        std::vector<std::string> cards; // id and folder, in list order
    };
    Run first_start(bool deterministic = true)
    {
        std::filesystem::remove_all(h.data_root);
        std::filesystem::create_directories(h.data_root);
        h.prefs = std::make_unique<engine::Preferences>(*h.data);
        h.server->clear_requests();
        Run run;
        {
            LogCapture log;
            start_app();
            engine::BackgroundWork::of(*h.loop).set_deterministic(deterministic);
            EXPECT_TRUE(run_to_end());
            EXPECT_TRUE(manager().initContinue);
            // The home's logo updates itself beside the start-up, at its own pace.
            for (auto& line : log.lines)
                if (line.text.find("Logo.png") == std::string::npos)
                    run.lines.push_back(line.text);
        }
        for (auto& card : manager().list_of_all_schede) {
            run.cards.push_back(std::to_string(card->id) + " " + card->local_folder_path);
            EXPECT_NE(card->icona, nullptr) << card->local_folder_path;
        }
        return run;
    }
    // The same with every answer under `path` held back `delay_ms`.
    Run slowed_first_start(const std::string& path, int delay_ms)
    {
        FaultRule slow;
        slow.path = path;
        slow.delay_ms = delay_ms;
        h.server->set_fault(slow);
        return first_start();
    }
    std::vector<RequestRecord> icon_requests()
    {
        std::vector<RequestRecord> out;
        for (auto& r : h.server->requests())
            if (r.path.ends_with("/i.png"))
                out.push_back(r);
        return out;
    }
};

TEST_F(IconsTogetherTest, DelayedIconsAreFetchedTogetherAndTheWalkKeepsItsOrder)
{
    Run plain = first_start();
    ASSERT_EQ(plain.cards.size(), 40u);

    Run delayed = slowed_first_start("/APP/DATA/2/*", 80);

    EXPECT_EQ(delayed.cards, plain.cards);
    EXPECT_EQ(delayed.lines.size(), plain.lines.size());
    auto differ = std::mismatch(delayed.lines.begin(), delayed.lines.end(), plain.lines.begin(), plain.lines.end());
    if (differ.first != delayed.lines.end() || differ.second != plain.lines.end())
        ADD_FAILURE() << "the log lines part at line " << (differ.first - delayed.lines.begin()) << ": "
                      << (differ.first != delayed.lines.end() ? differ.first->substr(0, 200) : "(end)") << " / "
                      << (differ.second != plain.lines.end() ? differ.second->substr(0, 200) : "(end)");

    auto icons = icon_requests();
    std::vector<std::string> paths;
    for (auto& r : icons)
        paths.push_back(r.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths.size(), 42u);
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end()) << "each icon asked for once";

    // The most requests the server held at one moment.
    std::size_t most = 0;
    for (auto& r : icons) {
        std::size_t together = std::size_t(std::count_if(icons.begin(), icons.end(), [&](auto& o) {
            return o.start_ms <= r.start_ms && r.start_ms < o.end_ms;
        }));
        most = std::max(most, together);
    }
    EXPECT_GE(most, 4u);
}

// The flags, the home gallery's pictures and the probe the gallery's sync asks do not wait for
// the structure's walk: they are on their way while the icons still come, and the stages take
// them in their order, with the same lines as when nothing waits.
TEST_F(IconsTogetherTest, PicturesOfLaterStagesAndTheProbeDoNotWaitForTheWalk)
{
    // Fewer connections than icons (and than the server's workers): the icons queue, and what
    // the later stages need must pass them.
    engine::HttpSettings few = h.http->settings();
    few.max_per_host = 12;
    h.http->set_settings(few);
    Run plain = first_start();

    Run delayed = slowed_first_start("/APP/DATA/2/c/*", 150);
    EXPECT_EQ(delayed.cards, plain.cards);
    EXPECT_EQ(delayed.lines, plain.lines);

    double first_icon_end = 1e18;
    for (auto& r : icon_requests())
        if (r.path.starts_with("/APP/DATA/2/c/"))
            first_icon_end = std::min(first_icon_end, r.end_ms);
    std::map<std::string, int> asked;
    for (auto& r : h.server->requests()) {
        const bool later_stage = r.path.starts_with("/APP/DATA/lingue/") || r.path == "/APP/DATA/2/gallery/piazza.jpg" || r.path == "/probe";
        if (!later_stage)
            continue;
        ++asked[r.path];
        EXPECT_LT(r.start_ms, first_icon_end) << r.path << " waited for the walk";
    }
    EXPECT_EQ(asked, (std::map<std::string, int> { { "/APP/DATA/2/gallery/piazza.jpg", 1 }, { "/APP/DATA/lingue/english.png", 1 },
                         { "/APP/DATA/lingue/italiano.png", 1 }, { "/probe", 1 } }));
    EXPECT_TRUE(h.data_file_exists("home/lingue/italiano.png"));
    EXPECT_TRUE(h.data_file_exists("2/home/gallery/3|piazza.jpg"));
    ASSERT_TRUE(manager().galleryHome);
    EXPECT_TRUE(manager().galleryHome->node().shown());
}

TEST_F(IconsTogetherTest, IconsDecodedOnTheEngineThreadsAsTheyComeKeepTheWalksOrderAndTheirCards)
{
    Run fixed = first_start();
    // A window's pace: each decode is finished whenever its thread is done with it.
    Run as_they_come = first_start(false);
    EXPECT_EQ(as_they_come.cards, fixed.cards);
    EXPECT_EQ(as_they_come.lines, fixed.lines);
    // Every card got its own icon (each is shaded by its number), none another's.
    for (auto& card : manager().list_of_all_schede) {
        ASSERT_TRUE(card->icona);
        const std::string& folder = card->local_folder_path;
        if (!folder.starts_with("c/"))
            continue;
        const int n = std::stoi(folder.substr(2));
        ASSERT_FALSE(card->icona->bitmap().empty()) << folder << ": a download keeps the pixels it was checked with";
        EXPECT_EQ(card->icona->bitmap().pixel(0, 0)[0], std::uint8_t(n)) << folder;
    }
}

TEST_F(IconsTogetherTest, AWarmStartDecodesNoIconUntilItIsShown)
{
    first_start();
    start_app();
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(manager().list_of_all_schede.size(), 40u);
    engine::PictureBudget& budget = engine::PictureBudget::of(*h.loop);
    for (auto& card : manager().list_of_all_schede) {
        ASSERT_TRUE(card->icona);
        EXPECT_EQ(card->icona->rect(), (engine::PictureRect { 0, 0, 16, 16 })) << "the rectangle comes from the header";
        EXPECT_TRUE(card->icona->bitmap().empty()) << card->local_folder_path << ": the home shows no icon";
        EXPECT_FALSE(card->icona->decoding());
    }
    EXPECT_EQ(budget.decodes_in_flight(), 0u);

    // Shown, it decodes from its stored file on the engine threads.
    auto& icon = manager().list_of_all_schede.front()->icona;
    icon->show_at(16, 16, budget);
    h.frame();
    EXPECT_EQ(icon->decoded_width(), 16);
}

// A warm start looks at the stored icons on the engine threads while the walk goes on: a
// damaged one is removed with its line and fetched again, a missing one fetched, each once, and
// the walk's lines and cards are those of a start that looks at each icon itself.
TEST_F(IconsTogetherTest, StoredIconsLookedAtAheadAreTakenRemovedOrFetchedAsWhenEachIsLookedAt)
{
    first_start();
    const std::string damaged = "2/c/3/1|THUMB.PNG", missing = "2/l/1/1|THUMB.PNG";
    std::vector<std::string> lines;
    for (bool deterministic : { true, false }) {
        SCOPED_TRACE(deterministic ? "at the next frame" : "as they come");
        ASSERT_TRUE(h.data_file_exists(damaged) && h.data_file_exists(missing));
        {
            std::ofstream(h.data_path(damaged), std::ios::binary | std::ios::trunc) << "no picture";
        }
        std::filesystem::remove(h.data_path(missing));
        h.server->clear_requests();
        LogCapture log;
        start_app();
        engine::BackgroundWork::of(*h.loop).set_deterministic(deterministic);
        ASSERT_TRUE(run_to_end());
        ASSERT_EQ(manager().list_of_all_schede.size(), 40u);
        for (auto& card : manager().list_of_all_schede)
            EXPECT_NE(card->icona, nullptr) << card->local_folder_path;
        for (auto& list : manager().list_of_all_liste)
            EXPECT_NE(list->icona, nullptr) << list->local_folder_path;
        std::vector<std::string> asked;
        for (auto& r : icon_requests())
            asked.push_back(r.path);
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, (std::vector<std::string> { "/APP/DATA/2/c/3/i.png", "/APP/DATA/2/l/1/i.png" }));
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                      [](auto& l) { return l.text.find("FILE LOCALE NON LEGGIBILE, RIMOSSO:") != std::string::npos; }),
            1);
        EXPECT_TRUE(h.data_file_exists(damaged) && h.data_file_exists(missing)) << "stored again";
        std::vector<std::string> these;
        for (auto& line : log.lines)
            if (line.text.find("Logo.png") == std::string::npos)
                these.push_back(line.text);
        if (lines.empty())
            lines = these;
        else
            EXPECT_EQ(these, lines);
    }
}

}
