// The guide's own screens at 1080 x 1920: frames per second of the home screen and of a list of
// 1,000 entries rendered offscreen, and the cost of a frame of that list without rendering
// (components, routines and the layout pass).
#include "SyntheticGuide.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/render/Offscreen.h"
#include "engine/ui/Layout.h"
#include "player/AutomationDriver.h"
#include "player/Player.h"
#include "server/ContentServer.h"

#include <benchmark/benchmark.h>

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
        // The other documents come from the demo.
        for (auto doc : { "lingue.json", "home_interface.json", "home_gallery.json", "links.json", "config_comune.json" })
            fs::copy_file(fs::path(GUIDA_SOURCE_DIR) / "content/demo/2" / doc, content / "2" / doc);
        fs::create_directories(content / "1");
        fs::copy_file(fs::path(GUIDA_SOURCE_DIR) / "content/demo/1/home_interface.json", content / "1/home_interface.json");
        fs::copy(fs::path(GUIDA_SOURCE_DIR) / "content/demo/DATA/lingue", content / "DATA/lingue", fs::copy_options::recursive);
        fs::copy(fs::path(GUIDA_SOURCE_DIR) / "content/demo/DATA/2/gallery", content / "DATA/2/gallery", fs::copy_options::recursive);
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
