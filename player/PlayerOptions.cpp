/*
 * Turns the command line into a PlayerOptions and holds the help texts. parse_options() walks the
 * arguments once: plain switches set a flag, while the others take the next argument, check it and
 * store it. The first bad argument ends the parse with nullopt and one message in the caller's
 * string, so a half-filled result is never returned. Checks cover the form of a value; what it
 * means, such as whether a card folder exists, is found out when the player runs.
 */
#include "player/PlayerOptions.h"

#include "app/content/CivilDate.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace guida::player {

std::string usage()
{
    // Ends with a newline because help() puts its own text straight after it.
    return "usage: guida [--headless [--real-time]] [--dev] [--debug] [--service URL] [--comune N] [--data DIR]\n"
           "             [--probe URL] [--script FILE|-] [--dt S] [--size WxH] [--shots DIR] [--interfaces N]\n"
           "             [--text-scale F] [--language TAG] [--ca FILE] [--screen-reader] [--reduced-motion]\n"
           "             [--now YYYY-MM-DDTHH:MM] [--open FOLDER]\n";
}

std::string help()
{
    // Starts from usage(), so a new option has to be added in both texts, and to the long
    // condition in parse_options() if it takes a value.
    return usage()
        + "\n"
          "The municipality's guide, in a window, or headless under a script of commands.\n"
          "\n"
          "Options:\n"
          "  --headless         no window: frames at a fixed step, screens drawn offscreen\n"
          "  --real-time        with --headless, frames follow the clock and sleep while\n"
          "                     nothing happens, as in a window (for benchmarks)\n"
          "  --dev              the development environment: its log lines are written\n"
          "  --debug            with --dev, the development-mode log lines too\n"
          "  --service URL      the content service (scheme, host, port); the script is URL/APP/manager.php\n"
          "  --comune N         the municipality number\n"
          "  --data DIR         the app's data folder (default $XDG_DATA_HOME/guida)\n"
          "  --probe URL        the page the reachability probe asks for\n"
          "  --script FILE|-    runs the commands of FILE (or standard input), prints events, exits;\n"
          "                     in a window too, whose frames follow the display\n"
          "  --dt S             seconds of frame time per headless frame (default 1/60)\n"
          "  --size WxH         the window or screen in pixels (default 540x960)\n"
          "  --shots DIR        folder of the screenshots a script takes\n"
          "  --interfaces N     the highest interface variant offered\n"
          "  --text-scale F     text size from 1 to 2, over the stored preference\n"
          "  --language TAG     the system's language (it, en, de), chosen at a first start when the guide has it\n"
          "  --screen-reader    the screen reader on for this run (speaks what the focus reaches)\n"
          "  --reduced-motion   the system asks for reduced motion: the slideshow does not turn by itself\n"
          "  --now T            the clock stands at local time T (YYYY-MM-DDTHH:MM; TZ sets the zone otherwise)\n"
          "  --open FOLDER      opens the guide at the card of that folder, as a shared link does\n"
          "  -h, --help         this help\n"
          "\n"
          "Script commands (one a line, # starts a comment):\n"
          "  frames N                   run N frames (on the clock, each at most a present apart)\n"
          "  seconds S                  run frames for S seconds of frame time (on the clock,\n"
          "                             sleeping while nothing happens)\n"
          "  ready [S]                  run until the start-up ends (at most S s, default 120)\n"
          "  until PATH VALUE [S]       run until a state field (a dotted path) has VALUE\n"
          "  settle [S]                 run until the screen is complete: no request in flight, no\n"
          "                             screen being built (at most S s, default 20)\n"
          "  tap NAME[#K]               press the button of the K-th active node named NAME\n"
          "  click X Y                  a pointer press and release at window pixel X, Y\n"
          "  touch down|move|up ID X Y  one finger goes down, moves or lifts\n"
          "  key NAME                   N LEFT RIGHT UP DOWN ESCAPE BACK BACKSPACE TAB SHIFT_TAB ENTER SPACE PAGEUP PAGEDOWN\n"
          "  type TEXT                  type the rest of the line into the focused text field\n"
          "  drag NAME DX DY            finger 0 drags from the node's centre\n"
          "  pinch NAME D0 D1           two fingers spread from D0 to D1 pixels apart\n"
          "  wheel NAME DELTA           the mouse wheel over the node\n"
          "  opener fail|ok             the URL opener reports failure or success\n"
          "  clipboard ok|fail|later    copies succeed, fail, or wait for clipboard-answer (as the browser's page)\n"
          "  clipboard-answer copied|refused  the answer to the copy waiting for one\n"
          "  open-link ADDRESS          opens the card a shared link names (\"#scheda=FOLDER\"), as --open does\n"
          "  push-permission granted|refused  the push client's next answer\n"
          "  push-click [FOLDER]        a tapped notification (naming a card's folder)\n"
          "  now T                      the clock stands at local time T (YYYY-MM-DDTHH:MM)\n"
          "  webview-navigate URL       the in-app web view now shows URL\n"
          "  browser-message TEXT       the in-app web view delivers a script message\n"
          "  dump                       print the node tree\n"
          "  state                      print the app's state, with what the frames cost since the last\n"
          "  screenshot FILE            draw the screen into a PNG file\n"
          "  hide-text on|off           draw frames without any text, or with it again\n"
          "  quit                       end the run\n";
}

