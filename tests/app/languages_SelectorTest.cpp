// The languages stage and the selector against the in-process content server: the buttons and
// the chosen language after the build, the flag cache, refused names and damaged stored flags.
#include "languages_fixture.h"

#include "engine/media/ImageCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace guida::testing {
namespace {

namespace fs = std::filesystem;

// Starts the app against the in-process server and checks which flag buttons the selector builds,
// which language ends up chosen and where each flag picture came from. A test writes the server's
// documents and sometimes a stored flag, starts the app, then reads the screen, the device's data
// folder and the server's request counts. Pictures get different sizes so that a size tells their
// source. Starts within one test share the data folder, so a second start sees what the first one
// stored.
class LingueSelector : public ::testing::Test {
protected:
    AppHarness harness { "lingue" };

    void SetUp() override { harness.write("2/struttura_comune.json", MinimalStructure); }
    // The municipality is a static setting that outlives the test object. Restoring it here also
    // covers a test that ends early on a failed ASSERT.
    void TearDown() override { SETTINGS::idcomune = "2"; }

    // A new start of the app on the same device; returns once the start-up has ended.
    HomeScreen start_app(const HomeOptions& options = {})
    {
        auto& loop = harness.new_loop();
        HomeScreen home = attach_home(loop, options);
        EXPECT_TRUE(harness.run_until([&] { return home.manager->init_ended; }, 20));
        return home;
    }

