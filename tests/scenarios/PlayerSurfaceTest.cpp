// The player's own surface: the driver's commands and their bad lines, as a script sees them.
#include "ScenarioHarness.h"

using namespace guida::scenario;

namespace {

// Gives each test its own running guide with a sport card that has a photo and a services list of
// two cards. Content is written before the start, and a failed ASSERT in SetUp keeps the test body
// from running on a guide that never became ready.
class DriverScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/club", R"(,"gallery":["1|g.png"])") + R"(],"servizi":[)"
            + list("servizi/uffici", { card("servizi/anagrafe"), card("servizi/tributi") }) + "]}");
        s.write("DATA/2/sport/club/gallery/g.png", png(200, 120));
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
    // Runs one line and returns its first until event. A function that returns a value can't use
    // ASSERT, so a missing event is recorded as a failure and null is returned, which the caller's
    // own checks then report as well.
    json until(const std::string& line)
    {
        auto events = s.run_line(line);
        for (auto& e : events)
            if (e["event"] == "until")
                return e;
        ADD_FAILURE() << "no until event for " << line;
        return {};
    }
    Scenario s;
};

TEST_F(DriverScenario, UntilRunsFramesUntilTheFieldHasTheValue)
{
    s.run_line("tap BtnSport");
    // The wait below proves something only if the field starts out true; otherwise it would end at
    // once with 0 frames.
    ASSERT_TRUE(s.state()["scheda"]["opening"]) << "the card's photo is on its way";
    auto e = until("until scheda.opening false 5");
    EXPECT_EQ(e["state"], "reached");
    EXPECT_EQ(e["path"], "scheda.opening");
    EXPECT_EQ(e["value"], false);
    EXPECT_EQ(e["actual"], false);
    EXPECT_GT(e["frames"].get<int>(), 0);

    e = until("until screens.scheda true");
    EXPECT_EQ(e["state"], "reached");
    EXPECT_EQ(e["frames"], 0) << "a value already there runs no frame";

    e = until(R"(until scheda.title "Titolo sport/club" 1)");
    EXPECT_EQ(e["state"], "reached") << "a quoted value keeps its spaces";
}

TEST_F(DriverScenario, UntilEndsAtItsBoundWithTheValueItFound)
{
    auto e = until("until screens.voci true 0.5");
    EXPECT_EQ(e["state"], "timeout");
    EXPECT_EQ(e["actual"], false);
    // Time moves in whole frames, so the end may miss the bound by one frame: about 0.483 to 0.517
    // seconds.
    EXPECT_NEAR(e["seconds"].get<double>(), 0.5, 1.0 / 60);
    EXPECT_FALSE(s.state()["screens"]["voci"]);

    // A path that leads nowhere reads as null; numbers index arrays.
    e = until("until scheda.nothing.here 1 0");
    // The line asked for the value 1 with a bound of 0, so it ends at once, and as a timeout, not
    // as an error.
    EXPECT_EQ(e["state"], "timeout");
    EXPECT_TRUE(e["actual"].is_null());
    s.run_line("tap BtnServizi");
    // The wanted value is read as JSON, so a whole array can be compared; the path takes element 1
    // of the stack's first entry.
    e = until("until stack.0.1 [2,-1] 2");
    EXPECT_EQ(e["state"], "reached") << e.dump();
}

TEST_F(DriverScenario, BadUntilLinesAreErrorsAndTheRunGoesOn)
{
    // In turn: no path, no value, a bound that is no number, a negative bound, and a path whose
    // first name is unknown. That last one is an error, while an unknown name below a known one,
    // as in scheda.nothing.here, reads as null.
    for (const char* line : { "until", "until screens.voci", "until screens.voci true soon", "until screens.voci true -1",
             "until nothing true 1" }) {
        SCOPED_TRACE(line);
        auto events = s.run_line(line);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["event"], "error");
        EXPECT_EQ(Scenario::of(events, "until", "state").size(), 0u);
    }
    EXPECT_EQ(until("until screens.voci false 1")["state"], "reached");
}

}

namespace {

TEST_F(DriverScenario, StateTellsWhereEachStageTookItsDocumentAndWhen)
{
    json startup = s.state()["startup"];
    ASSERT_EQ(startup.size(), 6u) << startup.dump();
    const char* stages[] = { "struttura", "lingue", "interface", "gallery", "links", "config" };
    // Starting from 0 also refuses a negative first time. Equal neighbours are allowed, so the
    // check after the loop makes sure that the times are not all zero.
    double previous = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(startup[i]["stage"], stages[i]);
        EXPECT_EQ(startup[i]["source"], "server");
        double ms = startup[i]["ms"].get<double>();
        EXPECT_GE(ms, previous);
        previous = ms;
    }
    EXPECT_GT(previous, 0);

    // A new start with the service answering no document: each stage takes its stored copy
    // once the start-up's budget is spent, in the same order and still in time order.
    s.server().set_fault(guida::FaultRule::parse("path=/APP/manager.php,silence").value());
    // The stored copies come from the first start in SetUp, which had to reach ready for this one
    // to have something to fall back on.
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    startup = s.state()["startup"];
    ASSERT_EQ(startup.size(), 6u) << startup.dump();
    previous = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(startup[i]["stage"], stages[i]);
        EXPECT_EQ(startup[i]["source"], "stored") << stages[i];
        double ms = startup[i]["ms"].get<double>();
        EXPECT_GE(ms, previous);
        previous = ms;
    }
    EXPECT_GT(previous, 0);
    s.server().clear_faults();
}