namespace {

// The whole text is one number.
bool whole_int(std::string_view text, int& out)
{
    // from_chars accepts a leading minus but no plus sign or space, and reports an empty text or a
    // number too large for int through ec. Comparing the end pointer refuses leftovers such as
    // "12x". It needs no terminating null, so it can read a slice of a longer string.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc {} && end == text.data() + text.size();
}

bool web_address(const std::string& text)
{
    for (std::string_view scheme : { "http://", "https://" })
        if (text.starts_with(scheme) && text.size() > scheme.size())
            return true;
    return false;
}

}

// Whenever nullopt is returned, error has been set; on success it is left untouched, so the result
// and not the string tells whether parsing worked. A repeated option overwrites the earlier value,
// so the last one counts.
std::optional<PlayerOptions> parse_options(const std::vector<std::string>& args, std::string& error)
{
    PlayerOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advancing i here makes the loop skip the value it has just handed out. The next argument
        // is taken whatever it looks like: in "--data --dev" the folder is "--dev" and the switch
        // is not set. The reference a still names the option afterwards, since it is bound to the
        // element and not to the index.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--headless")
            o.headless = true;
        else if (a == "--real-time")
            o.real_time = true;
        else if (a == "--dev")
            o.dev = true;
        else if (a == "--debug")
            o.debug = true;
        else if (a == "--screen-reader")
            o.screen_reader = true;
        else if (a == "--reduced-motion")
            o.reduced_motion = true;
        else if (a == "--service" || a == "--comune" || a == "--data" || a == "--probe" || a == "--script" || a == "--shots"
            || a == "--dt" || a == "--size" || a == "--interfaces" || a == "--text-scale" || a == "--ca" || a == "--language"
            || a == "--now" || a == "--open") {
            // The value is fetched once for the whole group, and the checks shared by several
            // options come before the chain that stores it.
            auto v = value();
            if (!v)
                return std::nullopt;
            if ((a == "--service" || a == "--probe") && !web_address(*v)) {
                error = a + " takes an http or https address";
                return std::nullopt;
            }
            if ((a == "--data" || a == "--script" || a == "--shots") && v->empty()) {
                error = a + (a == "--script" ? " takes a file, or - for standard input" : " takes a folder");
                return std::nullopt;
            }
            if (a == "--service")
                o.service = *v;
            else if (a == "--comune") {
                // Kept as text, so leading zeros survive and no numeric limit applies: "007" stays
                // "007". A sign or a space is refused because only digits pass.
                if (v->empty() || v->find_first_not_of("0123456789") != std::string::npos) {
                    error = "--comune takes a municipality number";
                    return std::nullopt;
                }
                o.comune = *v;
            } else if (a == "--data")
                o.data = *v;
            else if (a == "--probe")
                o.probe = *v;
            else if (a == "--ca")
                o.ca_file = *v;
            else if (a == "--now") {
                // Parsed here only to refuse a bad time early; the text itself is stored, and the
                // player parses it again when it sets the clock.
                if (!LocalMoment::parse(*v)) {
                    error = "--now takes a local time YYYY-MM-DDTHH:MM";
                    return std::nullopt;
                }
                o.now = *v;
            } else if (a == "--open") {
                // An empty folder could not work later, because the player reads an empty pending
                // folder as nothing to open.
                if (v->empty()) {
                    error = "--open takes a card's folder";
                    return std::nullopt;
                }
                o.open = *v;
            }
            else if (a == "--script")
                o.script = *v;
            else if (a == "--shots")
                o.shots = *v;
            else if (a == "--dt") {
                char* end = nullptr;
                double dt = std::strtod(v->c_str(), &end);
                // The number must reach the end of the text, so "0.02s" is refused. An empty value
                // converts to 0 and fails the range test. The range is written as a negated
                // condition so that NaN, for which every comparison is false, is refused too;
                // exactly 1 is allowed.
                if (!end || *end || !(dt > 0 && dt <= 1)) {
                    error = "--dt takes seconds between 0 and 1";
                    return std::nullopt;
                }
                o.dt = dt;
            } else if (a == "--size") {
                auto x = v->find('x');
                int w = 0, h = 0;
                // "540x960" splits at index 3 into 540 and 960. The missing "x" is tested first
                // because the slices below rely on its position. A second "x", as in "540x960x2",
                // stays in the height and makes whole_int() fail. Each side may be from 64 to 8192
                // pixels, both included.
                if (x == std::string::npos || !whole_int(std::string_view(*v).substr(0, x), w)
                    || !whole_int(std::string_view(*v).substr(x + 1), h) || w < 64 || h < 64 || w > 8192 || h > 8192) {
                    error = "--size takes WxH";
                    return std::nullopt;
                }
                o.width = w;
                o.height = h;
            } else if (a == "--language") {
                // Checks the shape only: two to eight ASCII letters, hyphens or underscores.
                // "pt-BR" passes with five characters, while "es-419" fails on its digits.
                const bool tag = v->size() >= 2 && v->size() <= 8
                    && std::all_of(v->begin(), v->end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'; });
                if (!tag) {
                    error = "--language takes a language tag (it, en, de)";
                    return std::nullopt;
                }
                o.system_language = *v;
            } else if (a == "--text-scale") {
                char* end = nullptr;
                double f = std::strtod(v->c_str(), &end);
                // The same test as for --dt: trailing text and NaN are refused, and an empty value
                // converts to 0, below the range. Both 1 and 2 are accepted, and the value is
                // narrowed to float only afterwards.
                if (!end || *end || !(f >= 1 && f <= 2)) {
                    error = "--text-scale takes a factor from 1 to 2";
                    return std::nullopt;
                }
                o.text_scale = float(f);
            } else if (a == "--interfaces") {
                int n = 0;
                // Zero and negative numbers parse as integers and are refused by the second test;
                // upwards only the range of int limits the value.
                if (!whole_int(*v, n) || n < 1) {
                    error = "--interfaces takes a number from 1";
                    return std::nullopt;
                }
                o.interfaces = n;
            }
        } else if (a == "-h" || a == "--help") {
            // Asking for help also ends the parse, with the bare word "help" in place of a
            // message, so a caller can tell it from a mistake. A bad argument standing before it
            // is reported instead.
            error = "help";
            return std::nullopt;
        } else {
            // There are no positional arguments, so a bare word ends up here just like a misspelt
            // option.
            error = "unknown argument " + a;
            return std::nullopt;
        }
    }
    // Combinations are not checked: --real-time without --headless is accepted, and the player
    // reads that flag only together with headless.
    return o;
}

}
