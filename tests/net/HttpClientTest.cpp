/*
 * Checks the HTTP client against servers started inside the test process: form encoding, outcomes
 * and error texts, the body cap, timeouts, connection reuse and the queue for each host. Transfers
 * move along as the client is stepped, so a test starts requests and then steps until a condition
 * holds, asserting that it came true. Server handlers run on other threads, so what they share
 * with a test is atomic or guarded by a mutex. The fixture offers a common set of routes; tests
 * that depend on timing or on connection counts build servers of their own.
 */
#include "net/NetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <set>

using engine::HttpBody;
using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpSettings;
using net_test::step_until;
using net_test::TestServer;

namespace {

// The routes size their bodies from this value, and the body cap test sets it as the limit. That
// test also spells out "1000 bytes" in an expected message, so the two change together.
constexpr std::size_t small_cap = 1000;

// Lets a held request answer only once another request has reached the server, which can only
// happen when both are in flight together.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open { false };

    // The flag changes under the lock, so a waiter cannot check it and fall asleep in between and
    // miss the wake-up. It is not set back: once open, later waits return at once.
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Gives up after five seconds and returns false, so a client that runs its requests one after
    // another fails the test instead of hanging it. The predicate also covers a release that came
    // before the wait.
    bool wait()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
    }
};

class HttpClientTest : public ::testing::Test {
protected:
    // A /hold handler may still be waiting if a test ended early; opening the gate lets it finish
    // before the members are destroyed.
    void TearDown() override { m_gate.release(); }

    // The gate is captured by reference and has to outlive the server, while the two images are
    // copied into their handlers.
    static void add_routes(httplib::Server& server, Gate& gate, const std::string& png, const std::string& jpg)
    {
        server.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        server.Get("/notfound", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>missing</html>", "text/html");
        });
        server.Get("/error", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        server.Get("/garbage", [](const httplib::Request&, httplib::Response& res) { res.set_content("not an image", "image/png"); });
        server.Get("/truncated.png", [png](const httplib::Request&, httplib::Response& res) {
            res.set_content(png.substr(0, png.size() / 2), "image/png");
        });
        server.Get("/icon.png", [png](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
        server.Get("/photo.jpg", [jpg](const httplib::Request&, httplib::Response& res) { res.set_content(jpg, "image/jpeg"); });
        server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
        server.Get("/redirect-loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/redirect-loop"); });
        server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
        // Together with /big this brackets the cap: exactly 1000 bytes here, 1001 there.
        server.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(small_cap, 'x'), "text/plain");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(small_cap + 1, 'x'), "text/plain");
        });
        server.Get("/chunked-big", [](const httplib::Request&, httplib::Response& res) {
            // Ten writes of 250 bytes make 2500 in all, with no length announced. Four of them
            // fill the cap exactly and the fifth goes past it. The counter lives in the lambda
            // between calls, hence `mutable`.
            res.set_chunked_content_provider("text/plain", [sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                if (sent++ < 10)
                    return sink.write(std::string(small_cap / 4, 'y').data(), small_cap / 4);
                sink.done();
                return true;
            });
        });
        // The body tells whether the gate opened or the wait ran out, so a test can read the
        // outcome from the answer.
        server.Get("/hold", [&gate](const httplib::Request&, httplib::Response& res) {
            res.set_content(gate.wait() ? "released" : "never released", "text/plain");
        });
        server.Get("/release", [&gate](const httplib::Request&, httplib::Response& res) {
            gate.release();
            res.set_content("done", "text/plain");
        });
        // Sends back the field as the server decoded it, so a test can check that escaping
        // survives the round trip.
        server.Post("/APP/manager.php", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"action\":\"" + req.get_param_value("action") + "\"}", "application/json");
        });
    }

    std::string url(const std::string& path) const { return m_server.url(path); }

    // The order of these members matters: the encodings are made from the picture, and the
    // server's routes need both encodings and the gate. Destruction runs the other way, so client
    // and server go before the gate that the handlers refer to.
    engine::Bitmap m_picture = net_test::test_bitmap(7, 5);
    std::string m_png = net_test::as_text(engine::image::encode_png(m_picture).value());
    std::string m_jpg = net_test::as_text(engine::image::encode_jpg(m_picture).value());
    Gate m_gate;
    TestServer m_server { [this](httplib::Server& server, TestServer&) { add_routes(server, m_gate, m_png, m_jpg); } };
    HttpClient m_client;
};

