/*
 * Checks which URLs the HTTP client reports as reachable, and that a pending probe does not block
 * a step. One table of URLs and expected answers goes through the blocking probe() one at a time,
 * then through probe_request() with all of them in flight while the client is stepped. A loopback
 * server supplies the status codes and records what it was asked, and a silent listener supplies
 * the timeout. Both tests set the probe timeout to one second, since the silent case has to run it
 * out.
 */
#include "net/NetFixtures.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using engine::HttpClient;
using engine::HttpSettings;
using net_test::TestServer;

namespace {

TEST(HttpProbe, AnswersByStatus)
{
    TestServer server([](httplib::Server& s, TestServer&) {
        s.Get("/nocontent", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        s.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>hi</html>", "text/html"); });
        // Far more than the probe reads; it stops after the first bytes.
        s.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(8 * 1024 * 1024, 'z'), "text/plain");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/nocontent"); });
        s.Get("/notfound", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        s.Get("/error", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    });
    net_test::SilentListener silent;

    struct Case {
        std::string url;
        bool reachable;
    };
    const Case cases[] = {
        { server.url("/nocontent"), true },
        { server.url("/page"), true },
        { server.url("/large"), true },
        { server.url("/moved"), true },
        { server.url("/notfound"), false },
        { server.url("/error"), false },
        { "http://127.0.0.1:" + std::to_string(net_test::closed_port()) + "/", false },
        { silent.url("/"), false },
        { "file:///etc/hostname", false },
    };

    std::vector<std::string> logged;
    // Collects log lines for the check further down: an unreachable URL is an ordinary answer, so
    // even the failing probes must log nothing.
    auto previous = engine::log::set_sink([&](engine::LogLevel, std::string_view text) { logged.emplace_back(text); });

    HttpSettings settings;
    settings.probe_timeout_s = 1;
    HttpClient client(settings);
    for (const Case& c : cases)
        EXPECT_EQ(client.probe(c.url), c.reachable) << c.url;

    // The same answers without blocking, all probes at once.
    std::vector<engine::HttpRequest> probes;
    for (const Case& c : cases)
        probes.push_back(client.probe_request(c.url));
    ASSERT_TRUE(net_test::step_until(client, [&] { return std::all_of(probes.begin(), probes.end(), [](auto& p) { return p.done(); }); }));
    for (std::size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(probes[i].success(), cases[i].reachable) << cases[i].url << ": " << probes[i].error_description();

    engine::log::set_sink(previous);
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(client.busy());

    // One GET per probe, plus the redirect's second hop, twice.
    auto seen = server.seen();
    // Each round makes seven requests: one for each of five plain routes and two for /moved. The
    // last three URLs in the table never reach this server.
    ASSERT_EQ(seen.size(), 14u);
    for (const auto& request : seen)
        EXPECT_EQ(request.method, "GET");
}

TEST(HttpProbe, AProbeRequestNeverHoldsAStep)
{
    net_test::SilentListener silent;
    HttpSettings settings;
    settings.probe_timeout_s = 1;
    HttpClient client(settings);
    engine::HttpRequest probe = client.probe_request(silent.url("/"));
    EXPECT_FALSE(probe.done()) << "starting it does not wait";
    // Steps of at most 10 ms each: a probe that held one would end within the first.
    int steps = 0;
    for (; steps < 1000 && !probe.done(); ++steps)
        client.step(0.01);
    ASSERT_TRUE(probe.done());
    EXPECT_FALSE(probe.success());
    // Running out one second in steps of at most 10 ms takes about 100 of them, far above this
    // bound, while a step that waited for the probe would leave the count at 1.
    EXPECT_GT(steps, 10);
}

}