    // Puts a flag on the device before a start, as if an earlier run had stored it. It writes the
    // bytes as given, so damaged files can be planted too.
    void store_flag(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        // An output stream does not create folders, and before the first start this one may not
        // exist.
        fs::create_directories(harness.data_root / "home/lingue");
        std::ofstream(harness.data_root / "home/lingue" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The stored flag, decoded; an empty Bitmap when it is missing or does not decode.
    engine::Bitmap stored_flag(const std::string& name) const
    {
        auto bytes = harness.data->read_bytes(harness.data_path("home/lingue/" + name));
        if (!bytes)
            return {};
        auto bitmap = engine::image::decode(bytes.value());
        return bitmap ? bitmap.value() : engine::Bitmap {};
    }

    // Counts over the whole test, not per start: a restart that reads its flags from the device
    // leaves the number as it was.
    int flag_requests() const { return harness.requests_to("/APP/DATA/"); }
};

void expect_size(const engine::PicturePtr& picture, int w, int h)
{
    // This ASSERT leaves only the helper, which is enough to keep a null picture from being read
    // below; the calling test goes on.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bitmap().width, w);
    EXPECT_EQ(picture->bitmap().height, h);
}

TEST_F(LingueSelector, TwoLanguagesMakeTwoButtonsAndPressingTheSecondChoosesIt)
{
    DevMode dev;
    LogCapture log;
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" }, { "2", "english" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(96, 64));
    harness.write("DATA/lingue/english.png", picture_bytes(80, 40));

    HomeScreen home = start_app({ .sample_flag_in_container = true });

    EXPECT_EQ(home.manager->idLingua, "1");
    // Two children and not three: the sample flag placed by the layout must be gone once the real
    // buttons are built.
    ASSERT_EQ(home.container->child_count(), 2u) << "the layout's sample flag is removed";
    EXPECT_EQ(home.flag_item(0)->idLingua, "1");
    EXPECT_EQ(home.flag_item(1)->idLingua, "2");
    expect_size(home.flag_picture(0), 96, 64);
    expect_size(home.flag_picture(1), 80, 40);
    // Compares the picture objects, not their sizes: the selector shows the very picture that the
    // button holds.
    EXPECT_EQ(home.selection->picture(), home.flag_picture(0));
    EXPECT_EQ(home.lingue->list_of_lingue[0].image, home.flag_picture(0));
    // The double slash is part of the expected string, because the path is compared as text.
    EXPECT_EQ(home.lingue->local_data_path, harness.data->root() + "//home/lingue/");
    EXPECT_EQ(stored_flag("italiano.png").width, 96);
    EXPECT_EQ(stored_flag("english.png").width, 80);
    // Language 1 was chosen during the start-up without pressing the container. Later each tap on
    // a flag presses it once, so the count grows by one per tap.
    EXPECT_EQ(*home.container_presses, 0);

    EXPECT_TRUE(log.contains("<color=orange>TROVATI 2 lingue sul SERVER</color>"));
    EXPECT_TRUE(log.contains("<color=green>SCARICO DA REMOTO: " + SETTINGS::DATA_PATH + "/lingue/italiano.png</color>"));
    EXPECT_TRUE(log.contains("<color=green>SCARICO DA REMOTO: " + SETTINGS::DATA_PATH + "/lingue/english.png</color>"));

    home.press_flag(*harness.loop, 1);
    EXPECT_EQ(home.manager->idLingua, "2");
    EXPECT_EQ(home.selection->picture(), home.flag_picture(1));
    EXPECT_EQ(*home.container_presses, 1);

    home.press_flag(*harness.loop, 0);
    EXPECT_EQ(home.manager->idLingua, "1");
    EXPECT_EQ(home.selection->picture(), home.flag_picture(0));
    EXPECT_EQ(*home.container_presses, 2);
}

TEST_F(LingueSelector, DevelopmentModeLinesStayOutsideDevelopmentMode)
{
    LogCapture log;
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(8, 8));
    {
        // Only the environment half of development mode is on; with debug off the lines must still
        // stay out of the log.
        DevMode environment_only(true, false);
        start_app();
    }
    EXPECT_FALSE(log.contains("TROVATI"));
    EXPECT_FALSE(log.contains("SCARICO DA REMOTO"));
    {
        // The second start finds the flag stored by the first, so this is the run in which the
        // line about loading locally could appear.
        DevMode environment_only(true, false);
        start_app();
    }
    EXPECT_FALSE(log.contains("CARICO DA LOCALE"));
}

TEST_F(LingueSelector, ListWithoutLanguageOneStillChoosesOneAndKeepsTheSelectorPicture)
{
    harness.write("2/lingue.json", lingue_json({ { "2", "english" }, { "3", "deutsch" } }));
    harness.write("DATA/lingue/english.png", picture_bytes(8, 8));
    harness.write("DATA/lingue/deutsch.png", picture_bytes(9, 9));
    // A picture of the test's own, so that an untouched selector can be recognised by comparing
    // pointers.
    auto layout_picture = engine::Picture::from_bitmap(engine::Bitmap(4, 4));

    HomeScreen home = start_app({ .selection_picture = layout_picture });

    // Language 1 is chosen although the list holds only 2 and 3. No button matches it, so the
    // selector has no flag to take over and keeps the layout's picture.
    EXPECT_EQ(home.manager->idLingua, "1");
    EXPECT_EQ(home.container->child_count(), 2u);
    EXPECT_EQ(home.selection->picture(), layout_picture);
}

TEST_F(LingueSelector, StoredFlagIsUsedEvenWhenTheServerFlagChanged)
{
    DevMode dev;
    LogCapture log;
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(96, 64));
    // The stored flag is 30 by 20 and the server's is 96 by 64, so the size read below shows which
    // one was used.
    store_flag("italiano.png", picture_bytes(30, 20));

    HomeScreen home = start_app();

