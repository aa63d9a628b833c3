// The start-up on a real network link, each figure a ratio measured in one run:
//  - a first start of 300 cards with 50 ms added to every picture answer, pictures fetched
//    together against one at a time (a client allowed one connection per host), with the
//    frame thread's own work on the icons (decode, encode, write) beside it;
//  - a warm start of the whole guide (six documents, every screen) paced like the window (60 Hz
//    presents), timed from before the controller exists, against its floor: the six stored
//    documents parsed and the pictures the home shows decoded;
//  - the longest frame while the reachability probe waits for an address that never answers;
//  - the same first start through nginx over HTTPS and HTTP/2 (deploy/'s configuration, DATA
//    passed to guida-server with the delay), multiplexed against one picture at a time.
#include "SyntheticGuide.h"

#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "app/screens/GuidaScreens.h"
#include "app/shell/MANAGER.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/FramePacer.h"
#include "engine/core/Log.h"
#include "engine/json/JsonDocument.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextSettings.h"
#include "server/ContentServer.h"
#include "server/FaultRule.h"

#include "tests/support/ChildProcess.h"
#include "tests/server/LoopbackPorts.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct World {
    fs::path content;
    fs::path data_root;
    std::unique_ptr<engine::DataFolder> data;
    std::unique_ptr<engine::Preferences> prefs;
    std::unique_ptr<guida::ContentServer> server;
    std::string document;

    World(const std::string& tag, guida::bench::SyntheticGuide guide)
        : content(fs::temp_directory_path() / ("guida-bench-" + tag + "-content"))
        , data_root(fs::temp_directory_path() / ("guida-bench-" + tag + "-data"))
    {
        fs::remove_all(content);
        fs::remove_all(data_root);
        guida::bench::write_synthetic_guide(content, guide);
        std::ifstream in(content / "2" / "struttura_comune.json");
        document.assign(std::istreambuf_iterator<char>(in), {});
        data = std::make_unique<engine::DataFolder>(data_root.string());
        prefs = std::make_unique<engine::Preferences>(*data);
        server = std::make_unique<guida::ContentServer>(content);
        server->start();
        guida::SETTINGS::load_build_values();
        guida::SETTINGS::set_service(server->base_url());
    }
    ~World()
    {
        guida::install_platform({});
        server->stop();
        fs::remove_all(content);
        fs::remove_all(data_root);
    }
    void forget_stored()
    {
        fs::remove_all(data_root);
        fs::create_directories(data_root);
    }

    // One start-up on a fresh loop: a controller alone (the stages, without screens), or the
    // whole guide's screens; `drive` runs one frame. `took` gets the time from before the
    // controller exists (its creation tidies the data folder) to the start-up's end. `leave`
    // runs once the start-up has ended, while the loop still exists: whatever drove it goes first.
    // `real_time`: as a window runs, pictures finish when their threads are done and text does
    // not wait for its dictionary.
    // `to_present`: with a renderer, until the home is presented: the frame that ended the
    // start-up, or, when that one drew nothing (its present not due), the next one drawn.
    std::size_t run_stage(engine::HttpClient& http, const std::function<void(engine::FrameLoop&)>& drive, double* took = nullptr,
        bool with_screens = false, const std::function<void()>& leave = {}, bool real_time = false, bool to_present = false)
    {
        engine::FrameLoop loop;
        loop.set_pump_wait(true);
        engine::BackgroundWork::of(loop).set_deterministic(!real_time);
        engine::TextSettings::of(loop).set_wait_for_dictionaries(!real_time);
        loop.add_pump([&http](double w) { http.step(w); });
        guida::AppPlatform p;
        p.loop = &loop;
        p.data = data.get();
        p.prefs = prefs.get();
        p.http = &http;
        guida::install_platform(p);
        auto t0 = Clock::now();
        std::unique_ptr<engine::EventSystem> events;
        guida::MANAGER* m = nullptr;
        if (with_screens) {
            engine::ui::install(loop);
            events = std::make_unique<engine::EventSystem>(loop);
            guida::screens::build(loop);
            m = guida::MANAGER::instance;
        } else {
            auto node = std::make_unique<engine::Node>("[ MANAGER ]");
            auto& web = node->add_component<guida::zb_WebRequest>();
            m = &node->add_component<guida::MANAGER>();
            m->zb_Web = &web;
            loop.root().add_child(std::move(node));
        }
        std::uint64_t drawn = loop.drawn_frames();
        while (!m->init_ended) {
            drawn = loop.drawn_frames();
            drive(loop);
        }
        while (to_present && loop.drawn_frames() == drawn)
            drive(loop);
        if (took)
            *took = seconds_since(t0);
        if (leave)
            leave();
        std::size_t cards = m->list_of_all_schede.size();
        loop.root().remove_children(engine::Removal::Now);
        events.reset();
        guida::install_platform({});
        return cards;
    }

    // The least work a warm start's home needs: the six stored documents read and parsed, and
    // the pictures the home shows (its gallery and the language flags) read and decoded. No
    // entry icon: no screen of the home shows one.
    std::size_t warm_start_floor() const
    {
        std::size_t done = 0;
        for (auto& entry : fs::recursive_directory_iterator(data_root)) {
            if (!entry.is_regular_file())
                continue;
            const fs::path& path = entry.path();
            const std::string folder = path.parent_path().filename().string();
            if (folder == "jsons" && path.extension() == ".json") {
                auto text = data->read_text(path.string());
                if (text && engine::JsonDocument::parse(text.value()))
                    ++done;
            } else if ((folder == "gallery" && path.parent_path().parent_path() == data_root / "2") || folder == "lingue") {
                auto bytes = data->read_bytes(path.string());
                if (bytes && engine::image::decode(bytes.value()))
                    ++done;
            }
        }
        return done;
    }
};

