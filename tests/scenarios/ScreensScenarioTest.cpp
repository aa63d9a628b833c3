// The screens as a citizen meets them on a slow or stopped network: a card that is there at
// once, a map-only card that still shows its text, Riprova and Aggiorna that say what they do,
// galleries that turn and stop, lists that say where one is, and a landscape screen.
#include "ScenarioHarness.h"

#include "server/FaultRule.h"

#include <functional>
#include <map>

using namespace guida::scenario;

namespace {

// Every node of a dumped tree, with its path of names.
void visit(const json& node, const std::string& path, const std::function<void(const json&, const std::string&)>& f)
{
    std::string here = path.empty() ? node["name"].get<std::string>() : path + "/" + node["name"].get<std::string>();
    f(node, here);
    if (node.contains("children"))
        for (auto& c : node["children"])
            visit(c, here, f);
}

// The active nodes whose path ends in `tail`.
std::vector<json> active_nodes(const json& tree, const std::string& tail)
{
    std::vector<json> found;
    visit(tree, "", [&](const json& n, const std::string& path) {
        if (n["active"] == true && path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0
            && (path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/'))
            found.push_back(n);
    });
    return found;
}

json dump(Scenario& s)
{
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree")
            return e["root"];
    return {};
}

std::string until_state(Scenario& s, const std::string& line)
{
    for (auto& e : s.run_line(line))
        if (e["event"] == "until")
            return e["state"];
    return "";
}

std::vector<std::string> slide_sources(Scenario& s)
{
    std::vector<std::string> sources;
    for (auto& n : active_nodes(dump(s), "GalleryScheda/pnlContainerImages/Slide/imgSlide"))
        sources.push_back(n["image"]["source"].get<std::string>());
    return sources;
}

const std::string Photos = R"(,"gallery":["1|a.png","1|b.png"])";

class ScreensScenario : public ::testing::Test {
protected:
    void write_fixture()
    {
        s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/campo", Photos) + R"(],"shop":[)" + card("shop/mercato",
            R"(,"gallery":[],"map":{"titolo":"Mappa","remote_url":"mappe/mercato","filename":"m.png","timestamp":"1"},)"
            R"("info":[{"tipo":"telefono","testo":"","link":"+39 0577 123456"}])") + "]}");
        s.write("DATA/2/sport/campo/gallery/a.png", png(320, 180));
        s.write("DATA/2/sport/campo/gallery/b.png", png(320, 180, 200));
        s.write("DATA/2/mappe/mercato/m.png", png(300, 300));
    }
    Scenario s;
};

// A card opens in the frame of the tap, texts and all, with one placeholder slide per photo;
// the photos fill in as they come, and the start-up's loading screen never shows.
TEST_F(ScreensScenario, ACardIsThereAtOnceAndItsPhotosFillIn)
{
    write_fixture();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    guida::FaultRule held = guida::FaultRule::parse("path=/APP/DATA/2/sport/*").value();
    held.gate = "photos";
    s.server().set_fault(held);

    s.run_line("tap BtnSport");
    auto st = s.state();
    EXPECT_TRUE(st["screens"]["scheda"]);
    EXPECT_FALSE(st["loading"]) << "the start-up's loading screen is for the start-up only";
    EXPECT_EQ(st["scheda"]["title"], "Titolo sport/campo");
    EXPECT_NE(st["scheda"]["description"].get<std::string>().find("Descrizione"), std::string::npos);
    EXPECT_EQ(st["scheda"]["slides"], 2);
    EXPECT_TRUE(st["scheda"]["opening"]);

    s.run_line("frames 10");
    EXPECT_FALSE(s.state()["loading"]);
    EXPECT_EQ(slide_sources(s), (std::vector<std::string> { "template", "template" })) << "placeholders while the photos are held";

    s.server().open_gate("photos");
    ASSERT_EQ(until_state(s, "until scheda.opening false 10"), "reached");
    for (auto& source : slide_sources(s))
        EXPECT_NE(source, "template") << "every photo filled in";
    EXPECT_FALSE(s.state()["loading"]);

    // From stored files the loading screen does not flash either.
    s.run({ "tap BtnCloseScheda", "frames 2" });
    s.run_line("tap BtnSport");
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_FALSE(s.state()["loading"]) << "frame " << frame;
        s.run_line("frames 1");
    }
}

