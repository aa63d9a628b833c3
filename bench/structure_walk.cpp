// A warm start (every document and icon already stored) by the controller alone, the structure
// walk first and most, against its floor: parsing the same document and finding each stored
// icon, in a plain loop. No icon is decoded in the floor, since no screen of the start shows
// one; the ratio is what the start's routines, records, cache rules and icon work cost on top.
#include "SyntheticGuide.h"

#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/shell/MANAGER.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/json/JsonDocument.h"
#include "engine/net/HttpClient.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Preferences.h"
#include "server/ContentServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct World {
    fs::path content = fs::temp_directory_path() / "guida-bench-structure-content";
    fs::path data_root = fs::temp_directory_path() / "guida-bench-structure-data";
    std::unique_ptr<engine::DataFolder> data;
    std::unique_ptr<engine::Preferences> prefs;
    std::unique_ptr<engine::HttpClient> http;
    std::unique_ptr<guida::ContentServer> server;
    std::string document;

    World()
    {
        fs::remove_all(content);
        fs::remove_all(data_root);
        guida::bench::SyntheticGuide g; if (const char* n = std::getenv("CARDS")) { g.cards = std::atoi(n); g.lists = g.cards / 20; } guida::bench::write_synthetic_guide(content, g);
        std::ifstream in(content / "2" / "struttura_comune.json");
        document.assign(std::istreambuf_iterator<char>(in), {});
        data = std::make_unique<engine::DataFolder>(data_root.string());
        prefs = std::make_unique<engine::Preferences>(*data);
        http = std::make_unique<engine::HttpClient>();
        server = std::make_unique<guida::ContentServer>(content);
        server->start();
        guida::SETTINGS::load_build_values();
        guida::SETTINGS::set_service(server->base_url());
    }
    ~World()
    {
        http.reset();
        server->stop();
        fs::remove_all(content);
        fs::remove_all(data_root);
    }

    // One structure stage on a fresh controller; returns the cards built.
    std::size_t run_stage()
    {
        engine::FrameLoop loop;
        loop.set_pump_wait(true);
        loop.add_pump([this](double w) { http->step(w); });
        guida::AppPlatform p;
        p.loop = &loop;
        p.data = data.get();
        p.prefs = prefs.get();
        p.http = http.get();
        guida::install_platform(p);
        // A controller alone, without screens: its start-up runs every stage, the structure's
        // walk first and most.
        auto node = std::make_unique<engine::Node>("[ MANAGER ]");
        auto& web = node->add_component<guida::zb_WebRequest>();
        auto& m = node->add_component<guida::MANAGER>();
        m.zb_Web = &web;
        loop.root().add_child(std::move(node));
        while (!m.init_ended)
            loop.run_frame(1.0 / 60);
        return m.list_of_all_schede.size();
    }
};
void BM_StructureWalkWarm(benchmark::State& state)
{
    auto silent = engine::log::set_sink(nullptr);
    World world;
    world.run_stage(); // cold: every icon downloaded and stored
    double stage_s = 0, floor_s = 0;
    std::size_t cards = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        cards = world.run_stage();
        auto t1 = Clock::now();
        // The floor: the least the walk's result needs, the same document parsed and each stored
        // icon found on disk. No icon is decoded: no screen of the start shows one, and a list
        // decodes the icons it shows when it opens.
        auto doc = engine::JsonDocument::parse(world.document);
        benchmark::DoNotOptimize(doc);
        std::size_t found = 0;
        for (auto& entry : fs::recursive_directory_iterator(world.data_root))
            found += entry.is_regular_file() && entry.path().filename().string().find("|THUMB.PNG") != std::string::npos;
        benchmark::DoNotOptimize(found);
        auto t2 = Clock::now();
        stage_s += std::chrono::duration<double>(t1 - t0).count();
        floor_s += std::chrono::duration<double>(t2 - t1).count();
    }
    engine::log::set_sink(silent);
    state.counters["cards"] = double(cards);
    state.counters["stage_ms"] = stage_s * 1000 / double(state.iterations());
    state.counters["floor_ms"] = floor_s * 1000 / double(state.iterations());
    state.counters["ratio"] = floor_s > 0 ? stage_s / floor_s : 0;
}

BENCHMARK(BM_StructureWalkWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
