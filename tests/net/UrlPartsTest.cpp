// Names from the content made part of an address: whatever they hold, they stay one path.
#include "engine/net/UrlParts.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlParts, PathEscapeKeepsNamesWholeAndTheSlashesBetweenThem)
{
    struct Case {
        const char* path;
        const char* escaped;
    };
    const Case cases[] = {
        { "schede/7/gallery/foto-1_a.b~.jpg", "schede/7/gallery/foto-1_a.b~.jpg" },
        { "mappa?action=delete.jpg", "mappa%3Faction%3Ddelete.jpg" },
        { "foto #1.jpg", "foto%20%231.jpg" },
        { "100%20.png", "100%2520.png" },
        { "citt\xC3\xA0.jpg", "citt%C3%A0.jpg" },
        { "a+b&c=d;e,f:g@h.jpg", "a%2Bb%26c%3Dd%3Be%2Cf%3Ag%40h.jpg" },
        { "../x\\y.jpg", "../x%5Cy.jpg" }, // dots are unreserved
        { "/lead//double/", "/lead//double/" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::url::path_escape(c.path), c.escaped) << c.path;
    EXPECT_EQ(engine::url::path_escape(std::string_view("a\0b", 3)), "a%00b");
}

}