    expect_size(home.flag_picture(0), 30, 20);
    EXPECT_EQ(home.selection->picture(), home.flag_picture(0));
    // Not a single request: the stored copy is used without asking the server whether its flag is
    // newer.
    EXPECT_EQ(flag_requests(), 0);
    EXPECT_TRUE(log.contains("<color=yellow>CARICO DA LOCALE: italiano.png</color>"));
    EXPECT_FALSE(log.contains("SCARICO DA REMOTO"));
}

TEST_F(LingueSelector, FlagsComeFromTheSharedFolderWhateverTheMunicipality)
{
    // Must be set before the start, which asks for the documents of this municipality; hence also
    // the structure document in folder 7.
    SETTINGS::idcomune = "7";
    harness.write("7/struttura_comune.json", MinimalStructure);
    harness.write("7/lingue.json", lingue_json({ { "1", "italiano" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(12, 10));
    // A decoy of another size: a flag path built with the municipality's number would bring 50 by
    // 50.
    harness.write("DATA/7/lingue/italiano.png", picture_bytes(50, 50));

    HomeScreen home = start_app();

    expect_size(home.flag_picture(0), 12, 10);
    EXPECT_EQ(harness.requests_to("/APP/DATA/lingue/italiano.png"), 1);
    // Together with the line above, this shows that the shared folder was the only place asked for
    // a flag.
    EXPECT_EQ(flag_requests(), 1);
    EXPECT_TRUE(harness.data_file_exists("home/lingue/italiano.png"));
    EXPECT_FALSE(harness.data_file_exists("7/home"));
}

TEST_F(LingueSelector, RestartKeepsTheChosenLanguageWithTheStoredFlags)
{
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" }, { "2", "english" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(96, 64));
    harness.write("DATA/lingue/english.png", picture_bytes(80, 40));

    HomeScreen first = start_app();
    first.press_flag(*harness.loop, 1);
    ASSERT_EQ(first.manager->idLingua, "2");
    // Both flags have to be fetched and stored by now, otherwise the unchanged count after the
    // second start would prove nothing.
    ASSERT_EQ(flag_requests(), 2);

    HomeScreen second = start_app();
    EXPECT_EQ(second.manager->idLingua, "2") << "the choice is kept";
    EXPECT_EQ(second.container->child_count(), 2u);
    // The kept choice also reaches the selector's picture: 80 by 40 is the English flag.
    expect_size(second.selection->picture(), 80, 40);
    EXPECT_EQ(flag_requests(), 2) << "the second start reads both flags from the device";
}

TEST_F(LingueSelector, EmptyListBuildsNoButtonsAndLeavesLanguageZero)
{
    // Long enough to count as an answer.
    harness.write("2/lingue.json", "[\n          \n]");
    auto layout_picture = engine::Picture::from_bitmap(engine::Bitmap(4, 4));

    HomeScreen home = start_app({ .selection_picture = layout_picture, .sample_flag_in_container = true });

    EXPECT_TRUE(home.lingue->list_of_lingue.empty());
    // "0" means that no language is chosen. Language 1 is chosen only when the list has entries,
    // even if 1 is not among them.
    EXPECT_EQ(home.manager->idLingua, "0");
    EXPECT_EQ(home.container->child_count(), 0u);
    EXPECT_EQ(home.selection->picture(), layout_picture);
}

TEST_F(LingueSelector, NamesThatWouldLeaveTheFlagFolderGetNoFlagButKeepTheirButton)
{
    // An absolute name that points into a sibling of the data folder.
    const std::string outside_flag = "\"" + (harness.folder / "outside" / "flag").string() + "\"";
    struct Case {
        const char* json_lingua; // the "lingua" member as JSON, or nullptr for none
    };
    const Case cases[] = {
        { R"("../x")" }, { R"("a/b")" }, { R"("a\\b")" }, { R"("..")" }, { R"("")" },
        { R"("a\u0000b")" }, { nullptr }, { "null" }, { outside_flag.c_str() },
    };
    // Entry 1 is a good name, so that a refused neighbour can be seen not to disturb it. The case
    // at index i gets number i + 2, so "../x" is language 2.
    std::string doc = R"([{"idlingue":"1","lingua":"italiano"})";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        doc += R"(,{"idlingue":")" + std::to_string(i + 2) + "\"";
        // A nullptr leaves the member out altogether, while the text "null" writes a JSON null;
        // both must be refused.
        if (cases[i].json_lingua)
            doc += std::string(R"(,"lingua":)") + cases[i].json_lingua;
        doc += "}";
    }
    doc += "]";
    harness.write("2/lingue.json", doc);
    harness.write("DATA/lingue/italiano.png", picture_bytes(8, 8));
    // Where the refused names would have led.
    harness.write("DATA/x.png", picture_bytes(5, 5));
    // These files exist on purpose: an accepted "../x" or "a/b" would find a picture and show up
    // as a flag, instead of failing quietly as a missing file.
    harness.write("DATA/lingue/a/b.png", picture_bytes(5, 5));
    LogCapture log;

    HomeScreen home = start_app();

    // Nine refused names and one good one make ten buttons; a refused name costs its flag, not its
    // button. The ASSERT guards the indexed reads below.
    ASSERT_EQ(home.container->child_count(), std::size(cases) + 1);
    expect_size(home.flag_picture(0), 8, 8);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].json_lingua ? cases[i].json_lingua : "(no lingua)");
        EXPECT_FALSE(home.flag_picture(i + 1));
        EXPECT_EQ(home.flag_item(i + 1)->idLingua, std::to_string(i + 2));
    }
    EXPECT_EQ(flag_requests(), 1) << "only the good name was asked for";
    // One refusal line for each bad name, so none was dropped silently.
    EXPECT_EQ(log.count("BANDIERA RIFIUTATA"), int(std::size(cases)));

    std::vector<std::string> stored;
    // Walks the whole data folder, so a flag written to the wrong subfolder is found as well. The
    // preferences and the stored JSON documents are left out because a start writes them anyway.
    for (auto& entry : fs::recursive_directory_iterator(harness.data_root))
        if (entry.is_regular_file() && entry.path().filename() != "preferences.json"
            && entry.path().parent_path().filename() != "jsons")
            stored.push_back(fs::relative(entry.path(), harness.data_root).string());
    EXPECT_EQ(stored, std::vector<std::string> { "home/lingue/italiano.png" });
    // The walk above covers only the data folder, so its sibling needs a check of its own.
    EXPECT_FALSE(fs::exists(harness.folder / "outside"));
}

