/*
 * Launches the app against a test server that can be stopped, given other documents or made to
 * answer badly, and checks what the start leaves behind. What a case needs, such as a fault, a
 * changed document or a damaged stored copy, is put in place before start_app; run_to_end then
 * carries the start through, and the manager, the stored files, the log and the push calls are
 * read after it. Stored copies last from one start to the next within a test, so the order of the
 * starts matters. BadAnswerTable runs one long scenario for each of six documents, while the
 * StartupTest cases look at single behaviours.
 */
#include "startup_fixture.h"

#include "app/guide/SETTINGS.h"
#include "engine/core/BackgroundWork.h"
#include "engine/ui/ImageView.h"

#include <set>

using namespace guida;
using namespace guida::testing;

namespace {

// These are the names of the stored copies, used both to look for the files and to build the log
// lines expected for them.
const char* AllDocuments[] = { "struttura_comune.json", "lingue.json", "home_interface.json", "home_gallery.json", "links.json",
    "config_comune.json" };

class StartupTest : public StartupFixture { };

TEST_F(StartupTest, FirstStartOfflineStopsInTheStructureStage)
{
    // With no server and nothing stored yet, the structure stage has neither an answer nor a copy
    // to go on with, so the later stages must leave no trace either.
    h.stop_server();
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(manager().initContinue);
    EXPECT_TRUE(shown(manager().pnlLOADING));
    EXPECT_TRUE(shown(manager().pnlLoadingNoInternet));
    EXPECT_FALSE(shown(manager().pnlLoadingIcons));
    EXPECT_FALSE(manager().has_categories()) << "no category list exists";
    EXPECT_EQ(manager().idLingua, "0");
    EXPECT_TRUE(manager().list_of_home_links.empty());
    for (auto* doc : AllDocuments)
        EXPECT_FALSE(has_stored(doc)) << doc;
    // The folder for the copies exists although no document was put in it.
    EXPECT_TRUE(std::filesystem::is_directory(h.data_root / "2" / "jsons"));

    EXPECT_FALSE(shown(manager().pnlLoadingProgress)) << "no progress words under the notice";
}

TEST_F(StartupTest, SecondStartOfflineReadsEveryStoredCopy)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    ASSERT_TRUE(manager().initContinue);
    for (auto* doc : AllDocuments)
        EXPECT_TRUE(has_stored(doc)) << doc;
    EXPECT_FALSE(shown(manager().pnlLOADING));
    // Copied, not referenced, because the next start fills the manager again and the two lists are
    // compared.
    auto links = manager().list_of_home_links;

    h.stop_server();
    engine::environment::set_dev_environment(true);
    LogCapture log;
    // A negative start value lets the check after the run tell that no [CONFIG] line ever came.
    double config_done = -1;
    start_app();
    // This sink takes the place of the one LogCapture set, so it must pass each line on to log or
    // the checks on the lines read from the device would find nothing. If several [CONFIG] lines
    // come, the time of the last one counts.
    auto sink = engine::log::set_sink([&](engine::LogLevel l, std::string_view text) {
        if (text.find("[CONFIG]") != std::string_view::npos)
            config_done = h.loop->time();
        log.add(l, text);
    });
    ASSERT_TRUE(run_to_end());
    engine::log::set_sink(sink);
    engine::environment::set_dev_environment(false);
    EXPECT_TRUE(manager().initContinue);
    for (auto* doc : AllDocuments)
        EXPECT_TRUE(log.contains(std::string("JSON ") + doc + " LETTO DA LOCALE")) << doc;
    EXPECT_EQ(manager().list_of_home_links, links);
    EXPECT_FALSE(shown(manager().pnlLOADING));
    ASSERT_GT(config_done, 0);
    // The start ends half a second after the configuration line, give or take two frames of a
    // sixtieth: between about 0.467 and 0.533 seconds.
    EXPECT_NEAR(h.loop->time() - config_done, 0.5, 2.0 / 60);
}

