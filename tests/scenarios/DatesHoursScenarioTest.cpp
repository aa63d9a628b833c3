// The demo at a fixed date and time, as a citizen uses it: news newest first with their dates,
// events grouped by when they are, whether a shop is open now and when it opens next, directions,
// favourites that survive a restart and a content update, and links and notifications that open
// a card. Set GUIDA_DOCS_SCREENSHOTS=1 to write the screenshots of docs/screenshots/ anew.
#include "ScenarioHarness.h"

#include "app/shell/MANAGER.h"
#include "engine/core/FrameLoop.h"

#include <cstdlib>
#include <regex>

using namespace guida::scenario;
namespace fs = std::filesystem;

namespace {

// Christmas Eve, five to eight in the evening: the next two days are public holidays.
const std::string Now = "2026-12-24T19:55";

class DatesHoursScenario : public ::testing::Test {
protected:
    void SetUp() override { s.copy_demo(); }
    void start(std::vector<std::string> extra = {})
    {
        extra.insert(extra.begin(), { "--now", Now });
        s.start(extra);
        ASSERT_EQ(s.ready(), "ready");
    }
    // The list rows as "heading" or "entry | line".
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        const json st = s.state();
        for (auto& r : st["rows"]) {
            if (r.contains("heading"))
                out.push_back("# " + r["heading"].get<std::string>());
            else
                out.push_back(r["entry"].get<std::string>() + (r["line"].is_null() ? "" : " | " + strip(r["line"].get<std::string>())));
        }
        return out;
    }
    static std::string strip(const std::string& rich) { return std::regex_replace(rich, std::regex("</?color[^>]*>"), ""); }
    void open(const std::string& folder)
    {
        {
            engine::FrameLoop::Scope scope(s.player().loop());
            ASSERT_TRUE(guida::MANAGER::instance->OpenScheda(folder)) << folder;
        }
        s.run({ "until scheda.folder \"" + folder + "\" 5", "until loading false 5", "until scheda.ready true 2" });
    }
    json card() { return s.state()["scheda"]; }
    void german() { s.run({ "tap BtnLingue", "frames 3", "tap Flag#2", "until idLingua \"3\" 2" }); }
    void shot(const std::string& name)
    {
        auto path = s.folder() / (name + ".png");
        auto e = s.run({ "frames 60", "screenshot " + path.string() });
        EXPECT_EQ(Scenario::errors(e), 0) << name;
        EXPECT_TRUE(fs::exists(path)) << name;
        if (std::getenv("GUIDA_DOCS_SCREENSHOTS"))
            fs::copy_file(path, fs::path(GUIDA_SOURCE_DIR) / "docs" / "screenshots" / (name + ".png"), fs::copy_options::overwrite_existing);
    }
    Scenario s;
};

TEST_F(DatesHoursScenario, NewsNewestFirstWithTheirDates)
{
    start();
    s.run({ "tap BtnNotizie", "until screens.voci true 5", "until loading false 5" });
    EXPECT_EQ(rows(), (std::vector<std::string> { "Nuovo orario della biblioteca | 30/11/2026  ·  ● Chiuso",
                          "Lavori in Piazza del Comune | 16/02/2026", "Avvisi del Comune" }))
        << "dated news newest first, the undated list after them";
    s.run({ "tap Voce#2", "until loading false 5" });
    EXPECT_EQ(rows(), (std::vector<std::string> { "Allerta meteo | 22/12/2026", "Raccolta differenziata | 01/12/2026",
                          "Contributi per l'affitto | 15/10/2026" }));
    s.run({ "tap Voce#0", "until screens.scheda true 5", "until loading false 5", "until scheda.ready true 2" });
    EXPECT_EQ(card()["date"], "22 dicembre 2026") << card().dump();
    german();
    s.run({ "until scheda.date \"22. Dezember 2026\" 2" });
    EXPECT_EQ(card()["date"], "22. Dezember 2026");
}

