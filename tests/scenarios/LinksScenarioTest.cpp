/*
 * Presses the home's link buttons and checks, from the events the driver reports, whether an
 * address goes to the browser (`open_url`) or to the page inside the app (`webview_open`). Each
 * test writes its own list of links through the fixture's `start`, and an entry's place in that
 * list, counted from 0, is the number in `Link-N`. `{{SERVICE_URL}}` in a list comes out as
 * `s.base_url()` in the events. The tests on browser messages first tap `Link-3`, because a
 * message is judged by the page then open in the app.
 */
#include "ScenarioHarness.h"

#include "app/shell/MANAGER.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"

using namespace guida::scenario;

namespace {

class LinksScenario : public ::testing::Test {
protected:
    void start(const std::string& links)
    {
        s.write_guide(R"({"interfaceId":1,"notizie":[)" + card("n/a") + "]}");
        s.write("2/links.json", links);
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
    // Presses a link button as its node name gives it: "Link-7" even where the layout has none.
    std::vector<json> press_link(const std::string& name)
    {
        // Marked before the press, so that only the events it causes are returned.
        auto from = s.mark();
        engine::Node node(name);
        // The handler is called straight from the test, not by a driver command, so the player's
        // loop is put in scope for the length of the call.
        engine::FrameLoop::Scope scope(s.player().loop());
        guida::MANAGER::instance->OnBtn_OpenHomeLink(&node);
        return s.since(from);
    }
    Scenario s;
};

TEST_F(LinksScenario, TheFourthLinkOnTheServicesSiteOpensInsideTheApp)
{
    // Positions 1 and 3 hold the same address, so only the position can explain why one opens in
    // the browser and the other inside.
    start(R"(["https://www.comune.example/","{{SERVICE_URL}}/pages/p.html","https://meteo.example/","{{SERVICE_URL}}/pages/p.html"])");
    auto e = s.run({ "tap Link-0", "tap Link-1", "tap Link-3" });
    auto opened = Scenario::of(e, "open_url", "url");
    EXPECT_EQ(opened, (std::vector<std::string> { "https://www.comune.example/", s.base_url() + "/pages/p.html" }))
        << "the same address at position 2 opens in the browser";
    auto inside = Scenario::of(e, "webview_open", "url");
    ASSERT_EQ(inside, (std::vector<std::string> { s.base_url() + "/pages/p.html" }));
    for (auto& ev : e)
        if (ev["event"] == "webview_open") {
            EXPECT_EQ(ev["options"]["title"], "");
            EXPECT_EQ(ev["options"]["historyButtons"], false);
        }
    EXPECT_TRUE(s.state()["screens"]["webview"]);
}

TEST_F(LinksScenario, AFourthLinkElsewhereAndLineBreaksAndPositionsBeyondTheList)
{
    // In the raw string `\n` is still two characters; reading the JSON turns it into a line break,
    // which the opened address no longer has: `x\ny` gives `xy`.
    start(R"(["https://a.example/x\ny","https://b.example/","https://c.example/","https://altro.example/"])");
    auto e = s.run({ "tap Link-0", "tap Link-3" });
    EXPECT_EQ(Scenario::of(e, "open_url", "url"), (std::vector<std::string> { "https://a.example/xy", "https://altro.example/" }));
    EXPECT_TRUE(Scenario::of(e, "webview_open", "url").empty());
    auto beyond = press_link("Link-7");
    EXPECT_TRUE(Scenario::of(beyond, "open_url", "url").empty()) << "position 7 of 4 does nothing";
    EXPECT_EQ(Scenario::errors(beyond), 0);
}

TEST_F(LinksScenario, TheInAppCacheIsClearedAtTheEleventhOpening)
{
    start(R"(["https://a.example/","https://b.example/","https://c.example/","{{SERVICE_URL}}/pages/p.html"])");
    std::vector<int> counts;
    int clears = 0;
    // The tenth opening leaves the counter at 10; the eleventh clears the cache and stores 1, so
    // 11 is never kept. Eleven rounds are the fewest that show this.
    for (int i = 1; i <= 11; ++i) {
        auto e = s.run({ "tap Link-3" });
        for (auto& ev : e)
            clears += ev["event"] == "webview_clear_cache";
        counts.push_back(s.state()["prefs"]["ClearCache"].get<int>());
    }
    EXPECT_EQ(counts, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1 }));
    EXPECT_EQ(clears, 1);
}

TEST_F(LinksScenario, PolicyPageOfTheMunicipality)
{
    start(R"(["https://a.example/","https://b.example/","https://c.example/","https://d.example/"])");
    // The address is on the service's own site, yet it goes to the browser: opening inside belongs
    // to the fourth link.
    auto e = s.run({ "tap BtnPolicy" });
    EXPECT_EQ(Scenario::of(e, "open_url", "url"), (std::vector<std::string> { s.base_url() + "/APP/Disclaimer/Policy.php?id=2" }));
}

TEST_F(LinksScenario, BrowserMessagesOnlyFromTheServicesOwnPagesAndOnlySafeSchemes)
{
    start(R"(["https://a.example/","https://b.example/","https://c.example/","{{SERVICE_URL}}/pages/p.html"])");
    s.run({ "tap Link-3" });
    // The controller becomes active again (as when the app returns to the foreground).
    auto& manager_node = guida::MANAGER::instance->node();
    // If each activation added a subscription without dropping the former, the message below would
    // open its address twice.
    manager_node.set_shown(false);
    manager_node.set_shown(true);
    auto e = s.run({ "browser-message https://www.comune.example/modulo.pdf", "browser-message javascript:alert(1)" });
    EXPECT_EQ(Scenario::of(e, "open_url", "url"), (std::vector<std::string> { "https://www.comune.example/modulo.pdf" }))
        << "exactly once: one subscription, and the scheme rule refuses the script address";
    // The scheme is the one accepted above; what changes is the page, which has left the service's
    // site before the message comes.
    e = s.run({ "webview-navigate https://altro.example/pagina", "browser-message https://phishing.example/" });
    EXPECT_TRUE(Scenario::of(e, "open_url", "url").empty()) << "a page of another site is not heard";
}

TEST_F(LinksScenario, AFourthLinkWhoseQueryNamesTheServiceOpensInsideButIsNotHeard)
{
    // The link test only asks whether the address contains the service's domain.
    start(R"(["https://a.example/","https://b.example/","https://c.example/","https://evil.example/?via=127.0.0.1"])");
    auto e = s.run({ "tap Link-3" });
    EXPECT_EQ(Scenario::of(e, "webview_open", "url"), (std::vector<std::string> { "https://evil.example/?via=127.0.0.1" }));
    e = s.run({ "browser-message https://phishing.example/" });
    EXPECT_TRUE(Scenario::of(e, "open_url", "url").empty());
    bool said = false;
    // The log line shows that the message arrived and was refused, not lost on the way.
    for (auto& ev : e)
        said |= ev["event"] == "log" && ev["text"].get<std::string>().starts_with("messaggio dal browser ignorato");
    EXPECT_TRUE(said);
}

TEST_F(LinksScenario, BrowserMessagesAreHeardOnlyFromTheServicesOrigin)
{
    start(R"(["https://a.example/","https://b.example/","https://c.example/","{{SERVICE_URL}}/pages/p.html"])");
    s.run({ "tap Link-3" });
    const std::string base = s.base_url(); // http://127.0.0.1:PORT
    // The last colon is the one before the port; the first belongs to `http:`.
    const std::string port = base.substr(base.rfind(':') + 1);
    struct Case {
        std::string page;
        bool heard;
    };
    // Scheme, host and port must all match, with the scheme's case ignored. A name before `@` is
    // refused even where the host after it is the service's, an escaped host is not decoded to
    // make it match, and `[::1]` counts as another host. A missing port does not match either.
    const Case cases[] = {
        { base + "/pages/p.html", true },
        { "HTTP://127.0.0.1:" + port + "/pages/p.html", true },
        { "http://evil.example\\@127.0.0.1:" + port + "/", false },
        { "http://evil.example@127.0.0.1:" + port + "/", false },
        { "http://127%2e0%2e0%2e1:" + port + "/", false },
        { "http://127.0.0.1/", false },
        { "https://127.0.0.1:" + port + "/", false },
        { "http://[::1]:" + port + "/", false },
        { "https://evil.example/?via=127.0.0.1:" + port, false },
    };
    // The same in-app page is led from case to case, so each message is judged by the address just
    // navigated to.
    for (auto& c : cases) {
        SCOPED_TRACE(c.page);
        auto e = s.run({ "webview-navigate " + c.page, "browser-message https://www.comune.example/modulo.pdf" });
        EXPECT_EQ(Scenario::of(e, "open_url", "url").size(), c.heard ? 1u : 0u);
    }
}

}
