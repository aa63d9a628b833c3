// Frames per second of the offscreen renderer at 1080 x 1920: a list of 1000 rows (picture and
// two labels each) scrolling behind a mask, and a screen where all 1000 tiles show at once.
// Each case also reports its frame time over the floor of clearing and reading back the same
// surface, measured in the same run.
#include "engine/core/FrameLoop.h"
#include "engine/media/Picture.h"
#include "engine/render/Offscreen.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Mask.h"
#include "engine/ui/TextLabel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

using namespace engine;

namespace {

// Both benchmarks follow one path: time an empty loop on the surface, build the scene from rows,
// run the timed loop, then turn the total into counters. The floor and the scene share one
// Offscreen and one screen size, so their ratio compares equal pixel counts. Building the scene
// and measuring the floor stay outside the timed loop.
constexpr int screen_w = 1080, screen_h = 1920;

PicturePtr thumbnail()
{
    Bitmap b(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            auto* p = b.pixel(x, y);
            // The largest index gives 127 * 2 = 254, so both ramps fit a byte; a bitmap wider or
            // taller than 128 would wrap.
            p[0] = std::uint8_t(x * 2), p[1] = std::uint8_t(y * 2), p[2] = 160, p[3] = 255;
        }
    return Picture::from_bitmap(std::move(b), "thumbnail");
}

// Takes y downwards from the parent's top edge; the anchor { 0, 1 } and the negated y turn that
// into the engine's upward axis.
Node& place(Node& parent, const std::string& name, float x, float y, float w, float h)
{
    Node& n = parent.add_child(name);
    n.place({ 0, 1 }, { w, h }, { x, -y });
    return n;
}

// Everything scales from h, so one function serves both scenes. A list row with h = 156 gets a 140
// unit picture and labels 1080 - 156 - 8 = 916 wide; a 54 x 38.4 tile leaves its labels 7.6. w
// must exceed h + 8, or the labels have no width.
void row(Node& parent, int i, float x, float y, float w, float h, const PicturePtr& picture)
{
    Node& r = place(parent, "Voce", x, y, w, h);
    r.add_component<ImageView>().set_color({ 1, 1, 1, 1 });
    auto& image = place(r, "image", 8, 8, h - 16, h - 16).add_component<ImageView>(picture);
    image.set_corner_radius(12);
    auto& title = place(r, "title", h, 8, w - h - 8, h * 0.45f).add_component<TextLabel>("Voce numero " + std::to_string(i));
    title.set_font_size(h * 0.3f);
    title.set_bold(true);
    auto& body = place(r, "body", h, h * 0.5f, w - h - 8, h * 0.45f)
                     .add_component<TextLabel>("Via Roma " + std::to_string(i) + ", <color=#c00000>aperto</color>");
    body.set_font_size(h * 0.22f);
}

// Mean seconds of one round. It captures after each render as run_frames does, so the readback
// cost is on both sides of the ratio.
double clear_floor_seconds(Offscreen& out, FrameLoop& empty)
{
    constexpr int rounds = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        out.render(empty);
        benchmark::DoNotOptimize(out.capture());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void report(benchmark::State& state, double floor, double seconds)
{
    // The lower bound of 1 avoids dividing by zero when no iteration ran. For example, 500
    // iterations in 2 s give 0.004 s a frame, so 250 fps, and twice a floor of 0.002 s.
    const double frame = seconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["fps"] = 1 / frame;
    state.counters["frame_over_floor"] = frame / floor;
}

// Renders and reads back one frame per iteration; returns the seconds the iterations took.
template<class Step>
double run_frames(benchmark::State& state, Offscreen& out, FrameLoop& loop, Step step)
{
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step();
        out.render(loop);
        benchmark::DoNotOptimize(out.capture());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScrollingList(benchmark::State& state)
{
    FrameLoop loop;
    loop.set_screen({ screen_w, screen_h }, 1);
    auto out = std::move(Offscreen::create(screen_w, screen_h)).value();
    out->follow(loop);
    FrameLoop empty;
    empty.set_screen({ screen_w, screen_h }, 1);
    const double floor = clear_floor_seconds(*out, empty);

    Node& viewport = place(loop.root(), "viewport", 0, 0, screen_w, screen_h);
    viewport.add_component<Mask>();
    const float row_h = 160;
    Node& content = place(viewport, "content", 0, 0, screen_w, row_h * 1000);
    auto picture = thumbnail();
    for (int i = 0; i < 1000; ++i)
        row(content, i, 0, float(i) * row_h, screen_w, row_h - 4, picture);

    float offset = 0;
    double seconds = run_frames(state, *out, loop, [&] {
        // 40 units a frame: new rows come into view every few frames.
        offset += 40;
        // The last offset is 160000 - 1920 = 158080, reached exactly after 3952 steps; the next
        // step starts again from the top.
        if (offset > row_h * 1000 - screen_h)
            offset = 0;
        content.set_anchored_position({ 0, offset });
    });
    report(state, floor, seconds);
}

void BM_ThousandTilesShown(benchmark::State& state)
{
    FrameLoop loop;
    loop.set_screen({ screen_w, screen_h }, 1);
    auto out = std::move(Offscreen::create(screen_w, screen_h)).value();
    out->follow(loop);
    FrameLoop empty;
    empty.set_screen({ screen_w, screen_h }, 1);
    const double floor = clear_floor_seconds(*out, empty);

    auto picture = thumbnail();
    const int columns = 20, rows = 50;
    const float w = float(screen_w) / columns, h = float(screen_h) / rows;
    // Fills row by row: i = 23 lands in column 3, row 1, at x = 162, y = 38.4.
    for (int i = 0; i < columns * rows; ++i)
        row(loop.root(), i, float(i % columns) * w, float(i / columns) * h, w, h, picture);

    // The empty step leaves the scene unchanged between frames.
    double seconds = run_frames(state, *out, loop, [] {});
    report(state, floor, seconds);
}

}

BENCHMARK(BM_ScrollingList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandTilesShown)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