// Offline, a card never opened before shows the same placeholder slides as online, not an
// empty band.
TEST_F(ScreensScenario, OfflineACardNeverDownloadedShowsThePlaceholders)
{
    write_fixture();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.stop_player();
    s.stop_server_for_good();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnSport", "until scheda.opening false 20" });
    auto gallery = active_nodes(dump(s), "pnlScheda/GalleryScheda");
    ASSERT_EQ(gallery.size(), 1u) << "the card's gallery stays in view";
    EXPECT_EQ(slide_sources(s), (std::vector<std::string> { "template", "template" }));

    // A map never downloaded says why it is missing and what to do.
    s.run({ "tap BtnCloseScheda", "tap BtnShop", "until scheda.opening false 20" });
    EXPECT_TRUE(s.state()["scheda"]["btnMappaDimmed"]);
    s.run_line("tap BtnMappa");
    EXPECT_EQ(s.state()["toast"],
        "Mappa non disponibile: non è stata scaricata e ora manca la connessione. Riprova quando sei online.");
}

// Arrows are hidden at the ends; the home slideshow turns by itself every few seconds, but not
// while a finger is on it, under the screen reader, or when the system asks for reduced motion.
TEST_F(ScreensScenario, GalleryArrowsAtTheEndsAndTheSlideshowTurnsOnItsOwn)
{
    write_fixture();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    auto arrows = [&] {
        auto tree = dump(s);
        return std::pair<bool, bool> { !active_nodes(tree, "GalleryHome/BtnPrev").empty(), !active_nodes(tree, "GalleryHome/BtnNext").empty() };
    };
    s.run_line("frames 2");
    EXPECT_EQ(s.state()["scrollers"]["GalleryHome"]["nowindex"], 0);
    EXPECT_EQ(arrows(), (std::pair<bool, bool> { false, true })) << "on the first page only Next";
    EXPECT_EQ(until_state(s, "until scrollers.GalleryHome.nowindex 1 10"), "reached") << "it turns by itself";
    s.run_line("frames 2");
    EXPECT_EQ(arrows(), (std::pair<bool, bool> { true, false })) << "on the last page only Previous";
    EXPECT_EQ(until_state(s, "until scrollers.GalleryHome.nowindex 0 10"), "reached") << "and begins again after the last";

    // A finger resting on the slideshow holds it.
    s.run({ "touch down 0 270 300" });
    EXPECT_EQ(until_state(s, "until scrollers.GalleryHome.nowindex 1 12"), "timeout");
    s.run({ "touch up 0 270 300" });

    // A card over the home holds it too.
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    int page = s.state()["scrollers"]["GalleryHome"]["nowindex"];
    EXPECT_EQ(until_state(s, "until scrollers.GalleryHome.nowindex " + std::to_string(1 - page) + " 12"), "timeout");

    for (const char* flag : { "--reduced-motion", "--screen-reader" }) {
        s.stop_player();
        s.start({ flag });
        ASSERT_EQ(s.ready(), "ready");
        EXPECT_EQ(until_state(s, "until scrollers.GalleryHome.nowindex 1 15"), "timeout") << flag;
    }
}

}

