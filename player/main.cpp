// guida: the guide of the municipality, in a window or headless under the automation driver.
#include "player/Player.h"
#include "player/PlayerOptions.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = guida::player::parse_options(args, error);
    if (!options) {
        std::cerr << (error == "help" ? "" : "guida: " + error + "\n") << guida::player::usage();
        return error == "help" ? 0 : 2;
    }
    guida::player::Player player(*options, std::cout);
    return player.run();
}