TEST_F(HttpClientTest, PostSendsFieldsInOrderEscaped)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string raw_body;
        std::string action;
    };
    // `raw_body` is what goes over the wire and `action` what the server should read from it. A
    // space becomes %20, not a plus sign, and a character outside ASCII is escaped byte by byte:
    // \xc3\xa8 gives %C3%A8.
    const Case cases[] = {
        { { { "action", "get_schede" }, { "idcomune", "2" } }, "action=get_schede&idcomune=2", "get_schede" },
        // Order is the caller's, not alphabetical; every reserved character is escaped.
        { { { "z", "1" }, { "action", "a b&c=d/e+f?" }, { "k e y", "caff\xc3\xa8" } },
            "z=1&action=a%20b%26c%3Dd%2Fe%2Bf%3F&k%20e%20y=caff%C3%A8", "a b&c=d/e+f?" },
        { { { "action", "" }, { "empty", "" } }, "action=&empty=", "" },
        { {}, "", "" },
    };
    for (const Case& c : cases) {
        HttpRequest request = m_client.post_form(url("/APP/manager.php"), c.fields);
        ASSERT_TRUE(step_until(m_client, [&] { return request.done(); })) << c.raw_body;
        EXPECT_TRUE(request.success()) << request.error_description();
        EXPECT_EQ(request.status(), 200);
        EXPECT_EQ(request.body(), "{\"action\":\"" + c.action + "\"}");

        auto seen = m_server.seen();
        ASSERT_FALSE(seen.empty());
        // The server's record grows over the whole loop, so the last entry belongs to the request
        // that just finished.
        EXPECT_EQ(seen.back().method, "POST");
        EXPECT_EQ(seen.back().body, c.raw_body);
        EXPECT_EQ(seen.back().content_type, "application/x-www-form-urlencoded");
        // The client has to tell the server which compressed encodings it accepts.
        EXPECT_FALSE(seen.back().accept_encoding.empty());
    }
    // One arrival for each case, so no form was sent twice.
    EXPECT_EQ(m_server.seen().size(), std::size(cases));
}

