/*
 * Drives a recording push client by hand, with the tests playing the part of the frame loop. A
 * permission request waits in the client until deliver_pending() is called for a later frame than
 * the one it was made in, and its callback may call back into the client. Clicks take a different
 * path and reach the listeners inside simulate_click(). The operations are recorded in order
 * together with the app id, and captured log lines show when a click found nobody to hear it.
 */
#include "support/LogCapture.h"

#include "engine/platform/RecordingPushClient.h"

#include <gtest/gtest.h>

namespace {

using test::LogCapture;
using Op = engine::RecordingPushClient::Op;

// One request is followed through frames 1, 1 again, 2 and 3, and its answer must come at 2 and at
// no other point.
TEST(RecordingPushClient, PermissionIsAnsweredOnTheFrameAfterTheRequest)
{
    struct Case {
        const char* name;
        // Left empty, the setter is not called, and the row shows that the client then grants
        // permission by itself.
        std::optional<bool> set_answer;
        bool expected;
    };
    for (auto& c : std::vector<Case> { { "default", {}, true }, { "granted", true, true }, { "refused", false, false } }) {
        SCOPED_TRACE(c.name);
        engine::RecordingPushClient push;
        if (c.set_answer)
            push.set_next_permission_answer(*c.set_answer);
        // Brings the client to frame 1 before the request, so the next call with 1 is a repeat of
        // the request's own frame and not a step forward.
        push.deliver_pending(1);

        std::vector<bool> answers;
        push.request_permission(engine::SettingsFallback::On, [&](bool granted) { answers.push_back(granted); });
        EXPECT_TRUE(answers.empty()) << "answered inside the request";
        EXPECT_EQ(push.pending_permission_requests(), 1u);

        push.deliver_pending(1); // the same frame again
        EXPECT_TRUE(answers.empty());

        push.deliver_pending(2);
        EXPECT_EQ(answers, std::vector<bool> { c.expected });
        EXPECT_EQ(push.pending_permission_requests(), 0u);

        // The answered request has left the queue, so a further frame must not call it again.
        push.deliver_pending(3);
        EXPECT_EQ(answers.size(), 1u) << "answered twice";
        EXPECT_EQ(push.last_settings_fallback(), engine::SettingsFallback::On);
    }
}

// Here no frame has been delivered when the request is made. The client counts from 0, so
// delivering frame 0 is still the request's own frame and frame 1 is the first that may answer.
TEST(RecordingPushClient, RequestBeforeTheFirstFrameIsAnsweredOnTheFirstFrameAfterIt)
{
    engine::RecordingPushClient push;
    int answers = 0;
    push.request_permission(engine::SettingsFallback::Off, [&](bool) { ++answers; });
    push.deliver_pending(0);
    EXPECT_EQ(answers, 0);
    // Without an argument the client moves on by one frame, from 0 to 1, as frame() confirms
    // below.
    push.deliver_pending();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(push.frame(), 1u);
    EXPECT_EQ(push.last_settings_fallback(), engine::SettingsFallback::Off);
}

// The answer is fixed when the request is made, not when it is delivered. The first request keeps
// its false although the setting is true by the time frame 2 comes, and the answers arrive in the
// order of the requests.
TEST(RecordingPushClient, AnswerTakesTheSettingOfRequestTime)
{
    engine::RecordingPushClient push;
    std::vector<bool> answers;
    auto note = [&](bool granted) { answers.push_back(granted); };
    push.deliver_pending(1);
    push.set_next_permission_answer(false);
    push.request_permission(engine::SettingsFallback::On, note);
    push.set_next_permission_answer(true);
    push.request_permission(engine::SettingsFallback::On, note);
    push.request_permission(engine::SettingsFallback::On, note);
    EXPECT_TRUE(answers.empty());
    push.deliver_pending(2);
    EXPECT_EQ(answers, (std::vector<bool> { false, true, true }));
}

TEST(RecordingPushClient, RegistrationInTheAppsOrder)
{
    // The app initialises, asks, and only once answered declares consent and subscribes.
    engine::RecordingPushClient push;
    // The observer must hear the same operations in the same order as ops() keeps them.
    std::vector<Op> observed;
    push.set_observer([&](const Op& op) { observed.push_back(op); });
    push.set_next_permission_answer(false);

    push.deliver_pending(10);
    push.initialize("abc-123");
    bool answered = false;
    // This runs inside deliver_pending(), so the client has to accept calls while it is handing
    // out answers. The answer here is false and the callback ignores it: consent and subscription
    // follow a refusal as well.
    push.request_permission(engine::SettingsFallback::On, [&](bool) {
        answered = true;
        push.set_consent_required(false);
        push.subscribe_clicked([] { });
    });
    // Still frame 10, the frame of the request, so neither the answer nor the subscription may
    // have happened.
    push.deliver_pending(10);
    EXPECT_FALSE(answered);
    EXPECT_EQ(push.click_subscriber_count(), 0u);
    push.deliver_pending(11);
    EXPECT_TRUE(answered);

    // Each operation carries the app id given to initialize(). "permission" comes before "consent"
    // and "subscribe", because those two are made from the answer.
    std::vector<Op> expected { { "init", "abc-123" }, { "permission", "abc-123" }, { "consent", "abc-123" }, { "subscribe", "abc-123" } };
    EXPECT_EQ(push.ops(), expected);
    EXPECT_EQ(observed, expected);
    EXPECT_EQ(push.app_id(), "abc-123");
    EXPECT_EQ(push.consent_required(), false);
    EXPECT_EQ(push.click_subscriber_count(), 1u);
}

// The inner request is added while frame 1 is being delivered. It belongs to frame 1 and so must
// wait for 2; answering it in the same pass could loop for as long as answers keep asking.
TEST(RecordingPushClient, RequestMadeByAnAnswerWaitsForAnotherFrame)
{
    engine::RecordingPushClient push;
    std::vector<int> answers;
    push.request_permission(engine::SettingsFallback::On, [&](bool) {
        answers.push_back(1);
        push.request_permission(engine::SettingsFallback::On, [&](bool) { answers.push_back(2); });
    });
    push.deliver_pending(1);
    EXPECT_EQ(answers, std::vector<int> { 1 });
    // The answered request is gone and the one it made is the one still counted.
    EXPECT_EQ(push.pending_permission_requests(), 1u);
    push.deliver_pending(2);
    EXPECT_EQ(answers, (std::vector<int> { 1, 2 }));
}

// A null callback must not be called, yet the request is recorded and leaves the queue like any
// other. The id in the record is empty because initialize() was never called.
TEST(RecordingPushClient, EmptyAnswerIsAllowed)
{
    engine::RecordingPushClient push;
    push.request_permission(engine::SettingsFallback::On, nullptr);
    push.deliver_pending(1);
    EXPECT_EQ(push.pending_permission_requests(), 0u);
    EXPECT_EQ(push.ops(), (std::vector<Op> { { "permission", "" } }));
}

TEST(RecordingPushClient, ClickWithoutListenersIsDroppedWithOneLine)
{
    engine::RecordingPushClient push;
    LogCapture log;
    EXPECT_EQ(push.simulate_click(), 0u);
    EXPECT_EQ(log.lines, (std::vector<LogCapture::Line> { { engine::LogLevel::Info, "notifica ignorata: nessun ascoltatore" } }));

    // Subscribing and leaving again must bring back the state of a client that never had a
    // listener.
    int id = push.subscribe_clicked([] { });
    push.unsubscribe_clicked(id);
    // Drops the line of the first click, so the check below counts the second click's line alone.
    log.clear();
    EXPECT_EQ(push.simulate_click(), 0u);
    EXPECT_EQ(log.infos(), std::vector<std::string> { "notifica ignorata: nessun ascoltatore" });
}

// The return value is the number of listeners reached. A click does not use up a subscription, so
// two clicks on two listeners give a, b, a, b.
TEST(RecordingPushClient, ClickReachesEveryListenerInOrder)
{
    engine::RecordingPushClient push;
    std::vector<std::string> calls;
    int a = push.subscribe_clicked([&] { calls.push_back("a"); });
    push.subscribe_clicked([&] { calls.push_back("b"); });
    LogCapture log;
    EXPECT_EQ(push.simulate_click(), 2u);
    EXPECT_EQ(push.simulate_click(), 2u);
    EXPECT_EQ(calls, (std::vector<std::string> { "a", "b", "a", "b" }));
    EXPECT_TRUE(log.lines.empty());

    push.unsubscribe_clicked(a);
    // An id that was never handed out is ignored and leaves "b" subscribed.
    push.unsubscribe_clicked(999);
    calls.clear();
    EXPECT_EQ(push.simulate_click(), 1u);
    EXPECT_EQ(calls, std::vector<std::string> { "b" });
    EXPECT_EQ(push.click_subscriber_count(), 1u);
}

TEST(RecordingPushClient, ClickIsDeliveredAtOnceNotHeldForAFrame)
{
    // A tapped notification is the driver's own event on the UI thread: nothing to wait for.
    engine::RecordingPushClient push;
    int calls = 0;
    push.subscribe_clicked([&] { ++calls; });
    push.simulate_click();
    EXPECT_EQ(calls, 1);
    // The next frame must not deliver the click a second time.
    push.deliver_pending();
    EXPECT_EQ(calls, 1);
}

}
