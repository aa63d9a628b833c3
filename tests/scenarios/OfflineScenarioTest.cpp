// The whole guide offline: one tap online stores what opening every card would store, and the
// cards then open without a network.
#include "ScenarioHarness.h"

#include "engine/storage/DataFolder.h"

#include <cerrno>
#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <chrono>
#include <regex>
#include <thread>

using namespace guida::scenario;

namespace {

// What the band says after its counts: the room the device has left.
const std::string RoomLeft = " \xC2\xB7 [0-9.]+(,[0-9])?\xC2\xA0(KB|MB|GB) liberi sul dispositivo";

// notizie: one card with a gallery, a logo and a map; mangiare: a list of two cards (one with
// a gallery and a map, one with only a logo); sport: a card that names nothing.
std::string structure(const std::string& first_timestamp = "1")
{
    return R"({"interfaceId":1,"notizie":[)"
        + card("notizie/a", R"(,"gallery":[")" + first_timestamp + R"(|g1.jpg","2|g2.jpg"],"logo":"logo.png")"
            R"(,"map":{"titolo":"Mappa","remote_url":"mappe/a","filename":"m.jpg","timestamp":"3"})")
        + R"(],"mangiare":[)"
        + list("mangiare/l",
            { card("mangiare/b", R"(,"gallery":["5|b.png"],"map":{"titolo":"M","remote_url":"mappe/b","filename":"mb.png","timestamp":"1"})"),
                card("mangiare/c", R"(,"logo":"logo.jpg")") })
        + R"(],"sport":[)" + card("sport/d") + "]}";
}

void write_fixture(Scenario& s)
{
    s.write_guide(structure());
    s.write("DATA/2/notizie/a/gallery/g1.jpg", jpg(320, 200, 40));
    s.write("DATA/2/notizie/a/gallery/g2.jpg", jpg(300, 200, 120));
    s.write("DATA/2/notizie/a/logo.png", png(90, 90, 10));
    s.write("DATA/2/mappe/a/m.jpg", jpg(400, 400, 200));
    s.write("DATA/2/mangiare/b/gallery/b.png", png(200, 300, 90));
    s.write("DATA/2/mappe/b/mb.png", png(256, 256, 60));
    s.write("DATA/2/mangiare/c/logo.jpg", jpg(64, 64, 150));
    for (const char* icon : { "notizie/a/i.png", "mangiare/l/l.png", "mangiare/b/i.png", "mangiare/c/i.png", "sport/d/i.png" })
        s.write(std::string("DATA/2/") + icon, png(32, 32, 77));
}

// Every stored picture below the municipality's folder (names with "|"), by relative path.
std::map<std::string, std::string> stored_pictures(const std::filesystem::path& data)
{
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(data)) {
        if (!e.is_regular_file() || e.path().filename().string().find('|') == std::string::npos)
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[std::filesystem::relative(e.path(), data).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Opens every card as a citizen would, each until it has everything it asked for.
void open_every_card(Scenario& s)
{
    const std::vector<std::vector<std::string>> steps = {
        { "tap BtnNotizie", "until screens.scheda true" }, { "tap BtnCloseScheda", "until screens.scheda false" },
        { "tap BtnMangiare", "until screens.voci true" }, { "tap Voce#0", "until screens.scheda true" },
        { "tap BtnCloseScheda", "until screens.scheda false" }, { "tap Voce#1", "until screens.scheda true" },
        { "tap BtnCloseScheda", "until screens.scheda false" }, { "tap BtnBackToHome", "until screens.voci false" },
        { "tap BtnSport", "until screens.scheda true" }, { "tap BtnCloseScheda", "until screens.scheda false" },
    };
    for (auto& step : steps) {
        s.run(step);
        s.settle();
    }
}

json state_of(Scenario& s, const std::string& field) { return s.state()["offlineDownload"][field]; }

std::vector<std::string> slide_sources(const json& node, bool inside = false)
{
    std::vector<std::string> out;
    inside = inside || node["name"] == "GalleryScheda";
    if (inside && node["name"] == "Slide" && node["active"] == true) {
        for (auto& c : node["children"])
            if (c.contains("image") && c["image"].is_object())
                out.push_back(c["image"]["source"].get<std::string>());
        if (node.contains("image") && node["image"].is_object())
            out.push_back(node["image"]["source"].get<std::string>());
    }
    for (auto& c : node["children"]) {
        auto more = slide_sources(c, inside);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

std::vector<std::string> current_slides(Scenario& s)
{
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree")
            return slide_sources(e["root"]);
    return {};
}

class OfflineScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_fixture(s);
        s.start();
        ASSERT_EQ(s.ready(), "ready");
    }
    std::string download(const std::string& until = "done")
    {
        auto e = s.run({ "tap BtnOffline", "until offlineDownload.state " + until + " 30" });
        for (auto& ev : e)
            if (ev["event"] == "until")
                return ev["state"];
        return "";
    }
    Scenario s;
};

TEST_F(OfflineScenario, StoresExactlyWhatOpeningEveryCardStoresAndTheCardsThenOpenOffline)
{
    // The reference: another device that opened every card online. One player runs at a time
    // (they share the platform's services), so this one ends before ours starts again.
    std::map<std::string, std::string> expected;
    s.stop_player();
    {
        Scenario opened;
        write_fixture(opened);
        opened.start();
        ASSERT_EQ(opened.ready(), "ready");
        open_every_card(opened);
        expected = stored_pictures(opened.data_dir());
    }
    s.start();
    ASSERT_EQ(s.ready(), "ready");

    ASSERT_EQ(download(), "reached");
    EXPECT_EQ(state_of(s, "total"), 7);
    EXPECT_EQ(state_of(s, "failed"), 0);
    auto fetched = stored_pictures(s.data_dir());
    std::vector<std::string> a, b;
    for (auto& [k, v] : expected)
        a.push_back(k);
    for (auto& [k, v] : fetched)
        b.push_back(k);
    EXPECT_EQ(b, a) << "the same files";
    EXPECT_TRUE(fetched == expected) << "with the same bytes";

    // A new start with the service gone: every card has its pictures, logo and map.
    s.stop_server();
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.run({ "tap BtnNotizie", "until scheda.opening false 20" });
    auto slides = current_slides(s);
    ASSERT_EQ(slides.size(), 2u);
    for (auto& source : slides)
        EXPECT_NE(source.find("|g"), std::string::npos) << source;
    EXPECT_TRUE(s.state()["scheda"]["logoFrame"]);
    s.run({ "tap BtnMappa", "until screens.mappa true" });
    EXPECT_TRUE(s.state()["screens"]["mappa"]) << "the map picture is there";
    s.run({ "tap BtnBackFromMap", "tap BtnCloseScheda", "tap BtnMangiare", "until screens.voci true", "tap Voce#1", "until scheda.opening false 20" });
    EXPECT_TRUE(s.state()["scheda"]["logoFrame"]) << "a logo alone";
    EXPECT_EQ(stored_pictures(s.data_dir()), fetched) << "opening offline wrote nothing new";
}

TEST_F(OfflineScenario, ASecondTapFetchesOnlyWhatChanged)
{
    ASSERT_EQ(download(), "reached");
    // Nothing changed: a second tap finds nothing to fetch.
    s.server().clear_requests();
    ASSERT_EQ(download(), "reached");
    EXPECT_EQ(state_of(s, "total"), 0);

    // The server changes one picture; the next start knows its new timestamp.
    s.write("2/struttura_comune.json", structure("9"));
    s.write("DATA/2/notizie/a/gallery/g1.jpg", jpg(320, 200, 250));
    s.start();
    ASSERT_EQ(s.ready(), "ready");
    s.server().clear_requests();
    ASSERT_EQ(download(), "reached");
    EXPECT_EQ(state_of(s, "total"), 1);
    std::vector<std::string> gets;
    for (auto& r : s.server().requests())
        if (r.method == "GET")
            gets.push_back(r.path);
    EXPECT_EQ(gets, (std::vector<std::string> { "/APP/DATA/2/notizie/a/gallery/g1.jpg" }));
    auto files = stored_pictures(s.data_dir());
    EXPECT_TRUE(files.count("2/notizie/a/gallery/9|g1.jpg"));
    EXPECT_FALSE(files.count("2/notizie/a/gallery/1|g1.jpg")) << "the old version goes, as the gallery's sync does";
}

TEST_F(OfflineScenario, AMissingFileIsListedAndTheRestIsComplete)
{
    std::filesystem::remove(s.server().content_dir() / "DATA/2/mangiare/b/gallery/b.png");
    auto mark = s.mark();
    ASSERT_EQ(download("failed"), "reached");
    EXPECT_EQ(state_of(s, "failed"), 1);
    EXPECT_EQ(state_of(s, "done"), 6);
    int lines = 0;
    for (auto& e : s.since(mark))
        if (e["event"] == "log" && e["text"].get<std::string>().find("FILE NON SCARICATI") != std::string::npos) {
            ++lines;
            EXPECT_NE(e["text"].get<std::string>().find("/APP/DATA/2/mangiare/b/gallery/b.png"), std::string::npos);
        }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(stored_pictures(s.data_dir()).count("2/mangiare/b/gallery/5|b.png"), 0u);
    EXPECT_EQ(state_of(s, "band"), "1 file non scaricato") << "one file is singular";

    // Back on the server: "Riprova" fetches just that one.
    s.write("DATA/2/mangiare/b/gallery/b.png", png(200, 300, 90));
    s.server().clear_requests();
    s.run({ "tap BtnRiprovaOffline", "until offlineDownload.state done 30" });
    EXPECT_EQ(state_of(s, "total"), 1);
    EXPECT_EQ(stored_pictures(s.data_dir()).count("2/mangiare/b/gallery/5|b.png"), 1u);
}

TEST_F(OfflineScenario, TheBandSaysTheRoomLeftOnTheDevice)
{
    // A browser's store, say, with its own quota: what the data folder says is free.
    std::uint64_t free = std::uint64_t(3) * 1024 * 1024 * 1024;
    s.player().data_folder().set_free_space_hook([&free] { return free; });
    guida::FaultRule slow;
    slow.path = "/APP/DATA/2/mangiare/c/logo.jpg";
    slow.trickle_bps = 400;
    s.server().set_fault(slow);
    s.run({ "tap BtnOffline", "until offlineDownload.state running 20" });
    const std::string running = state_of(s, "band").get<std::string>();
    EXPECT_TRUE(running.ends_with(" \xC2\xB7 3,0\xC2\xA0GB liberi sul dispositivo")) << running;
    free = std::uint64_t(1536) * 1024 * 1024;
    s.run({ "until offlineDownload.state done 30" });
    const std::string done = state_of(s, "band").get<std::string>();
    EXPECT_TRUE(done.ends_with(" \xC2\xB7 1,5\xC2\xA0GB liberi sul dispositivo")) << done;
    s.player().data_folder().set_free_space_hook({});
}

TEST_F(OfflineScenario, TooLittleRoomSaysSoAndFetchesNothing)
{
    s.player().data_folder().set_free_space_hook([] { return std::uint64_t(4) * 1024 * 1024; });
    s.server().clear_requests();
    ASSERT_EQ(download("failed"), "reached");
    s.player().data_folder().set_free_space_hook({});
    int gets = 0;
    for (auto& r : s.server().requests())
        gets += r.method == "GET";
    EXPECT_EQ(gets, 0) << "the estimate asks for sizes only";
    EXPECT_EQ(state_of(s, "done"), 0);
    bool said = false;
    for (auto& e : s.run_line("dump"))
        if (e["event"] == "tree")
            said = e.dump().find("Spazio insufficiente") != std::string::npos;
    EXPECT_TRUE(said) << "the band says why";
}

TEST_F(OfflineScenario, StoppingHalfWayAndAFullDiskLeaveOnlyCompleteFiles)
{
    guida::FaultRule slow;
    slow.path = "/APP/DATA/2/*";
    slow.delay_ms = 300;
    s.server().set_fault(slow);
    ASSERT_EQ(download("running"), "reached");
    // Stopped while the slow answers are on their way.
    ASSERT_TRUE(s.until([] { return guida::platform().http->in_flight() > 0; }, 600));
    s.run_line("tap BtnOffline");
    EXPECT_EQ(state_of(s, "state"), "idle");
    s.run({ "seconds 2" }); // answers still on their way arrive, and are dropped

    // A full disk ends the next run cleanly: what was written stays, documents are untouched.
    s.server().clear_faults();
    std::ifstream in(s.data_dir() / "2/jsons/struttura_comune.json", std::ios::binary);
    std::string stored_structure(std::istreambuf_iterator<char>(in), {});
    int writes = 0;
    s.player().data_folder().set_write_failure_hook([&writes](std::string_view path) {
        return path.find("/mappe/") != std::string_view::npos && ++writes > 0 ? ENOSPC : 0;
    });
    ASSERT_EQ(download("failed"), "reached");
    s.player().data_folder().set_write_failure_hook({});
    std::ifstream again(s.data_dir() / "2/jsons/struttura_comune.json", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), stored_structure);

    for (auto& e : std::filesystem::recursive_directory_iterator(s.data_dir())) {
        if (!e.is_regular_file())
            continue;
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
        if (e.path().filename().string().find('|') == std::string::npos)
            continue;
        std::ifstream file(e.path(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(file), {});
        auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(engine::image::decode(span)) << "complete: " << e.path();
    }
}

// A guide whose whole download takes several rounds of the client's connections: one card with
// several times as many pictures as the client runs at once to a host, and one more picture on
// a card opened meanwhile. The service has workers to spare, so a request that waits, waits in
// the client's queue and not in the server's.
class OfflineQueue : public ::testing::Test {
protected:
    static inline const std::size_t Connections = engine::HttpSettings {}.max_per_host;
    static inline const int Pictures = int(3 * Connections);
    static constexpr const char* Gallery = "/APP/DATA/2/notizie/a/gallery/";
    static constexpr const char* CardPicture = "/APP/DATA/2/sport/d/gallery/s.png";
    void SetUp() override
    {
        guida::ConnectionLimits limits;
        limits.workers = int(2 * Connections);
        s.server().set_connection_limits(limits);
        std::string gallery;
        for (int i = 0; i < Pictures; ++i)
            gallery += std::string(i ? "," : "") + "\"1|p" + std::to_string(i) + ".png\"";
        s.write_guide(R"({"interfaceId":1,"notizie":[)" + card("notizie/a", R"(,"gallery":[)" + gallery + "]")
            + R"(],"sport":[)" + card("sport/d", R"(,"gallery":["1|s.png"])") + "]}");
        for (int i = 0; i < Pictures; ++i)
            s.write("DATA/2/notizie/a/gallery/p" + std::to_string(i) + ".png", png(40, 30, std::uint8_t(i * 9)));
        s.write("DATA/2/sport/d/gallery/s.png", png(40, 30, 250));
        for (const char* icon : { "notizie/a/i.png", "sport/d/i.png" })
            s.write(std::string("DATA/2/") + icon, png(32, 32, 77));
        s.start();
        ASSERT_EQ(s.ready(), "ready");
        ASSERT_EQ(http().settings().max_per_host, Connections) << "the player's client runs with the default settings";
    }
    static engine::HttpClient& http() { return *guida::platform().http; }
    void slow_pictures(int ms)
    {
        guida::FaultRule slow;
        slow.path = "/APP/DATA/2/notizie/*";
        slow.delay_ms = ms;
        s.server().set_fault(slow);
    }
    // Starts the download and, once it fetches, holds the big card's answers at the server, until
    // it has as many requests on the wire as the client sends at once and the rest in its queue.
    void start_held_download()
    {
        s.run({ "tap BtnOffline", "until offlineDownload.state running 30" });
        guida::FaultRule held;
        held.path = "/APP/DATA/2/notizie/*";
        held.gate = "gallery";
        s.server().set_fault(held);
        std::size_t before = 0;
        int still = 0;
        ASSERT_TRUE(s.until([&] {
            std::size_t now = gallery_requests_seen();
            still = now == before && now > 0 ? still + 1 : 0;
            before = now;
            return still > 5;
        }, 600)) << "the download's requests reach the server";
        ASSERT_GT(http().queued(), 0u) << "the rest waits in the client's queue";
    }
    void release_gallery() { s.server().open_gate("gallery"); }
    // The big card's pictures that reached the server: answered, or held there.
    std::size_t gallery_requests_seen() { return s.server().waiting_at("gallery") + gallery_answered(); }
    std::size_t gallery_answered()
    {
        std::size_t n = 0;
        for (auto& r : s.server().requests())
            n += r.method == "GET" && r.path.starts_with(Gallery);
        return n;
    }
    bool asked_for(const std::string& path)
    {
        for (auto& r : s.server().requests())
            if (r.method == "GET" && r.path == path)
                return true;
        return false;
    }
    std::size_t stored_gallery()
    {
        std::size_t stored = 0;
        for (auto& [path, bytes] : stored_pictures(s.data_dir()))
            stored += path.find("/gallery/") != std::string::npos;
        return stored;
    }
    // The offline panel's text as the tree shows it, once it matches (or "" after the bound).
    std::string panel_text_matching(const std::regex& wanted, int max_frames = 120)
    {
        std::string last;
        if (s.until([&] { return std::regex_search(last = panel_text(), wanted); }, max_frames))
            return last;
        ADD_FAILURE() << "the panel says \"" << last << "\"";
        return "";
    }
    std::string panel_text()
    {
        std::string text;
        std::function<void(const json&, bool)> find = [&](const json& n, bool inside) {
            inside = inside || n["name"] == "pnlOffline";
            if (inside && n["name"] == "txtOffline" && n["active"] == true && n.contains("text"))
                text = n["text"];
            for (auto& c : n["children"])
                find(c, inside);
        };
        for (auto& e : s.run_line("dump"))
            if (e["event"] == "tree")
                find(e["root"], false);
        return text;
    }
    Scenario s;
};

TEST_F(OfflineQueue, ACardOpenedDuringTheDownloadGetsItsPictureFirst)
{
    ASSERT_NO_FATAL_FAILURE(start_held_download());
    const std::size_t on_the_wire = gallery_requests_seen();
    // The card's picture is the last of the plan, queued behind all the others; the user asks for
    // it now, while none of the download's answers can come.
    s.run_line("tap BtnSport");
    const bool asked = s.until([&] { return asked_for(CardPicture); }, 600);
    EXPECT_TRUE(asked) << "the card's picture waits for the whole-guide download (" << http().queued() << " queued)";
    EXPECT_EQ(gallery_requests_seen(), on_the_wire) << "and nothing of the queued download went before it";
    EXPECT_LE(on_the_wire, Connections);
    EXPECT_EQ(state_of(s, "state"), "running") << "the download goes on";
    release_gallery();
    s.run({ "tap BtnCloseScheda", "until offlineDownload.state done 30" });
    EXPECT_EQ(state_of(s, "total"), Pictures + 1);
}

TEST_F(OfflineQueue, AStopCancelsWhatHasNotStarted)
{
    ASSERT_NO_FATAL_FAILURE(start_held_download());
    const std::size_t on_the_wire = gallery_requests_seen();
    const std::size_t stored = stored_gallery();
    s.run_line("tap BtnOffline");
    ASSERT_EQ(state_of(s, "state"), "idle");
    EXPECT_EQ(http().queued(), 0u) << "what had not started is dropped";
    // The held answers go out now, to a client that no longer waits for them; had the queue been
    // kept, it would follow them.
    release_gallery();
    // The server answers on its own threads and the client has nothing left to wait for, so
    // frames alone would not give it time: wait on the clock (bounded) while frames run.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    EXPECT_TRUE(s.until([&] {
        if (http().in_flight() == 0 && gallery_answered() >= on_the_wire)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::chrono::steady_clock::now() > give_up;
    }, 1 << 30));
    EXPECT_EQ(http().in_flight(), 0u);
    EXPECT_EQ(gallery_answered(), on_the_wire) << "nothing queued went out after the stop";
    EXPECT_EQ(state_of(s, "state"), "idle");
    EXPECT_EQ(stored_gallery(), stored) << "and nothing of the stopped run was stored after it";
    EXPECT_LT(stored, std::size_t(Pictures)) << "it stopped half-way";
}