TEST_F(HttpClientTest, GetOutcomes)
{
    struct Case {
        const char* path;
        HttpBody kind;
        bool success;
        long status;
        std::string error_part; // empty: no error
        std::string body;
    };
    // A failed request keeps the status of the last answer it got: 200 when the bytes arrived but
    // are no image, 302 when a redirect was refused or went round too often. The body that came
    // with an error stays readable, even if a bitmap was asked for.
    const Case cases[] = {
        { "/text", HttpBody::Text, true, 200, "", "hello" },
        { "/empty", HttpBody::Text, true, 200, "", "" },
        { "/redirect", HttpBody::Text, true, 200, "", "hello" },
        { "/notfound", HttpBody::Text, false, 404, "HTTP/1.1 404 Not Found", "<html>missing</html>" },
        { "/error", HttpBody::Text, false, 500, "HTTP/1.1 500 Internal Server Error", "" },
        { "/notfound", HttpBody::Bitmap, false, 404, "HTTP/1.1 404 Not Found", "<html>missing</html>" },
        { "/garbage", HttpBody::Bitmap, false, 200, "Cannot decode image: ", "not an image" },
        { "/truncated.png", HttpBody::Bitmap, false, 200, "Cannot decode image: ", "" },
        { "/empty", HttpBody::Bitmap, false, 200, "Cannot decode image: ", "" },
        { "/redirect-loop", HttpBody::Text, false, 302, "Number of redirects hit maximum amount", "" },
        // Only http and https are followed.
        { "/to-file", HttpBody::Text, false, 302, "Unsupported protocol", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request = m_client.get(url(c.path), c.kind);
        int completions = 0;
        // Registered before the first step, so the completion cannot slip by unseen.
        request.on_complete([&] { ++completions; });
        EXPECT_FALSE(request.done());
        EXPECT_EQ(request.url(), url(c.path));
        ASSERT_TRUE(step_until(m_client, [&] { return request.done(); }));
        EXPECT_EQ(request.success(), c.success);
        EXPECT_EQ(request.status(), c.status);
        if (c.error_part.empty()) {
            EXPECT_EQ(request.error_description(), "");
        } else {
            EXPECT_NE(request.error_description().find(c.error_part), std::string::npos) << request.error_description();
        }
        // For a bitmap request an empty `body` in the table means "not checked", not "expected
        // empty".
        if (c.kind == HttpBody::Text || !c.body.empty()) {
            EXPECT_EQ(request.body(), c.body);
        }
        // The cases here are text requests or failed ones, and neither has a bitmap to give.
        EXPECT_FALSE(request.take_bitmap().has_value());
        // One more step, to show that the callback does not run a second time.
        m_client.step(0);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(m_client.busy());
    }
}

TEST_F(HttpClientTest, PicturesDecode)
{
    struct Case {
        const char* path;
        bool exact_pixels; // JPG is lossy
    };
    for (const Case& c : { Case { "/icon.png", true }, Case { "/photo.jpg", false } }) {
        SCOPED_TRACE(c.path);
        HttpRequest request = m_client.get(url(c.path), HttpBody::Bitmap);
        ASSERT_TRUE(step_until(m_client, [&] { return request.done(); }));
        ASSERT_TRUE(request.success()) << request.error_description();
        // Once decoded, the picture replaces the raw bytes, so the body is empty; a failed decode,
        // by contrast, keeps them.
        EXPECT_EQ(request.body(), "");
        // Moves the bitmap out of the request, which is why the second call at the end of the loop
        // finds none.
        std::optional<engine::Bitmap> bitmap = request.take_bitmap();
        ASSERT_TRUE(bitmap.has_value());
        EXPECT_EQ(bitmap->width, m_picture.width);
        EXPECT_EQ(bitmap->height, m_picture.height);
        if (c.exact_pixels) {
            EXPECT_EQ(bitmap->rgba, m_picture.rgba);
        }
        EXPECT_FALSE(request.take_bitmap().has_value()) << "handed over once";
    }
}

TEST_F(HttpClientTest, HeadGivesTheAnnouncedLengthWithoutTheBody)
{
    // Both requests are under way together, so they may finish in either order; the wait covers
    // both.
    HttpRequest found = m_client.head(url("/photo.jpg"));
    HttpRequest missing = m_client.head(url("/notfound"));
    ASSERT_TRUE(step_until(m_client, [&] { return found.done() && missing.done(); }));
    ASSERT_TRUE(found.success()) << found.error_description();
    // The length comes from the response headers, as no body follows a HEAD.
    EXPECT_EQ(found.content_length(), std::int64_t(m_jpg.size()));
    EXPECT_EQ(found.body(), "");
    EXPECT_FALSE(missing.success());
    auto seen = m_server.seen();
    ASSERT_EQ(seen.size(), 2u);
    // It does not matter which of the two arrived first, since both must be HEAD.
    EXPECT_EQ(seen[0].method, "HEAD");
}

TEST_F(HttpClientTest, PictureAsTextKeepsTheBytes)
{
    // The same address as in the picture test, but as text: no decoding takes place, and binary
    // content has to come through unchanged, zero bytes included.
    HttpRequest request = m_client.get(url("/icon.png"), HttpBody::Text);
    ASSERT_TRUE(step_until(m_client, [&] { return request.done(); }));
    EXPECT_TRUE(request.success());
    EXPECT_EQ(request.body(), m_png);
    EXPECT_FALSE(request.take_bitmap().has_value());
}

TEST_F(HttpClientTest, BodyCap)
{
    HttpSettings settings;
    settings.max_body_bytes = small_cap;
    m_client.set_settings(settings);
    struct Case {
        const char* path;
        bool success;
    };
    const Case cases[] = {
        { "/exact", true },
        { "/big", false }, // length announced up front
        { "/chunked-big", false }, // length unknown until the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request = m_client.get(url(c.path), HttpBody::Text);
        ASSERT_TRUE(step_until(m_client, [&] { return request.done(); }));
        EXPECT_EQ(request.success(), c.success);
        if (c.success) {
            // The cap is inclusive: 1000 bytes pass and 1001 do not.
            EXPECT_EQ(request.body().size(), small_cap);
        } else {
            EXPECT_EQ(request.error_description(), "Body larger than 1000 bytes");
            // Part of a body may remain after the failure, but not more than the cap allows.
            EXPECT_LE(request.body().size(), small_cap);
        }
    }
}

TEST_F(HttpClientTest, ClosedPortFails)
{
    HttpRequest request = m_client.get("http://127.0.0.1:" + std::to_string(net_test::closed_port()) + "/x", HttpBody::Text);
    ASSERT_TRUE(step_until(m_client, [&] { return request.done(); }));
    EXPECT_FALSE(request.success());
    // No answer came, so there is no status to report.
    EXPECT_EQ(request.status(), 0);
    EXPECT_TRUE(request.error_description().starts_with("Couldn't connect to server: ")) << request.error_description();
}

TEST_F(HttpClientTest, OnlyHttpSchemes)
{
    // A refused scheme still yields a normal request, and the failure arrives through stepping
    // like any other.
    HttpRequest request = m_client.get("file:///etc/hostname", HttpBody::Text);
    ASSERT_TRUE(step_until(m_client, [&] { return request.done(); }));
    EXPECT_FALSE(request.success());
    EXPECT_EQ(request.body(), "");
    EXPECT_NE(request.error_description().find("Unsupported protocol"), std::string::npos) << request.error_description();
}

// The low-speed rule ends a silent transfer within its window, whatever the request sent first:
// the bytes of a form must not keep a POST alive past it.
TEST_F(HttpClientTest, SilentServerFailsWithinTheLowSpeedTime)
{
    net_test::SilentListener silent;
    HttpSettings settings;
    // Both limits are one second, so a client that gives up in neither phase runs well past the
    // upper bound checked below.
    settings.connect_timeout_s = 1;
    settings.low_speed_time_s = 1;
    m_client.set_settings(settings);

    enum class Kind { Get, Post };
    // The GET sends no body; the POST sends 27 + 200 = 227 bytes of form data before the silence
    // begins.
    for (Kind kind : { Kind::Get, Kind::Post }) {
        SCOPED_TRACE(kind == Kind::Get ? "GET" : "POST");
        auto started = std::chrono::steady_clock::now();
        HttpRequest request = kind == Kind::Get
            ? m_client.get(silent.url("/slow"), HttpBody::Text)
            : m_client.post_form(silent.url("/APP/manager.php"), { { "action", "get_schede" }, { "idcomune", std::string(200, '2') } });
        bool called = false;
        request.on_complete([&] { called = true; });
        ASSERT_TRUE(step_until(m_client, [&] { return request.done(); }, 200));
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The rule must not fire early either; the bound sits slightly under one second to allow
        // for clock and timer differences.
        EXPECT_GE(took, 0.95);
        EXPECT_LT(took, 2.5) << "one second of silence, plus a margin for a loaded machine";
        EXPECT_TRUE(called);
        EXPECT_FALSE(request.success());
        EXPECT_TRUE(request.error_description().starts_with("Timeout was reached: Operation too slow.")) << request.error_description();
        // The failed transfer has to leave the client, not just be marked as done.
        EXPECT_FALSE(m_client.busy());
    }
}

// A body that trickles in, a byte well within each window, is not cut.
TEST(HttpClientLowSpeed, ASlowButSteadyBodyArrivesWhole)
{
    TestServer server([](httplib::Server& s, TestServer&) {
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            // Not a text type, which the server would compress, and so hold back until the end.
            res.set_chunked_content_provider("application/octet-stream", [sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                // Eight bytes, 100 ms apart, take about 0.8 s: twice the 0.4 s window set below,
                // while a window sees several bytes. A rule that measured the whole transfer
                // against the window would cut this one.
                if (sent++ == 8) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write("t", 1);
            });
        });
    });
    HttpSettings settings;
    settings.low_speed_bytes_per_s = 1;
    settings.low_speed_time_s = 0.4;
    HttpClient client(settings);
    HttpRequest request = client.get(server.url("/trickle"), HttpBody::Text);
    ASSERT_TRUE(step_until(client, [&] { return request.done(); }));
    EXPECT_TRUE(request.success()) << request.error_description();
    EXPECT_EQ(request.body(), "tttttttt");
}

