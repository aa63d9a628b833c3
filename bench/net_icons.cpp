// Downloading the icons of a list screen one after the other: how much keeping the connection
// to the content service open saves over a new connection per picture. Loopback only.
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Downloads per client in each benchmark iteration; also the divisor for the per-icon figures.
constexpr int icons_per_run = 200;

// Serves one PNG from memory on a loopback port, with the listening loop on its own thread. The
// picture and the handler are set up before that thread starts, and the picture does not change
// afterwards.
class IconServer {
public:
    IconServer()
    {
        engine::Bitmap icon(48, 48);
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < icon.width; ++x) {
                std::uint8_t* p = icon.pixel(x, y);
                p[0] = std::uint8_t(x * 5);
                p[1] = std::uint8_t(y * 5);
                p[2] = 128;
                p[3] = 255;
            }
        auto png = engine::image::encode_png(icon).value();
        m_png.assign(png.begin(), png.end());

        // Like a production web server: small responses go out at once and a kept-alive
        // connection serves a whole screen of icons.
        m_server.set_tcp_nodelay(true);
        // Far above the 200 requests of one run, so this limit does not close the reused
        // connection partway through.
        m_server.set_keep_alive_max_count(100000);
        m_server.Get("/APP/DATA/icon.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_png, "image/png");
        });
        // Binding before the thread starts makes the port known here, so url() is complete once
        // the constructor returns. A failed bind leaves no positive port, which ok() reports.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~IconServer()
    {
        // Stopping makes the listening call return, so the join can finish; the thread must be
        // joined before its member is destroyed.
        m_server.stop();
        m_thread.join();
    }

    bool ok() const { return m_port > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/APP/DATA/icon.png"; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::string m_png;
    int m_port { 0 };
};

// Seconds for icons_per_run sequential downloads, or a negative value when one failed.
double download_icons(engine::HttpClient& client, const std::string& url)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < icons_per_run; ++i) {
        engine::HttpRequest request = client.get(url, engine::HttpBody::Bitmap);
        // The client is stepped until this request is done, so the next one starts only afterwards
        // and downloads never overlap.
        while (!request.done())
            client.step(0.05);
        if (!request.success())
            return -1;
        benchmark::DoNotOptimize(request.take_bitmap());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void icon_downloads(benchmark::State& state)
{
    IconServer server;
    if (!server.ok()) {
        state.SkipWithError("cannot start the icon server");
        return;
    }
    engine::HttpSettings reuse;
    engine::HttpSettings fresh;
    // The only setting in which the two clients differ, so the gap between their times comes from
    // connection handling.
    fresh.reuse_connections = false;
    engine::HttpClient reuse_client(reuse);
    engine::HttpClient fresh_client(fresh);

    double reuse_seconds = 0;
    double fresh_seconds = 0;
    for (auto _ : state) {
        // Both clients live across iterations and run in turn within each one, so a slow change in
        // machine load falls on both sums.
        double with_reuse = download_icons(reuse_client, server.url());
        double without_reuse = download_icons(fresh_client, server.url());
        if (with_reuse < 0 || without_reuse < 0) {
            state.SkipWithError("an icon download failed");
            return;
        }
        reuse_seconds += with_reuse;
        fresh_seconds += without_reuse;
    }
    // Icons per client, not for both together: 3 iterations make 600, and 0.3 s over them is 0.5
    // ms per icon.
    double icons = double(state.iterations()) * icons_per_run;
    state.counters["reuse_ms_per_icon"] = reuse_seconds * 1000 / icons;
    state.counters["fresh_ms_per_icon"] = fresh_seconds * 1000 / icons;
    // Above 1 when reuse is faster; 2 means that new connections took twice as long.
    state.counters["reuse_speedup"] = fresh_seconds / reuse_seconds;
}

BENCHMARK(icon_downloads)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