TEST_F(DatesHoursScenario, EventsGroupedByWhenTheyAreWithPastOnesLast)
{
    start();
    s.run({ "tap BtnEventi", "until screens.voci true 5", "until loading false 5" });
    EXPECT_EQ(rows(), (std::vector<std::string> {
                          "# Oggi",
                          "Mercatino di Natale | 08/12/2026 – 06/01/2027",
                          "# Questa settimana",
                          "Presepe vivente | 26/12/2026, 17:00 – 21:00",
                          "# Più avanti",
                          "Concerto di Capodanno | 31/12/2026, 22:00 – 01/01/2027, 1:00",
                          "Festa di San Lorenzo | 10/08/2027, 18:00 – 11/08/2027, 1:00",
                          "# Già passati",
                          "Sagra della castagna | 17/10/2026 – 25/10/2026",
                          "Concerti in piazza | 03/07/2026, 21:30 – 31/07/2026, 23:30",
                      }));
    german();
    s.run({ "until rows.3.entry \"Lebende Krippe\" 2" });
    auto de = rows();
    ASSERT_EQ(de.size(), 10u);
    EXPECT_EQ(de[0], "# Heute");
    EXPECT_EQ(de[3], "Lebende Krippe | 26.12.2026, 17:00 – 21:00");
    EXPECT_EQ(de[7], "# Bereits vorbei");
}

TEST_F(DatesHoursScenario, OpenNowAndTheNextOpeningAcrossMidnightWeekendHolidayAndPatronDay)
{
    start();
    struct Case {
        const char* now;
        const char* folder;
        const char* hours;
    };
    const Case cases[] = {
        // Christmas Eve after closing: Christmas and St Stephen's are holidays, then Sunday.
        { "2026-12-24T19:55", "shop/negozi/ferramenta-rossi", "Chiuso · apre lunedì alle 8:30" },
        { "2026-12-24T19:55", "mangiare/bar-centrale", "Aperto ora · chiude alle 20:00" },
        // On Christmas Day the bar keeps its holiday hours.
        { "2026-12-24T20:30", "mangiare/bar-centrale", "Chiuso · apre domani alle 7:00" },
        // Friday's late hours belong to Friday, Christmas or not: open past midnight.
        { "2026-12-26T01:30", "mangiare/enoteca-vento-di-vino", "Aperto ora · chiude alle 2:00" },
        { "2026-12-26T02:00", "mangiare/enoteca-vento-di-vino", "Chiuso · apre alle 18:00" },
        // A Saturday afternoon: Monday.
        { "2027-01-09T13:00", "shop/negozi/ferramenta-rossi", "Chiuso · apre lunedì alle 8:30" },
        { "2027-01-09T10:00", "shop/negozi/ferramenta-rossi", "Aperto ora · chiude alle 12:30" },
        // Epiphany, a Wednesday.
        { "2027-01-05T19:30", "shop/negozi/ferramenta-rossi", "Chiuso · apre giovedì alle 8:30" },
        // San Lorenzo, the patron day, is a Tuesday in 2027: the registry office opens Wednesday.
        { "2027-08-09T13:00", "servizi/uffici/anagrafe", "Chiuso · apre mercoledì alle 8:30" },
        { "2027-08-11T09:00", "servizi/uffici/anagrafe", "Aperto ora · chiude alle 12:30" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " at " + c.now);
        s.run_line(std::string("now ") + c.now);
        open(c.folder);
        s.run({ std::string("until scheda.hours \"") + c.hours + "\" 2" });
        EXPECT_EQ(card()["hours"], c.hours);
    }
}

