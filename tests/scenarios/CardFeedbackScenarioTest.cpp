// The card screen and the feedback a citizen gets: only the card's own pictures, contact lines
// that say what they open, a band for what could not be done, the offline band and "Riprova",
// and the keys of the window.
#include "ScenarioHarness.h"

using namespace guida::scenario;

namespace {

const std::string AllContacts = R"(,"info":[
 {"tipo":"luogo","testo":"","link":"https://maps.google.com/?q=Piazza+del+Comune%2C+1"},
 {"tipo":"telefono","testo":"","link":"+39 0577 123456"},
 {"tipo":"cellulare","testo":"Ufficio turistico","link":"333 1234567"},
 {"tipo":"facebook","testo":"Facebook","link":"https://www.facebook.com/proloco"},
 {"tipo":"instagram","testo":"","link":"https://www.instagram.com/proloco/"},
 {"tipo":"sito web","testo":"","link":"https://www.proloco.example/orari/"},
 {"tipo":"email","testo":"","link":"mailto:info@proloco.example"}])";

// A web site whose address the opener refuses, and a map whose picture the server does not have.
const std::string BadLinkAndLostMap = R"(,"gallery":["1|g.png"],"info":[{"tipo":"sito web","testo":"","link":"ftp://http.example/"},
 {"tipo":"telefono","testo":"","link":"0577 123456"}],"map":{"titolo":"Mappa","remote_url":"mappe/perduta","filename":"m.png","timestamp":"1"})";

class CardFeedbackScenario : public ::testing::Test {
protected:
    // sport: a card with two pictures and every kind of contact; servizi: a card with no
    // pictures and no map.
    void SetUp() override
    {
        s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/club", AllContacts + R"(,"gallery":["1|g.png","1|h.png"])")
            + R"(],"servizi":[)" + card("servizi/vuota", R"(,"info":[],"gallery":[])") + R"(],"shop":[)"
            + card("shop/bottega", BadLinkAndLostMap) + "]}");
        s.write("DATA/2/sport/club/gallery/g.png", png(200, 120));
        s.write("DATA/2/sport/club/gallery/h.png", png(200, 120, 30));
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
    Scenario s;
};

TEST_F(CardFeedbackScenario, ACardWithoutPicturesShowsNoneOfTheCardBefore)
{
    s.run({ "tap BtnSport", "until screens.scheda true 5", "until loading false 5" });
    EXPECT_EQ(s.state()["scheda"]["slides"], 2);
    auto e = s.run({ "tap BtnCloseScheda", "tap BtnServizi", "until loading false 5" });
    auto card = s.state()["scheda"];
    EXPECT_EQ(card["title"], "Titolo servizi/vuota");
    EXPECT_EQ(card["slides"], 0) << "the sport card's photos must not show on another card";
    bool logged = false;
    for (auto& ev : e)
        logged = logged || (ev["event"] == "log" && ev["text"] == "<color=red>E LE IMMAGINI DELLA GALLERY?</color>");
    EXPECT_TRUE(logged);

    // And back: the card with pictures gets its own again.
    s.run({ "tap BtnCloseScheda", "tap BtnSport", "until loading false 5" });
    EXPECT_EQ(s.state()["scheda"]["slides"], 2);
}

TEST_F(CardFeedbackScenario, ContactLinesSayWhatTheyOpen)
{
    s.run({ "tap BtnSport", "until loading false 5" });
    auto values = s.state()["scheda"]["values"];
    EXPECT_EQ(values, json::parse(R"(["Piazza del Comune, 1", "+39 0577 123456", "Ufficio turistico",
        "www.facebook.com/proloco", "www.instagram.com/proloco", "www.proloco.example/orari", "info@proloco.example"])"));

    s.run({ "tap BtnCloseScheda", "tap BtnServizi", "until loading false 5" });
    EXPECT_EQ(s.state()["scheda"]["values"], json::parse("[null,null,null,null,null,null,null]"));
}

TEST_F(CardFeedbackScenario, EveryTapAnswersARefusedLinkAFailingOpenerAndAMissingMap)
{
    s.run({ "tap BtnShop", "until loading false 5" });
    auto st = s.state();
    EXPECT_EQ(st["toast"], nullptr);
    EXPECT_TRUE(st["scheda"]["btnMappa"]) << "the button stays, dimmed";
    EXPECT_TRUE(st["scheda"]["btnMappaDimmed"]);

    s.run({ "tap BtnMappa" });
    st = s.state();
    EXPECT_EQ(st["toast"], "Mappa non disponibile");
    EXPECT_FALSE(st["screens"]["mappa"]);

    auto e = s.run({ "tap Info-sitoweb" });
    EXPECT_TRUE(Scenario::of(e, "open_url", "url").empty());
    EXPECT_EQ(s.state()["toast"], "Impossibile aprire il collegamento");

    // The band goes by itself after a few seconds...
    s.run({ "until toast null 10" });
    EXPECT_EQ(s.state()["toast"], nullptr);

    // ...or on a tap; an opener that fails says so too.
    e = s.run({ "opener fail", "tap Info-telefono" });
    EXPECT_EQ(Scenario::of(e, "open_url", "url"), std::vector<std::string> { "tel://0577 123456" });
    EXPECT_EQ(s.state()["toast"], "Impossibile aprire il collegamento");
    s.run({ "tap pnlAvviso" });
    EXPECT_EQ(s.state()["toast"], nullptr);

    s.run({ "opener ok", "tap Info-telefono" });
    EXPECT_EQ(s.state()["toast"], nullptr);

    // A card whose map came shows the button at full strength.
    s.run({ "tap BtnCloseScheda", "tap BtnSport", "until loading false 5" });
    EXPECT_FALSE(s.state()["scheda"]["btnMappaDimmed"]);
}

}