TEST_F(LingueSelector, StoredFlagThatDoesNotDecodeIsFetchedAgain)
{
    // Begins with a correct PNG signature, so looking at the first bytes is not enough; only
    // decoding shows the damage.
    const std::string damaged = "\x89PNG\r\n\x1a\n cut short";
    store_flag("italiano.png", std::vector<std::uint8_t>(damaged.begin(), damaged.end()));
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(96, 64));

    HomeScreen home = start_app();

    expect_size(home.flag_picture(0), 96, 64);
    EXPECT_EQ(flag_requests(), 1);
    // Without replacing the file, each later start would have to download the flag again.
    EXPECT_EQ(stored_flag("italiano.png").width, 96) << "the damaged file was replaced";
}

TEST_F(LingueSelector, FlagThatCannotBeDownloadedIsTriedAgainOnTheNextStart)
{
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" } }));
    auto layout_picture = engine::Picture::from_bitmap(engine::Bitmap(4, 4));

    HomeScreen first = start_app({ .selection_picture = layout_picture });
    EXPECT_EQ(first.container->child_count(), 1u);
    // The server has no flag file yet: the button is still built, only without a picture.
    EXPECT_FALSE(first.flag_picture(0));
    // Unlike a list without language 1, there is a button for 1 here, and the selector takes over
    // its missing picture in place of the layout's.
    EXPECT_FALSE(first.selection->picture()) << "language 1 has no flag to show";
    EXPECT_FALSE(harness.data_file_exists("home/lingue/italiano.png"));
    EXPECT_EQ(first.manager->idLingua, "1");

    harness.write("DATA/lingue/italiano.png", picture_bytes(20, 10));
    HomeScreen second = start_app();
    expect_size(second.flag_picture(0), 20, 10);
    // One failed request and one that succeeded: the failure was not remembered as a result.
    EXPECT_EQ(flag_requests(), 2);
}

