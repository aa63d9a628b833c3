// What the player was asked to do: the command line, parsed.
#pragma once

#include "app/content/Directions.h"

#include <optional>
#include <string>
#include <vector>

namespace guida::player {

struct PlayerOptions {
    bool headless { false };
    bool real_time { false };     // headless frames follow the clock and sleep while idle
    bool dev { false };
    bool debug { false };
    bool screen_reader { false }; // on for this run, whatever the stored preference says
    bool system_push { false };   // the system's push client (make_system_push) over the recording one
    bool reduced_motion { false }; // the system's request for less motion
    std::optional<std::string> service;
    std::optional<std::string> comune;
    std::optional<std::string> data;
    std::optional<std::string> probe;
    std::optional<std::string> ca_file; // certificate authorities for TLS, over the system's
    std::optional<std::string> script; // a file, or "-" for standard input
    std::optional<std::string> shots;  // folder of screenshots taken by `screenshot NAME`
    std::optional<int> interfaces;     // highest interface variant offered
    std::optional<float> text_scale;   // 1 to 2: the platform's font scale, over the stored one
    std::optional<std::string> now;    // "YYYY-MM-DDTHH:MM": the clock stands at this local time
    std::optional<std::string> open;   // a card's folder: the guide opens at it (a shared link)
    // Set by the browser build from the browser: where "Indicazioni" goes, and whether
    // "Condividi" hands the link to the system's share sheet (printed as a `share` event).
    guida::MapsPlatform maps { guida::MapsPlatform::Desktop };
    bool share_sheet { false };
    std::string system_language;       // the system's language tag ("de"); empty: the desktop's in a window
    double dt { 1.0 / 60.0 };
    int width { 540 };
    int height { 960 };
};

// Parses argv; on an argument it cannot use, returns nullopt and sets `error`.
std::optional<PlayerOptions> parse_options(const std::vector<std::string>& args, std::string& error);

std::string usage();
// Every option and script command, a line each (guida --help).
std::string help();

}
