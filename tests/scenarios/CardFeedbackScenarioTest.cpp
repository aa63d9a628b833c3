// The card screen and the feedback a citizen gets: only the card's own pictures, contact lines
// that say what they open, a band for what could not be done, the offline band and "Riprova",
// and the keys of the window.
#include "ScenarioHarness.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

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

const std::string Map = R"(,"map":{"titolo":"Mappa","remote_url":"mappe/centro","filename":"mappa.png","timestamp":"4"})";

// A web site whose address the opener refuses, and a map whose picture the server does not have.
const std::string BadLinkAndLostMap = R"(,"gallery":["1|g.png"],"info":[{"tipo":"sito web","testo":"","link":"ftp://http.example/"},
 {"tipo":"telefono","testo":"","link":"0577 123456"}],"map":{"titolo":"Mappa","remote_url":"mappe/perduta","filename":"m.png","timestamp":"1"})";

class CardFeedbackScenario : public ::testing::Test {
protected:
    // sport: a card with two pictures and every kind of contact; servizi: a card with no
    // pictures and no map.
    void SetUp() override
    {
        s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/club", AllContacts + Map + R"(,"gallery":["1|g.png","1|h.png"])")
            + R"(],"servizi":[)" + card("servizi/vuota", R"(,"info":[],"gallery":[])") + R"(],"shop":[)"
            + card("shop/bottega", BadLinkAndLostMap) + R"(],"eventi":[)" + card("eventi/a") + "," + card("eventi/b") + "]}");
        s.write("DATA/2/sport/club/gallery/g.png", png(200, 120));
        s.write("DATA/2/sport/club/gallery/h.png", png(200, 120, 30));
        s.write("DATA/2/mappe/centro/mappa.png", png(400, 400));
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
    Scenario s;
};

TEST_F(CardFeedbackScenario, ACardWithoutPicturesShowsNoneOfTheCardBefore)
{
    s.run({ "tap BtnSport", "until screens.scheda true 5", "until scheda.opening false 5" });
    EXPECT_EQ(s.state()["scheda"]["slides"], 2);
    auto e = s.run({ "tap BtnCloseScheda", "tap BtnServizi", "until scheda.opening false 5" });
    auto card = s.state()["scheda"];
    EXPECT_EQ(card["title"], "Titolo servizi/vuota");
    EXPECT_EQ(card["slides"], 0) << "the sport card's photos must not show on another card";
    bool logged = false;
    for (auto& ev : e)
        logged = logged || (ev["event"] == "log" && ev["text"] == "<color=red>E LE IMMAGINI DELLA GALLERY?</color>");
    EXPECT_TRUE(logged);

    // And back: the card with pictures gets its own again.
    s.run({ "tap BtnCloseScheda", "tap BtnSport", "until scheda.opening false 5" });
    EXPECT_EQ(s.state()["scheda"]["slides"], 2);
}

TEST_F(CardFeedbackScenario, ContactLinesSayWhatTheyOpen)
{
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    auto values = s.state()["scheda"]["values"];
    EXPECT_EQ(values, json::parse(R"(["Piazza del Comune, 1", "+39 0577 123456", "Ufficio turistico",
        "www.facebook.com/proloco", "www.instagram.com/proloco", "www.proloco.example/orari", "info@proloco.example"])"));

    s.run({ "tap BtnCloseScheda", "tap BtnServizi", "until scheda.opening false 5" });
    EXPECT_EQ(s.state()["scheda"]["values"], json::parse("[null,null,null,null,null,null,null]"));
}

