// The picture pipeline against a real content server: pictures asked for early are taken by
// the cached download without a second request, a request in flight is joined, background work
// goes to its handler, and what nobody takes is let go.
#include "network_fixture.h"

#include "app/network/PicturePipeline.h"

namespace network_test {
namespace {

using guida::PictureFetch;
using guida::PicturePipeline;
using guida::PicturePriority;
using PictureOutcome = Outcome<engine::PicturePtr>;

class PipelineTest : public ServerTest {
protected:
    PicturePipeline& pipeline() { return *guida::platform().pictures; }
    // The remote picture is the same for each folder, so two calls with different folders give two
    // entries that can share one request. The folder ends in a slash because folder and stored
    // name are simply joined.
    PictureFetch icon_in(const std::string& folder, const std::string& timestamp = "T1")
    {
        return { remote("shared/icona.png"), root() + "/2/" + folder + "/", timestamp + "|THUMB.PNG" };
    }
    // Asks for the picture with exactly the values of the fetch, which is how the cached download
    // can find what was prefetched for it.
    engine::RoutineHandle cached(const PictureFetch& f, const std::shared_ptr<PictureOutcome>& outcome)
    {
        return start(m_service->ScaricaCaricaSprite(f.remote, f.local_folder, f.stored_name, recorder(outcome)));
    }
};

TEST_F(PipelineTest, APictureAskedForEarlyIsTakenWithoutASecondRequest)
{
    serve("shared/icona.png", png_of(8, 6));
    m_server->set_fault(delay_fault("/APP/DATA/2/shared/icona.png", 100));
    // Two entries with the same picture in two folders, as the walk meets them.
    // Decoded as they arrive, at the size the builders ask for.
    std::vector<PictureFetch> icons { icon_in("a"), icon_in("b") };
    // icon_in() leaves decode unset; setting it, even to a default target, is what asks for the
    // pixels ahead of time.
    for (auto& icon : icons)
        icon.decode = engine::DecodeTarget {};
    // The claims have to stay in a variable: once they are destroyed, the pipeline drops whatever
    // has not been taken yet.
    auto claims = pipeline().prefetch(icons);
    // held() counts entries, not requests: two folders make 2 here, although the server sees a
    // single request.
    EXPECT_EQ(pipeline().held(), 2u);
    ASSERT_TRUE(run_until([&] { return m_http->in_flight() == 0; }));

    for (std::size_t i = 0; i < icons.size(); ++i) {
        const PictureFetch& icon = icons[i];
        auto outcome = std::make_shared<PictureOutcome>();
        auto routine = cached(icon, outcome);
        if (i == 0) {
            EXPECT_TRUE(routine.done()) << "the answer was already there, and decoded";
        } else {
            // One request and one decode ahead for both: the second taker decodes its own.
            EXPECT_FALSE(routine.done());
            ASSERT_TRUE(run_until([&] { return routine.done(); }));
        }
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(outcome->value->rect(), (engine::PictureRect { 0, 0, 8, 6 }));
        settle();
        EXPECT_TRUE(fs::exists(icon.local_folder + icon.stored_name));
    }
    EXPECT_EQ(requests_for("/APP/DATA/2/shared/icona.png"), 1u);
    // Taking a picture ends its entry, so the count reaches 0 while the claims are still alive.
    EXPECT_EQ(pipeline().held(), 0u);
}

TEST_F(PipelineTest, StoredOrRefusedPicturesAreNotAskedFor)
{
    serve("shared/icona.png", png_of(8, 6));
    // The stored copy differs in size from the served one, but its presence alone is enough for
    // the first entry to be skipped.
    write_file(local("2/a/T1|THUMB.PNG"), png_of(4, 4));
    // The second folder climbs from "2" to the root and from there to its parent, so "fuori" would
    // lie beside the data folder.
    auto claims = pipeline().prefetch({ icon_in("a"), { remote("shared/icona.png"), root() + "/2/../../fuori/", "T1|THUMB.PNG" } });
    EXPECT_EQ(pipeline().held(), 0u);
    EXPECT_EQ(m_http->in_flight(), 0u);
    // in_flight() alone would also be 0 for a request that was started and cancelled; this count
    // shows that none was started.
    EXPECT_EQ(pipeline().requests_started(), 0u);
}

TEST_F(PipelineTest, DownloadsOfOnePictureAtOnceShareOneRequest)
{
    serve("shared/icona.png", png_of(8, 6));
    // The delay keeps the first request open while the second download starts, otherwise there
    // might be nothing to join.
    m_server->set_fault(delay_fault("/APP/DATA/2/shared/icona.png", 100));
    auto first = std::make_shared<PictureOutcome>(), second = std::make_shared<PictureOutcome>();
    auto a = start(m_service->GetSprite(remote("shared/icona.png"), recorder(first)));
    auto b = start(m_service->GetSprite(remote("shared/icona.png"), recorder(second)));
    ASSERT_TRUE(run_until([&] { return a.done() && b.done(); }));
    ASSERT_TRUE(first->value);
    ASSERT_TRUE(second->value);
    EXPECT_EQ(requests_for("/APP/DATA/2/shared/icona.png"), 1u);

    // Once both have it, the next download asks again.
    auto third = std::make_shared<PictureOutcome>();
    auto c = start(m_service->GetSprite(remote("shared/icona.png"), recorder(third)));
    ASSERT_TRUE(run_until([&] { return c.done(); }));
    // The count goes from 1 to 2 because an answer is shared only while somebody waits for it; it
    // is not kept as a cache.
    EXPECT_EQ(requests_for("/APP/DATA/2/shared/icona.png"), 2u);
}

TEST_F(PipelineTest, BackgroundAnswersGoToTheirHandlerAndAreNotHeld)
{
    serve("shared/icona.png", png_of(8, 6));
    serve("shared/manca.png", "");
    m_server->set_fault(status_fault("/APP/DATA/2/shared/manca.png", 404));
    std::vector<std::pair<std::string, bool>> answers;
    // The missing picture has a folder of its own, so each answer can be recognised by its folder
    // alone.
    PictureFetch missing { remote("shared/manca.png"), root() + "/2/c/", "T1|manca.png" };
    // The returned claims are dropped at the end of this statement and both answers still arrive:
    // background work does not depend on them. The handler writes into a local vector by
    // reference, so the test must wait for both answers before it leaves.
    pipeline().prefetch({ icon_in("a"), missing }, PicturePriority::Background,
        [&](const PictureFetch& f, const guida::DownloadedBytes& got) { answers.emplace_back(f.local_folder, got.ok && !got.bytes.empty()); });
    EXPECT_EQ(pipeline().held(), 0u);
    ASSERT_TRUE(run_until([&] { return answers.size() == 2; }));
    // The two answers may come in either order; sorting puts "/2/a/" before "/2/c/" so they can be
    // compared by position.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers[0], (std::pair<std::string, bool> { root() + "/2/a/", true }));
    EXPECT_EQ(answers[1], (std::pair<std::string, bool> { root() + "/2/c/", false }));
    EXPECT_FALSE(fs::exists(local("2/a/T1|THUMB.PNG"))) << "storing is the handler's business";
}

TEST_F(PipelineTest, WorkNobodyTakesIsLetGo)
{
    serve("shared/icona.png", png_of(8, 6));
    // The server never answers, so the request can only end by being cancelled.
    m_server->set_fault(mode_fault("/APP/DATA/2/shared/icona.png", guida::FaultMode::Silence));
    {
        auto claims = pipeline().prefetch({ icon_in("a") });
        run_frames(2);
        EXPECT_EQ(m_http->in_flight(), 1u);
        auto other = pipeline().prefetch({ icon_in("c") });
        EXPECT_EQ(pipeline().held(), 2u) << "one picture, asked for twice";
        // Releasing one claim removes its own entry only. The request is shared, and it lives
        // until the last entry that wants it is gone.
        other.release();
        EXPECT_EQ(pipeline().held(), 1u);
        EXPECT_EQ(m_http->in_flight(), 1u) << "still asked for by the first";
    }
    EXPECT_EQ(pipeline().held(), 0u);
    EXPECT_EQ(m_http->in_flight(), 0u) << "the request in flight is cancelled";

    bool called = false;
    pipeline().prefetch({ icon_in("b") }, PicturePriority::Background, [&](auto&, auto&) { called = true; });
    // The request is open although the claims of this call are already destroyed, so
    // cancel_background() is what ends it.
    EXPECT_EQ(m_http->in_flight(), 1u);
    pipeline().cancel_background();
    EXPECT_EQ(m_http->in_flight(), 0u);
    // A callback that was merely postponed would arrive in these frames.
    run_frames(2);
    EXPECT_FALSE(called);
}

}
}
