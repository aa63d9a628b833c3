// What pictures cost the frames a citizen sees, the whole player in this process at 540 x 960,
// its frames paced like a window's (one every 1/60 s of real time, each drawn offscreen). Each
// figure is measured in one run, both sides interleaved:
//  - the longest frame and the 99th percentile while (a) a card with five 4,000 x 3,000 JPEGs
//    opens, first from the server and again from the stored files, and (d) a first start of 300
//    cards with 1,024 px icons, and one of a few cards whose icons are 7,990 px PNGs: decoding on
//    the engine threads with the frame's budget against frames that wait for every decode;
//  - a warm start of 2,000 cards with 512 px icons, time to the home against its floor (reading
//    and parsing the six stored documents, decoding the pictures the home shows), and against the
//    same start with 16 px icons (independent of the icons);
//  - a first start of 300 cards with every fsync made 4.5 ms slower, against the same start with
//    the disk as it is, and the fsyncs counted.
#include "SyntheticGuide.h"

#include "app/guide/AppPlatform.h"
#include "app/shell/MANAGER.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/json/JsonDocument.h"
#include "engine/media/ImageCodec.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/ImageView.h"
#include "player/Player.h"
#include "server/ContentServer.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

// Every fsync and syncfs of this process goes through here: counted, and made slower on demand,
// as a busy phone's flash is.
namespace {
std::atomic<long> g_syncs { 0 };
std::atomic<int> g_extra_sync_us { 0 };
void slow_sync()
{
    ++g_syncs;
    if (int us = g_extra_sync_us.load())
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}
}

extern "C" int fsync(int fd)
{
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    slow_sync();
    return real(fd);
}

extern "C" int syncfs(int fd)
{
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "syncfs"));
    slow_sync();
    return real(fd);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct FrameTimes {
    std::vector<double> ms;
    double longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double p99() const
    {
        if (ms.empty())
            return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(std::ceil(0.99 * double(sorted.size()))) - 1)];
    }
};

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gradients under a camera's grain, so that entropy decoding costs what a photo's does.
engine::Bitmap photo(int w, int h, int seed)
{
    engine::Bitmap b(w, h);
    std::uint32_t noise = 2463534242u + std::uint32_t(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            auto* p = b.pixel(x, y);
            p[0] = std::uint8_t(((x / 7 + seed * 40) + (noise & 31)) & 255);
            p[1] = std::uint8_t(((y / 5 + x / 31) + ((noise >> 5) & 31)) & 255);
            p[2] = std::uint8_t((((x ^ y) / 3 + seed) + ((noise >> 10) & 31)) & 255);
            p[3] = 255;
        }
    return b;
}

// A content folder: a synthetic structure and the demo's other documents.
struct Content {
    fs::path dir;
    std::unique_ptr<guida::ContentServer> server;

    Content(const std::string& tag, const guida::bench::SyntheticGuide& guide)
        : dir(fs::temp_directory_path() / ("guida-bench-pictures-" + tag))
    {
        fs::remove_all(dir);
        // With the demo's other documents, the flags and the home gallery's pictures.
        guida::bench::write_synthetic_guide(dir, guide);
        server = std::make_unique<guida::ContentServer>(dir);
        server->start();
    }
    ~Content()
    {
        server->stop();
        fs::remove_all(dir);
    }
};

// One run of the player on a data folder, its frames paced as FramePacer paces a window's: logic
// frames back to back while a routine waits for the next frame (those skip drawing), otherwise a
// sleep until the next present at 60 Hz, which is drawn (offscreen). With `network_waits` a
// frame sleeps in the HTTP client's wait instead, waking early for an answer, as the window
// does; frame times are measured only without it, since that wait is idle time.
struct Session {
    std::ostringstream out;
    std::unique_ptr<guida::player::Player> player;
    Clock::time_point next = Clock::now();
    bool network_waits { false };