TEST_F(OfflineQueue, ThePanelSaysEveryStateInWords)
{
    // A file the server does not have: its size is unknown ("—") and it is not fetched.
    std::filesystem::remove(s.content_dir() / "DATA/2/sport/d/gallery/s.png");
    slow_pictures(200);
    s.run_line("tap BtnOffline");
    EXPECT_EQ(panel_text_matching(std::regex("Calcolo")), "Calcolo dei file da scaricare…");
    s.run_line("until offlineDownload.state running 30");
    const std::string progress = panel_text_matching(std::regex("^[0-9]+ di "));
    EXPECT_TRUE(std::regex_match(progress, std::regex("[0-9]+ di " + std::to_string(Pictures + 1) + " file, [0-9]+(,[0-9])?\xC2\xA0(KB|MB) su —" + RoomLeft))) << progress;
    s.run_line("until offlineDownload.state failed 30");
    EXPECT_EQ(panel_text_matching(std::regex("non")), "1 file non scaricato");

    // Back on the server, with its size known: "Riprova" completes the guide, and says since when.
    s.write("DATA/2/sport/d/gallery/s.png", png(40, 30, 250));
    s.server().clear_faults();
    guida::FaultRule slow;
    slow.path = "/APP/DATA/2/sport/*";
    slow.delay_ms = 400;
    s.server().set_fault(slow);
    s.run_line("tap BtnRiprovaOffline");
    const std::string sized = panel_text_matching(std::regex("^0 di "));
    EXPECT_TRUE(std::regex_match(sized, std::regex("0 di 1 file, [0-9]+\xC2\xA0KB su [0-9]+\xC2\xA0KB" + RoomLeft))) << sized;
    s.run_line("until offlineDownload.state done 30");
    const std::string complete = panel_text_matching(std::regex("^Guida"));
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%d/%m/%Y", &local);
    EXPECT_TRUE(std::regex_match(complete, std::regex(std::string("Guida completa offline dal ") + today + " [0-9]{1,2}:[0-9]{2}" + RoomLeft)))
        << complete;
}

}

