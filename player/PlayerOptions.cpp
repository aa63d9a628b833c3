#include "player/PlayerOptions.h"

#include <charconv>
#include <cstdlib>

namespace guida::player {

std::string usage()
{
    return "usage: guida [--headless] [--dev] [--debug] [--service URL] [--comune N] [--data DIR]\n"
           "             [--probe URL] [--script FILE|-] [--dt S] [--size WxH] [--shots DIR] [--interfaces N]\n"
           "             [--text-scale F]\n";
}

std::optional<PlayerOptions> parse_options(const std::vector<std::string>& args, std::string& error)
{
    PlayerOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--headless")
            o.headless = true;
        else if (a == "--dev")
            o.dev = true;
        else if (a == "--debug")
            o.debug = true;
        else if (a == "--service" || a == "--comune" || a == "--data" || a == "--probe" || a == "--script" || a == "--shots"
            || a == "--dt" || a == "--size" || a == "--interfaces" || a == "--text-scale") {
            auto v = value();
            if (!v)
                return std::nullopt;
            if (a == "--service")
                o.service = *v;
            else if (a == "--comune") {
                if (v->empty() || v->find_first_not_of("0123456789") != std::string::npos) {
                    error = "--comune takes a municipality number";
                    return std::nullopt;
                }
                o.comune = *v;
            } else if (a == "--data")
                o.data = *v;
            else if (a == "--probe")
                o.probe = *v;
            else if (a == "--script")
                o.script = *v;
            else if (a == "--shots")
                o.shots = *v;
            else if (a == "--dt") {
                char* end = nullptr;
                double dt = std::strtod(v->c_str(), &end);
                if (!end || *end || !(dt > 0 && dt <= 1)) {
                    error = "--dt takes seconds between 0 and 1";
                    return std::nullopt;
                }
                o.dt = dt;
            } else if (a == "--size") {
                auto x = v->find('x');
                int w = 0, h = 0;
                if (x == std::string::npos || std::from_chars(v->data(), v->data() + x, w).ec != std::errc {}
                    || std::from_chars(v->data() + x + 1, v->data() + v->size(), h).ec != std::errc {} || w < 64 || h < 64
                    || w > 8192 || h > 8192) {
                    error = "--size takes WxH";
                    return std::nullopt;
                }
                o.width = w;
                o.height = h;
            } else if (a == "--text-scale") {
                char* end = nullptr;
                double f = std::strtod(v->c_str(), &end);
                if (!end || *end || !(f >= 1 && f <= 2)) {
                    error = "--text-scale takes a factor from 1 to 2";
                    return std::nullopt;
                }
                o.text_scale = float(f);
            } else if (a == "--interfaces") {
                int n = 0;
                if (std::from_chars(v->data(), v->data() + v->size(), n).ec != std::errc {} || n < 1) {
                    error = "--interfaces takes a number from 1";
                    return std::nullopt;
                }
                o.interfaces = n;
            }
        } else if (a == "-h" || a == "--help") {
            error = "help";
            return std::nullopt;
        } else {
            error = "unknown argument " + a;
            return std::nullopt;
        }
    }
    return o;
}

}