TEST_F(HttpClientTest, RequestsInFlightCompleteIndependently)
{
    // /hold answers only after /release has reached the server. A client that sent one request
    // after the other would get "never released" here.
    HttpRequest held = m_client.get(url("/hold"), HttpBody::Text);
    HttpRequest missing = m_client.get(url("/notfound"), HttpBody::Text);
    HttpRequest releasing = m_client.get(url("/release"), HttpBody::Text);
    // All three count before the first step, right after being started.
    EXPECT_EQ(m_client.in_flight(), 3u);
    EXPECT_TRUE(m_client.busy());

    std::vector<std::string> completed;
    // The callbacks keep pointers to the local handles, which stay in place until the test ends.
    for (auto* request : { &held, &missing, &releasing })
        request->on_complete([&completed, request] { completed.push_back(request->url()); });

    ASSERT_TRUE(step_until(m_client, [&] { return completed.size() == 3; }));
    EXPECT_EQ(held.body(), "released");
    EXPECT_TRUE(held.success());
    EXPECT_EQ(releasing.body(), "done");
    EXPECT_TRUE(releasing.success());
    EXPECT_FALSE(missing.success());
    EXPECT_EQ(missing.status(), 404);
    // Three callbacks with three different addresses: each request reported once, and none twice
    // in place of another.
    EXPECT_EQ(std::set(completed.begin(), completed.end()).size(), 3u);
    EXPECT_EQ(m_client.in_flight(), 0u);
}

