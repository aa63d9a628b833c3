// Text layout of one word without a break opportunity against ordinary prose of the same length,
// measured with the renderer's font metrics (DejaVu Sans through SDL_ttf) in one run, the two laid
// out in turn: a description's fit (its preferred height: one size, words cut where they must be)
// and a caption's (two lines, shrinking between two sizes before it cuts). Goal: the word costs
// at most 2 times the prose, in time and in peak heap, at 1k, 10k and 100k characters.
#include "engine/render/FontMetrics.h"
#include "engine/render/Fonts.h"
#include "engine/ui/Hyphenator.h"
#include "engine/ui/TextLayout.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// Heap in use and its peak, for the memory side: every operator new of the program goes here.
namespace {
std::atomic<std::size_t> g_live { 0 };
std::atomic<std::size_t> g_peak { 0 };

void* counted(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t live = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) { }
    return p;
}

void uncounted(void* p)
{
    if (!p)
        return;
    g_live.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
}

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

using Clock = std::chrono::steady_clock;

std::string word_of(std::size_t length)
{
    static const std::string letters = "abcdefghilmnopqrstuvz";
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out += letters[(i * 7 + i / 13) % letters.size()];
    return out;
}

std::string prose_of(std::size_t length)
{
    static const std::string sentence = "Il centro storico conserva le mura medievali, la chiesa parrocchiale e un "
                                        "piccolo museo della civiltà contadina, aperto la domenica mattina. ";
    std::string out;
    while (out.size() < length)
        out += sentence;
    out.resize(length);
    return out;
}

engine::TextFitting fitting(bool caption)
{
    engine::TextFitting f;
    f.max_size = caption ? 22 : 16;
    f.min_size = caption ? 11 : 16;
    f.width = caption ? 300 : 360;
    f.height = caption ? 60 : 0;
    f.max_lines = caption ? 2 : 0;
    f.language = "it";
    return f;
}

struct Cost {
    Clock::duration time {};
    std::size_t peak { 0 };
};

void lay_out(const std::string& text, const engine::TextFitting& f, engine::TextMetrics& metrics, Cost& cost)
{
    const std::size_t before = g_live.load();
    g_peak.store(before);
    const auto start = Clock::now();
    benchmark::DoNotOptimize(engine::TextLayout::fit(text, f, metrics));
    cost.time += Clock::now() - start;
    cost.peak = std::max(cost.peak, g_peak.load() - before);
}

void BM_WordAgainstProse(benchmark::State& state)
{
    static std::unique_ptr<engine::Fonts> fonts = engine::Fonts::open().value();
    engine::FontMetrics metrics(*fonts);
    engine::Hyphenator::for_language("it").available(); // read before timing
    const std::size_t length = std::size_t(state.range(0));
    const bool caption = state.range(1) != 0;
    const std::string word = word_of(length), prose = prose_of(length);
    const engine::TextFitting f = fitting(caption);
    Cost word_cost, prose_cost;
    for (auto _ : state) {
        lay_out(word, f, metrics, word_cost);
        lay_out(prose, f, metrics, prose_cost);
    }
    auto ms = [&](const Cost& c) { return std::chrono::duration<double, std::milli>(c.time).count() / double(state.iterations()); };
    state.SetLabel(std::string(caption ? "caption, two lines" : "description") + ", " + std::to_string(length) + " characters");
    state.counters["word_ms"] = ms(word_cost);
    state.counters["prose_ms"] = ms(prose_cost);
    state.counters["time_ratio"] = ms(word_cost) / std::max(ms(prose_cost), 1e-9);
    state.counters["word_kb"] = double(word_cost.peak) / 1024;
    state.counters["prose_kb"] = double(prose_cost.peak) / 1024;
    state.counters["memory_ratio"] = double(word_cost.peak) / double(std::max<std::size_t>(prose_cost.peak, 1));
}

BENCHMARK(BM_WordAgainstProse)
    ->ArgsProduct({ { 1000, 10000, 100000 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}

BENCHMARK_MAIN();
