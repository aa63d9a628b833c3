// Peak memory of decoding a 7,999 x 7,999 progressive JPG (4:4:4, libjpeg's 10-scan script) for
// a 512 px frame: with the coefficient bound (goal: at most 100 MB, or refused within 1 s)
// against the same decode with the bound lifted, in one run. The file is made with libjpeg at
// the start; each decode runs in a child process, whose peak resident size is read from
// /proc after a reset, so the parent's own pages and the encoder's do not count.
#include "engine/media/ImageCodec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int side = 7999;

engine::Bytes progressive_file()
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = side;
    info.image_height = side;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(side) * 3);
    while (info.next_scanline < info.image_height) {
        const unsigned y = info.next_scanline;
        for (unsigned x = 0; x < unsigned(side); ++x) {
            const unsigned grain = (x * 2654435761u ^ y * 40503u) >> 28;
            row[x * 3] = (unsigned char)((x / 32 + grain) & 0xff);
            row[x * 3 + 1] = (unsigned char)((y / 32 + grain) & 0xff);
            row[x * 3 + 2] = (unsigned char)(((x + y) / 64) & 0xff);
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    engine::Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

const engine::Bytes& file()
{
    static const engine::Bytes bytes = progressive_file();
    return bytes;
}

long status_kb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
    return -1;
}

struct Outcome {
    double peak_mb { 0 };
    double ms { 0 };
    bool decoded { false };
};

// One decode in a child; the parent waits for its figures.
Outcome decode_in_child(std::uint64_t bound)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        engine::image::set_max_jpg_coefficient_bytes(bound);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
        const long before = status_kb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const bool decoded = engine::image::decode(file(), { 512, 512, 0 }).ok();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        Outcome o { double(status_kb("VmHWM:") - before) / 1024, ms, decoded };
        if (write(fds[1], &o, sizeof o) != ssize_t(sizeof o))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Outcome o;
    if (read(fds[0], &o, sizeof o) != ssize_t(sizeof o))
        o = {};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return o;
}

void BM_ProgressiveJpgPeak(benchmark::State& state)
{
    const std::size_t bytes = file().size();
    Outcome bounded, unbounded;
    for (auto _ : state) {
        bounded = decode_in_child(engine::image::max_jpg_coefficient_bytes());
        unbounded = decode_in_child(std::numeric_limits<std::uint64_t>::max());
    }
    state.SetLabel(std::to_string(side) + "x" + std::to_string(side) + " progressive 4:4:4, " + std::to_string(bytes >> 20)
        + " MB, for 512 px; bounded " + (bounded.decoded ? "decoded" : "refused"));
    state.counters["bounded_peak_mb"] = bounded.peak_mb;
    state.counters["bounded_ms"] = bounded.ms;
    state.counters["unbounded_peak_mb"] = unbounded.peak_mb;
    state.counters["unbounded_ms"] = unbounded.ms;
    state.counters["peak_ratio"] = unbounded.peak_mb > 0 ? bounded.peak_mb / unbounded.peak_mb : 0;
}

BENCHMARK(BM_ProgressiveJpgPeak)->Iterations(1)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