// The stored copies are read and parsed on the engine threads from launch. An answer that
// repeats its copy takes the copy's tree; one that differs is read itself and stored; with no
// answer the copy stands in. The same, whether engine work finishes at the next frame or as
// soon as its thread is done (a window's pace).
TEST_F(StartupTest, StoredCopiesReadAtLaunchGiveWayToAnAnswerThatDiffers)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    ASSERT_EQ(manager().list_of_all_schede.size(), 3u);
    // Of another length: the server knows a document changed by its size and time.
    const std::string changed = std::string(StartupStructure).replace(std::string(StartupStructure).find("Titolo uno"), 10, "Titolo ventidue");
    // The title grows from 10 to 15 characters, so the document is five bytes longer. Were the old
    // title not in the fixture, replace would already have thrown std::out_of_range.
    ASSERT_NE(changed, StartupStructure);

    for (bool deterministic : { true, false }) {
        SCOPED_TRACE(deterministic ? "at the next frame" : "as they come");
        // On the second pass the device still holds the changed document from the pass before, so
        // this start too has an answer that differs from its copy, in the other direction.
        h.write("2/struttura_comune.json", StartupStructure);
        start_app();
        engine::BackgroundWork::of(*h.loop).set_deterministic(deterministic);
        ASSERT_TRUE(run_to_end());
        ASSERT_TRUE(manager().initContinue);
        ASSERT_EQ(manager().list_of_all_schede.size(), 3u);
        EXPECT_EQ(manager().list_of_all_schede[0]->titolo.at(0), "Titolo uno");

        h.write("2/struttura_comune.json", changed);
        start_app();
        engine::BackgroundWork::of(*h.loop).set_deterministic(deterministic);
        ASSERT_TRUE(run_to_end());
        ASSERT_EQ(manager().list_of_all_schede.size(), 3u);
        EXPECT_EQ(manager().list_of_all_schede[0]->titolo.at(0), "Titolo ventidue") << "the answer, not the stored copy";
        EXPECT_EQ(read_stored("struttura_comune.json"), changed);

        // The server stops only after the changed document has been stored, so the new title can
        // come from nowhere but the device.
        h.stop_server();
        start_app();
        engine::BackgroundWork::of(*h.loop).set_deterministic(deterministic);
        ASSERT_TRUE(run_to_end());
        ASSERT_TRUE(manager().initContinue);
        EXPECT_EQ(manager().list_of_all_schede[0]->titolo.at(0), "Titolo ventidue") << "the stored copy";
        // The next pass begins with a start that needs an answer.
        h.start_server();
    }
}

// Each of the six documents against every bad answer, on a start with a good stored copy: the
// stage goes on with the stored copy, which stays byte for byte, and no temporary is left
// beside it. A damaged stored copy is replaced by a good answer, and with a bad one the start
// stops at the no-connection notice.
struct DocumentCase {
    const char* file;
    // Selects the request the fault applies to; the other documents are still answered normally.
    const char* action;
    // Must match the name in startup_stages. It also becomes the end of the test's name, so it has
    // to be unique and made of letters, digits or underscores.
    const char* stage;
};

