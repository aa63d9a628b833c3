/*
 * Drives the guide through a scripted player, sending taps, pinches and touches as text commands,
 * then checks the JSON state and the events that come back. The fixture writes a small guide with
 * three cards that differ in contacts, gallery, map and PDF, and starts the player before each
 * test. Tests first wait for scheda.opening to turn false, so that they read a card that has
 * finished opening. The checks cover which contact lines and buttons show, which addresses are
 * opened, where leaving the map leads, and how the map's zoom and panning respond.
 */
#include "ScenarioHarness.h"

using namespace guida::scenario;

namespace {

// The first number has exactly 5 characters and fails the longer-than-5 test, so the telefono line
// shows only thanks to the second. The "Maps" entry matches none of the seven lines.
const std::string Contacts = R"(,"info":[
 {"tipo":"luogo","testo":"Piazza","link":"https://www.google.com/maps/search/?api=1&query=Piazza"},
 {"tipo":"luogo","testo":"Parcheggio","link":"https://www.google.com/maps/search/?api=1&query=Parcheggio"},
 {"tipo":"telefono","testo":"Tel","link":"12345"},
 {"tipo":"telefono","testo":"Tel","link":"+39 0577 123"},
 {"tipo":"Maps","testo":"x","link":"maps"}])";

const std::string Map = R"(,"map":{"titolo":"Mappa","remote_url":"mappe/centro","filename":"mappa.png","timestamp":"4"})";

class CardScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // sport: one card with contacts, a gallery, a map and a PDF; shop: one card with a map
        // and no gallery (it opens straight into its map); servizi: a card without contacts.
        s.write_guide(R"({"interfaceId":1,"sport":[)"
            + card("sport/club", Contacts + Map + R"(,"gallery":["1|g.png"],"pdf":"docs/orari e tariffe è.pdf")") + R"(],"shop":[)"
            + card("shop/mercato", Map + R"(,"gallery":[])") + R"(],"servizi":[)" + card("servizi/vuota", R"(,"info":[],"pdf":" ")")
            + "]}");
        s.write("DATA/2/sport/club/gallery/g.png", png(200, 120));
        // One picture serves both cards with a map: its path joins the remote_url and filename
        // given in Map.
        s.write("DATA/2/mappe/centro/mappa.png", png(400, 400));
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
    // Reads the state anew at each call, so a stored result does not follow later commands.
    json zoom() { return s.state()["zoom"]; }
    Scenario s;
};

TEST_F(CardScenario, ContactLinesFollowTheirTests)
{
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    auto card = s.state()["scheda"];
    std::vector<bool> lines;
    for (auto& l : card["lines"])
        lines.push_back(l.get<bool>());
    // luogo (has "maps"), telefono (the second passes: longer than 5), the rest absent.
    EXPECT_EQ(lines, (std::vector<bool> { true, true, false, false, false, false, false }));
    EXPECT_TRUE(card["contactBlock"]);
    EXPECT_TRUE(card["btnMappa"]);
    EXPECT_TRUE(card["btnPDF"]);

    s.run({ "tap BtnCloseScheda", "tap BtnServizi", "until scheda.opening false 5" });
    card = s.state()["scheda"];
    EXPECT_FALSE(card["contactBlock"]) << "no infos: the whole block hides";
    EXPECT_TRUE(card["btnPDF"]) << "a one-space PDF path is not empty";
    EXPECT_FALSE(card["btnMappa"]);
}

TEST_F(CardScenario, OneTapOpensEveryPlaceAndDialsTheFirstNumber)
{
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    auto e = s.run({ "tap Info-luogo", "tap Info-telefono" });
    // Tapping does not repeat the length test that shows the line: 12345 is dialled although it is
    // too short to pass. Both places open, in the order of the info list.
    EXPECT_EQ(Scenario::of(e, "open_url", "url"),
        (std::vector<std::string> { "https://www.google.com/maps/search/?api=1&query=Piazza",
            "https://www.google.com/maps/search/?api=1&query=Parcheggio", "tel://12345" }));
}

TEST_F(CardScenario, ThePdfAddressEscapesSpacesOnly)
{
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    auto e = s.run({ "tap BtnPDF" });
    // The slash and the è stay as written; each of the two spaces becomes %20.
    EXPECT_EQ(Scenario::of(e, "open_url", "url"), (std::vector<std::string> { s.base_url() + "/APP/DATA/2/docs/orari%20e%20tariffe%20è.pdf" }));
}

TEST_F(CardScenario, BackFromTheMapWithAndWithoutGallery)
{
    s.run({ "tap BtnSport", "until scheda.opening false 5", "tap BtnMappa", "until screens.mappa true" });
    EXPECT_TRUE(s.state()["screens"]["mappa"]);
    s.run({ "tap BtnBackFromMap", "until screens.mappa false" });
    auto st = s.state();
    EXPECT_FALSE(st["screens"]["mappa"]);
    EXPECT_TRUE(st["screens"]["scheda"]) << "a card with a gallery stays open";

    s.run({ "tap BtnCloseScheda", "tap BtnShop", "until scheda.opening false 5" });
    st = s.state();
    EXPECT_TRUE(st["screens"]["mappa"]) << "a card without gallery opens straight into its map";
    s.run({ "tap BtnBackFromMap", "until screens.mappa false" });
    st = s.state();
    EXPECT_FALSE(st["screens"]["mappa"]);
    EXPECT_FALSE(st["screens"]["scheda"]) << "and leaving the map leaves the card";
}

TEST_F(CardScenario, TheMapZoomsWithinItsLimitsAndGlidesBack)
{
    s.run({ "tap BtnShop", "until scheda.opening false 5" });
    auto z = zoom();
    EXPECT_TRUE(z["isMap"]);
    EXPECT_TRUE(z["isBig"]);
    EXPECT_EQ(z["max"], 5);
    // Fingers going from 100 to 200 apart double the zoom, 1.0 to 2.0.
    s.run({ "pinch MapBig 100 200" });
    EXPECT_NEAR(zoom()["current"].get<double>(), 2.0, 1e-3);
    s.run({ "wheel MapBig 0.1" });
    EXPECT_NEAR(zoom()["current"].get<double>(), 2.2, 1e-3);
    // Nine times 2.2 would be 19.8, so the limit must cut it to 5.
    s.run({ "pinch MapBig 100 900" });
    EXPECT_NEAR(zoom()["current"].get<double>(), 5.0, 1e-3) << "the map's limit is 5";
    s.run({ "seconds 19" });
    EXPECT_NEAR(zoom()["current"].get<double>(), 5.0, 1e-3) << "20 s without input before the glide";
    // 22 seconds in all: the 20 idle ones pass and the glide ends within the rest.
    s.run({ "seconds 3" });
    EXPECT_EQ(zoom()["current"].get<double>(), 1.0) << "snaps to exactly the minimum";
}

TEST_F(CardScenario, LiftingOneOfTwoFingersBlocksPanningUntilBothAreUp)
{
    s.run({ "tap BtnShop", "until scheda.opening false 5", "pinch MapBig 100 300", "frames 5" });
    // Finger 1 lifts while finger 0 stays down, the state that sets blockPan.
    s.run({ "touch down 0 200 500", "touch down 1 340 500", "frames 1", "touch up 1 340 500", "frames 1" });
    EXPECT_TRUE(zoom()["blockPan"]);
    s.run({ "touch move 0 120 420", "frames 3" });
    EXPECT_TRUE(zoom()["blockPan"]) << "the remaining finger does not pan";
    s.run({ "touch up 0 120 420", "frames 2" });
    EXPECT_FALSE(zoom()["blockPan"]);
}

}
