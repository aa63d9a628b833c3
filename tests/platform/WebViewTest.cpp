/*
 * Checks the web view's contract through RecordingWebView, which keeps what was opened, navigated,
 * closed and cleared so that a test can read it back. A URL must pass the page rule first: a
 * refused one is logged as an error and changes nothing, an accepted one becomes the current URL.
 * Navigation and page messages need an open view; on a closed one they are dropped with an info
 * line. The last two tests hold the options' field list to its names, order and defaults.
 */
#include "support/LogCapture.h"
#include "UrlCases.h"

#include "engine/platform/RecordingWebView.h"
#include "engine/platform/UrlRule.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using test::LogCapture;
using Value = engine::WebViewOptions::Value;

// Differs from a default WebViewOptions in two fields, so comparing against it shows whether
// options were kept, replaced or lost.
engine::WebViewOptions link_options()
{
    engine::WebViewOptions options;
    options.title = "Comune";
    options.history_buttons = true;
    return options;
}

TEST(WebView, OpensOnlyWebPages)
{
    // The table pairs a URL with the verdict expected of it; is_allowed and open must both agree
    // with that verdict.
    for (auto& c : test::url_cases()) {
        SCOPED_TRACE(test::shown(c.url));
        EXPECT_EQ(engine::WebView::is_allowed(c.url), c.web_page);
        // A fresh view per case keeps the counts below at 0 or 1 whatever came before.
        engine::RecordingWebView view;
        std::vector<std::string> observed;
        view.set_open_observer([&](const std::string& url, const engine::WebViewOptions&) { observed.push_back(url); });
        LogCapture log;
        view.open(c.url, {});
        EXPECT_EQ(view.is_open(), c.web_page);
        EXPECT_EQ(view.current_url(), c.web_page ? c.url : "");
        EXPECT_EQ(view.opens().size(), c.web_page ? 1u : 0u);
        EXPECT_EQ(observed.size(), c.web_page ? 1u : 0u);
        // An accepted open logs nothing at all. A refused one logs one error, with the URL passed
        // through printable, so the expected text has to go through it too.
        if (c.web_page)
            EXPECT_TRUE(log.lines.empty());
        else
            EXPECT_EQ(log.errors(), std::vector<std::string> { "URL rifiutato: " + engine::url_rule::printable(c.url) });
    }
}

