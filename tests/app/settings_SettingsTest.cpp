/*
 * Checks a quick JSON test that judges a text by its outer characters after trimming, and the way
 * one service address yields both endpoints and the domain.
 */
#include "app/guide/SETTINGS.h"

#include <gtest/gtest.h>

using guida::SETTINGS;

namespace {

TEST(Settings, IsValidJsonLooksOnlyAtTheEnds)
{
    struct Case {
        std::optional<std::string> text;
        bool valid;
    };
    const Case cases[] = {
        { std::nullopt, false },
        { "", false },
        { " \n\t ", false },
        { "[]", true },
        { "{}", true },
        { "\n\n  {\"a\":1}  \n", true },
        { "[1,2", false },
        { "<html><body>Errore</body></html>", false },
        { "{ non e' JSON }", true }, // only the ends are examined
        { "[}", false },
        { "\xC2\xA0[1]\xE3\x80\x80", true }, // Unicode spaces trimmed too
        { "ERRORE: azione sconosciuta", false },
    };
    for (auto& c : cases)
        EXPECT_EQ(SETTINGS::IsValidJson(c.text), c.valid) << (c.text ? *c.text : "<absent>");
}

TEST(Settings, TheServiceGivesBothEndpointsAndItsDomain)
{
    // The trailing slash must not be doubled in the results, and the domain comes out without
    // scheme or port.
    SETTINGS::set_service("http://127.0.0.1:8080/");
    EXPECT_EQ(SETTINGS::MANAGER_URL, "http://127.0.0.1:8080/APP/manager.php");
    EXPECT_EQ(SETTINGS::DATA_PATH, "http://127.0.0.1:8080/APP/DATA");
    EXPECT_EQ(SETTINGS::service_domain(), "127.0.0.1");
    // The settings are static and would keep the local address for later tests; reloading restores
    // the build's values, which the checks below then read.
    SETTINGS::load_build_values();
    EXPECT_EQ(SETTINGS::idcomune, "2");
    EXPECT_EQ(SETTINGS::interfaceId, 1);
    EXPECT_TRUE(SETTINGS::MANAGER_URL.rfind("https://", 0) == 0) << "the build's service is secure";
}

}