void headless(engine::FrameLoop& loop) { loop.run_frame(1.0 / 60); }

// A first start with every picture together, then one at a time (one connection, one stream a
// host), each from an empty data folder; adds their times.
std::size_t first_starts(World& world, const std::string& ca_file, double& together_s, double& one_s)
{
    std::size_t cards = 0;
    for (bool one_at_a_time : { false, true }) {
        engine::HttpSettings settings;
        settings.ca_file = ca_file;
        if (one_at_a_time) {
            settings.max_per_host = 1;
            settings.max_streams_per_host = 1;
            settings.max_announced_streams = 0;
        }
        engine::HttpClient http(settings);
        world.forget_stored();
        double took = 0;
        cards = world.run_stage(http, headless, &took);
        (one_at_a_time ? one_s : together_s) += took;
    }
    return cards;
}

void BM_FirstStartPicturesTogether(benchmark::State& state)
{
    auto silent = engine::log::set_sink(nullptr);
    guida::bench::SyntheticGuide guide;
    guide.cards = 300;
    guide.lists = 15;
    World world("first-start", guide);
    guida::FaultRule slow;
    slow.path = "/APP/DATA/*";
    slow.delay_ms = 50;
    world.server->set_fault(slow);

    double together_s = 0, one_s = 0, work_s = 0, decode_s = 0, encode_s = 0, write_s = 0;
    std::size_t cards = 0, icons = 0;
    for (auto _ : state) {
        cards = first_starts(world, {}, together_s, one_s);
        // The frame thread's share: every stored icon decoded, encoded and written again.
        icons = 0;
        std::vector<fs::path> stored;
        for (auto& entry : fs::recursive_directory_iterator(world.data_root))
            if (entry.is_regular_file() && entry.path().filename().string().find("|THUMB.PNG") != std::string::npos)
                stored.push_back(entry.path());
        for (auto& path : stored) {
            auto bytes = world.data->read_bytes(path.string());
            if (!bytes)
                continue;
            auto t0 = Clock::now();
            auto bitmap = engine::image::decode(bytes.value());
            auto t1 = Clock::now();
            if (!bitmap)
                continue;
            auto png = engine::image::encode_png(bitmap.value());
            auto t2 = Clock::now();
            if (png)
                (void)world.data->write_atomic(path.string() + ".bench", png.value());
            auto t3 = Clock::now();
            decode_s += std::chrono::duration<double>(t1 - t0).count();
            encode_s += std::chrono::duration<double>(t2 - t1).count();
            write_s += std::chrono::duration<double>(t3 - t2).count();
            ++icons;
        }
    }
    work_s = decode_s + encode_s + write_s;
    engine::log::set_sink(silent);
    double n = double(state.iterations());
    state.counters["cards"] = double(cards);
    state.counters["together_ms"] = together_s * 1000 / n;
    state.counters["one_at_a_time_ms"] = one_s * 1000 / n;
    state.counters["speedup"] = together_s > 0 ? one_s / together_s : 0;
    state.counters["icons"] = double(icons);
    state.counters["icon_work_ms"] = work_s * 1000 / n;
    state.counters["decode_ms"] = decode_s * 1000 / n;
    state.counters["encode_ms"] = encode_s * 1000 / n;
    state.counters["write_ms"] = write_s * 1000 / n;
}