TEST(WebView, RefusedOpenLeavesThePageOnShow)
{
    engine::RecordingWebView view;
    view.open("https://comune.example/a", link_options());
    LogCapture log;
    // Both refused opens pass default options. If a refusal stored them before checking the URL,
    // the comparison with link_options below would fail.
    view.open("tel://0123", {});
    view.open("javascript:alert(1)", {});
    EXPECT_TRUE(view.is_open());
    EXPECT_EQ(view.current_url(), "https://comune.example/a");
    EXPECT_EQ(view.options(), link_options());
    EXPECT_EQ(view.opens().size(), 1u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // a list of one needs none.
    EXPECT_EQ(log.errors(), (std::vector<std::string> { "URL rifiutato: tel://0123", "URL rifiutato: javascript:alert(1)" }));
}

TEST(WebView, RecordsOpensWithTheirOptions)
{
    engine::RecordingWebView view;
    std::vector<std::pair<std::string, engine::WebViewOptions>> observed;
    view.set_open_observer([&](const std::string& url, const engine::WebViewOptions& o) { observed.push_back({ url, o }); });

    engine::WebViewOptions plain;
    view.open("https://comune.example/a", plain);
    // Opening again without a close replaces the page on show, while opens() keeps both entries
    // with the options given to each.
    view.open("https://comune.example/b", link_options());

    ASSERT_EQ(view.opens().size(), 2u);
    EXPECT_EQ(view.opens()[0].url, "https://comune.example/a");
    EXPECT_EQ(view.opens()[0].options, plain);
    EXPECT_EQ(view.opens()[1].url, "https://comune.example/b");
    EXPECT_EQ(view.opens()[1].options, link_options());
    // The observer must have heard both opens before observed[1] is read.
    ASSERT_EQ(observed.size(), 2u);
    EXPECT_EQ(observed[1].first, "https://comune.example/b");
    EXPECT_EQ(observed[1].second, link_options());
    EXPECT_EQ(view.current_url(), "https://comune.example/b");
    EXPECT_EQ(view.options(), link_options());
}

TEST(WebView, NavigationFollowsLinksWhileOpen)
{
    engine::RecordingWebView view;
    LogCapture log;
    // Navigating before an open is ignored rather than refused: it returns false, logs an info
    // line instead of an error, and leaves the URL empty.
    EXPECT_FALSE(view.navigate("https://comune.example/early"));
    EXPECT_EQ(log.infos(), std::vector<std::string> { "navigazione ignorata: vista web chiusa" });
    EXPECT_EQ(view.current_url(), "");

    view.open("https://comune.example/", {});
    log.clear();
    EXPECT_TRUE(view.navigate("https://comune.example/eventi"));
    EXPECT_TRUE(view.navigate("https://altro.example/pagina"));
    // A refused link returns false and leaves the view on the last accepted page; it is also
    // missing from navigations() below.
    EXPECT_FALSE(view.navigate("intent://x#Intent;end"));
    EXPECT_EQ(view.current_url(), "https://altro.example/pagina");
    EXPECT_EQ(view.navigations(), (std::vector<std::string> { "https://comune.example/eventi", "https://altro.example/pagina" }));
    EXPECT_EQ(log.errors(), std::vector<std::string> { "URL rifiutato: intent://x#Intent;end" });
    // Following links is not opening: two navigations later the count is still 1.
    EXPECT_EQ(view.opens().size(), 1u);

    view.close();
    EXPECT_FALSE(view.is_open());
    EXPECT_EQ(view.current_url(), "");
    // Closing a closed view does nothing, so closes() stays at 1.
    view.close();
    EXPECT_EQ(view.closes(), 1u);

    view.open("https://comune.example/di-nuovo", {});
    EXPECT_EQ(view.current_url(), "https://comune.example/di-nuovo");
}

TEST(WebView, MessagesReachSubscribersInOrder)
{
    engine::RecordingWebView view;
    std::vector<std::string> heard;
    int a = view.subscribe_messages([&](const std::string& m) { heard.push_back("a:" + m); });
    int b = view.subscribe_messages([&](const std::string& m) { heard.push_back("b:" + m); });
    EXPECT_NE(a, b);
    EXPECT_EQ(view.message_subscriber_count(), 2u);

    view.open("https://comune.example/", {});
    // The return value is the number of listeners reached. The text arrives unchanged, even a tel:
    // address that open would refuse as a page.
    EXPECT_EQ(view.deliver_message("tel://0123"), 2u);
    EXPECT_EQ(heard, (std::vector<std::string> { "a:tel://0123", "b:tel://0123" }));

    view.unsubscribe_messages(a);
    // Removing an id twice, or one that was not handed out, is harmless: the count drops from 2 to
    // 1 and listener b stays.
    view.unsubscribe_messages(a);
    view.unsubscribe_messages(12345);
    EXPECT_EQ(view.message_subscriber_count(), 1u);
    heard.clear();
    EXPECT_EQ(view.deliver_message("x"), 1u);
    EXPECT_EQ(heard, std::vector<std::string> { "b:x" });

    // A subscription made later never takes the id of one that was removed.
    int c = view.subscribe_messages([](const std::string&) { });
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
}

TEST(WebView, MessageWhileClosedIsDropped)
{
    engine::RecordingWebView view;
    int calls = 0;
    view.subscribe_messages([&](const std::string&) { ++calls; });
    LogCapture log;
    // Dropped once before any open and once after a close; both return 0 and log one info line,
    // hence two lines in the end.
    EXPECT_EQ(view.deliver_message("https://example.it"), 0u);
    view.open("https://comune.example/", {});
    view.close();
    EXPECT_EQ(view.deliver_message("https://example.it"), 0u);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.infos().size(), 2u);
    EXPECT_EQ(log.infos()[0], "messaggio della pagina ignorato: vista web chiusa");
}

