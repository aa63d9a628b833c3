// What a stored-icon hit of the picture cache costs against the floor of reading and decoding
// the same file by hand: the cache's own work (path checks, the existence test, the Picture)
// should stay a small share of it. BM_HitOverFloor measures both in one run and reports the ratio.
#include "app/network/zb_WebRequest.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/SETTINGS.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/media/ImageCodec.h"
#include "engine/storage/DataFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

class Caller : public engine::Component { };

// A data folder holding one stored icon, and a loop with the service and a caller.
class IconBench {
public:
    explicit IconBench(int side)
    {
        std::string pattern = (fs::temp_directory_path() / "guida-bench-icons-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        m_data = std::make_unique<engine::DataFolder>(m_dir.string());
        m_folder = m_data->root() + "/2/foto/7/";
        m_path = m_folder + m_name;

        engine::Bitmap bitmap(side, side);
        for (std::size_t i = 0; i < bitmap.rgba.size(); ++i)
            bitmap.rgba[i] = std::uint8_t((i * 37) ^ (i >> 7));
        (void)m_data->create_folders(m_folder);
        (void)m_data->write_atomic(m_path, engine::image::encode_png(bitmap).value());

        m_service = &m_loop.root().add_child("[ MANAGER ]").add_component<guida::zb_WebRequest>();
        m_caller = &m_loop.root().add_child("Caller").add_component<Caller>();
        guida::install_platform({ &m_loop, m_data.get(), nullptr, nullptr, nullptr, nullptr, nullptr });
    }
    ~IconBench()
    {
        guida::install_platform({});
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // One icon through the cache; the stored copy answers inside the starting call.
    engine::PicturePtr hit()
    {
        engine::PicturePtr got;
        m_caller->start(m_service->ScaricaCaricaSprite("http://127.0.0.1:1/unused.png", m_folder, m_name,
            [&got](engine::PicturePtr p) { got = std::move(p); }));
        return got;
    }

    // The same file read and decoded with nothing around it.
    engine::PicturePtr floor()
    {
        auto bytes = m_data->read_bytes(m_path);
        auto bitmap = engine::image::decode(bytes.value());
        return engine::Picture::from_bitmap(std::move(bitmap).value(), m_path);
    }

private:
    fs::path m_dir;
    std::unique_ptr<engine::DataFolder> m_data;
    engine::FrameLoop m_loop;
    guida::zb_WebRequest* m_service { nullptr };
    Caller* m_caller { nullptr };
    std::string m_folder;
    std::string m_name { "T1|THUMB.PNG" };
    std::string m_path;
};

void BM_IconHit(benchmark::State& state)
{
    IconBench bench(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.hit());
}

void BM_ReadDecodeFloor(benchmark::State& state)
{
    IconBench bench(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.floor());
}

void BM_HitOverFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    IconBench bench(int(state.range(0)));
    Clock::duration hit {}, floor {};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(bench.hit());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(bench.floor());
        auto t2 = Clock::now();
        hit += t1 - t0;
        floor += t2 - t1;
    }
    double hit_us = std::chrono::duration<double, std::micro>(hit).count() / double(state.iterations());
    double floor_us = std::chrono::duration<double, std::micro>(floor).count() / double(state.iterations());
    state.counters["hit_us"] = hit_us;
    state.counters["floor_us"] = floor_us;
    state.counters["ratio"] = floor_us > 0 ? hit_us / floor_us : 0;
}

BENCHMARK(BM_IconHit)->Arg(64)->Arg(256);
BENCHMARK(BM_ReadDecodeFloor)->Arg(64)->Arg(256);
BENCHMARK(BM_HitOverFloor)->Arg(64)->Arg(256);

}

BENCHMARK_MAIN();
