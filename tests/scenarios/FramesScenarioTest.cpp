// What the frames cost, as the driver's `state` reports it, and an idle guide that does nothing:
// on the clock (--real-time) the loop sleeps and draws nothing while nothing changes, and draws
// again as soon as something moves.
#include "ScenarioHarness.h"

using namespace guida::scenario;

namespace {

json frames_of(Scenario& s)
{
    json st = s.state();
    EXPECT_TRUE(st.contains("frames"));
    json f = st["frames"];
    for (const char* key : { "count", "longestMs", "p99Ms", "drawn", "cpuMs" })
        EXPECT_TRUE(f.contains(key) && f[key].is_number()) << key;
    return f;
}

TEST(FramesScenario, AtTheFixedStepFramesAreCountedSinceTheLastStateAndOnlyScreenshotsDraw)
{
    Scenario s;
    s.copy_demo();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    frames_of(s);
    s.run({ "frames 12" });
    json f = frames_of(s);
    EXPECT_EQ(f["count"], 12);
    EXPECT_EQ(f["drawn"], 0) << "headless at the fixed step only screenshots draw";
    EXPECT_GE(f["longestMs"].get<double>(), f["p99Ms"].get<double>());
    EXPECT_GE(f["cpuMs"].get<double>(), 0);
    EXPECT_EQ(frames_of(s)["count"], 0) << "each state starts the count afresh";
}

TEST(FramesScenario, OnTheClockAnIdleHomeSleepsAndDrawsNothingUntilSomethingMoves)
{
    Scenario s;
    s.copy_demo();
    s.start({ "--real-time" });
    ASSERT_EQ(s.ready(), "ready");
    // The start-up's last pictures and texts settle.
    s.run({ "seconds 1" });
    json settled = frames_of(s);
    EXPECT_GT(settled["drawn"].get<int>(), 0) << "on the clock frames are drawn as in a window";

    s.run({ "seconds 2" });
    json idle = frames_of(s);
    EXPECT_EQ(idle["drawn"], 0) << "nothing changed, nothing drawn";
    // At the display's pace two seconds would be 120 frames; asleep, a handful at most.
    EXPECT_LE(idle["count"].get<int>(), 6) << "the loop sleeps while nothing happens";

    // The slideshow eases to the next slide over many drawn frames, then the loop sleeps again.
    s.run({ "key RIGHT", "seconds 2" });
    json moving = frames_of(s);
    EXPECT_GE(moving["drawn"].get<int>(), 10) << "an animation is drawn frame by frame";
    EXPECT_EQ(s.state()["scrollers"]["GalleryHome"]["nowindex"], 1);
    s.run({ "seconds 1" });
    EXPECT_EQ(frames_of(s)["drawn"], 0);
}

}