TEST(WebView, ListenerMayChangeSubscriptionsWhileAMessageIsDelivered)
{
    engine::RecordingWebView view;
    view.open("https://comune.example/", {});
    std::vector<std::string> heard;
    // Both ids are declared ahead of the listeners because the first lambda captures them by
    // reference and reads them at delivery, after they have been assigned.
    int second = 0;
    int first = 0;
    first = view.subscribe_messages([&](const std::string& m) {
        heard.push_back("first:" + m);
        // The listener removes itself while running and then goes on using its captures, so the
        // view has to keep the callable alive until it returns.
        view.unsubscribe_messages(first);
        view.unsubscribe_messages(second);
        view.subscribe_messages([&](const std::string& m2) { heard.push_back("late:" + m2); });
    });
    second = view.subscribe_messages([&](const std::string& m) { heard.push_back("second:" + m); });

    // Just one listener hears "1": the second is removed before its turn, and the one added during
    // delivery waits for the next message.
    EXPECT_EQ(view.deliver_message("1"), 1u);
    EXPECT_EQ(heard, std::vector<std::string> { "first:1" });
    EXPECT_EQ(view.deliver_message("2"), 1u);
    EXPECT_EQ(heard, (std::vector<std::string> { "first:1", "late:2" }));
}

TEST(WebView, ClearsCacheOpenOrClosed)
{
    engine::RecordingWebView view;
    int observed = 0;
    view.set_clear_cache_observer([&] { ++observed; });
    view.clear_cache();
    view.open("https://comune.example/", {});
    // Clearing works on a closed view and on an open one, and the open page stays on show.
    view.clear_cache();
    EXPECT_EQ(view.cache_clears(), 2u);
    EXPECT_EQ(observed, 2);
    EXPECT_TRUE(view.is_open());
    EXPECT_EQ(view.current_url(), "https://comune.example/");
}

TEST(WebViewOptions, DefaultsAreAllOffEmptyOrZero)
{
    auto fields = engine::WebViewOptions {}.fields();
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0].name, "title");
    EXPECT_EQ(fields[1].name, "historyButtons");
    std::set<std::string> names;
    for (auto& f : fields) {
        SCOPED_TRACE(f.name);
        // insert reports false in second when the name is already in the set, which exposes a
        // field listed twice.
        EXPECT_TRUE(names.insert(f.name).second) << "listed twice";
        // Compares the value with an empty one of its own type: false, 0 or "". The decay strips
        // the reference from decltype(v) so that such a value can be built.
        std::visit([](auto& v) { EXPECT_EQ(v, std::decay_t<decltype(v)> {}); }, f.value);
    }
}

TEST(WebViewOptions, EveryOptionIsListedWithItsValue)
{
    engine::WebViewOptions o;
    o.title = "T";
    o.history_buttons = true;
    o.close_button = true;
    o.toolbar = true;
    o.address_bar = true;
    o.zoom_controls = true;
    o.fullscreen = true;
    o.transparent = true;
    o.file_access = true;
    // Four different insets, so a field wired to the wrong side shows up as a wrong number.
    o.inset_top = 1;
    o.inset_bottom = 2;
    o.inset_left = 3;
    o.inset_right = 4;
    o.toolbar_color = "#112233";
    o.toolbar_text_color = "#445566";
    o.background_color = "#778899AA";
    o.user_agent = "Guida";

    // The rows follow the order of fields(), which is part of what is checked. A new option needs
    // a value above and a row here, or the size check fails.
    std::vector<std::pair<std::string, Value>> expected {
        { "title", std::string("T") },
        { "historyButtons", true },
        { "closeButton", true },
        { "toolbar", true },
        { "addressBar", true },
        { "zoomControls", true },
        { "fullscreen", true },
        { "transparent", true },
        { "fileAccess", true },
        { "insetTop", 1 },
        { "insetBottom", 2 },
        { "insetLeft", 3 },
        { "insetRight", 4 },
        { "toolbarColor", std::string("#112233") },
        { "toolbarTextColor", std::string("#445566") },
        { "backgroundColor", std::string("#778899AA") },
        { "userAgent", std::string("Guida") },
    };
    auto fields = o.fields();
    // Stops the test on a length mismatch, since the loop would otherwise index past the end of
    // the shorter list.
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, expected[i].first);
        EXPECT_EQ(fields[i].value, expected[i].second) << fields[i].name;
    }
}

}