    Session(const Content& content, const fs::path& data, bool wait_for_decodes, bool network_waits = false)
        : network_waits(network_waits)
    {
        guida::player::PlayerOptions o;
        o.headless = true;
        o.script = "-";
        o.service = content.server->base_url();
        o.probe = content.server->base_url() + "/probe";
        o.data = data.string();
        o.width = 540;
        o.height = 960;
        player = std::make_unique<guida::player::Player>(o, out);
        player->loop().set_pump_wait(false);
        engine::BackgroundWork::of(player->loop()).set_deterministic(wait_for_decodes);
    }

    void frame(FrameTimes* times)
    {
        constexpr auto interval = std::chrono::microseconds(16'667);
        engine::FrameLoop& loop = player->loop();
        auto now = Clock::now();
        bool present = now + std::chrono::milliseconds(1) >= next;
        if (!present && !loop.has_frame_waits()) {
            auto* http = guida::platform().http;
            if (network_waits && http && http->busy()) {
                loop.set_next_pump_wait(std::chrono::duration<double>(next - now).count());
            } else {
                std::this_thread::sleep_until(next);
                present = true;
            }
        }
        if (!present)
            loop.skip_render_next_frame();
        auto t0 = Clock::now();
        player->frame();
        if (times)
            times->ms.push_back(ms_since(t0));
        if (present)
            next = std::max(next + interval, Clock::now() + interval * 85 / 100);
    }
    bool ready() const { return guida::MANAGER::instance && guida::MANAGER::instance->init_ended; }
    engine::BackgroundWork& work() { return engine::BackgroundWork::of(player->loop()); }
    // Frames until the condition holds and nothing is left on the engine threads for a while.
    bool run_until(const std::function<bool()>& done, FrameTimes* times, double max_s = 120)
    {
        auto t0 = Clock::now();
        int quiet = 0;
        while (quiet < 20) {
            if (ms_since(t0) > max_s * 1000)
                return false;
            frame(times);
            quiet = done() && work().pending() == 0 ? quiet + 1 : 0;
        }
        return true;
    }
};

const char* side_name(bool wait) { return wait ? "waiting" : "pool"; }

// (d) First starts: each side from an empty data folder, in turns.
void first_start_frames(benchmark::State& state, guida::bench::SyntheticGuide guide, const std::string& tag)
{
    auto silent = engine::log::set_sink(nullptr);
    Content content(tag, guide);
    const fs::path data = fs::temp_directory_path() / ("guida-bench-pictures-" + tag + "-data");
    FrameTimes times[2];
    double took_ms[2] {};
    for (auto _ : state) {
        for (bool wait : { false, true }) {
            fs::remove_all(data);
            Session s(content, data, wait);
            auto t0 = Clock::now();
            if (!s.run_until([&] { return s.ready(); }, &times[wait]))
                state.SkipWithError("the start did not end");
            took_ms[wait] += ms_since(t0);
        }
    }
    fs::remove_all(data);
    engine::log::set_sink(silent);
    const double n = double(state.iterations());
    for (bool wait : { false, true }) {
        const std::string side = side_name(wait);
        state.counters[side + "_longest_ms"] = times[wait].longest();
        state.counters[side + "_p99_ms"] = times[wait].p99();
        state.counters[side + "_start_ms"] = took_ms[wait] / n;
    }
    state.counters["frames"] = double(times[0].ms.size()) / n;
    state.counters["threads"] = double(engine::BackgroundWork::thread_count());
}

void BM_FirstStart300CardsIcons1024(benchmark::State& state)
{
    guida::bench::SyntheticGuide guide;
    guide.cards = 300;
    guide.lists = 15;
    guide.icon_size = 1024;
    first_start_frames(state, guide, "icons1024");
}

void BM_FirstStartIcons7990(benchmark::State& state)
{
    guida::bench::SyntheticGuide guide;
    guide.cards = std::getenv("CARDS") ? std::atoi(std::getenv("CARDS")) : 8;
    guide.lists = 0;
    guide.icon_size = 7990;
    first_start_frames(state, guide, "icons7990");
}

// (a) A card with five large pictures, opened from the server and then again from its files.
void BM_OpenCardWithFiveLargeJpegs(benchmark::State& state)
{
    auto silent = engine::log::set_sink(nullptr);
    guida::bench::SyntheticGuide guide;
    guide.cards = 1; // alone in its category, so the category opens it
    guide.lists = 0;
    guide.gallery_pictures = 5;
    Content content("card", guide);
    for (int k = 0; k < 5; ++k)
        write_bytes(content.dir / "DATA/2/sole/c0/gallery" / (std::string("p") + std::to_string(k) + ".jpg"),
            engine::image::encode_jpg(photo(4000, 3000, k), 85).value());
    const fs::path data = fs::temp_directory_path() / "guida-bench-pictures-card-data";
    FrameTimes times[2][2]; // [wait][again]
    for (auto _ : state) {
        for (bool wait : { false, true }) {
            fs::remove_all(data);
            // First from the server, then in a new start from the stored files.
            for (bool again : { false, true }) {
                Session s(content, data, wait);
                if (!s.run_until([&] { return s.ready(); }, nullptr))
                    state.SkipWithError("the start did not end");
                {
                    engine::FrameLoop::Scope scope(s.player->loop());
                    guida::MANAGER::instance->OnBtn_ShowNotizie(nullptr);
                }
                auto gallery_shown = [&] {
                    auto* card = guida::MANAGER::instance->pnlScheda;
                    if (!card || !card->active())
                        return false;
                    int pictures = 0;
                    for (auto* image : card->find_components_in_subtree<engine::ImageView>(engine::Search::ActiveOnly))
                        if (image->picture() && image->picture()->width() == 4000 && !image->picture()->bitmap().empty())
                            ++pictures;
                    return pictures >= 1;
                };
                if (!s.run_until(gallery_shown, &times[wait][again], 60))
                    state.SkipWithError("the card's pictures did not show");
                if (std::getenv("BENCH_DEBUG"))
                    std::fprintf(stderr, "%s %s: %zu frames\n", side_name(wait), again ? "again" : "first", times[wait][again].ms.size());
            }
        }
    }
    fs::remove_all(data);
    engine::log::set_sink(silent);
    for (bool wait : { false, true })
        for (bool again : { false, true }) {
            const std::string side = std::string(side_name(wait)) + (again ? "_again" : "_first");
            state.counters[side + "_longest_ms"] = times[wait][again].longest();
            state.counters[side + "_p99_ms"] = times[wait][again].p99();
        }
}

// Reading and parsing the six stored documents and decoding the pictures the home shows: what
// no start to the home can do without.
double warm_floor_ms(const fs::path& data)
{
    auto t0 = Clock::now();
    for (auto& entry : fs::recursive_directory_iterator(data))
        if (entry.is_regular_file() && entry.path().extension() == ".json" && entry.path().parent_path().filename() == "jsons") {
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), {});
            auto doc = engine::JsonDocument::parse(text);
            benchmark::DoNotOptimize(doc);
        }
    for (auto& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file())
            continue;
        const std::string where = entry.path().string();
        // The slideshow, the logo and the flags.
        if (where.find("/gallery/") != std::string::npos || where.find("Logo") != std::string::npos
            || where.find("/lingue/") != std::string::npos) {
            auto bitmap = engine::image::decode_file(entry.path(), { 540, 540 });
            benchmark::DoNotOptimize(bitmap);
        }
    }
    return ms_since(t0);
}