namespace {

bool active_node(Scenario& s, const std::string& tail) { return !active_nodes(dump(s), tail).empty(); }

// Riprova shows that it tries, and says so on the band when it fails again; the progress words
// never sit under the notice.
TEST_F(ScreensScenario, RiprovaShowsThatItTriesAndSaysWhenItFailsAgain)
{
    write_fixture();
    s.server().set_fault(guida::FaultRule::parse("status=503,body=giù").value());
    s.start();
    ASSERT_EQ(s.ready(), "stopped");
    EXPECT_TRUE(active_node(s, "pnlLoadingNoInternet/BtnRiprova"));
    EXPECT_FALSE(active_node(s, "pnlLOADING/pnlLoadingProgress")) << "no progress words under the notice";

    s.run_line("tap BtnRiprova");
    EXPECT_TRUE(s.state()["retrying"]);
    EXPECT_TRUE(active_node(s, "pnlLoadingNoInternet/txtTentativo"));
    EXPECT_FALSE(active_node(s, "pnlLoadingNoInternet/BtnRiprova"));
    EXPECT_TRUE(active_node(s, "pnlLOADING/imgSpinner")) << "the spinner turns while it tries";
    ASSERT_EQ(until_state(s, "until retrying false 20"), "reached");
    auto st = s.state();
    EXPECT_TRUE(st["noConnection"]);
    EXPECT_EQ(st["toast"], "Ancora nessuna connessione: riprova tra poco");
    EXPECT_TRUE(active_node(s, "pnlLoadingNoInternet/BtnRiprova"));
    EXPECT_FALSE(active_node(s, "pnlLOADING/pnlLoadingProgress"));

    s.server().clear_faults();
    auto e = s.run({ "tap BtnRiprova", "ready 60" });
    EXPECT_EQ(Scenario::of(e, "ready", "state"), std::vector<std::string> { "ready" });
    st = s.state();
    EXPECT_FALSE(st["noConnection"]);
    EXPECT_FALSE(st["retrying"]);
    EXPECT_FALSE(st["loading"]);
}

// After a start on stored copies the offline band offers Aggiorna: while the service is still
// away it says so and keeps the copies; once it answers, a new start ends on the home with the
// back stack cleared.
TEST_F(ScreensScenario, AggiornaStartsAgainInPlaceWhenTheServiceAnswers)
{
    write_fixture();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.server().set_fault(guida::FaultRule::parse("status=503,body=giù").value());
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    ASSERT_TRUE(s.state()["offlineBand"]);
    EXPECT_TRUE(active_node(s, "pnlOffline/BtnAggiorna"));

    s.run_line("tap BtnAggiorna");
    EXPECT_TRUE(s.state()["retrying"]);
    ASSERT_EQ(until_state(s, "until retrying false 20"), "reached");
    auto st = s.state();
    EXPECT_EQ(st["toast"], "Il servizio non risponde: restano i contenuti salvati");
    EXPECT_TRUE(st["offlineBand"]) << "the saved copies stay";
    auto band = active_nodes(dump(s), "pnlOffline/txtOffline");
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0]["text"].get<std::string>().rfind("Contenuti salvati il", 0), 0u) << "its words come back with its button";

    s.server().clear_faults();
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    ASSERT_TRUE(s.state()["screens"]["scheda"]);
    auto e = s.run({ "tap BtnAggiorna", "until retrying false 20", "ready 60" });
    EXPECT_EQ(Scenario::of(e, "ready", "state"), std::vector<std::string> { "ready" });
    st = s.state();
    EXPECT_FALSE(st["offlineBand"]) << "every document came from the service";
    EXPECT_FALSE(st["loading"]);
    EXPECT_FALSE(st["screens"]["scheda"]) << "a new start ends on the home";
    EXPECT_TRUE(st["stack"].empty());
    for (auto& stage : st["startup"])
        EXPECT_EQ(stage["source"], "server") << stage["stage"];
}

}

namespace {

// A sub-list says where one is; a row that opens a card has a chevron and a second line (its
// address or first contact value, else the list it is in); a row that opens a list keeps its
// own marker.
TEST_F(ScreensScenario, ListsSayWhereOneIsAndCardRowsSayMore)
{
    const std::string place = R"(,"info":[{"tipo":"luogo","testo":"Via Roma 3","link":"https://maps.example/?q=Via+Roma+3"}])";
    const std::string phone = R"(,"info":[{"tipo":"telefono","testo":"","link":"+39 0577 998877"}])";
    s.write_guide(R"({"interfaceId":1,"mangiare":[)"
        + list("mangiare/ristoranti", { card("mangiare/r1", place), card("mangiare/r2", phone), card("mangiare/r3") }) + ","
        + card("mangiare/bar") + "]}");
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnMangiare", "until screens.voci true 5", "frames 2" });
    EXPECT_EQ(s.state()["title"], "Mangiare");
    auto rows = active_nodes(dump(s), "pnlContainerVoci/Voce");
    ASSERT_EQ(rows.size(), 2u);
    // A node of the row by its name, however deep the row nests its texts.
    std::function<const json*(const json&, const std::string&)> named = [&](const json& n, const std::string& name) -> const json* {
        for (auto& c : n["children"]) {
            if (c["name"] == name)
                return &c;
            if (const json* deeper = named(c, name))
                return deeper;
        }
        return nullptr;
    };
    auto shown_child = [&](const json& row, const std::string& name) {
        const json* c = named(row, name);
        return c && (*c)["active"].get<bool>();
    };
    EXPECT_TRUE(shown_child(rows[0], "imgCategoria")) << "a list keeps its marker";
    EXPECT_FALSE(shown_child(rows[0], "imgChevron"));
    EXPECT_TRUE(shown_child(rows[1], "imgChevron")) << "a card row has a chevron";
    EXPECT_TRUE(shown_child(rows[1], "txtDettaglio"));

    s.run({ "tap Voce#0", "until stack.1 [[0,-1],[1,-1],[2,-1]] 5", "frames 2" });
    EXPECT_EQ(s.state()["title"], "Mangiare \u203A Lista mangiare/ristoranti");
    std::vector<std::string> details, labels;
    for (auto& row : active_nodes(dump(s), "pnlContainerVoci/Voce")) {
        EXPECT_TRUE(shown_child(row, "imgChevron"));
        labels.push_back(row["label"]);
        if (shown_child(row, "txtDettaglio"))
            details.push_back((*named(row, "txtDettaglio"))["text"]);
    }
    EXPECT_EQ(details, (std::vector<std::string> { "Via Roma 3", "+39 0577 998877", "Lista mangiare/ristoranti" }));
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "Scheda mangiare/r1, Via Roma 3") << "the screen reader hears both lines";

