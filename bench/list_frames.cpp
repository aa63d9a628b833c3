// Lists that cost what is on screen, at 1080 x 1920 headless (layout pass, no drawing). One guide
// holds a news list of 2,000 entries and a "mangiare" list of 20.
// - Steady frame of the 2,000-entry list against the 20-entry one, in turns in one run (goal: at
//   most 1.2 times).
// - The longest frame and the 99th percentile, as wall time from one frame's input phase to the
//   next (goal: at most 50 ms, p99 at most 20 ms), while: opening and scrolling the long list
//   (drags, wheel, PageDown, Tab); typing into search; switching language with the list open;
//   switching to German right after a fresh start (its dictionary not read yet).
#include "SyntheticGuide.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/ui/TextSettings.h"
#include "player/AutomationDriver.h"
#include "player/Player.h"
#include "server/ContentServer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct FrameTimes {
    std::vector<double> ms;
    Clock::time_point last {};
    bool armed { false };
    void mark()
    {
        auto now = Clock::now();
        if (armed)
            ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        armed = true;
    }
    void reset()
    {
        ms.clear();
        armed = false;
    }
    double longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double p99() const
    {
        if (ms.empty())
            return 0;
        auto sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.99))];
    }
};

struct World {
    fs::path content = fs::temp_directory_path() / "guida-bench-lists-content";
    fs::path data = fs::temp_directory_path() / "guida-bench-lists-data";
    std::unique_ptr<guida::ContentServer> server;
    std::ostringstream out;
    std::unique_ptr<guida::player::Player> player;
    std::unique_ptr<guida::player::AutomationDriver> driver;
    FrameTimes times;

    World()
    {
        fs::remove_all(content);
        guida::bench::SyntheticGuide g;
        g.cards = 2020;
        g.lists = 0;
        guida::bench::write_synthetic_guide(content, g);
        // The last 20 lone cards go to "mangiare": a short list beside the long one.
        const fs::path structure = content / "2/struttura_comune.json";
        auto doc = nlohmann::ordered_json::parse(std::ifstream(structure));
        auto& news = doc["notizie"];
        for (int i = 0; i < 20; ++i) {
            doc["mangiare"].push_back(news.back());
            news.erase(news.size() - 1);
        }
        std::ofstream(structure) << doc.dump();
        guida::bench::copy_demo_companions(fs::path(GUIDA_SOURCE_DIR) / "content/demo", content);
        server = std::make_unique<guida::ContentServer>(content);
        server->start();
        start();
    }

    // A fresh player on a fresh data folder, up to the home. Its labels take up a dictionary
    // when it is ready, as in a window, instead of waiting for it as a fixed-step run does.
    void start(guida::ContentServer* from = nullptr)
    {
        driver.reset();
        player.reset();
        fs::remove_all(data);
        guida::player::PlayerOptions o;
        o.headless = true;
        o.script = "-";
        o.service = (from ? from : server.get())->base_url();
        o.probe = server->base_url() + "/probe";
        o.data = data.string();
        o.width = 1080;
        o.height = 1920;
        player = std::make_unique<guida::player::Player>(o, out);
        driver = std::make_unique<guida::player::AutomationDriver>(*player);
        player->loop().add_input_handler([this] { times.mark(); });
        engine::TextSettings::of(player->loop()).set_wait_for_dictionaries(false);
        driver->execute("ready 120");
        driver->execute("frames 30");
    }

    ~World()
    {
        driver.reset();
        player.reset();
        server->stop();
        fs::remove_all(content);
        fs::remove_all(data);
    }

    void run(std::initializer_list<std::string> lines)
    {
        for (const auto& l : lines)
            driver->execute(l);
    }
};

World& world()
{
    static World w;
    return w;
}

double seconds_per_frame(guida::player::Player& p, int n)
{
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        p.frame();
    return std::chrono::duration<double>(Clock::now() - t0).count() / n;
}

void BM_ListSteadyFrame2000Against20(benchmark::State& state)
{
    auto& w = world();
    double long_list = 0, short_list = 0;
    for (auto _ : state) {
        for (const char* button : { "BtnNotizie", "BtnMangiare" }) {
            w.run({ "tap BtnBackToHome", "frames 5", std::string("tap ") + button, "frames 10" });
            (button[3] == 'N' ? long_list : short_list) += seconds_per_frame(*w.player, 100);
        }
    }
    const double n = double(state.iterations());
    state.counters["x2000_us"] = long_list / n * 1e6;
    state.counters["x20_us"] = short_list / n * 1e6;
    state.counters["ratio"] = long_list / short_list;
    w.run({ "tap BtnBackToHome", "frames 5" });
}

void report(benchmark::State& state, const FrameTimes& t)
{
    state.counters["longest_ms"] = t.longest();
    state.counters["p99_ms"] = t.p99();
    state.counters["frames"] = double(t.ms.size());
}

void BM_LongestFrameOpenAndScroll2000(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state) {
        w.run({ "tap BtnBackToHome", "frames 5" });
        w.times.reset();
        w.run({ "tap BtnNotizie", "frames 10" });
        for (int i = 0; i < 4; ++i)
            w.run({ "drag scrVoci 0 -1500", "frames 20" });
        for (int i = 0; i < 10; ++i)
            w.run({ "key PAGEDOWN", "wheel scrVoci -40" });
        for (int i = 0; i < 10; ++i)
            w.run({ "key TAB" });
        w.run({ "frames 30" });
    }
    report(state, w.times);
}

void BM_LongestFrameTypingSearch(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state) {
        w.run({ "tap BtnBackToHome", "frames 5", "tap txtCerca", "frames 2" });
        w.times.reset();
        w.run({ "type Scheda 1", "frames 10", "key BACKSPACE", "key BACKSPACE", "type 20", "frames 10" });
        w.run({ "key ESCAPE", "frames 5" });
    }
    report(state, w.times);
}

void BM_LongestFrameLanguageWithListOpen(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state) {
        w.run({ "tap BtnBackToHome", "frames 5", "tap BtnNotizie", "frames 10" });
        w.times.reset();
        for (int k : { 1, 2, 0 })
            w.run({ "tap BtnLingue", "frames 3", "tap Flag#" + std::to_string(k), "frames 20" });
    }
    report(state, w.times);
}

// On the demo, whose German texts need hyphens: the first frames after choosing German while
// its dictionary is still being read, then its list screens.
void BM_LongestFrameGermanRightAfterStart(benchmark::State& state)
{
    auto& w = world();
    guida::ContentServer demo(fs::path(GUIDA_SOURCE_DIR) / "content/demo");
    demo.start();
    FrameTimes all;
    for (auto _ : state) {
        state.PauseTiming();
        w.start(&demo);
        state.ResumeTiming();
        w.times.reset();
        w.run({ "tap BtnLingue", "frames 3", "tap Flag#2", "frames 120", "tap BtnMangiare", "frames 60" });
        all.ms.insert(all.ms.end(), w.times.ms.begin(), w.times.ms.end());
    }
    report(state, all);
    w.start();
}

BENCHMARK(BM_ListSteadyFrame2000Against20)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongestFrameOpenAndScroll2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongestFrameTypingSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongestFrameLanguageWithListOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongestFrameGermanRightAfterStart)->Unit(benchmark::kMillisecond)->Iterations(3);

}

int main(int argc, char** argv)
{
    engine::log::set_sink(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