TEST(HttpClientConnections, ReuseFollowsTheSetting)
{
    struct Case {
        bool reuse;
        // Bounds on how many different client ports the server sees. A new connection comes from a
        // port of its own, so the ports count the connections.
        std::size_t min_connections;
        std::size_t max_connections;
    };
    constexpr std::size_t requests = 20;
    // With reuse, 20 requests share one connection or two at most; without it, each of the 20
    // opens its own.
    const Case cases[] = {
        { true, 1, 2 },
        { false, requests, requests },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reuse ? "reuse" : "fresh");
        TestServer server([](httplib::Server& s, TestServer&) {
            // Well above the 20 requests sent, so the server does not close a connection that the
            // client would still reuse.
            s.set_keep_alive_max_count(1000);
            s.Get("/icon", [](const httplib::Request&, httplib::Response& res) { res.set_content("icon", "text/plain"); });
        });
        HttpSettings settings;
        settings.reuse_connections = c.reuse;
        HttpClient client(settings);
        for (std::size_t i = 0; i < requests; ++i) {
            HttpRequest request = client.get(server.url("/icon"), HttpBody::Text);
            // Each request finishes before the next starts, so a single connection is enough when
            // reuse is on.
            ASSERT_TRUE(step_until(client, [&] { return request.done(); }));
            ASSERT_TRUE(request.success()) << request.error_description();
        }
        std::set<int> ports;
        auto seen = server.seen();
        ASSERT_EQ(seen.size(), requests);
        for (const auto& request : seen)
            ports.insert(request.remote_port);
        EXPECT_GE(ports.size(), c.min_connections);
        EXPECT_LE(ports.size(), c.max_connections);
    }
}