class BadAnswerTable : public StartupFixture, public ::testing::WithParamInterface<DocumentCase> {
protected:
    // Tells where a stage got its document: "server", "stored" or "none". An unknown stage gives
    // an empty text, which equals none of the three, so a misspelt name fails the check instead of
    // passing.
    std::string source_of(const std::string& stage)
    {
        for (auto& s : manager().startup_stages)
            if (s.stage == stage)
                return s.source;
        return "";
    }
    // A set, because directory_iterator promises no order. Comparing whole sets catches a
    // temporary left behind as well as a copy that went missing.
    std::set<std::string> stored_files()
    {
        std::set<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(h.data_root / "2" / "jsons"))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_P(BadAnswerTable, NeverReplacesTheStoredCopy)
{
    const DocumentCase doc = GetParam();
    start_app();
    ASSERT_TRUE(run_to_end());
    ASSERT_TRUE(manager().initContinue);
    const std::string good = read_stored(doc.file);
    ASSERT_FALSE(good.empty());
    // Taken after a good start, this is the set of names that every later start in the test must
    // leave unchanged.
    const auto files = stored_files();

    // A field without a value is left unset in the fault rule, so a case can change the status
    // alone, the body alone or both.
    struct Answer {
        const char* name;
        std::optional<int> status;
        std::optional<std::string> body;
    };
    const Answer answers[] = {
        { "not found", 404, "<html><body>Not Found</body></html>" },
        { "server error", 500, std::nullopt },
        { "html page with 200", std::nullopt, "<html><body><h1>Errore interno</h1><p>" + std::string(200, 'x') + "</p></body></html>" },
        { "empty array", std::nullopt, "[]" },
        { "broken JSON", std::nullopt, "{ questo non e' JSON }" },
        { "JSON cut short", std::nullopt, R"({"interfaceId":1,"notizie":[{"tipo":"scheda"})" },
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        // Rules from the previous answer are dropped first, so each pass meets one fault only. The
        // stored copy is not renewed between passes: each relies on the one before having left it
        // intact.
        h.server->clear_faults();
        h.server->set_fault({ .action = doc.action, .status = a.status, .body = a.body });
        LogCapture log;
        start_app();
        ASSERT_TRUE(run_to_end());
        EXPECT_TRUE(manager().initContinue) << "the stored copy is used";
        EXPECT_EQ(source_of(doc.stage), "stored");
        EXPECT_EQ(read_stored(doc.file), good);
        EXPECT_EQ(stored_files(), files);
        if (std::string(a.name) == "broken JSON") {
            EXPECT_EQ(log.count(std::string("JSON ") + doc.file + " dal server non leggibile"), 1);
        }
        // The structure is also checked by its content: the stored copy gives one entry under
        // notizie. A null list counts as 0, so it fails the comparison and is not dereferenced.
        if (std::string(doc.stage) == "struttura") {
            EXPECT_EQ(manager().resNotizie ? manager().resNotizie->size() : 0u, 1u);
        }
    }

    // A damaged stored copy: a good answer takes its place...
    h.server->clear_faults();
    // The text is cut off after the brace and can't be parsed, so the stage can't fall back on it.
    ASSERT_TRUE(h.data->write_atomic(stored(doc.file), std::string_view("{ rotto")).ok());
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(manager().initContinue);
    EXPECT_EQ(source_of(doc.stage), "server");
    // The server's document has not changed since the first start, so the repaired copy must equal
    // the one read then.
    EXPECT_EQ(read_stored(doc.file), good);

    // ...and with a bad answer the stage has no document: the start stops.
    ASSERT_TRUE(h.data->write_atomic(stored(doc.file), std::string_view("{ rotto")).ok());
    h.server->set_fault({ .action = doc.action, .status = 500 });
    LogCapture log;
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(manager().initContinue);
    EXPECT_EQ(source_of(doc.stage), "none");
    EXPECT_TRUE(shown(manager().pnlLoadingNoInternet));
    EXPECT_EQ(log.count(std::string("JSON ") + doc.file + " salvato non leggibile"), 1) << "one line says why";
    // The unreadable copy keeps its name in the folder, and the failed start adds nothing beside
    // it.
    EXPECT_EQ(stored_files(), files);
}

// The last argument names each case by its stage, so a failure reads as
// SixDocuments/BadAnswerTable.NeverReplacesTheStoredCopy/lingue and not as a bare index.
INSTANTIATE_TEST_SUITE_P(SixDocuments, BadAnswerTable,
    ::testing::Values(DocumentCase { "struttura_comune.json", "GET_STRUTTURA", "struttura" },
        DocumentCase { "lingue.json", "GET_LINGUE", "lingue" }, DocumentCase { "home_interface.json", "GET_INTERFACE_TEXTS", "interface" },
        DocumentCase { "home_gallery.json", "GET_HOME_GALLERY", "gallery" }, DocumentCase { "links.json", "GET_HOME_LINKS", "links" },
        DocumentCase { "config_comune.json", "GET_COMUNI", "config" }),
    [](const ::testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.stage); });

// An empty array is valid JSON, yet it doesn't count as a structure. With no stored copy to fall
// back on, the start stops, and the array must not be stored, or the next start would find it as
// its copy.
TEST_F(StartupTest, EmptyArrayOnAFirstStartStops)
{
    FaultRule rule;
    rule.action = "GET_STRUTTURA";
    rule.body = "[]";
    h.server->set_fault(rule);
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_FALSE(manager().initContinue);
    EXPECT_TRUE(shown(manager().pnlLoadingNoInternet));
    EXPECT_FALSE(has_stored("struttura_comune.json"));
}

// The comparison includes the two leading line breaks, so it would fail if the copy were trimmed
// or written out again from the parsed tree.
TEST_F(StartupTest, BlankLinesBeforeTheBraceAreStoredAsReceived)
{
    std::string answer = "\n\n" + std::string(StartupStructure);
    FaultRule rule;
    rule.action = "GET_STRUTTURA";
    rule.body = answer;
    h.server->set_fault(rule);
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(manager().initContinue);
    EXPECT_EQ(read_stored("struttura_comune.json"), answer);
}

TEST_F(StartupTest, InterfaceTextsAreAskedForMunicipalityOneAndStoredUnderOurOwn)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    // Without this flag the test would pass even if the interface texts were never asked for.
    bool seen = false;
    for (auto& r : h.server->requests())
        if (r.action == "GET_INTERFACE_TEXTS") {
            seen = true;
            EXPECT_EQ(r.idcomune, "1");
        } else if (!r.action.empty()) {
            // Requests without an action, such as picture downloads, are left out; the others must
            // carry municipality 2.
            EXPECT_EQ(r.idcomune, "2") << r.action;
        }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(has_stored("home_interface.json"));
}

// The two flags are the expected active state of the first object in goInterface1 and in
// goInterface2.
struct VariantCase {
    const char* interface_id; // the JSON value, "" for none
    int available;
    bool variant1;
    bool variant2;
};

