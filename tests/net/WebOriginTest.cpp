// The origin check behind the in-app web view's script messages: one table of page addresses
// against three services, each with the answer a security review expects.
#include "engine/net/WebOrigin.h"
#include "engine/platform/UrlRule.h"
#include "tests/platform/UrlCases.h"

#include <gtest/gtest.h>

namespace {

using engine::WebOrigin;

// A port that isn't written is filled in from the scheme, and letter case is folded before
// anything is compared. Path, query and fragment leave no trace in the three fields checked here.
TEST(WebOrigin, ReadsSchemeHostAndPort)
{
    // No port is written, so 443 has to come from the scheme, which itself arrives in capitals and
    // is read as "https".
    auto o = WebOrigin::of("HTTPS://Guida.Comune.Example/pages/x.html?a=1#b");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->scheme, "https");
    EXPECT_EQ(o->host, "guida.comune.example");
    EXPECT_EQ(o->port, 443);
    // An IPv6 host keeps its brackets. They separate the colons of the address from the one before
    // the port, so "[::1]:8080" splits into "[::1]" and 8080.
    auto v6 = WebOrigin::of("http://[::1]:8080/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port, 8080);
    EXPECT_FALSE(WebOrigin::of("http://host.example:0/")); // libcurl reads it; no page is there
}

// Pages are compared as origins, so the rows vary scheme, host and port one at a time and then try
// spellings that different URL parsers read differently. An address that cannot be read strictly
// must count as another origin, never as a near match.
TEST(WebOrigin, PagesOfTheServiceAndPagesThatOnlyLookLikeIt)
{
    // The service comes first in a row, while same() takes the page first; keep the two in mind
    // when adding rows.
    struct Case {
        const char* service;
        const char* page;
        bool same;
        // Printed with the page when a row fails, since many of the addresses look alike.
        const char* why;
    };
    const Case cases[] = {
        { "https://guida.comune.example", "https://guida.comune.example/pages/eventi.html", true, "the service's own page" },
        { "https://guida.comune.example", "https://GUIDA.Comune.EXAMPLE/pages/x", true, "host names have no case" },
        { "https://guida.comune.example", "https://guida.comune.example:443/x", true, "the default port written out" },
        { "https://guida.comune.example", "https://guida.comune.example:8443/x", false, "another port" },
        { "https://guida.comune.example", "http://guida.comune.example/x", false, "another scheme" },
        { "https://guida.comune.example", "https://guida.comune.example.evil.example/", false, "the domain as a prefix" },
        { "https://guida.comune.example", "https://evil.example/?next=guida.comune.example", false, "the domain in the query" },
        { "https://guida.comune.example", "https://evil.example/guida.comune.example/", false, "the domain in the path" },
        { "https://guida.comune.example", "https://evil.example\\@guida.comune.example/", false, "a backslash" },
        { "https://guida.comune.example", "https://evil.example@guida.comune.example/", false, "user information" },
        { "https://guida.comune.example", "https://user:pw@guida.comune.example/", false, "user and password" },
        { "https://guida.comune.example", "https://@guida.comune.example/", false, "empty user information" },
        { "https://guida.comune.example", "https://guida%2ecomune%2eexample/", false, "percent-encoded dots" },
        { "https://guida.comune.example", "https://guida.comune.example%00.evil.example/", false, "an encoded NUL" },
        { "https://guida.comune.example", "https://guida.comune.example /", false, "a space" },
        { "https://guida.comune.example", "https://guida.comune.example\t/", false, "a tab" },
        { "https://guida.comune.example", "https://guida.comune.example\n.evil.example/", false, "a line break" },
        { "https://guida.comune.example", "https://guída.comune.example/", false, "an IDN look-alike in Unicode" },
        { "https://guida.comune.example", "https://xn--gda-3ma.comune.example/", false, "the same look-alike in punycode" },
        { "https://guida.comune.example", "https://guida.comune.example./x", false, "a trailing dot" },
        { "https://guida.comune.example", "javascript:alert(1)//guida.comune.example", false, "a script address" },
        { "https://guida.comune.example", "file:///etc/guida.comune.example", false, "a file address" },
        { "https://guida.comune.example", "", false, "nothing" },
        { "https://guida.comune.example", "guida.comune.example/x", false, "no scheme" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/pages/p.html", true, "a loopback service" },
        { "http://127.0.0.1:8080", "http://127.0.0.1/pages/p.html", false, "the port left out" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8081/", false, "the next port" },
        { "http://127.0.0.1:8080", "http://2130706433:8080/", false, "the address as one number" },
        { "http://127.0.0.1:8080", "http://0x7f.0.0.1:8080/", false, "a hexadecimal part" },
        { "http://127.0.0.1:8080", "http://127.1:8080/", false, "a short form" },
        { "http://127.0.0.1:8080", "http://evil.example\\@127.0.0.1:8080/", false, "the backslash trick" },
        { "http://[::1]:8080", "http://[::1]:8080/x", true, "an IPv6 literal" },
        { "http://[::1]:8080", "http://[0:0:0:0:0:0:0:1]:8080/x", false, "the same literal written out" },
        { "http://[::1]:8080", "http://[::1]/x", false, "an IPv6 literal on another port" },
        { "http://[::1]:8080", "http://[::1%25eth0]:8080/x", false, "a zone id" },
        { "https://h", "https:/h://h/ttps/h", false, "one slash, and a \"://\" later in the path" },
        { "https://h", "https:h://h/", false, "no slash, and a \"://\" later" },
        { "https://h", "https:///h", false, "three slashes" },
        { "https://h", "https:/h", false, "one slash" },
    };
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the ones after it.
    for (auto& c : cases)
        EXPECT_EQ(WebOrigin::same(c.page, c.service), c.same) << c.why << ": " << c.page;
}

// The web view hears script messages of a page only while it has an origin, and shows only
// what the URL rule allows: every address with an origin must be one the rule allows.
TEST(WebOrigin, AnAddressWithAnOriginIsAWebPageTheUrlRuleAllows)
{
    // These put "://" in odd places, such as after a single slash, in the path, in the query or in
    // the fragment, and leave out the host or the port number. They carry no expected answer,
    // because the loop compares the two checks with each other.
    std::vector<std::string> addresses {
        "https:/h://h/ttps/h", "http:/h://h/", "https:h://h", "HTTPS:/h://h", "https:\\h://h", "https://h/://x", "https://h?x://y",
        "https://h#://y", "http:////h", "http://:80", "http://h:80", "https://h:", "https://[::1]", "http://h@://x",
    };
    // The shared table adds other schemes, control characters and broken UTF-8 to the mix.
    for (auto& c : test::url_cases())
        addresses.push_back(c.url);
    for (const std::string& address : addresses) {
        const bool allowed = engine::url_rule::allowed(address, engine::url_rule::Allowed::WebPages);
        // The implication goes one way. An address the rule allows may still have no origin, and
        // the loop says nothing about that case.
        if (WebOrigin::of(address)) {
            // shown() escapes the control bytes some addresses hold, so the failure message stays
            // on one line.
            EXPECT_TRUE(allowed) << test::shown(address);
        }
    }
    // The ones the rule allows keep their origin.
    EXPECT_TRUE(WebOrigin::of("https://h/://x"));
    // The question mark ends the host even without a slash before it, so the host is "h" and the
    // later "://" is part of the query. Without these last checks, an of() that never found an
    // origin would pass the loop above.
    EXPECT_TRUE(WebOrigin::of("https://h?x://y"));
    EXPECT_TRUE(WebOrigin::of("http://h:80"));
}

}