void BM_WarmStartToHome(benchmark::State& state)
{
    auto silent = engine::log::set_sink(nullptr);
    const int cards = std::getenv("CARDS") ? std::atoi(std::getenv("CARDS")) : 2000;
    std::unique_ptr<Content> content[2];
    fs::path data[2];
    for (int big : { 1, 0 }) {
        guida::bench::SyntheticGuide guide;
        guide.cards = cards;
        guide.lists = cards / 20;
        guide.icon_size = big ? 512 : 16;
        const std::string tag = big ? "warm512" : "warm16";
        content[big] = std::make_unique<Content>(tag, guide);
        data[big] = fs::temp_directory_path() / ("guida-bench-pictures-" + tag + "-data");
        fs::remove_all(data[big]);
        Session cold(*content[big], data[big], true);
        cold.run_until([&] { return cold.ready(); }, nullptr);
    }
    double home_ms[2] {}, floor_ms[2] {};
    std::size_t decoded_icons = 0;
    for (auto _ : state) {
        for (int big : { 1, 0 }) {
            Session s(*content[big], data[big], false, true);
            auto t0 = Clock::now();
            FrameTimes frames;
            // The home is built once the sixth document has been chosen and read; the loading
            // screen then stays its designed half second more, which is no one's cost.
            auto stages = [] { return guida::MANAGER::instance ? guida::MANAGER::instance->startup_stages.size() : 0; };
            while (stages() < 6 && !s.ready())
                s.frame(std::getenv("BENCH_DEBUG") ? &frames : nullptr);
            s.frame(nullptr);
            home_ms[big] += ms_since(t0);
            while (!s.ready())
                s.frame(nullptr);
            if (std::getenv("BENCH_DEBUG")) {
                double busy = 0;
                for (double f : frames.ms)
                    busy += f;
                std::fprintf(stderr, "%d px icons: %zu frames to the home, %.0f ms in them (waits included)\n", big ? 512 : 16,
                    frames.ms.size(), busy);
            }
            if (big) {
                decoded_icons = 0;
                for (auto& card : guida::MANAGER::instance->list_of_all_schede)
                    decoded_icons += card->icona && !card->icona->bitmap().empty();
            }
            s.player.reset();
            floor_ms[big] += warm_floor_ms(data[big]);
        }
    }
    for (auto& d : data)
        fs::remove_all(d);
    engine::log::set_sink(silent);
    const double n = double(state.iterations());
    state.counters["cards"] = double(cards);
    state.counters["home_ms"] = home_ms[1] / n;
    state.counters["floor_ms"] = floor_ms[1] / n;
    state.counters["ratio_to_floor"] = floor_ms[1] > 0 ? home_ms[1] / floor_ms[1] : 0;
    state.counters["home_16px_ms"] = home_ms[0] / n;
    state.counters["ratio_512_to_16px"] = home_ms[0] > 0 ? home_ms[1] / home_ms[0] : 0;
    state.counters["icons_decoded"] = double(decoded_icons);
}

