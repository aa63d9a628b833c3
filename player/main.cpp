// guida: the guide of the municipality, in a window or headless under the automation driver.
#include "player/Player.h"
#include "player/PlayerOptions.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = guida::player::parse_options(args, error);
    if (!options) {
        if (error == "help") {
            std::cout << guida::player::help();
            return 0;
        }
        std::cerr << "guida: " << error << "\n" << guida::player::usage();
        return 2;
    }
    // Before the guide starts: a script that cannot be read leaves nothing behind.
    if (options->script && *options->script != "-" && !std::ifstream(*options->script)) {
        std::cerr << "guida: cannot read " << *options->script << '\n';
        return 2;
    }
    guida::player::Player player(*options, std::cout);
    return player.run();
}
