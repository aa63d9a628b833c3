// The guide's own screens at 1080 x 1920: frames per second of the home screen and of a list of
// 1,000 entries rendered offscreen, and the cost of a frame of that list without rendering
// (components, routines and the layout pass). Text scale: a steady frame of that list at 2 against
// 1 (goal: at most 1.2 times, and at most 0.5 ms), measured in turns in one run; and, alone, the
// frame that lays the list out again after the scale changed.
#include "SyntheticGuide.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/render/Offscreen.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextSettings.h"
#include "player/AutomationDriver.h"
#include "player/Player.h"
#include "server/ContentServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct World {
    fs::path content = fs::temp_directory_path() / "guida-bench-screens-content";
    fs::path data = fs::temp_directory_path() / "guida-bench-screens-data";
    std::unique_ptr<guida::ContentServer> server;
    std::ostringstream out;
    std::unique_ptr<guida::player::Player> player;
    std::unique_ptr<guida::player::AutomationDriver> driver;

    World()
    {
        fs::remove_all(content);
        fs::remove_all(data);
        // 1,000 lone cards in the news, so the news list has 1,000 entries.
        guida::bench::SyntheticGuide g;
        g.cards = 1000;
        g.lists = 0;
        guida::bench::write_synthetic_guide(content, g);
        server = std::make_unique<guida::ContentServer>(content);
        server->start();
        guida::player::PlayerOptions o;
        o.headless = true;
        o.script = "-";
        o.service = server->base_url();
        o.probe = server->base_url() + "/probe";
        o.data = data.string();
        o.width = 1080;
        o.height = 1920;
        player = std::make_unique<guida::player::Player>(o, out);
        driver = std::make_unique<guida::player::AutomationDriver>(*player);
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
};

World& world()
{
    static World w;
    return w;
}

void frames(benchmark::State& state, bool render)
{
    auto& w = world();
    auto offscreen = engine::Offscreen::create(1080, 1920);
    if (render)
        offscreen.value()->attach(w.player->loop());
    for (auto _ : state)
        w.player->frame();
    if (render)
        offscreen.value()->detach();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HomeRendered(benchmark::State& state)
{
    world().driver->execute("tap BtnBackToHome");
    frames(state, true);
}

void BM_List1000Rendered(benchmark::State& state)
{
    world().driver->execute("tap BtnNotizie");
    world().driver->execute("frames 5");
    frames(state, true);
}

void BM_List1000WithoutRendering(benchmark::State& state)
{
    world().driver->execute("tap BtnNotizie");
    world().driver->execute("frames 5");
    frames(state, false);
}

// Seconds per frame over `n` frames.
double time_frames(guida::player::Player& p, int n)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        p.frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / n;
}

void BM_List1000SteadyFrameScale2Against1(benchmark::State& state)
{
    auto& w = world();
    w.driver->execute("tap BtnNotizie");
    w.driver->execute("frames 5");
    double at_one = 0, at_two = 0;
    for (auto _ : state) {
        for (float scale : { 1.f, 2.f }) {
            engine::TextSettings::of(w.player->loop()).set_scale(scale);
            time_frames(*w.player, 3); // the relayout, then settled
            (scale == 1 ? at_one : at_two) += time_frames(*w.player, 50);
        }
    }
    engine::TextSettings::of(w.player->loop()).set_scale(1);
    const double n = double(state.iterations());
    state.counters["x1_us"] = at_one / n * 1e6;
    state.counters["x2_us"] = at_two / n * 1e6;
    state.counters["ratio"] = at_two / at_one;
}

void BM_List1000FrameAfterScaleChange(benchmark::State& state)
{
    auto& w = world();
    w.driver->execute("tap BtnNotizie");
    w.driver->execute("frames 5");
    bool two = false;
    for (auto _ : state) {
        two = !two;
        engine::TextSettings::of(w.player->loop()).set_scale(two ? 2.f : 1.f);
        w.player->frame();
    }
    engine::TextSettings::of(w.player->loop()).set_scale(1);
}

// The same with a scale not used before in each frame (1.00, 1.01, ... 1.99), so that the
// widths of the font's new pixel sizes are not cached yet either.
void BM_List1000FrameAfterNewScale(benchmark::State& state)
{
    auto& w = world();
    w.driver->execute("tap BtnNotizie");
    w.driver->execute("frames 5");
    int k = 0;
    for (auto _ : state) {
        engine::TextSettings::of(w.player->loop()).set_scale(1.f + float(k++ % 100) / 100.f);
        w.player->frame();
    }
    engine::TextSettings::of(w.player->loop()).set_scale(1);
}

BENCHMARK(BM_List1000SteadyFrameScale2Against1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_List1000FrameAfterScaleChange)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_List1000FrameAfterNewScale)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_HomeRendered)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_List1000Rendered)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_List1000WithoutRendering)->Unit(benchmark::kMicrosecond)->MinTime(2);

}

int main(int argc, char** argv)
{
    engine::log::set_sink(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
