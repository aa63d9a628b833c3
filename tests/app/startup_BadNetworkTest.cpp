// A bad network never holds the start-up: with stored copies the home shows within the budget,
// whatever the server does, and the stored documents stay as they were; without them the
// notice shows in bounded time; a good answer that comes late is kept for the next start.
#include "startup_fixture.h"

#include "server/FaultRule.h"

#include <map>

using namespace guida;
using namespace guida::testing;

namespace {

const char* AllDocuments[] = { "struttura_comune.json", "lingue.json", "home_interface.json", "home_gallery.json", "links.json",
    "config_comune.json" };

class BadNetworkTest : public StartupFixture {
protected:
    // Shorter than the harness client's low-speed rule (2 s), so a silent request is still in
    // flight when the budget is spent.
    void SetUp() override
    {
        StartupFixture::SetUp();
        SETTINGS::startupBudgetSeconds = 1;
    }

    std::map<std::string, std::string> stored_documents()
    {
        std::map<std::string, std::string> out;
        for (auto* doc : AllDocuments)
            out[doc] = read_stored(doc);
        return out;
    }
    // Runs until the home shows or the start-up stops; the frame-loop time it took.
    double start_and_time(double max_seconds = 90)
    {
        start_app();
        EXPECT_TRUE(run_to_end(max_seconds));
        return h.loop->time();
    }
    std::string startup_sources()
    {
        std::string out;
        for (auto& s : manager().startup_stages)
            out += (out.empty() ? "" : " ") + s.stage + ":" + s.source;
        return out;
    }
};

struct Fault {
    const char* name;
    FaultRule rule;
    const char* sources;
    int late;   // stages that went on without their answer
    int stored; // of those, the ones whose answer came later and was kept
};

const char* AllStored = "struttura:stored lingue:stored interface:stored gallery:stored links:stored config:stored";

TEST_F(BadNetworkTest, WithStoredCopiesTheHomeShowsWithinFiveSeconds)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    ASSERT_TRUE(manager().initContinue);
    const auto before = stored_documents();
    for (auto& [name, text] : before)
        ASSERT_FALSE(text.empty()) << name;

    const Fault faults[] = {
        { "all six silent", { .path = "/APP/manager.php", .mode = FaultMode::Silence }, AllStored, 6, 0 },
        // The six requests start together: while the structure trickles past the budget, the
        // other answers have come, and their stages take them once the structure's is given up.
        { "structure trickling 2 bytes/s", { .action = "GET_STRUTTURA", .trickle_bps = 2 },
            "struttura:stored lingue:server interface:server gallery:server links:server config:server", 1, 0 },
        { "all six answer 500", { .path = "/APP/manager.php", .status = 500 }, AllStored, 0, 0 },
    };
    for (auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        h.server->clear_faults();
        h.server->set_fault(fault.rule);
        LogCapture log;
        double took = start_and_time();
        EXPECT_TRUE(manager().initContinue);
        EXPECT_FALSE(shown(manager().pnlLOADING));
        EXPECT_LE(took, 5.0);
        EXPECT_EQ(startup_sources(), fault.sources);
        EXPECT_EQ(manager().list_of_all_schede.size(), 3u);
        EXPECT_EQ(log.count("NON ARRIVATO IN TEMPO: USO LA COPIA SALVATA"), fault.late);
        EXPECT_EQ(log.errors().size(), std::size_t(fault.late)) << "one error line for each, nothing else";
        // Whatever the requests still in flight do later, the copies stay.
        h.run_until([&] { return !h.http->busy(); }, 30);
        EXPECT_EQ(stored_documents(), before);
        EXPECT_EQ(log.count("ARRIVATO IN RITARDO: SALVATO PER IL PROSSIMO AVVIO"), fault.stored);
        EXPECT_EQ(log.count("struttura_comune.json ARRIVATO IN RITARDO"), 0) << "a cut-off answer is never kept";
    }
}

TEST_F(BadNetworkTest, WithoutStoredCopiesTheNoticeShowsInBoundedTime)
{
    const Fault faults[] = {
        { "all six silent", { .path = "/APP/manager.php", .mode = FaultMode::Silence } },
        { "structure trickling 2 bytes/s", { .action = "GET_STRUTTURA", .trickle_bps = 2 } },
        { "all six answer 500", { .path = "/APP/manager.php", .status = 500 } },
    };
    for (auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        h.server->clear_faults();
        h.server->set_fault(fault.rule);
        double took = start_and_time();
        EXPECT_FALSE(manager().initContinue);
        EXPECT_TRUE(shown(manager().pnlLoadingNoInternet));
        EXPECT_LE(took, 30.0);
        EXPECT_EQ(startup_sources(), "struttura:none");
        EXPECT_FALSE(has_stored("struttura_comune.json"));
    }
}

