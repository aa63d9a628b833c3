// How the server treats connections: clients that trickle their headers or sit idle must not
// hold the workers, a kept-alive connection carries many requests (also pipelined ones), and
// clients that never finish a request are cut off in time.
#include "RawConnection.h"
#include "ServerFixture.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace guida::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST_F(ContentServerTest, TricklingClientsDoNotDelayAnotherClient)
{
    // The number is meant to be far above what one thread per connection could serve, so a server
    // that gave each slow client a worker would stall.
    constexpr int tricklers = 200;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < tricklers; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(slow.back()->ok());
        // The blank line that ends a head is left out on purpose, so each of these requests stays
        // unfinished for the whole test.
        slow.back()->send("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    std::atomic<bool> done { false };
    // One more header line goes out on each connection per second, which keeps them all active.
    // The one-second pause is cut into 100 ms steps so that the thread notices the flag soon after
    // it is set.
    std::thread trickle([&] {
        for (int second = 0; !done; ++second) {
            for (auto& c : slow)
                c->send("X-Slow-" + std::to_string(second) + ": 1\r\n");
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });

    auto slowest = Clock::duration::zero();
    int good = 0;
    auto until = Clock::now() + 3s;
    while (Clock::now() < until) {
        auto start = Clock::now();
        auto res = post("GET_LINGUE", "2");
        // Only the POST is timed; the picture request that follows just adds to the count of good
        // answers.
        slowest = std::max(slowest, Clock::now() - start);
        if (res && res->status == 200 && res->body.starts_with("["))
            ++good;
        auto flag = client().Get("/APP/DATA/lingue/italiano.png");
        if (flag && flag->status == 200)
            ++good;
        std::this_thread::sleep_for(50ms);
    }
    // The thread must have ended before the connections are read below, since it uses the same
    // objects, and before it leaves scope, because destroying a running std::thread terminates the
    // program.
    done = true;
    trickle.join();

    // With a 50 ms pause per round, 3 s allow at most 60 rounds and 120 good answers. More than 20
    // is a low bar that a slow machine can still reach.
    EXPECT_GT(good, 20);
    // Generous: a server held by the tricklers would answer only when they stop, after 3 s.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count(), 2500);
    // None of the trickled requests was ever answered: their heads never ended.
    for (auto& c : slow)
        EXPECT_EQ(c->read_until([](auto&) { return false; }, 1ms), "");
}

TEST_F(ContentServerTest, UnfinishedRequestsAndIdleConnectionsAreCutOff)
{
    ConnectionLimits limits;
    // Both limits are short to keep the test quick. The limits are put in place between stop and
    // start, and the same port is requested again so that port() remains correct for the
    // connections below.
    limits.request_timeout = 400ms;
    limits.idle_timeout = 400ms;
    server().stop();
    server().set_connection_limits(limits);
    ASSERT_GT(server().start("127.0.0.1", port()), 0);

    RawConnection trickler(port());
    RawConnection silent(port()); // never sends a byte
    RawConnection idle(port());
    ASSERT_TRUE(trickler.ok() && silent.ok() && idle.ok());
    ASSERT_TRUE(idle.send("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // A 204 has no body, so the blank line after its head ends the answer. From here on this
    // connection is idle between requests, unlike the silent one, which never began any.
    EXPECT_NE(idle.read_until([](auto& r) { return r.find("\r\n\r\n") != std::string::npos; }).find("204"), std::string::npos);

    auto start = Clock::now();
    trickler.send("GET /probe HTTP/1.1\r\n");
    // The rounds last up to 1.5 s, well beyond the 400 ms limit, and send a line about every 100
    // ms. The connection is never quiet for long, so the limit has to count from the start of the
    // request and not from the last byte.
    for (int i = 0; i < 15 && !trickler.closed_by_peer(); ++i) {
        trickler.send("X-Slow: 1\r\n");
        trickler.read_until([](auto&) { return false; }, 100ms);
    }
    EXPECT_TRUE(trickler.closed_by_peer());
    // read_until also returns what earlier calls received, so the 408 that came before the close
    // is still found here.
    EXPECT_TRUE(trickler.read_until([](auto&) { return false; }, 1ms).starts_with("HTTP/1.1 408 "));
    EXPECT_LT(Clock::now() - start, 5s) << "a generous bound: a hang must fail";

    silent.read_until([](auto&) { return false; }, 1s);
    EXPECT_TRUE(silent.closed_by_peer());
    idle.read_until([](auto&) { return false; }, 1s);
    EXPECT_TRUE(idle.closed_by_peer());
    // Only the idle connection's probe was a complete request; heads that timed out and
    // connections that sent nothing leave no record.
    EXPECT_TRUE(server().requests().size() == 1u);
}

TEST_F(ContentServerTest, OneConnectionCarriesManyRequestsPipelinedOrNot)
{
    RawConnection c(port());
    ASSERT_TRUE(c.ok());
    std::string many;
    for (int i = 0; i < 50; ++i)
        many += "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The POST comes last so that its document ends the stream. Its declared length of 28 is
    // exact: 17 bytes for the action, 1 for the ampersand and 10 for the municipality.
    many += "POST /APP/manager.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 28\r\n\r\naction=GET_LINGUE&idcomune=2";
    ASSERT_TRUE(c.send(many));
    std::string lingue = read_bytes(demo_dir() / "2/lingue.json");
    // Answers must keep the order of the requests, so once the document is at the end the 50 probe
    // answers before it have arrived as well.
    std::string got = c.read_until([&](auto& r) { return r.ends_with(lingue); });
    EXPECT_EQ(count_of(got, "HTTP/1.1 204 No Content\r\n"), 50u);
    // The header is on all 51 answers, the 50 probes and the document.
    EXPECT_EQ(count_of(got, "Keep-Alive: timeout=15, max=1000\r\n"), 51u);
    EXPECT_EQ(count_of(got, "Connection: close"), 0u);
    EXPECT_TRUE(got.ends_with(lingue));
    // A status without a body announces no length.
    EXPECT_EQ(got.substr(0, got.find("\r\n\r\n")).find("Content-Length"), std::string::npos);

    // And it stays open for the next request, sent later.
    ASSERT_TRUE(c.send("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // The received text accumulates over calls, so the target is 51 probe answers: the 50 from
    // before and this one.
    got = c.read_until([](auto& r) { return count_of(r, "HTTP/1.1 204") == 51; });
    EXPECT_EQ(count_of(got, "HTTP/1.1 204"), 51u);
    EXPECT_FALSE(c.closed_by_peer());
    // 50 pipelined probes, one document and one later probe make 52.
    EXPECT_EQ(server().requests().size(), 52u);
}

TEST_F(ContentServerTest, TheLastRequestOfAConnectionClosesIt)
{
    ConnectionLimits limits;
    limits.requests_per_connection = 3;
    server().stop();
    server().set_connection_limits(limits);
    ASSERT_GT(server().start("127.0.0.1", port()), 0);

    RawConnection c(port());
    std::string three;
    // Four requests are sent against a limit of three, so there is one left over that must go
    // unanswered.
    for (int i = 0; i < 4; ++i)
        three += "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(c.send(three));
    // Nothing ends this read early except the close, so a fourth answer would have time to show
    // up.
    std::string got = c.read_until([](auto&) { return false; }, 2s);
    EXPECT_TRUE(c.closed_by_peer());
    EXPECT_EQ(count_of(got, "HTTP/1.1 204"), 3u);
    // Just one answer announces the close, so the client learns of it from the last answer and not
    // from the earlier ones.
    EXPECT_EQ(count_of(got, "Connection: close\r\n"), 1u);
}

TEST_F(ContentServerTest, IdleConnectionsDoNotHoldTheWorkers)
{
    ConnectionLimits limits;
    // Two workers face ten open connections, so if an idle connection kept its worker, the third
    // client would already be stuck.
    limits.workers = 2;
    server().stop();
    server().set_connection_limits(limits);
    ASSERT_GT(server().start("127.0.0.1", port()), 0);

    std::vector<std::unique_ptr<httplib::Client>> kept;
    for (int i = 0; i < 10; ++i) {
        kept.push_back(std::make_unique<httplib::Client>("127.0.0.1", port()));
        kept.back()->set_keep_alive(true);
        // Each client completes a request first, which leaves a kept-alive connection in the idle
        // state and not merely an opened one.
        auto res = kept.back()->Get("/probe");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 204);
    }
    auto start = Clock::now();
    auto res = post("GET_LINGUE", "2");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Generous, and far below the 15 s a worker held by an idle connection would take.
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(ContentServerTest, HeadsTooLargeAreRefused)
{
    RawConnection c(port());
    // The header value alone is 64 KiB and the head never ends, so the server has to refuse on
    // size without waiting for the blank line.
    ASSERT_TRUE(c.send("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(64 * 1024, 'a')));
    std::string got = c.read_until([](auto&) { return false; }, 2s);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 431 ")) << got.substr(0, 100);
    EXPECT_TRUE(c.closed_by_peer());
}

}
}

namespace guida::test {
namespace {

TEST_F(ContentServerTest, RequestBytesAnsweredInProcessAsOverAConnection)
{
    std::string two = "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                      "POST /APP/manager.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 28\r\n\r\naction=GET_LINGUE&idcomune=2";
    // Both requests are handed over as one string and both answers come back joined in order, just
    // as pipelining gives them. They are recorded like requests from the network.
    std::string answers = server().answer_bytes(two);
    EXPECT_TRUE(answers.starts_with("HTTP/1.1 204 No Content\r\n")) << answers;
    EXPECT_TRUE(answers.ends_with(read_bytes(demo_dir() / "2/lingue.json"))) << answers;
    EXPECT_EQ(server().requests().size(), 2u);

    // A request cut short is left waiting, as a connection would leave it.
    EXPECT_EQ(server().answer_bytes("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n"), "");
    // This head is complete but is no request line, hence 400. The next one has no line end at all
    // and is refused for its length, where a short one would be left waiting.
    EXPECT_TRUE(server().answer_bytes("NONSENSE\r\n\r\n").starts_with("HTTP/1.1 400 "));
    EXPECT_TRUE(server().answer_bytes(std::string(40'000, 'x')).starts_with("HTTP/1.1 431 "));
}

}
}

namespace guida::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers that clients do not read wait on their connections, one per connection, and over all
// connections within a bound: past it the clients that read nothing for longest are dropped and
// the others' requests wait their turn.
TEST(EventLoopServerBound, AnswersNobodyReadsStayWithinTheBound)
{
    ConnectionLimits limits;
    limits.workers = 4;
    // The bound is 16 MiB and one body is 8 MiB, so two waiting answers are enough to fill it.
    limits.max_queued_bytes = 16 << 20;
    EventLoopServer server(limits);
    // Larger than what the kernel holds for a connection, so most of each answer waits here.
    auto body = std::make_shared<const std::string>(8 << 20, 'b');
    // The handler and the content provider each hold the shared pointer, so the bytes outlive the
    // handler's return for as long as an answer is still being written.
    server.Get("/big", [body](const httplib::Request&, httplib::Response& res) {
        EventLoopServer::lend_body(body);
        res.set_content_provider(body->size(), "application/octet-stream", [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, std::min(length, body->size() - offset));
        });
    });
    server.Get("/small", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // Port 0 lets the system choose a free port, which open returns; the clients below need that
    // number.
    int port = server.open("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    server.start();

    // Forty clients asking for three bodies each add up to 960 MiB, far beyond the bound, so a
    // server that queued them all could not pass.
    std::string requests;
    for (int i = 0; i < 3; ++i)
        requests += "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> stuck;
    for (int i = 0; i < 40; ++i) {
        auto c = std::make_unique<RawConnection>(port);
        ASSERT_TRUE(c->ok());
        int small = 4096;
        // A small receive buffer keeps the kernel from taking much of an answer for a client that
        // never reads, so the rest stays on the server's side.
        setsockopt(c->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        c->send(requests);
        stuck.push_back(std::move(c));
    }
    std::size_t most = 0;
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(3);
    // The peak is sampled every 5 ms for 1.5 s, because the queue may be lower again by the end.
    for (auto until = Clock::now() + 1500ms; Clock::now() < until;) {
        most = std::max(most, server.queued_bytes());
        std::this_thread::sleep_for(5ms);
    }
    // A new client must still be served while the others sit on their unread answers; the read
    // timeout of 3 s turns a stall into a failure.
    auto answer = client.Get("/small");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ok");
    EXPECT_GT(most, limits.max_queued_bytes / 2); // the clients did leave answers waiting
    // The allowance is one body for each worker and one more, since the bound may be passed by
    // answers already under way: 16 MiB plus 5 times 8 MiB is 56 MiB.
    EXPECT_LE(most, limits.max_queued_bytes + std::size_t(limits.workers + 1) * body->size());
    stuck.clear();
    server.shut_down();
}

}
}