// Each bad line: exactly one error event that names what was wrong, and the run goes on.
TEST_F(DriverScenario, EachBadLineIsOneErrorAndTheRunGoesOn)
{
    struct Case {
        const char* line;
        const char* named; // what the error text must contain
    };
    // "inf" and "nan" are listed because common number parsers accept them, yet a wait of that
    // length would have no end. Other rows lack an argument, name a node that isn't there, or give
    // a value out of range, such as the 0 in the pinch.
    const Case cases[] = {
        { "frames", "frames" },
        { "frames two", "frames two" },
        { "frames -1", "frames -1" },
        { "frames inf", "frames inf" },
        { "seconds", "seconds" },
        { "seconds nan", "seconds nan" },
        { "ready soon", "ready soon" },
        { "ready inf", "ready inf" },
        { "until screens.voci true inf", "until screens.voci true inf" },
        { "tap", "tap" },
        { "tap Nowhere", "Nowhere" },
        { "tap pnlVoci", "pnlVoci" }, // not shown: no active node of that name
        { "click 10", "click 10" },
        { "click a b", "click a b" },
        { "touch down 0 1", "touch down 0 1" },
        { "touch sideways 0 1 1", "touch sideways 0 1 1" },
        { "key", "key" },
        { "key Q", "key Q" },
        { "drag GalleryHome 1", "drag GalleryHome 1" },
        { "drag Nowhere 1 2", "Nowhere" },
        { "pinch GalleryHome 0 10", "pinch GalleryHome 0 10" },
        { "wheel GalleryHome x", "wheel GalleryHome x" },
        { "push-permission maybe", "push-permission maybe" },
        { "webview-navigate", "webview-navigate" },
        { "screenshot", "screenshot" },
        { "teleport home now", "teleport home now" },
    };
    // Compared after the loop, to show that no refused line moved the guide to another screen.
    auto before = s.state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto events = s.run_line(c.line);
        ASSERT_EQ(events.size(), 1u) << (events.empty() ? "" : events.back().dump());
        EXPECT_EQ(events[0]["event"], "error");
        EXPECT_NE(events[0]["text"].get<std::string>().find(c.named), std::string::npos) << events[0]["text"];
    }
    auto after = s.state();
    EXPECT_EQ(after["screens"], before["screens"]);
    EXPECT_EQ(after["stack"], before["stack"]);
    EXPECT_EQ(until("until screens.voci false 1")["state"], "reached") << "the run goes on";
}

TEST_F(DriverScenario, AScriptEndsAtQuitAndCommentsAndBlankLinesAreSkipped)
{
    // Covers a comment at the line start, an indented one, an empty line and one of spaces only.
    // Of the two state lines, just the one before quit may print.
    std::istringstream script("# a comment\n\n   \nstate\n  # another\nquit\nstate\n");
    auto from = s.mark();
    guida::player::AutomationDriver driver(s.player());
    driver.run(script);
    auto events = s.since(from);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "state");
    // The return value tells whether to go on: false for quit, true for a skipped comment even
    // when it contains that word.
    EXPECT_FALSE(driver.execute("quit"));
    EXPECT_TRUE(driver.execute("# quit"));
}

TEST_F(DriverScenario, ADragAcrossTheSlideshowTurnsItsPage)
{
    ASSERT_EQ(s.state()["scrollers"]["GalleryHome"]["nowindex"], 0);
    auto events = s.run_line("drag GalleryHome -300 0");
    EXPECT_EQ(Scenario::errors(events), 0);
    // The page may still be moving when the drag ends, so the test waits up to 3 seconds. The
    // index counts from 0 and the text from 1: index 1 reads "2/2".
    EXPECT_EQ(until("until scrollers.GalleryHome.nowindex 1 3")["state"], "reached");
    EXPECT_EQ(s.state()["scrollers"]["GalleryHome"]["pageText"], "2/2");
}

// ready ends in each of its three states.
TEST(DriverReady, ReadyStoppedAndTimeout)
{
    // These cases take the Scenario as an argument and don't use the fixture, whose SetUp would
    // already have brought the guide to ready.
    auto ready_event = [](Scenario& s, const std::string& line) {
        for (auto& e : s.run_line(line))
            if (e["event"] == "ready")
                return e;
        return json {};
    };
    const std::string guide = R"({"interfaceId":1,"sport":[)" + card("sport/club") + "]}";

    // The structure's answer held back: the bound passes first, then it ends well.
    {
        Scenario s;
        s.write_guide(guide);
        guida::FaultRule held;
        held.action = "GET_STRUTTURA";
        held.gate = "structure";
        s.server().set_fault(held);
        s.start();
        // The timeout ends the wait, not the start-up: once the gate of the same name opens, the
        // second ready line sees the same start finish.
        auto e = ready_event(s, "ready 0.5");
        EXPECT_EQ(e["state"], "timeout");
        EXPECT_NEAR(e["seconds"].get<double>(), 0.5, 2.0 / 60);
        s.server().open_gate("structure");
        EXPECT_EQ(ready_event(s, "ready 60")["state"], "ready");
    }
    // No service and nothing stored: the start-up stops at the no-connection notice.
    {
        Scenario s;
        s.write_guide(guide);
        s.start();
        // Stopped before the first ready line, and this Scenario is new, so no earlier run has
        // left documents to fall back on.
        s.stop_server();
        auto e = ready_event(s, "ready 60");
        EXPECT_EQ(e["state"], "stopped");
        EXPECT_TRUE(s.state()["noConnection"]);
    }
}

}
