// Decoding a 512 px icon for the 128 px frame it is shown in, against decoding the whole file,
// in one run and on the same bytes: JPG should gain from the codec's own scaling (goal: at least
// 2x faster), PNG must lose little to the row-by-row reduction (goal: at most 1.2x the time).
#include "engine/media/ImageCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace {

// Two kinds of icon: a photo (smooth shading, edges, a little grain) and the same with heavy
// grain, where entropy decoding, which no scaling saves, takes most of a JPG's time.
engine::Bitmap icon(int side, unsigned grain_bits)
{
    engine::Bitmap bitmap(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            const unsigned noise = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> (32 - grain_bits);
            const bool inside = (x - 256) * (x - 256) + (y - 200) * (y - 200) < 120 * 120;
            p[0] = std::uint8_t(std::clamp(110 + 90 * std::sin(x * 0.02) + (inside ? 40 : 0) + noise, 0.0, 255.0));
            p[1] = std::uint8_t(std::clamp(120 + 80 * std::cos(y * 0.03) + noise, 0.0, 255.0));
            p[2] = std::uint8_t(std::clamp((x + y) / 4.0 + (inside ? 0 : 60) + noise, 0.0, 255.0));
            p[3] = 255;
        }
    return bitmap;
}

engine::Bytes file_of(engine::ImageFormat format, unsigned grain_bits)
{
    const engine::Bitmap bitmap = icon(512, grain_bits);
    return format == engine::ImageFormat::Png ? engine::image::encode_png(bitmap).value() : engine::image::encode_jpg(bitmap, 85).value();
}

void BM_ScaledOverFull(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto format = state.range(0) == 0 ? engine::ImageFormat::Png : engine::ImageFormat::Jpg;
    const unsigned grain = state.range(1) == 0 ? 2 : 5;
    const engine::Bytes file = file_of(format, grain);
    Clock::duration scaled {}, full {};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(engine::image::decode(file, { 128, 128 }));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(engine::image::decode(file));
        auto t2 = Clock::now();
        scaled += t1 - t0;
        full += t2 - t1;
    }
    const double scaled_us = std::chrono::duration<double, std::micro>(scaled).count() / double(state.iterations());
    const double full_us = std::chrono::duration<double, std::micro>(full).count() / double(state.iterations());
    state.SetLabel(std::string(format == engine::ImageFormat::Png ? "png" : "jpg") + " 512 -> 128, "
        + (grain == 2 ? "photo" : "heavy grain") + ", " + std::to_string(file.size() / 1024) + " KB");
    state.counters["scaled_us"] = scaled_us;
    state.counters["full_us"] = full_us;
    // Scaled time over full time: PNG goal <= 1.2, JPG goal <= 0.5.
    state.counters["ratio"] = full_us > 0 ? scaled_us / full_us : 0;
}

BENCHMARK(BM_ScaledOverFull)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 0, 1 })->Args({ 1, 1 })->MinTime(1.0);

}

BENCHMARK_MAIN();
