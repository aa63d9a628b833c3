// Writes a synthetic municipality's structure into a content folder, for the browser benchmark
// (bench/web_startup.py): write_guide DIR CARDS LISTS.
#include "bench/SyntheticGuide.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_guide DIR CARDS LISTS\n");
        return 2;
    }
    guida::bench::SyntheticGuide g;
    g.cards = std::atoi(argv[2]);
    g.lists = std::atoi(argv[3]);
    std::printf("%zu\n", guida::bench::write_synthetic_guide(argv[1], g));
    return 0;
}
