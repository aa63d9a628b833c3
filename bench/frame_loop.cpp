// The engine's own cost per frame: 10,000 active components with a per-frame step and 10,000
// routines each waiting one frame. Reported as nanoseconds per unit of work (a component's step
// or a routine's resume: 20,000 a frame), so the share of a 60 fps frame budget that the engine
// itself takes is plain.
#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"

#include <benchmark/benchmark.h>

namespace {

struct Ticker : engine::Component {
    int ticks { 0 };
    void on_update() override { ++ticks; }
};

struct Holder : engine::Component { };

engine::Routine<> every_frame(int* counter)
{
    for (;;) {
        co_await engine::NextFrame {};
        ++*counter;
    }
}

void BM_FrameLoop(benchmark::State& state)
{
    const int n = int(state.range(0));
    engine::FrameLoop loop;
    auto& container = loop.root().add_child("container");
    Holder* holder = nullptr;
    for (int i = 0; i < n; ++i) {
        std::string name = "n";
        name += std::to_string(i);
        auto& node = container.add_child(name);
        node.add_component<Ticker>();
        if (i == 0)
            holder = &node.add_component<Holder>();
    }
    int resumed = 0;
    for (int i = 0; i < n; ++i)
        holder->start(every_frame(&resumed));
    loop.run_frame(1.0 / 60); // first frame runs the start steps
    for (auto _ : state)
        loop.run_frame(1.0 / 60);
    // Each frame steps n components and resumes n routines.
    state.counters["ns_per_step_or_resume"] = benchmark::Counter(double(state.iterations()) * 2 * n,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["resumed"] = resumed;
}

BENCHMARK(BM_FrameLoop)->Arg(10000)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