TEST_F(CardFeedbackScenario, EveryTapAnswersARefusedLinkAFailingOpenerAndAMissingMap)
{
    s.run({ "tap BtnShop", "until scheda.opening false 5" });
    auto st = s.state();
    EXPECT_EQ(st["toast"], nullptr);
    EXPECT_TRUE(st["scheda"]["btnMappa"]) << "the button stays, dimmed";
    EXPECT_TRUE(st["scheda"]["btnMappaDimmed"]);

    s.run({ "tap BtnMappa" });
    st = s.state();
    EXPECT_EQ(st["toast"], "Mappa non disponibile: il servizio non l’ha inviata. Riprova più tardi.") << "the reason, and what to do";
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
    s.run({ "tap BtnCloseScheda", "tap BtnSport", "until scheda.opening false 5" });
    EXPECT_FALSE(s.state()["scheda"]["btnMappaDimmed"]);
}

TEST_F(CardFeedbackScenario, EscapeAndBackSpaceGoBackAsTheOnScreenControls)
{
    auto screens = [&] { return s.state()["screens"]; };
    s.run({ "key ESCAPE" });
    EXPECT_EQ(screens(), json::parse(R"({"voci":false,"scheda":false,"mappa":false,"webview":false})")) << "nothing on the home";

    // A card over the home, its map: back step by step.
    s.run({ "tap BtnSport", "until scheda.opening false 5", "tap BtnMappa", "until screens.mappa true" });
    EXPECT_EQ(screens(), json::parse(R"({"voci":false,"scheda":true,"mappa":true,"webview":false})"));
    s.run({ "key ESCAPE" });
    EXPECT_EQ(screens(), json::parse(R"({"voci":false,"scheda":true,"mappa":false,"webview":false})"));
    s.run({ "key ESCAPE" });
    EXPECT_EQ(screens(), json::parse(R"({"voci":false,"scheda":false,"mappa":false,"webview":false})"));

    // A list, a card from it: the card closes, then the list.
    s.run({ "tap BtnEventi", "until screens.voci true 5", "tap Voce#1", "until scheda.opening false 5" });
    EXPECT_EQ(screens(), json::parse(R"({"voci":true,"scheda":true,"mappa":false,"webview":false})"));
    s.run({ "key BACKSPACE" });
    EXPECT_EQ(screens(), json::parse(R"({"voci":true,"scheda":false,"mappa":false,"webview":false})"));
    s.run({ "key ESCAPE", "until screens.voci false" });
    EXPECT_EQ(screens(), json::parse(R"({"voci":false,"scheda":false,"mappa":false,"webview":false})"));
    EXPECT_EQ(s.state()["stack"], json::array());

    // The web page panel closes too.
    s.run({ "tap Link-3", "until screens.webview true" });
    ASSERT_TRUE(screens()["webview"]);
    s.run({ "key ESCAPE" });
    EXPECT_FALSE(screens()["webview"]);
}

TEST_F(CardFeedbackScenario, TabWalksTheHomeInReadingOrderAndEnterOpens)
{
    std::vector<std::string> walk;
    for (int i = 0; i < 24; ++i)
        walk.push_back(s.run_line("key TAB").empty() ? s.state()["focus"].get<std::string>() : "?");
    // Header, the slideshow's controls, the links row, the categories two by two, the policy.
    const std::vector<std::string> expected = { "BtnLingue#0", "BtnNext#0", "Link-0#0", "Link-1#0", "Link-2#0", "Link-3#0",
        "BtnNotizie#0", "BtnMangiare#0", "BtnShop#0", "BtnSport#0", "BtnServizi#0", "BtnProdotti#0", "BtnEventi#0", "BtnPolicy#0" };
    // Each control once, in that order (other controls of the home may come between), then round again.
    std::vector<std::string> controls;
    for (auto& f : walk)
        if (std::find(controls.begin(), controls.end(), f) == controls.end())
            controls.push_back(f);
    std::size_t next = 0;
    for (auto& c : controls)
        if (next < expected.size() && c == expected[next])
            ++next;
    EXPECT_EQ(next, expected.size()) << "reading order broken at " << (next < expected.size() ? expected[next] : "");
    ASSERT_LT(controls.size(), walk.size());
    EXPECT_EQ(walk[controls.size()], walk[0]) << "the walk wraps round";

    // Shift+Tab goes back; Enter presses the focused control, and the list has focus order of its own.
    while (s.state()["focus"] != "BtnEventi#0")
        s.run_line("key SHIFT_TAB");
    s.run({ "key ENTER", "until loading false 5" });
    EXPECT_TRUE(s.state()["screens"]["voci"]);
    EXPECT_EQ(s.state()["focus"], nullptr) << "the home's control is covered now";
    s.run({ "key TAB" });
    EXPECT_EQ(s.state()["focus"], "BtnBackVoci#0");
}

