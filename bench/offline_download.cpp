// The whole demo guide fetched for offline use, with 50 ms added to every picture answer: the
// concurrent pipeline against one file at a time (the same files, the same server, one run).
// The time is from the tap to the end of the download; the start-up before it is not counted.
#include "engine/net/HttpClient.h"
#include "app/guide/AppPlatform.h"
#include "player/AutomationDriver.h"
#include "player/Player.h"
#include "server/ContentServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

void download(benchmark::State& state, std::size_t connections)
{
    const fs::path content = fs::path(GUIDA_SOURCE_DIR) / "content/demo";
    guida::ContentServer server(content);
    server.start();
    guida::FaultRule delay;
    delay.path = "/APP/DATA/2/*";
    delay.delay_ms = 50;
    std::size_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path data = fs::temp_directory_path() / ("guida-bench-offline-" + std::to_string(connections));
        fs::remove_all(data);
        server.clear_faults();
        std::ostringstream out;
        guida::player::PlayerOptions o;
        o.headless = true;
        o.script = "-";
        o.service = server.base_url();
        o.probe = server.base_url() + "/probe";
        o.data = data.string();
        auto player = std::make_unique<guida::player::Player>(o, out);
        auto driver = std::make_unique<guida::player::AutomationDriver>(*player);
        driver->execute("ready 120");
        server.set_fault(delay);
        auto settings = guida::platform().http->settings();
        settings.max_per_host = connections;
        guida::platform().http->set_settings(settings);
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        driver->execute("tap BtnOffline");
        driver->execute("until offlineDownload.state done 600");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        state.PauseTiming();
        if (out.str().find("\"state\":\"reached\"") == std::string::npos)
            state.SkipWithError("the download did not end");
        files = 0;
        for (auto& e : fs::recursive_directory_iterator(data))
            files += e.is_regular_file() && e.path().filename().string().find('|') != std::string::npos;
        driver.reset();
        player.reset();
        fs::remove_all(data);
        state.ResumeTiming();
    }
    server.stop();
    state.counters["stored_pictures"] = double(files);
}

void BM_OfflineDownload_Concurrent(benchmark::State& state) { download(state, 8); }
void BM_OfflineDownload_OneAtATime(benchmark::State& state) { download(state, 1); }

BENCHMARK(BM_OfflineDownload_Concurrent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfflineDownload_OneAtATime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