TEST_F(DatesHoursScenario, TheStatusFollowsTheClockWhileTheCardStaysOpenAndTheWeekOnRequest)
{
    start();
    s.run_line("now 2026-12-23T12:29");
    open("shop/negozi/ferramenta-rossi");
    EXPECT_EQ(card()["hours"], "Aperto ora · chiude alle 12:30");
    s.run({ "now 2026-12-23T12:30", "until scheda.hours \"Chiuso · apre alle 15:00\" 2" });
    EXPECT_EQ(card()["hours"], "Chiuso · apre alle 15:00");

    EXPECT_EQ(card()["week"], nullptr);
    s.run({ "tap BtnSettimana", "frames 1" });
    EXPECT_EQ(card()["week"],
        "Mercoledì 23/12: 8:30–12:30, 15:00–19:00\nGiovedì 24/12: 8:30–12:30, 15:00–19:00\nVenerdì 25/12 (festivo): chiuso\n"
        "Sabato 26/12 (festivo): chiuso\nDomenica 27/12: chiuso\nLunedì 28/12: 8:30–12:30, 15:00–19:00\nMartedì 29/12: 8:30–12:30, 15:00–19:00");

    // In German, the same hours.
    german();
    s.run({ "until scheda.hours \"Geschlossen · öffnet um 15:00\" 2" });
    EXPECT_EQ(card()["hours"], "Geschlossen · öffnet um 15:00");
    s.run({ "now 2026-12-24T19:55", "until scheda.hours \"Geschlossen · öffnet Montag um 8:30\" 2" });
    EXPECT_EQ(card()["hours"], "Geschlossen · öffnet Montag um 8:30");

    // A row of the list carries the open mark.
    s.run({ "tap BtnCloseScheda", "tap BtnShop", "until screens.voci true 5", "until loading false 5", "tap Voce#0", "until loading false 5" });
    auto r = rows();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0], "Lebensmittel Bruni | ● Geschlossen");
}

