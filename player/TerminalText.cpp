/*
 * Turns colour tags in a text into terminal escape codes, or just drops them when colours is not
 * Ansi. A stack of the open colours lets a closing tag go back to the enclosing one. An opening
 * tag with an unknown colour, or a closing tag with nothing open, is copied as it stands.
 */
#include "player/TerminalText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace guida::player {

namespace {

struct Ansi {
    const char* name;
    const char* code;
};

// The colour names the app's log lines use, on a terminal's eight colours (orange as yellow).
constexpr Ansi Names[] = { { "red", "31" }, { "maroon", "31" }, { "green", "32" }, { "lime", "32" }, { "olive", "33" },
    { "yellow", "33" }, { "orange", "33" }, { "brown", "33" }, { "blue", "34" }, { "navy", "34" }, { "darkblue", "34" },
    { "lightblue", "94" }, { "magenta", "35" }, { "fuchsia", "35" }, { "purple", "35" }, { "cyan", "36" }, { "aqua", "36" },
    { "teal", "36" }, { "white", "37" }, { "silver", "37" }, { "black", "30" }, { "gray", "90" }, { "grey", "90" } };

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// An ANSI code for a tag's colour: a name above, or #rrggbb(aa) by its strongest channels.
const char* code_of(std::string_view colour)
{
    std::string c = lower(colour);
    for (const Ansi& a : Names)
        if (c == a.name)
            return a.code;
    if ((c.size() == 7 || c.size() == 9) && c[0] == '#'
        && std::all_of(c.begin() + 1, c.end(), [](unsigned char ch) { return std::isxdigit(ch); })) {
        // Reads the two hex digits of channel i and counts it as on from 128. An alpha pair is
        // accepted but not used.
        auto channel = [&](int i) { return std::stoi(c.substr(std::size_t(1 + 2 * i), 2), nullptr, 16) >= 128; };
        static const char* codes[] = { "30", "31", "32", "33", "34", "35", "36", "37" };
        // Red adds 1, green 2 and blue 4, the order of the ANSI codes: #ff8000 has red and green
        // on, so index 3 gives "33", yellow.
        return codes[(channel(0) ? 1 : 0) | (channel(1) ? 2 : 0) | (channel(2) ? 4 : 0)];
    }
    return nullptr;
}

}

std::string terminal_text(std::string_view text, Colours colours)
{
    std::string out;
    out.reserve(text.size());
    std::vector<const char*> open; // the colours of the enclosing tags
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            if (text.compare(i, 8, "</color>") == 0 && !open.empty()) {
                open.pop_back();
                // A terminal keeps no stack of colours, so the enclosing one is sent again:
                // closing red inside blue sends 34. With none left, the colour is reset.
                if (colours == Colours::Ansi)
                    out += open.empty() ? std::string("\x1b[0m") : std::string("\x1b[") + open.back() + "m";
                i += 8;
                continue;
            }
            if (text.compare(i, 7, "<color=") == 0) {
                std::size_t end = text.find('>', i);
                const char* code = end == std::string_view::npos ? nullptr : code_of(text.substr(i + 7, end - i - 7));
                // A code is found only if the closing bracket was, so end is valid below.
                if (code) {
                    open.push_back(code);
                    if (colours == Colours::Ansi)
                        out += std::string("\x1b[") + code + "m";
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    // Resets a colour left open, so it does not run into what is printed next.
    if (colours == Colours::Ansi && !open.empty())
        out += "\x1b[0m";
    return out;
}

}
