// Peak memory of the guide, as the maximum resident size of a player run in a child process
// against the in-process content service, every number of one run:
// - a warm start of 2,000 cards whose icons are 512 px (goal: at most 150 MB), beside the same
//   start with 16 px icons (the floor: everything but the pictures) and the bytes the icons
//   would take decoded at their stored size;
// - a first start whose every icon is a 7,990 x 7,990 PNG of 186 KB, just under the pixel cap
//   (goal: at most 250 MB), with its time, beside the same first start with 16 px icons.
// Usage: bench_picture_memory [CARDS] [HUGE_CARDS]   (defaults 2000 and 100)
#include "SyntheticGuide.h"

#include "engine/media/ImageCodec.h"
#include "server/ContentServer.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path temp_folder()
{
    std::string pattern = (fs::temp_directory_path() / "guida-bench-memory-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A plain RGB picture written row by row: one colour compresses about a thousand to one, which
// is how a picture of 7,990 x 7,990 pixels fits in 186 KB.
std::vector<std::uint8_t> plain_png(int side)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(std::size_t(side) * 3);
    for (std::size_t i = 0; i < row.size(); i += 3) {
        row[i] = 40;
        row[i + 1] = 120;
        row[i + 2] = 200;
    }
    for (int y = 0; y < side; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every icon of the guide becomes the same file.
void replace_icons(const fs::path& content, const std::vector<std::uint8_t>& bytes)
{
    for (auto& entry : fs::recursive_directory_iterator(content / "DATA" / "2"))
        if (entry.is_regular_file() && (entry.path().filename() == "i.png" || entry.path().filename() == "l.png"))
            write_bytes(entry.path(), bytes);
}

struct Run {
    double peak_mb { 0 };
    double seconds { 0 };
    int status { -1 };
};

// One start of the player, headless, until the start-up has ended.
Run run_player(const std::string& service, const fs::path& data, const fs::path& script)
{
    std::vector<std::string> args { GUIDA_PLAYER_PATH, "--headless", "--service", service, "--comune", "2", "--data", data.string(),
        "--script", script.string() };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.peak_mb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Guide {
    fs::path content;
    fs::path data;
};

Guide make_guide(const fs::path& root, const std::string& name, int cards, int lists)
{
    Guide g { root / name / "content", root / name / "data" };
    guida::bench::SyntheticGuide shape;
    shape.cards = cards;
    shape.lists = lists;
    shape.icon_size = 16;
    guida::bench::write_synthetic_guide(g.content, shape);
    fs::create_directories(g.data);
    return g;
}

void report(const std::string& what, const Run& run)
{
    std::printf("%-48s peak %8.1f MB   %7.2f s%s\n", what.c_str(), run.peak_mb, run.seconds, run.status == 0 ? "" : "   (player failed)");
}

}

int main(int argc, char** argv)
{
    const int cards = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int huge_cards = argc > 2 ? std::atoi(argv[2]) : 100;
    const fs::path root = temp_folder();
    const fs::path script = root / "script.txt";
    std::ofstream(script) << "ready 600\nquit\n";

    // Warm start: a first start fills the picture cache, the second is measured.
    Guide icons512 = make_guide(root, "icons512", cards, cards / 20);
    const auto icon512 = [] {
        engine::Bitmap b(512, 512);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                std::uint8_t* p = b.pixel(x, y);
                p[0] = std::uint8_t(x / 2);
                p[1] = std::uint8_t(y / 2);
                p[2] = std::uint8_t((x ^ y) & 255);
                p[3] = 255;
            }
        return engine::image::encode_png(b).value();
    }();
    replace_icons(icons512.content, icon512);
    Guide icons16 = make_guide(root, "icons16", cards, cards / 20);

    std::printf("warm start, %d cards and %d lists\n", cards, cards / 20);
    double warm_peak = 0;
    for (Guide* g : { &icons16, &icons512 }) {
        guida::ContentServer server(g->content);
        server.start();
        (void)run_player(server.base_url(), g->data, script);
        Run warm = run_player(server.base_url(), g->data, script);
        report(g == &icons16 ? "  16 px icons (floor)" : "  512 px icons (goal <= 150 MB)", warm);
        if (g == &icons512)
            warm_peak = warm.peak_mb;
    }
    const double stored_size_mb = double(cards + cards / 20) * 512.0 * 512.0 * 4.0 / (1024.0 * 1024.0);
    std::printf("  the same icons decoded at their stored size: %.1f MB\n", stored_size_mb);

    std::printf("first start, %d cards whose icons are 7990 x 7990 PNG\n", huge_cards);
    Guide huge = make_guide(root, "huge", huge_cards, huge_cards / 20);
    const auto huge_png = plain_png(7990);
    std::printf("  the PNG: %zu bytes\n", huge_png.size());
    replace_icons(huge.content, huge_png);
    Guide small = make_guide(root, "small", huge_cards, huge_cards / 20);
    double huge_peak = 0;
    for (Guide* g : { &small, &huge }) {
        guida::ContentServer server(g->content);
        server.start();
        Run first = run_player(server.base_url(), g->data, script);
        report(g == &small ? "  16 px icons (floor)" : "  7990 px icons (goal <= 250 MB)", first);
        if (g == &huge)
            huge_peak = first.peak_mb;
    }
    std::printf("goals: warm %s, huge first start %s\n", warm_peak <= 150 ? "met" : "MISSED", huge_peak <= 250 ? "met" : "MISSED");

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