    s.run({ "tap BtnBackVoci", "until stack.1 null 5" });
    EXPECT_EQ(s.state()["title"], "Mangiare");
}

}

namespace {

// A card with a map and no photos opens into its map, which now carries the card's title, and
// pulled up (by a finger, or Enter on its handle) its description and contacts; back closes
// map and card as before.
TEST_F(ScreensScenario, AMapOnlyCardCarriesItsTextInASheet)
{
    write_fixture();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnShop", "until screens.mappa true 5" });
    EXPECT_EQ(s.state()["scheda"]["mapSheet"], "closed");
    auto title = active_nodes(dump(s), "pnlSchedaMappa/BtnManiglia/txtTitoloSchedaMappa");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]["text"], "Titolo shop/mercato");
    EXPECT_FALSE(active_node(s, "pnlSchedaMappa/scrSchedaMappa")) << "closed, its body is out of reach";

    s.run({ "drag BtnManiglia 0 -500", "until scheda.mapSheet open 5", "frames 30" });
    EXPECT_EQ(s.state()["scheda"]["mapSheet"], "open");
    auto tree = dump(s);
    auto description = active_nodes(tree, "pnlContenutoSchedaMappa/txtDescrizioneSchedaMappa");
    ASSERT_EQ(description.size(), 1u);
    EXPECT_EQ(description[0]["text"], "Descrizione");
    auto phone = active_nodes(tree, "pnlContenutoSchedaMappa/pnlContatti/Info-telefono");
    ASSERT_EQ(phone.size(), 1u);
    EXPECT_NE(phone[0]["label"].get<std::string>().find("+39 0577 123456"), std::string::npos);
    auto handle = active_nodes(tree, "pnlSchedaMappa/BtnManiglia");
    ASSERT_EQ(handle.size(), 1u);
    EXPECT_EQ(handle[0]["label"], "Informazioni: Titolo shop/mercato");

    // By keyboard: the handle takes the focus and Enter closes and opens the sheet.
    for (int i = 0; i < 30 && s.state()["focus"] != "BtnManiglia#0"; ++i)
        s.run_line("key TAB");
    ASSERT_EQ(s.state()["focus"], "BtnManiglia#0");
    s.run({ "key ENTER", "frames 2" });
    EXPECT_EQ(s.state()["scheda"]["mapSheet"], "closed");
    s.run({ "key ENTER", "frames 2" });
    EXPECT_EQ(s.state()["scheda"]["mapSheet"], "open");
    s.run({ "key TAB", "frames 1" });
    EXPECT_NE(s.state()["focus"], "BtnBackFromMap#0") << "the open sheet's contact line is next";

    s.run({ "tap BtnBackFromMap", "frames 2" });
    auto st = s.state();
    EXPECT_FALSE(st["screens"]["mappa"]);
    EXPECT_FALSE(st["screens"]["scheda"]);

    // A card with photos shows its text itself: its map has no sheet.
    s.run({ "tap BtnSport", "until scheda.opening false 5" });
    EXPECT_EQ(s.state()["scheda"]["mapSheet"], nullptr);
}

}