TEST_F(StartupTest, InterfaceVariantFollowsTheStructureWithinTheBound)
{
    // An id of 2 with one variant available falls back to variant 1, and with two it shows variant
    // 2, also when written as a quoted text. An id of 0 shows neither, and a missing id counts as
    // 1.
    const VariantCase cases[] = {
        { "2", 1, true, false },
        { "2", 2, false, true },
        { "0", 2, false, false },
        { "\"2\"", 2, false, true },
        { "", 2, true, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string("interfaceId ") + c.interface_id + ", available " + std::to_string(c.available));
        std::string structure = StartupStructure;
        std::string key = R"("interfaceId":1,)";
        // The key is matched together with its comma, so it can be replaced or removed whole and
        // the object stays valid JSON.
        structure.replace(structure.find(key), key.size(), *c.interface_id ? std::string(R"("interfaceId":)") + c.interface_id + "," : "");
        write_documents(structure);
        SETTINGS::interfacesAvailables = c.available;
        start_app();
        ASSERT_TRUE(run_to_end());
        ASSERT_FALSE(manager().goInterface1.empty());
        ASSERT_FALSE(manager().goInterface2.empty());
        EXPECT_EQ(manager().goInterface1[0]->active(), c.variant1);
        EXPECT_EQ(manager().goInterface2[0]->active(), c.variant2);
    }
}

TEST_F(StartupTest, ConfigurationCallsThePushSetUpOnceAlsoFromTheStoredCopy)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    // The extra frames come before the count, so that a second set-up arriving just after the end
    // of the start would be seen.
    h.frames(3);
    auto inits = [&] {
        int n = 0;
        for (auto& op : h.push.ops())
            if (op.op == "init") {
                ++n;
                EXPECT_EQ(op.app_id, "app-123");
            }
        return n;
    };
    EXPECT_EQ(inits(), 1);
    h.stop_server();
    start_app();
    ASSERT_TRUE(run_to_end());
    h.frames(3);
    // The recorded calls are not cleared between the starts, so the total goes from 1 to 2.
    EXPECT_EQ(inits(), 2) << "one more set-up, from the stored copy";
}

TEST_F(StartupTest, ConfigurationWithoutAnIdMakesNoCallAndABadRecordIsLogged)
{
    h.write("2/config_comune.json", R"([{"idcomune":"2","onesignalappid":""}])");
    start_app();
    ASSERT_TRUE(run_to_end());
    // No push call of any kind is expected here, not just no init.
    EXPECT_TRUE(h.push.ops().empty());

    // An object stands where the other case has an array of records, and one of its values is a
    // plain number. The error must cost the push set-up only, not the rest of the start.
    h.write("2/config_comune.json", R"({"comune":42,"altro":{"onesignalappid":"x"}})");
    LogCapture log;
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_TRUE(log.contains("[ ERRORE ] OneSignal non può inizialissarsi\n"));
    EXPECT_TRUE(manager().initContinue);
    EXPECT_FALSE(shown(manager().pnlLOADING)) << "the loading screen still hides";
}

TEST_F(StartupTest, PushClickOpensTheNewsTwoSecondsLater)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    h.frames(3); // the permission answer arrives, the click listener is subscribed
    {
        engine::FrameLoop::Scope scope(*h.loop);
        ASSERT_EQ(h.push.simulate_click(), 1u);
    }
    // The condition is never true, so the loop runs for the whole time given. The panel is looked
    // at 1.9 and then 2.1 seconds after the click, on either side of the two-second wait.
    h.run_until([] { return false; }, 1.9);
    EXPECT_FALSE(shown(manager().pnlVoci));
    h.run_until([] { return false; }, 0.2);
    EXPECT_TRUE(shown(manager().pnlVoci));
    EXPECT_EQ(manager().txtTitoloVoci->text(), "NEWS");
}

TEST_F(StartupTest, PushClickBeforeAnyCardKeepsWaiting)
{
    // The structure is readable but holds no card, so the start completes while the click has no
    // news to open.
    h.write("2/struttura_comune.json", R"({"interfaceId":1,"eventi":[]})");
    start_app();
    ASSERT_TRUE(run_to_end());
    h.frames(3);
    {
        engine::FrameLoop::Scope scope(*h.loop);
        h.push.simulate_click();
    }
    LogCapture log;
    // Five seconds is well past the two after which a click normally opens the news.
    h.run_until([] { return false; }, 5);
    EXPECT_FALSE(log.contains("Ricevuta una news"));
    EXPECT_FALSE(shown(manager().pnlVoci));
}

TEST_F(StartupTest, NKeyOpensTheNews)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    h.loop->input().press_key(engine::Key::N);
    // Two frames are enough here: the key opens the news without the wait that follows a push
    // click.
    h.frames(2);
    EXPECT_TRUE(shown(manager().pnlVoci));
    EXPECT_EQ(manager().txtTitoloVoci->text(), "NEWS");
}

}