// An answer that reached the socket while nobody stepped (the frame was drawing) is taken by
// the next step at once, even while another transfer still waits: the step's wait is for
// answers that have not come yet.
TEST(HttpClientStep, AnAnswerThatCameBetweenStepsIsTakenWithoutWaiting)
{
    // Set by the server's thread and read by the loop below.
    std::atomic<bool> reached { false };
    TestServer server([&reached](httplib::Server& s, TestServer&) {
        s.Get("/held", [&reached](const httplib::Request&, httplib::Response& res) {
            // Tells the test that the request is on the server; the answer follows 200 ms later,
            // when the test has stopped stepping.
            reached = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            res.set_content("late", "text/plain");
        });
    });
    net_test::SilentListener silent;
    HttpSettings settings;
    settings.low_speed_time_s = 0; // the silent one must still wait when the step ends
    HttpClient client(settings);
    HttpRequest waiting = client.get(silent.url("/never"), HttpBody::Text);
    HttpRequest answered = client.get(server.url("/held"), HttpBody::Text);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Steps just until the server has the request, with a deadline of ten seconds so that a
    // failure cannot hang the test.
    while (!reached && std::chrono::steady_clock::now() < until)
        client.step(0.001);
    ASSERT_TRUE(reached);
    // Guards the setup: had the answer been taken already, the step measured below would prove
    // nothing.
    ASSERT_FALSE(answered.done());
    // Three times the handler's 200 ms, with no step in between, so the answer is waiting in the
    // socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    const double max_wait_s = 20;
    auto before = std::chrono::steady_clock::now();
    // The silent transfer gives no reason to return early, so a step that waited before looking at
    // what had arrived could take the full 20 s. The limit below is a quarter of that, 5 s.
    client.step(max_wait_s);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_TRUE(answered.done());
    EXPECT_EQ(answered.body(), "late");
    EXPECT_FALSE(waiting.done());
    EXPECT_LT(took, max_wait_s / 4) << "the step waited for the next answer with one already in";
}

}

namespace {

// A server that notes the order in which requests arrive and how many it serves at once.
struct ArrivalLog {
    // Guards the three fields below; the handlers and the test take it before touching them.
    std::mutex mutex;
    std::vector<std::string> order;
    int running { 0 };
    int most { 0 };
};

}

