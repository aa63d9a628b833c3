// How the server treats connections: clients that trickle their headers or sit idle must not
// hold the workers, a kept-alive connection carries many requests (also pipelined ones), and
// clients that never finish a request are cut off in time.
#include "ServerFixture.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace guida::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class RawConnection {
public:
    explicit RawConnection(int port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(std::uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;

    bool ok() const { return m_fd >= 0; }
    bool send(std::string_view text) { return ok() && ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size()); }

    // Reads until `done` holds for what arrived, the peer closes, or the time is up.
    template <class Done>
    std::string read_until(Done done, std::chrono::milliseconds limit = 5s)
    {
        auto deadline = Clock::now() + limit;
        while (!done(m_received)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p { m_fd, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, int(left)) <= 0)
                break;
            char buffer[8192];
            ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            m_received.append(buffer, std::size_t(n));
        }
        return m_received;
    }
    bool closed_by_peer() const { return m_closed; }

private:
    int m_fd { -1 };
    std::string m_received;
    bool m_closed { false };
};

std::size_t count_of(const std::string& text, std::string_view what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST_F(ContentServerTest, TricklingClientsDoNotDelayAnotherClient)
{
    constexpr int tricklers = 200;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < tricklers; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(slow.back()->ok());
        slow.back()->send("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    std::atomic<bool> done { false };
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
        slowest = std::max(slowest, Clock::now() - start);
        if (res && res->status == 200 && res->body.starts_with("["))
            ++good;
        auto flag = client().Get("/APP/DATA/lingue/italiano.png");
        if (flag && flag->status == 200)
            ++good;
        std::this_thread::sleep_for(50ms);
    }
    done = true;
    trickle.join();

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
    EXPECT_NE(idle.read_until([](auto& r) { return r.find("\r\n\r\n") != std::string::npos; }).find("204"), std::string::npos);

    auto start = Clock::now();
    trickler.send("GET /probe HTTP/1.1\r\n");
    for (int i = 0; i < 15 && !trickler.closed_by_peer(); ++i) {
        trickler.send("X-Slow: 1\r\n");
        trickler.read_until([](auto&) { return false; }, 100ms);
    }
    EXPECT_TRUE(trickler.closed_by_peer());
    EXPECT_TRUE(trickler.read_until([](auto&) { return false; }, 1ms).starts_with("HTTP/1.1 408 "));
    EXPECT_LT(Clock::now() - start, 5s) << "a generous bound: a hang must fail";

    silent.read_until([](auto&) { return false; }, 1s);
    EXPECT_TRUE(silent.closed_by_peer());
    idle.read_until([](auto&) { return false; }, 1s);
    EXPECT_TRUE(idle.closed_by_peer());
    EXPECT_TRUE(server().requests().size() == 1u);
}

TEST_F(ContentServerTest, OneConnectionCarriesManyRequestsPipelinedOrNot)
{
    RawConnection c(port());
    ASSERT_TRUE(c.ok());
    std::string many;
    for (int i = 0; i < 50; ++i)
        many += "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    many += "POST /APP/manager.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 28\r\n\r\naction=GET_LINGUE&idcomune=2";
    ASSERT_TRUE(c.send(many));
    std::string lingue = read_bytes(demo_dir() / "2/lingue.json");
    std::string got = c.read_until([&](auto& r) { return r.ends_with(lingue); });
    EXPECT_EQ(count_of(got, "HTTP/1.1 204 No Content\r\n"), 50u);
    EXPECT_EQ(count_of(got, "Keep-Alive: timeout=15, max=1000\r\n"), 51u);
    EXPECT_EQ(count_of(got, "Connection: close"), 0u);
    EXPECT_TRUE(got.ends_with(lingue));
    // A status without a body announces no length.
    EXPECT_EQ(got.substr(0, got.find("\r\n\r\n")).find("Content-Length"), std::string::npos);

    // And it stays open for the next request, sent later.
    ASSERT_TRUE(c.send("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    got = c.read_until([](auto& r) { return count_of(r, "HTTP/1.1 204") == 51; });
    EXPECT_EQ(count_of(got, "HTTP/1.1 204"), 51u);
    EXPECT_FALSE(c.closed_by_peer());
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
    for (int i = 0; i < 4; ++i)
        three += "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(c.send(three));
    std::string got = c.read_until([](auto&) { return false; }, 2s);
    EXPECT_TRUE(c.closed_by_peer());
    EXPECT_EQ(count_of(got, "HTTP/1.1 204"), 3u);
    EXPECT_EQ(count_of(got, "Connection: close\r\n"), 1u);
}

TEST_F(ContentServerTest, IdleConnectionsDoNotHoldTheWorkers)
{
    ConnectionLimits limits;
    limits.workers = 2;
    server().stop();
    server().set_connection_limits(limits);
    ASSERT_GT(server().start("127.0.0.1", port()), 0);

    std::vector<std::unique_ptr<httplib::Client>> kept;
    for (int i = 0; i < 10; ++i) {
        kept.push_back(std::make_unique<httplib::Client>("127.0.0.1", port()));
        kept.back()->set_keep_alive(true);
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
    std::string answers = server().answer_bytes(two);
    EXPECT_TRUE(answers.starts_with("HTTP/1.1 204 No Content\r\n")) << answers;
    EXPECT_TRUE(answers.ends_with(read_bytes(demo_dir() / "2/lingue.json"))) << answers;
    EXPECT_EQ(server().requests().size(), 2u);

    // A request cut short is left waiting, as a connection would leave it.
    EXPECT_EQ(server().answer_bytes("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n"), "");
    EXPECT_TRUE(server().answer_bytes("NONSENSE\r\n\r\n").starts_with("HTTP/1.1 400 "));
    EXPECT_TRUE(server().answer_bytes(std::string(40'000, 'x')).starts_with("HTTP/1.1 431 "));
}

}
}