namespace {

// Landscape: the content keeps to a centred column about a phone's portrait width, and body
// text is at least 16 px; the home scrolls to its last rows.
TEST_F(ScreensScenario, LandscapeCapsTheWidthAndKeepsTextReadable)
{
    write_fixture();
    s.start({ "--size", "960x540" });
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "frames 2" });
    auto tree = dump(s);
    auto tiles = active_nodes(tree, "BtnSport");
    ASSERT_EQ(tiles.size(), 1u);
    auto app = active_nodes(tree, "Guida");
    ASSERT_EQ(app.size(), 1u);
    // In window pixels: the column is centred and between 360 and 480 wide.
    auto sport = tiles[0]["hit"];
    EXPECT_GT(sport[0].get<double>(), 240.0);
    EXPECT_LT(sport[0].get<double>() + sport[2].get<double>(), 720.0);

    s.run({ "tap BtnSport", "until scheda.opening false 5", "frames 2" });
    tree = dump(s);
    auto description = active_nodes(tree, "pnlScheda/scrDescrizione/pnlContenutoScheda/txtDescrizione");
    ASSERT_EQ(description.size(), 1u);
    const double canvas = tree["scale"].get<double>();
    EXPECT_GE(description[0]["fontSize"].get<double>() * canvas, 16.0) << "body text in pixels";
    auto close = active_nodes(tree, "BtnCloseScheda");
    ASSERT_EQ(close.size(), 1u);
    const double left = close[0]["hit"][0].get<double>();
    EXPECT_GT(left, 240.0) << "the card starts inside the column";
    for (auto& line : description[0]["lines"]) {
        EXPECT_LE(line.get<std::string>().size(), 70u) << "lines of a readable length: " << line;
    }
}

}

namespace {

// Every contact line's value at one size, right under its caption: a long e-mail or web
// address wraps where addresses do instead of shrinking and floating lower; a card with two
// places names both on the place line, whose tap opens both.
TEST_F(ScreensScenario, ContactValuesShareOneSizeAndACardShowsEveryPlace)
{
    const std::string infos = R"(,"info":[
        {"tipo":"luogo","testo":"Piazza del Comune","link":"https://www.google.com/maps/search/?api=1&query=Piazza"},
        {"tipo":"luogo","testo":"Parcheggio delle Mura","link":"https://www.google.com/maps/search/?api=1&query=Mura"},
        {"tipo":"telefono","testo":"","link":"+39 0577 123456"},
        {"tipo":"sito web","testo":"","link":"https://www.polisportivacastelvento.example"},
        {"tipo":"email","testo":"","link":"mailto:segreteria@polisportivacastelvento.example"}])";
    s.write_guide(R"({"interfaceId":1,"sport":[)" + card("sport/campo", infos) + "]}");
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnSport", "until scheda.opening false 5", "frames 2" });

    std::set<double> sizes;
    std::map<std::string, json> values;
    auto tree = dump(s);
    for (const char* line : { "Info-luogo", "Info-telefono", "Info-sitoweb", "Info-email" }) {
        auto found = active_nodes(tree, std::string("scrDescrizione/pnlContenutoScheda/pnlContatti/") + line + "/txtValore");
        ASSERT_EQ(found.size(), 1u) << line;
        const json& v = found[0];
        values[line] = v;
        sizes.insert(v["fontSize"].get<double>());
        // The text fills its box: nothing shrunk inside a taller box, which would draw it lower.
        EXPECT_NEAR(v["textSize"][1].get<double>(), v["size"][1].get<double>(), 1.0) << line;
    }
    EXPECT_EQ(sizes.size(), 1u) << "one size for every value";
    EXPECT_EQ(values["Info-luogo"]["lines"], json::parse(R"(["Piazza del Comune","Parcheggio delle Mura"])"));
    EXPECT_GE(values["Info-email"]["lines"].size(), 2u) << "the address wraps";
    auto place = active_nodes(tree, "pnlContatti/Info-luogo");
    ASSERT_EQ(place.size(), 1u);
    EXPECT_EQ(place[0]["label"], "Dove siamo, Piazza del Comune, Parcheggio delle Mura");
    EXPECT_EQ(Scenario::of(s.run({ "tap Info-luogo" }), "open_url", "url").size(), 2u) << "the tap opens both places";
}

}