TEST_F(LingueSelector, SecondSelectorRemovesItselfAndLeavesTheFirstRegistered)
{
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(8, 8));
    auto& loop = harness.new_loop();
    HomeScreen home = attach_home(loop);
    // The first selector has to be registered before the second one arrives, or the test would not
    // show which of them gives way.
    ASSERT_EQ(LingueMgr::instance, home.lingue);

    auto extra = std::make_unique<engine::Node>("BtnLingue2");
    extra->add_component<LingueMgr>();
    loop.root().add_child(std::move(extra));
    // The second selector removes itself while the loop runs, so a frame must pass before looking
    // for it.
    harness.frame();

    EXPECT_EQ(LingueMgr::instance, home.lingue);
    // Inactive nodes are searched too, so a node that was only hidden would still be found.
    EXPECT_EQ(loop.root().find("BtnLingue2", engine::Search::IncludeInactive), nullptr);
    ASSERT_TRUE(harness.run_until([&] { return home.manager->init_ended; }, 20));
    // The remaining selector also completes its work: its single button is built.
    EXPECT_EQ(home.container->child_count(), 1u);
}

// A hidden selector must not hold up the languages stage: the buttons, their flags and the first
// choice come out as on a visible screen.
TEST_F(LingueSelector, SelectorInAHiddenPartOfTheScreenStillGetsItsButtons)
{
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" }, { "2", "english" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(8, 8));
    harness.write("DATA/lingue/english.png", picture_bytes(9, 9));

    HomeScreen home = start_app({ .selector_hidden = true });

    EXPECT_EQ(home.container->child_count(), 2u);
    expect_size(home.flag_picture(1), 9, 9);
    EXPECT_EQ(home.manager->idLingua, "1");
}

TEST_F(LingueSelector, SelectorRemovedWhileAFlagDownloadsLetsTheStartUpGoOn)
{
    harness.write("2/lingue.json", lingue_json({ { "1", "italiano" }, { "2", "english" } }));
    harness.write("DATA/lingue/italiano.png", picture_bytes(8, 8));
    harness.write("DATA/lingue/english.png", picture_bytes(9, 9));
    // Holds the first flag's answer at the server, so that the selector can be removed while that
    // download is certain to be under way.
    harness.server->set_fault({ .path = "/APP/DATA/lingue/italiano.png", .gate = "flag" });
    auto& loop = harness.new_loop();
    HomeScreen home = attach_home(loop);
    // The flags are asked for as soon as the languages' answer arrives, which may be before
    // their stage begins: the selector goes once the stage waits for its flag.
    ASSERT_TRUE(harness.run_until([&] { return harness.server->waiting_at("flag") == 1 && !home.lingue->local_data_path.empty(); }, 20));

    // The selector, its container and its picture all belong to this node, so from here on the
    // test reads only the manager from the home screen.
    loop.root().find("BtnLingue")->remove(engine::Removal::Now);
    EXPECT_EQ(LingueMgr::instance, nullptr);
    // The download is the picture service's; it ends after the selector has gone.
    harness.server->open_gate("flag");
    // The stage was waiting for a flag on behalf of a selector that has gone; the start-up must
    // still reach its end and not wait for ever.
    ASSERT_TRUE(harness.run_until([&] { return home.manager->init_ended; }, 20));

    EXPECT_EQ(home.manager->idLingua, "0") << "no button was built";
    EXPECT_EQ(harness.requests_to("GET_INTERFACE_TEXTS"), 1) << "the next stage ran";
    // The flags are asked for together; the one nobody took any more is never stored.
    EXPECT_LE(harness.requests_to("/APP/DATA/lingue/english.png"), 1);
    // The stage ended with the first flag, so nobody was left to take the second one and store it.
    EXPECT_FALSE(harness.data_file_exists("home/lingue/english.png"));
}

TEST_F(LingueSelector, SelectorTakesTheWebServiceOfItsOwnNode)
{
    auto& loop = harness.new_loop();
    HomeScreen home = attach_home(loop);
    // The manager's node carries a web service of the same type, so the pointers are compared to
    // show that the selector took the one beside it.
    EXPECT_EQ(home.lingue->zb_Web, loop.root().find("BtnLingue")->get_component<zb_WebRequest>());
    // No frame has run since the screen was attached, so no answer can have filled the list yet.
    EXPECT_TRUE(home.lingue->list_of_lingue.empty());
}

}
}