void BM_FirstStartWithASlowDisk(benchmark::State& state)
{
    auto silent = engine::log::set_sink(nullptr);
    guida::bench::SyntheticGuide guide;
    guide.cards = 300;
    guide.lists = 15;
    Content content("fsync", guide);
    const fs::path data = fs::temp_directory_path() / "guida-bench-pictures-fsync-data";
    double took_ms[2] {};
    long syncs = 0;
    for (auto _ : state) {
        for (int slow : { 1, 0 }) {
            fs::remove_all(data);
            g_extra_sync_us = slow ? 4500 : 0;
            const long before = g_syncs.load();
            Session s(content, data, false, true);
            auto t0 = Clock::now();
            s.run_until([&] { return s.ready(); }, nullptr);
            took_ms[slow] += ms_since(t0);
            if (slow)
                syncs = g_syncs.load() - before;
        }
    }
    g_extra_sync_us = 0;
    fs::remove_all(data);
    engine::log::set_sink(silent);
    const double n = double(state.iterations());
    state.counters["slow_disk_ms"] = took_ms[1] / n;
    state.counters["disk_ms"] = took_ms[0] / n;
    state.counters["ratio"] = took_ms[0] > 0 ? took_ms[1] / took_ms[0] : 0;
    state.counters["fsyncs"] = double(syncs);
}

BENCHMARK(BM_OpenCardWithFiveLargeJpegs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FirstStart300CardsIcons1024)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FirstStartIcons7990)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WarmStartToHome)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstStartWithASlowDisk)->Unit(benchmark::kMillisecond)->Iterations(1);

}

BENCHMARK_MAIN();