// A present that blocks until the display's next refresh, as vsync does.
struct Display {
    // A display's refreshes keep their own phase, whatever moment the app starts at: `phase` of
    // an interval has already passed at the start.
    explicit Display(double phase = 0) : start(Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(phase / 60))) { }
    Clock::time_point start;
    double interval = 1.0 / 60;
    void present()
    {
        double t = seconds_since(start);
        double next = (std::floor(t / interval) + 1) * interval;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(next)));
    }
};

// A warm start of the whole guide (six documents, every screen built), paced like the window,
// from before the controller exists to the home on screen (the frame that shows it presented),
// against the floor of what the home needs.
void BM_WarmStartPacedLikeTheWindow(benchmark::State& state)
{
    auto silent = engine::log::set_sink(nullptr);
    guida::bench::SyntheticGuide guide;
    if (const char* n = std::getenv("CARDS")) {
        guide.cards = std::atoi(n);
        guide.lists = guide.cards / 20;
    }
    World world("paced", guide);
    engine::HttpClient http;
    world.run_stage(http, headless, nullptr, true); // cold: every document and icon downloaded and stored
    double stage_s = 0, floor_s = 0;
    std::size_t cards = 0, frames = 0, presents = 0, floor_items = 0;
    int iteration = 0;
    for (auto _ : state) {
        // The start's moment against the refresh spread evenly over the iterations.
        Display display(double(iteration++) / double(state.max_iterations));
        engine::RealClock clock;
        std::unique_ptr<engine::FramePacer> pacer;
        double took = 0;
        cards = world.run_stage(http, [&](engine::FrameLoop& loop) {
            if (!pacer) {
                pacer = std::make_unique<engine::FramePacer>(loop, clock, display.interval, [&http] { return http.busy(); });
                loop.set_pump_wait(false);
                loop.set_renderer([&display] { display.present(); });
            }
            pacer->step();
        }, &took, true, [&] {
            frames = pacer ? pacer->logic_frames() : 0;
            presents = pacer ? pacer->presents() : 0;
            pacer.reset();
        }, true, true);
        auto t1 = Clock::now();
        floor_items = world.warm_start_floor();
        benchmark::DoNotOptimize(floor_items);
        // The loading screen's fixed pause is no work: no start can be shorter by it.
        stage_s += took - guida::MANAGER::LoadingScreenPauseSeconds;
        floor_s += seconds_since(t1);
    }
    engine::log::set_sink(silent);
    double n = double(state.iterations());
    state.counters["cards"] = double(cards);
    state.counters["start_ms"] = stage_s * 1000 / n;
    state.counters["pause_ms"] = guida::MANAGER::LoadingScreenPauseSeconds * 1000;
    state.counters["floor_ms"] = floor_s * 1000 / n;
    state.counters["floor_files"] = double(floor_items);
    state.counters["ratio"] = floor_s > 0 ? stage_s / floor_s : 0;
    state.counters["logic_frames"] = double(frames);
    state.counters["presents"] = double(presents);
}

// Accepts connections and never answers.
struct SilentAddress {
    int fd { -1 };
    int port { 0 };
    SilentAddress()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 16);
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~SilentAddress() { ::close(fd); }
};

struct ProbeOwner : engine::Component { };

void BM_LongestFrameWhileTheProbeWaits(benchmark::State& state)
{
    auto silent = engine::log::set_sink(nullptr);
    SilentAddress nowhere;
    guida::SETTINGS::load_build_values();
    guida::SETTINGS::PROBE_URL = "http://127.0.0.1:" + std::to_string(nowhere.port) + "/";
    double longest = 0, probe_s = 0;
    std::size_t frames = 0, presents = 0;
    for (auto _ : state) {
        engine::HttpClient http; // the player's settings: the probe gives up after 5 s
        engine::FrameLoop loop;
        loop.add_pump([&http](double w) { http.step(w); });
        guida::AppPlatform p;
        p.loop = &loop;
        p.http = &http;
        guida::install_platform(p);
        auto node = std::make_unique<engine::Node>("[ MANAGER ]");
        auto& web = node->add_component<guida::zb_WebRequest>();
        auto& owner = node->add_component<ProbeOwner>();
        loop.root().add_child(std::move(node));
        Display display;
        loop.set_renderer([&display] { display.present(); });
        engine::RealClock clock;
        engine::FramePacer pacer(loop, clock, display.interval, [&http] { return http.busy(); });

        auto answered = std::make_shared<bool>(false);
        auto t0 = Clock::now();
        engine::RoutineHandle probe = owner.start(web.IsOnline([answered](bool) { *answered = true; }));
        longest = std::max(longest, seconds_since(t0));
        while (!probe.done()) {
            auto f0 = Clock::now();
            pacer.step();
            longest = std::max(longest, seconds_since(f0));
        }
        probe_s += seconds_since(t0);
        frames = pacer.logic_frames();
        presents = pacer.presents();
        benchmark::DoNotOptimize(*answered);
        loop.root().remove_children(engine::Removal::Now);
        guida::install_platform({});
    }
    engine::log::set_sink(silent);
    state.counters["longest_frame_ms"] = longest * 1000;
    state.counters["probe_ms"] = probe_s * 1000 / double(state.iterations());
    state.counters["frames"] = double(frames);
    state.counters["presents"] = double(presents);
}