TEST(HttpClientQueue, AHostGetsAFewTransfersAtOnceAndTheBestGoFirst)
{
    ArrivalLog arrivals;
    TestServer server([&arrivals](httplib::Server& s, TestServer&) {
        s.set_keep_alive_max_count(1000);
        s.Get(R"(/slow/(\w+))", [&arrivals](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(arrivals.mutex);
                // The first group of the route's pattern, the name after /slow/.
                arrivals.order.push_back(req.matches[1]);
                // `running` goes up before the comparison, so a third handler running beside two
                // others records 3.
                arrivals.most = std::max(arrivals.most, ++arrivals.running);
            }
            // Slept without the lock: holding it would make the handlers take turns, and `most`
            // could not rise above 1.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            {
                std::lock_guard lock(arrivals.mutex);
                --arrivals.running;
            }
            res.set_content("ok", "text/plain");
        });
    });
    using engine::HttpOptions;
    using engine::HttpPriority;

    // Three at once at most.
    {
        HttpSettings settings;
        settings.max_per_host = 3;
        HttpClient client(settings);
        std::vector<HttpRequest> requests;
        for (int i = 0; i < 9; ++i)
            requests.push_back(client.get(server.url("/slow/x" + std::to_string(i)), HttpBody::Text));
        // Requests in flight include the queued ones: nine started, three on the wire, six
        // waiting.
        EXPECT_EQ(client.in_flight(), 9u);
        EXPECT_EQ(client.queued(), 6u);
        ASSERT_TRUE(step_until(client, [&] { return client.in_flight() == 0; }));
        for (auto& r : requests)
            EXPECT_TRUE(r.success()) << r.url() << ": " << r.error_description();
        // The server's threads are still running, so even these reads take the lock.
        std::lock_guard lock(arrivals.mutex);
        EXPECT_LE(arrivals.most, 3);
        EXPECT_GE(arrivals.most, 2) << "the connections were used together";
        arrivals.order.clear();
    }

    // Background work takes three of four connections: a request someone waits for starts at
    // once, beside what is on the wire and before the queued rest.
    {
        HttpSettings settings;
        settings.max_per_host = 4;
        HttpClient client(settings);
        std::vector<HttpRequest> requests;
        for (int i = 0; i < 8; ++i)
            requests.push_back(client.get(server.url("/slow/b" + std::to_string(i)), HttpBody::Text, HttpOptions { HttpPriority::Background }));
        // Eight background requests, three of them running, leave five queued although the host
        // allows four.
        EXPECT_EQ(client.queued(), 5u);
        for (auto priority : { HttpPriority::Normal, HttpPriority::High }) {
            requests.push_back(client.get(server.url("/slow/n"), HttpBody::Text, HttpOptions { priority }));
            // Takes the fourth connection, which background work leaves free. The normal request
            // is finished before the high one starts, so each finds that place open.
            EXPECT_FALSE(requests.back().queued());
            ASSERT_TRUE(step_until(client, [&] { return requests.back().done(); }));
        }
        ASSERT_TRUE(step_until(client, [&] { return client.in_flight() == 0; }));
        for (auto& r : requests)
            EXPECT_TRUE(r.success()) << r.url() << ": " << r.error_description();
        std::lock_guard lock(arrivals.mutex);
        ASSERT_EQ(arrivals.order.size(), 10u);
        // Three background requests at most can arrive before the first "n", so its index is 3 or
        // less.
        EXPECT_LT(std::find(arrivals.order.begin(), arrivals.order.end(), "n") - arrivals.order.begin(), 4);
        arrivals.order.clear();
    }

    // One at a time, so the order is the queue's: the first takes the connection at once, the
    // rest go by priority, then in the order they were started.
    HttpSettings settings;
    // With a reserve above 0 the high-priority request would start beside the first one, and the
    // order of arrival would no longer be that of the queue.
    settings.max_per_host = 1;
    settings.high_priority_reserve = 0;
    HttpClient client(settings);
    auto get = [&](const std::string& name, HttpPriority priority) {
        return client.get(server.url("/slow/" + name), HttpBody::Text, HttpOptions { priority });
    };
    // Elements of a braced list are evaluated left to right, so the requests start in the order
    // written.
    std::vector<HttpRequest> requests {
        get("b1", HttpPriority::Background),
        get("b2", HttpPriority::Background),
        get("n1", HttpPriority::Normal),
        get("n2", HttpPriority::Normal),
        get("h1", HttpPriority::High),
    };
    EXPECT_FALSE(requests[0].queued());
    EXPECT_TRUE(requests[3].queued());
    // Someone now waits for n2: it goes up, before h1 that came later.
    requests[3].set_priority(HttpPriority::High);
    ASSERT_TRUE(step_until(client, [&] { return client.in_flight() == 0; }));
    std::lock_guard lock(arrivals.mutex);
    // b1 already had the connection. Then come the high ones, n2 (started fourth) before h1
    // (fifth), then the normal n1, and the background b2 last.
    EXPECT_EQ(arrivals.order, (std::vector<std::string> { "b1", "n2", "h1", "n1", "b2" }));
}

