#include "net/NetFixtures.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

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
    auto previous = engine::log::set_sink([&](engine::LogLevel, std::string_view text) { logged.emplace_back(text); });

    HttpSettings settings;
    settings.probe_timeout_s = 1;
    HttpClient client(settings);
    for (const Case& c : cases)
        EXPECT_EQ(client.probe(c.url), c.reachable) << c.url;

    engine::log::set_sink(previous);
    EXPECT_TRUE(logged.empty());
    EXPECT_FALSE(client.busy());

    // One GET per probe, plus the redirect's second hop.
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 7u);
    for (const auto& request : seen)
        EXPECT_EQ(request.method, "GET");
}

}