TEST_F(OfflineScenario, TheBandCountsFilesAndSizesInTheLanguagesWayAndLeavesOnceComplete)
{
    // One file trickles in, so the band is caught half-way.
    guida::FaultRule slow;
    slow.path = "/APP/DATA/2/mangiare/c/logo.jpg";
    slow.trickle_bps = 400;
    s.server().set_fault(slow);
    s.run({ "tap BtnOffline", "until offlineDownload.state running 20" });
    const int total = state_of(s, "total").get<int>();
    const std::string band = state_of(s, "band").get<std::string>();
    const std::regex progress("[0-9] di " + std::to_string(total)
        + " file, [0-9]+(,[0-9])?\xC2\xA0(KB|MB) su [0-9]+(,[0-9])?\xC2\xA0(KB|MB)" + RoomLeft);
    EXPECT_TRUE(std::regex_match(band, progress)) << band;

    auto e = s.run({ "until offlineDownload.state done 30" });
    EXPECT_EQ(state_of(s, "band").get<std::string>().rfind("Guida completa offline dal ", 0), 0u);
    // The finished band does not stay over the slideshow.
    e = s.run({ "until offlineDownload.band null 10" });
    EXPECT_EQ(Scenario::of(e, "until", "state"), (std::vector<std::string> { "reached" }));
    EXPECT_EQ(state_of(s, "state"), "done");
}
