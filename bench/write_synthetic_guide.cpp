// Writes a synthetic municipality (SyntheticGuide) into a content folder, for benchmarks that
// run the real programs: write_synthetic_guide DIR CARDS [LISTS] [ICON_SIZE].
#include "bench/SyntheticGuide.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: write_synthetic_guide DIR CARDS [LISTS] [ICON_SIZE]\n";
        return 2;
    }
    guida::bench::SyntheticGuide guide;
    guide.cards = std::atoi(argv[2]);
    guide.lists = argc > 3 ? std::atoi(argv[3]) : guide.cards / 20;
    guide.icon_size = argc > 4 ? std::atoi(argv[4]) : guide.icon_size;
    std::size_t bytes = guida::bench::write_synthetic_guide(argv[1], guide);
    std::cout << "structure of " << guide.cards << " cards: " << bytes << " bytes\n";
    return 0;
}