TEST_F(CardFeedbackScenario, TheWheelAndThePageKeysScrollTheCard)
{
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    auto scroll = [&] { return s.state()["scheda"]["scroll"].get<double>(); };
    EXPECT_DOUBLE_EQ(scroll(), 1.0) << "a card opens at its top";
    s.run({ "wheel scrDescrizione -1", "frames 1" });
    double after_wheel = scroll();
    EXPECT_LT(after_wheel, 1.0);
    s.run({ "key PAGEDOWN", "frames 1" });
    EXPECT_LT(scroll(), after_wheel);
    s.run({ "key PAGEUP", "key PAGEUP", "frames 1" });
    EXPECT_DOUBLE_EQ(scroll(), 1.0);
}

// A long list scrolls by the wheel and the page keys as the card does; the home behind it does not.
TEST(ListScrollScenario, TheWheelAndThePageKeysScrollALongList)
{
    Scenario s;
    std::string cards;
    for (int i = 0; i < 30; ++i)
        cards += std::string(i ? "," : "") + card("mangiare/r" + std::to_string(i));
    s.write_guide(R"({"interfaceId":1,"mangiare":[)" + cards + "]}");
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnMangiare", "until screens.voci true" });
    s.settle();
    auto scroll = [&] {
        double v = -1;
        std::function<void(const json&)> find = [&](const json& n) {
            if (n["name"] == "scrVoci" && n.contains("scroll"))
                v = n["scroll"][1].get<double>();
            for (auto& c : n["children"])
                find(c);
        };
        for (auto& e : s.run_line("dump"))
            if (e["event"] == "tree")
                find(e["root"]);
        return v;
    };
    EXPECT_DOUBLE_EQ(scroll(), 1.0) << "a list opens at its top";
    s.run({ "wheel scrVoci -1", "frames 1" });
    const double after_wheel = scroll();
    EXPECT_LT(after_wheel, 1.0);
    s.run({ "key PAGEDOWN", "frames 1" });
    const double after_page = scroll();
    EXPECT_LT(after_page, after_wheel);
    s.run({ "key PAGEDOWN", "frames 1" });
    EXPECT_LT(scroll(), after_page);
    for (int i = 0; i < 10; ++i)
        s.run({ "key PAGEUP", "frames 1" });
    EXPECT_DOUBLE_EQ(scroll(), 1.0) << "back at the top, and no further";
    // Past the top it gives a little and springs back.
    s.run({ "wheel scrVoci 1", "frames 1" });
    EXPECT_TRUE(s.until([&] { return std::abs(scroll() - 1.0) < 1e-6; }, 180)) << scroll();
}

TEST_F(CardFeedbackScenario, TheWebPagePanelShowsItsHostAndOpensInTheBrowser)
{
    s.run({ "tap Link-3", "until screens.webview true" });
    s.settle();
    ASSERT_TRUE(s.state()["screens"]["webview"]);
    std::string host, address;
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree") {
            std::function<void(const json&)> find = [&](const json& n) {
                if (n["name"] == "txtHost")
                    host = n.value("text", "");
                if (n["name"] == "txtIndirizzo")
                    address = n.value("text", "");
                for (auto& c : n["children"])
                    find(c);
            };
            find(e["root"]);
        }
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(address, s.base_url() + "/pages/p.html");
    auto e = s.run({ "tap BtnApriBrowser" });
    EXPECT_EQ(Scenario::of(e, "open_url", "url"), std::vector<std::string> { s.base_url() + "/pages/p.html" });
    e = s.run({ "opener fail", "tap BtnApriBrowser" });
    EXPECT_EQ(s.state()["toast"], "Impossibile aprire il collegamento");
}