void BM_FirstStartThroughNginxOverHttp2(benchmark::State& state)
{
    const char* nginx = "/usr/sbin/nginx";
    if (!fs::exists(nginx) || !fs::exists("/usr/bin/openssl")) {
        state.SkipWithError("nginx or openssl is not installed (scripts/setup-deps installs them)");
        for (auto _ : state) { }
        return;
    }
    auto silent = engine::log::set_sink(nullptr);
    guida::bench::SyntheticGuide guide;
    guide.cards = 300;
    guide.lists = 15;
    World world("nginx", guide);
    guida::FaultRule slow;
    slow.path = "/APP/DATA/*";
    slow.delay_ms = 50;
    world.server->set_fault(slow);

    const fs::path root = fs::temp_directory_path() / "guida-bench-nginx";
    fs::remove_all(root);
    fs::create_directories(root);
    ::test::ChildProcess openssl("/usr/bin/openssl",
        { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1", "-keyout", (root / "key.pem").string(), "-out", (root / "cert.pem").string() });
    openssl.wait(std::chrono::seconds(30));
    const int port = guida::test::free_port();
    ::test::ChildProcess render(std::string(GUIDA_SOURCE_DIR) + "/deploy/make-nginx-conf",
        { "--content", world.content.string(), "--cert", (root / "cert.pem").string(), "--key", (root / "key.pem").string(),
            "--listen", "127.0.0.1:" + std::to_string(port), "--cache", (root / "cache").string(), "--data-from-upstream",
            "--upstream", "127.0.0.1:" + std::to_string(world.server->port()) });
    std::string conf = render.read_all();
    render.wait();
    std::ofstream(root / "guida.conf") << conf;
    std::ofstream(root / "nginx.conf") << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << (root / "nginx.pid").string()
                                       << ";\nerror_log " << (root / "error.log").string()
                                       << " warn;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
                                       << "  client_body_temp_path " << (root / "body").string() << ";\n  proxy_temp_path "
                                       << (root / "proxy").string() << ";\n  fastcgi_temp_path " << (root / "fastcgi").string()
                                       << ";\n  uwsgi_temp_path " << (root / "uwsgi").string() << ";\n  scgi_temp_path "
                                       << (root / "scgi").string() << ";\n  include " << (root / "guida.conf").string() << ";\n}\n";
    ::test::ChildProcess server(nginx, { "-p", root.string(), "-c", (root / "nginx.conf").string() }, root / "nginx-stderr.txt");
    for (int i = 0; i < 500 && !guida::test::accepts(port); ++i)
        usleep(10'000);
    guida::SETTINGS::set_service("https://127.0.0.1:" + std::to_string(port));

    double together_s = 0, one_s = 0;
    std::size_t cards = 0;
    for (auto _ : state)
        cards = first_starts(world, (root / "cert.pem").string(), together_s, one_s);
    engine::log::set_sink(silent);
    double n = double(state.iterations());
    state.counters["cards"] = double(cards);
    state.counters["together_ms"] = together_s * 1000 / n;
    state.counters["one_at_a_time_ms"] = one_s * 1000 / n;
    state.counters["speedup"] = together_s > 0 ? one_s / together_s : 0;
    fs::remove_all(root);
}

BENCHMARK(BM_FirstStartPicturesTogether)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FirstStartThroughNginxOverHttp2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WarmStartPacedLikeTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongestFrameWhileTheProbeWaits)->Unit(benchmark::kMillisecond)->Iterations(1);

}

BENCHMARK_MAIN();