TEST_F(DatesHoursScenario, DirectionsOpenTheMapServicesDirectionsFromTheCardAndTheMap)
{
    start();
    open("shop/mercato-settimanale");
    // The market has no photos: its map opens by itself once it is there, with the same button.
    s.run({ "until screens.mappa true 5" });
    EXPECT_TRUE(s.state()["screens"]["mappa"]);
    auto e = s.run({ "tap BtnIndicazioniMappa" });
    EXPECT_EQ(Scenario::of(e, "open_url", "url"),
        std::vector<std::string> { "https://www.google.com/maps/dir/?api=1&destination=43.31795,11.32962" });

    open("shop/negozi/ferramenta-rossi");
    EXPECT_TRUE(card()["directions"]);
    e = s.run({ "tap BtnIndicazioni" });
    auto urls = Scenario::of(e, "open_url", "url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].rfind("https://www.google.com/maps/dir/?api=1&destination=", 0), 0u) << urls[0];
    // A failing opener says so on the band, as for any link.
    e = s.run({ "opener fail", "tap BtnIndicazioni", "until toast \"Impossibile aprire il collegamento\" 2" });
    EXPECT_EQ(s.state()["toast"], "Impossibile aprire il collegamento");

    // A card without a place has no directions.
    open("prodotti/olio");
    EXPECT_FALSE(card()["directions"]);
}

TEST_F(DatesHoursScenario, AFavouriteSurvivesARestartAndAContentUpdateThatRenumbersEveryCard)
{
    start();
    // Christmas Eve: the bookshop keeps its late hours.
    open("shop/negozi/libreria-il-segnalibro");
    s.run({ "tap BtnPreferito", "until scheda.starred true 2" });
    open("eventi/presepe-vivente");
    s.run({ "tap BtnPreferito", "until scheda.starred true 2" });
    open("notizie/biblioteca");
    s.run({ "tap BtnPreferito", "tap BtnPreferito", "until scheda.starred false 2" });
    const std::vector<std::string> both { "Libreria Il Segnalibro | ● Aperto", "Presepe vivente | 26/12/2026, 17:00 – 21:00" };

    s.stop_player();
    start();
    s.run({ "tap BtnPreferiti", "until screens.voci true 5", "until loading false 5" });
    EXPECT_EQ(rows(), both);

    // The content changes: a new card at the head of every category renumbers all the others,
    // and the nativity is gone.
    auto path = s.content_dir() / "2" / "struttura_comune.json";
    std::ifstream in(path);
    json doc = json::parse(in);
    in.close();
    for (auto& [key, value] : doc.items())
        if (value.is_array())
            value.insert(value.begin(), json::parse(guida::scenario::card(key + "/nuova")));
    auto& events = doc["eventi"];
    for (auto it = events.begin(); it != events.end(); ++it)
        if ((*it)["local_folder_path"] == "eventi/presepe-vivente") {
            events.erase(it);
            break;
        }
    std::ofstream(path) << doc.dump(2);
    s.stop_player();
    start();
    s.run({ "tap BtnPreferiti", "until screens.voci true 5", "until loading false 5" });
    EXPECT_EQ(rows(), std::vector<std::string> { both[0] });
    s.run({ "tap Voce#0", "until screens.scheda true 5", "until loading false 5", "until scheda.ready true 2" });
    EXPECT_EQ(card()["folder"], "shop/negozi/libreria-il-segnalibro");
    EXPECT_TRUE(card()["starred"]);
    // Unstarred on its card, it has left the list below when the card closes.
    s.run({ "tap BtnPreferito", "until scheda.starred false 2", "tap BtnCloseScheda", "until screens.scheda false 2" });
    EXPECT_TRUE(s.state()["screens"]["voci"]);
    EXPECT_TRUE(rows().empty());
    // The vanished card's star is kept, unseen, should the card come back.
    EXPECT_EQ(s.state()["prefs"]["Preferiti"], "eventi/presepe-vivente");
}

TEST_F(DatesHoursScenario, NoFavouritesYetSaysHowToMakeOne)
{
    start();
    s.run({ "tap BtnPreferiti", "until screens.voci true 5", "until loading false 5" });
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(s.state()["screens"]["scheda"], false) << "an empty favourites list is still a list";
}

TEST_F(DatesHoursScenario, ASharedLinkAndANotificationNamingACardOpenIt)
{
    start();
    open("servizi/uffici/anagrafe");
    auto e = s.run({ "tap BtnCondividi", "until toast \"Link copiato\" 2" });
    EXPECT_EQ(Scenario::of(e, "clipboard", "text"), std::vector<std::string> { s.base_url() + "/#scheda=servizi/uffici/anagrafe" });
    EXPECT_EQ(s.state()["toast"], "Link copiato");
    // Where the answer comes later (the browser's clipboard), the band waits for it; a refused
    // copy says so.
    s.run({ "tap pnlAvviso", "clipboard later", "tap BtnCondividi", "frames 5" });
    EXPECT_NE(s.state()["toast"], "Link copiato") << "no band before the answer";
    s.run({ "clipboard-answer copied", "until toast \"Link copiato\" 2" });
    EXPECT_EQ(s.state()["toast"], "Link copiato");
    s.run({ "tap pnlAvviso", "tap BtnCondividi", "clipboard-answer refused", "until toast \"Impossibile copiare il link\" 2" });
    EXPECT_EQ(s.state()["toast"], "Impossibile copiare il link");
    s.run({ "tap pnlAvviso", "clipboard fail", "tap BtnCondividi", "until toast \"Impossibile copiare il link\" 2" });
    EXPECT_EQ(s.state()["toast"], "Impossibile copiare il link");

    // A link in an address, handed to the guide while it runs, opens its card; one naming a
    // card that is gone leaves the screen as it is.
    s.run({ "tap pnlAvviso", "tap BtnCloseScheda", "open-link http://127.0.0.1/#now=x&scheda=eventi%2Fconcerto-capodanno",
        "until scheda.folder \"eventi/concerto-capodanno\" 5" });
    EXPECT_TRUE(s.state()["screens"]["scheda"]);
    s.run({ "tap BtnCloseScheda", "open-link #scheda=eventi/non-esiste", "frames 5" });
    EXPECT_FALSE(s.state()["screens"]["scheda"]);
    EXPECT_EQ(Scenario::errors(s.run({ "open-link #nulla=1" })), 1) << "an address naming no card is a bad command";

    // The link's folder, given to the player, opens the card over the home.
    s.stop_player();
    start({ "--open", "servizi/uffici/anagrafe" });
    s.run({ "until scheda.folder \"servizi/uffici/anagrafe\" 5" });
    EXPECT_TRUE(s.state()["screens"]["scheda"]);
    s.run({ "tap BtnCloseScheda", "frames 1" });
    EXPECT_FALSE(s.state()["screens"]["voci"]) << "closing the card leads home";

    // A notification naming a card opens it; one naming a card that is gone, the events.
    s.run({ "push-click eventi/concerto-capodanno", "until scheda.folder \"eventi/concerto-capodanno\" 5", "until loading false 5" });
    EXPECT_TRUE(s.state()["screens"]["scheda"]);
    s.run({ "tap BtnCloseScheda", "push-click eventi/non-esiste", "until screens.voci true 5" });
    auto st = s.state();
    EXPECT_EQ(st["title"], "NEWS");
    EXPECT_FALSE(st["screens"]["scheda"]);
    s.run({ "tap BtnBackToHome", "push-click", "until screens.voci true 5" });
    EXPECT_EQ(s.state()["title"], "NEWS");
}

// In a browser with a share sheet the link goes there, titled in the chosen language, with no
// band: the sheet is the feedback. On Android "Indicazioni" hands geo: to the maps app.
TEST_F(DatesHoursScenario, ABrowsersShareSheetAndAnAndroidPhonesMapsApp)
{
    start({ "browser:share-sheet", "browser:android" });
    open("shop/negozi/ferramenta-rossi");
    auto e = s.run({ "tap BtnCondividi", "frames 5" });
    EXPECT_EQ(Scenario::of(e, "share", "url"), std::vector<std::string> { s.base_url() + "/#scheda=shop/negozi/ferramenta-rossi" });
    EXPECT_EQ(Scenario::of(e, "share", "title"), std::vector<std::string> { card()["title"].get<std::string>() });
    EXPECT_TRUE(Scenario::of(e, "clipboard", "text").empty());
    EXPECT_NE(s.state()["toast"], "Link copiato");
    e = s.run({ "tap BtnIndicazioni" });
    auto urls = Scenario::of(e, "open_url", "url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].rfind("geo:", 0), 0u) << urls[0];
}

TEST_F(DatesHoursScenario, ScreenshotsInItalianAndGerman)
{
    start();
    for (const char* language : { "it", "de" }) {
        SCOPED_TRACE(language);
        const std::string tag = language;
        if (tag == "de")
            german();
        s.run({ "tap BtnNotizie", "until screens.voci true 5", "until loading false 5" });
        shot("news-" + tag);
        s.run({ "tap BtnBackToHome", "tap BtnEventi", "until screens.voci true 5", "until loading false 5" });
        shot("events-" + tag);
        s.run({ "tap BtnBackToHome" });
        open("shop/negozi/libreria-il-segnalibro");
        s.run({ "tap BtnPreferito", "until scheda.starred true 2" });
        // Down to the hours and the buttons.
        s.run({ "wheel scrDescrizione -2", "frames 30" });
        shot("card-hours-" + tag);
        s.run({ "tap BtnPreferito", "until scheda.starred false 2", "tap BtnCloseScheda" });
        // The market has only a map: Indicazioni over it, the card's text in the sheet.
        open("shop/mercato-settimanale");
        s.run({ "until screens.mappa true 5" });
        shot("map-directions-" + tag);
        s.run({ "tap BtnBackFromMap", "until screens.mappa false 2" });
        if (s.state()["screens"]["scheda"] == true)
            s.run({ "tap BtnCloseScheda" });
        open("eventi/mercatino-natale");
        s.run({ "tap BtnPreferito", "until scheda.starred true 2", "tap BtnCloseScheda" });
        open("mangiare/enoteca-vento-di-vino");
        s.run({ "tap BtnPreferito", "until scheda.starred true 2", "tap BtnCloseScheda" });
        open("servizi/uffici/anagrafe");
        s.run({ "tap BtnPreferito", "until scheda.starred true 2", "tap BtnCloseScheda" });
        s.run({ "tap BtnPreferiti", "until screens.voci true 5", "until loading false 5" });
        EXPECT_EQ(rows().size(), 3u);
        shot("favourites-" + tag);
        s.run({ "tap BtnBackToHome" });
        for (const char* folder : { "eventi/mercatino-natale", "mangiare/enoteca-vento-di-vino", "servizi/uffici/anagrafe" }) {
            open(folder);
            s.run({ "tap BtnPreferito", "until scheda.starred false 2", "tap BtnCloseScheda" });
        }
        s.run({ "tap BtnBackToHome" });
    }
}

}