// A structure that keeps coming fast enough for the low-speed rule but would take far longer
// than the document deadline (shortened here from its 60 s): without a stored copy the start
// gives up at the deadline instead of waiting for it.
TEST_F(BadNetworkTest, WithoutAStoredCopyAStageEndsAtTheDocumentDeadline)
{
    SETTINGS::documentTimeoutSeconds = 3;
    std::string padded = StartupStructure;
    padded.insert(padded.size() - 1, std::string(60'000, ' '));
    h.write("2/struttura_comune.json", padded);
    h.server->set_fault({ .action = "GET_STRUTTURA", .trickle_bps = 3000 });
    LogCapture log;
    double took = start_and_time(60);
    EXPECT_FALSE(manager().initContinue) << "the structure must not be waited for until it ends (20 s)";
    EXPECT_TRUE(shown(manager().pnlLoadingNoInternet));
    EXPECT_LT(took, 15.0) << "a generous bound over the 3 s deadline";
    EXPECT_EQ(startup_sources(), "struttura:none");
    EXPECT_FALSE(has_stored("struttura_comune.json"));
}

TEST_F(BadNetworkTest, AGoodAnswerAfterTheBudgetIsKeptForTheNextStart)
{
    start_app();
    ASSERT_TRUE(run_to_end());

    // The server now has a guide of one card, and sends it late.
    const std::string one_card = R"({"interfaceId":1,"logo":{"timestamp":"5"},"notizie":[
 {"tipo":"scheda","local_folder_path":"notizie/uno","icona":"i.png","icona_timestamp":"1","categoria":["Uno"],
  "gallery":[],"logo":"","titolo":["Solo"],"descrizione":["Testo"],"info":[],"map":null,"pdf":""}]})";
    h.write("2/struttura_comune.json", one_card);
    h.server->set_fault({ .action = "GET_STRUTTURA", .gate = "late" });
    LogCapture log;
    double took = start_and_time();
    EXPECT_LE(took, 2.0);
    EXPECT_EQ(manager().startup_stages.at(0).source, "stored");
    EXPECT_EQ(manager().list_of_all_schede.size(), 3u) << "the guide of yesterday";
    EXPECT_EQ(log.count("<color=red>JSON struttura_comune.json NON ARRIVATO IN TEMPO: USO LA COPIA SALVATA</color>"), 1);

    h.server->open_gate("late");
    // A hang guard only: under a loaded sanitizer build the held answer may take several seconds.
    ASSERT_TRUE(h.run_until([&] { return log.contains("struttura_comune.json ARRIVATO IN RITARDO"); }, 60));
    EXPECT_EQ(log.count("<color=green>JSON struttura_comune.json ARRIVATO IN RITARDO: SALVATO PER IL PROSSIMO AVVIO</color>"), 1);
    EXPECT_EQ(read_stored("struttura_comune.json"), one_card);
    EXPECT_EQ(manager().list_of_all_schede.size(), 3u) << "nothing changes on screen";

    h.server->clear_faults();
    h.stop_server();
    start_app();
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(manager().list_of_all_schede.size(), 1u);
}

}

namespace {

TEST_F(BadNetworkTest, TheSixRequestsStartTogetherAndTheStagesStillChooseInOrder)
{
    start_app();
    ASSERT_TRUE(run_to_end());
    // The structure never answers: the other five are asked for all the same, while the first
    // stage still waits, and each stage logs and chooses in the usual order.
    h.server->clear_faults();
    h.server->set_fault({ .action = "GET_STRUTTURA", .mode = FaultMode::Silence });
    const char* actions[] = { "GET_STRUTTURA", "GET_LINGUE", "GET_INTERFACE_TEXTS", "GET_HOME_GALLERY", "GET_HOME_LINKS", "GET_COMUNI" };
    std::map<std::string, int> before;
    for (auto* a : actions)
        before[a] = h.requests_to(a);
    LogCapture log;
    start_app();
    EXPECT_TRUE(h.run_until(
        [&] {
            for (auto* a : actions)
                if (h.requests_to(a) == before[a])
                    return false;
            return true;
        },
        5));
    EXPECT_TRUE(manager().startup_stages.empty()) << "every request went out while the structure stage waited";
    ASSERT_TRUE(run_to_end());
    EXPECT_EQ(startup_sources(), "struttura:stored lingue:server interface:server gallery:server links:server config:server");
    EXPECT_EQ(log.count("NON ARRIVATO IN TEMPO: USO LA COPIA SALVATA"), 1);
}

}
