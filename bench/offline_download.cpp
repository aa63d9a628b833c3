// The whole demo guide fetched for offline use, with 50 ms added to every picture answer: the
// concurrent pipeline against one file at a time (the same files, the same server, both sides
// interleaved in one run, the speed-up computed).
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

// One whole-guide download from an empty data folder with `connections` per host; the time
// from the tap to its end, and the pictures it stored.
double download(guida::ContentServer& server, std::size_t connections, std::size_t& files, benchmark::State& state)
{
    guida::FaultRule delay;
    delay.path = "/APP/DATA/2/*";
    delay.delay_ms = 50;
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

    auto start = std::chrono::steady_clock::now();
    driver->execute("tap BtnOffline");
    driver->execute("until offlineDownload.state done 600");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (out.str().find("\"state\":\"reached\"") == std::string::npos)
        state.SkipWithError("the download did not end");
    files = 0;
    for (auto& e : fs::recursive_directory_iterator(data))
        files += e.is_regular_file() && e.path().filename().string().find('|') != std::string::npos;
    driver.reset();
    player.reset();
    fs::remove_all(data);
    return took;
}

// Both sides in every iteration, their order alternating, so that the machine's load falls on
// both alike.
void BM_OfflineDownload_ConcurrentAgainstOneAtATime(benchmark::State& state)
{
    const fs::path content = fs::path(GUIDA_SOURCE_DIR) / "content/demo";
    guida::ContentServer server(content);
    server.start();
    // The client as the player makes it; Background work takes its share of the connections.
    const std::size_t concurrent = engine::HttpSettings {}.max_per_host;
    double concurrent_s = 0, one_s = 0;
    std::size_t files_concurrent = 0, files_one = 0, round = 0;
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            concurrent_s += download(server, concurrent, files_concurrent, state);
            one_s += download(server, 1, files_one, state);
        } else {
            one_s += download(server, 1, files_one, state);
            concurrent_s += download(server, concurrent, files_concurrent, state);
        }
    }
    server.stop();
    if (files_concurrent != files_one)
        state.SkipWithError("the two sides stored different pictures");
    const double n = double(state.iterations());
    state.counters["stored_pictures"] = double(files_concurrent);
    state.counters["concurrent_ms"] = concurrent_s * 1000 / n;
    state.counters["one_at_a_time_ms"] = one_s * 1000 / n;
    state.counters["speedup"] = concurrent_s > 0 ? one_s / concurrent_s : 0;
}

BENCHMARK(BM_OfflineDownload_ConcurrentAgainstOneAtATime)->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
