// The player's own surface: the driver's commands and their bad lines, as a script sees them.
#include "ScenarioHarness.h"

using namespace guida::scenario;

namespace {

class DriverScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/club") + R"(],"servizi":[)"
            + list("servizi/uffici", { card("servizi/anagrafe"), card("servizi/tributi") }) + "]}");
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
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
    ASSERT_TRUE(s.state()["loading"]) << "the card is being filled";
    auto e = until("until loading false 5");
    EXPECT_EQ(e["state"], "reached");
    EXPECT_EQ(e["path"], "loading");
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
    EXPECT_NEAR(e["seconds"].get<double>(), 0.5, 1.0 / 60);
    EXPECT_FALSE(s.state()["screens"]["voci"]);

    // A path that leads nowhere reads as null; numbers index arrays.
    e = until("until scheda.nothing.here 1 0");
    EXPECT_EQ(e["state"], "timeout");
    EXPECT_TRUE(e["actual"].is_null());
    s.run_line("tap BtnServizi");
    e = until("until stack.0.1 [2,-1] 2");
    EXPECT_EQ(e["state"], "reached") << e.dump();
}

TEST_F(DriverScenario, BadUntilLinesAreErrorsAndTheRunGoesOn)
{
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
    double previous = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(startup[i]["stage"], stages[i]);
        EXPECT_EQ(startup[i]["source"], "server");
        double ms = startup[i]["ms"].get<double>();
        EXPECT_GE(ms, previous);
        previous = ms;
    }
    EXPECT_GT(previous, 0);
}

}