// High-priority requests have room of their own beyond the host's limit: the few that a screen
// waits for never queue behind many that it does not.
TEST(HttpClientQueue, HighPriorityRequestsRunInTheirReserveBesideAFullHost)
{
    TestServer server([](httplib::Server& s, TestServer&) {
        s.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    });
    HttpSettings settings;
    settings.max_per_host = 1;
    settings.high_priority_reserve = 1;
    HttpClient client(settings);
    auto get = [&](engine::HttpPriority priority) { return client.get(server.url("/x"), HttpBody::Text, engine::HttpOptions { priority }); };
    // Started left to right, with no step before the checks: the first normal request fills the
    // host's one place and the first high one fills the reserve, so the second of each kind has to
    // wait.
    std::vector<HttpRequest> requests { get(engine::HttpPriority::Normal), get(engine::HttpPriority::Normal),
        get(engine::HttpPriority::High), get(engine::HttpPriority::High) };
    EXPECT_FALSE(requests[0].queued());
    EXPECT_TRUE(requests[1].queued()) << "the host's limit holds for the others";
    EXPECT_FALSE(requests[2].queued()) << "a high-priority request runs in the reserve at once";
    EXPECT_TRUE(requests[3].queued()) << "the reserve is bounded too";
    ASSERT_TRUE(step_until(client, [&] { return client.in_flight() == 0; }));
    for (auto& r : requests)
        EXPECT_TRUE(r.success()) << r.error_description();
}

TEST(HttpClientQueue, ReleasingAQueuedRequestCallsNothingAndFreesItsPlace)
{
    TestServer server([](httplib::Server& s, TestServer&) {
        s.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    });
    HttpSettings settings;
    settings.max_per_host = 1;
    HttpClient client(settings);
    // Takes the host's only place, so the next request has to queue.
    HttpRequest first = client.get(server.url("/x"), HttpBody::Text);
    bool called = false;
    {
        // The handle is dropped at the end of this block, while its request is still queued and
        // `first` holds the connection.
        HttpRequest dropped = client.get(server.url("/x"), HttpBody::Text);
        dropped.on_complete([&] { called = true; });
        EXPECT_EQ(client.queued(), 1u);
    }
    EXPECT_EQ(client.queued(), 0u);
    ASSERT_TRUE(step_until(client, [&] { return first.done(); }));
    // One more step after the connection is free, to give a dropped request the chance to start or
    // to call back if it were still known.
    client.step(0.05);
    EXPECT_FALSE(called);
    // Only `first` reached the server.
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST(HttpClientQueue, ATotalTimeOutEndsATrickle)
{
    // One byte every 200 ms: fast enough for a low-speed rule of 1 byte/s, never done in time.
    TestServer server([](httplib::Server& s, TestServer&) {
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            // 100 bytes are announced, so at this pace the body would need 20 s.
            res.set_content_provider(100, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return sink.write("x", 1);
            });
        });
    });
    HttpSettings settings;
    settings.low_speed_bytes_per_s = 1;
    settings.low_speed_time_s = 5;
    HttpClient client(settings);
    auto started = std::chrono::steady_clock::now();
    // 0.6 is the limit in seconds for the whole transfer, enough for about three bytes.
    HttpRequest request = client.get(server.url("/trickle"), HttpBody::Text, engine::HttpOptions { engine::HttpPriority::Normal, 0.6 });
    ASSERT_TRUE(step_until(client, [&] { return request.done(); }));
    EXPECT_FALSE(request.success());
    // Generous, yet short of the 5 s the low-speed rule alone would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
    // The low-speed rule reports with the same opening words, so it is the elapsed time above that
    // shows which limit ended the transfer.
    EXPECT_TRUE(request.error_description().starts_with("Timeout was reached")) << request.error_description();
}