// The start-up again: offline band and "Riprova".
class StartAgainScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/club") + "," + card("sport/piscina") + R"(],"eventi":[)" + card("eventi/a")
            + "]}");
    }
    static int count(const std::vector<json>& events, const std::string& text)
    {
        int n = 0;
        for (auto& e : events)
            n += e["event"] == "log" && e["text"] == text;
        return n;
    }
    Scenario s;
};

TEST_F(StartAgainScenario, TheOfflineBandTellsWhenTheGuideRunsOnStoredCopies)
{
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    auto st = s.state();
    EXPECT_FALSE(st["offlineBand"]) << "every stage had the server's answer";

    // The stored structure as written on another day: the band tells that day, not today's.
    std::tm written {};
    written.tm_year = 2024 - 1900;
    written.tm_mon = 2;
    written.tm_mday = 5;
    written.tm_hour = 12;
    written.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&written));
    std::filesystem::last_write_time(
        s.data_dir() / "2/jsons/struttura_comune.json", std::chrono::file_clock::from_sys(when));

    // A service that answers no document: every stage takes its stored copy.
    guida::FaultRule silent = guida::FaultRule::parse("path=/APP/manager.php,silence").value();
    s.server().set_fault(silent);
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    st = s.state();
    EXPECT_TRUE(st["offlineBand"]);
    std::string text;
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree")
            text = e.dump();
    EXPECT_NE(text.find("Contenuti salvati il 05/03/2024"), std::string::npos) << "the stored file's date";

    s.server().clear_faults();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    EXPECT_FALSE(s.state()["offlineBand"]);
}

TEST_F(StartAgainScenario, RiprovaRunsTheStartUpAgainAsANewStart)
{
    // What a normal start gives, to compare with.
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    const json normal = s.state();

    // A first start on a new device with the service down: the notice, the spinner stopped.
    std::filesystem::remove_all(std::filesystem::path(s.player().options().data.value()));
    s.server().set_fault(guida::FaultRule::parse("status=503,body=giù").value());
    s.start();
    EXPECT_EQ(s.ready(), "stopped");
    auto st = s.state();
    EXPECT_TRUE(st["noConnection"]);
    bool spinner = true;
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree") {
            std::function<void(const json&)> find = [&](const json& n) {
                if (n["name"] == "imgSpinner")
                    spinner = n["active"];
                for (auto& c : n["children"])
                    find(c);
            };
            find(e["root"]);
        }
    EXPECT_FALSE(spinner) << "the spinner stops while the notice shows";

    // "Riprova" while still down stops again, with the same lines as a start.
    auto e = s.run({ "tap BtnRiprova", "ready 60" });
    EXPECT_EQ(Scenario::of(e, "ready", "state"), std::vector<std::string> { "stopped" });
    EXPECT_TRUE(s.state()["noConnection"]);

    // Up again: the home, with the very cards, lists, languages and links of a normal start.
    s.server().clear_faults();
    e = s.run({ "tap BtnRiprova", "ready 60" });
    EXPECT_EQ(Scenario::of(e, "ready", "state"), std::vector<std::string> { "ready" });
    st = s.state();
    EXPECT_FALSE(st["noConnection"]);
    EXPECT_FALSE(st["loading"]);
    EXPECT_FALSE(st["offlineBand"]);
    for (const char* field : { "categories", "schede", "liste", "links", "lingue", "texts", "gallery", "idLingua", "initContinue" })
        EXPECT_EQ(st[field], normal[field]) << field;
    int inits = 0;
    for (auto& ev : e)
        inits += ev["event"] == "push" && ev["op"] == "init";
    EXPECT_EQ(inits, 1);

    // The home works: a category opens its list.
    s.run({ "tap BtnSport", "until screens.voci true 5" });
    EXPECT_TRUE(s.state()["screens"]["voci"]);
}

}
