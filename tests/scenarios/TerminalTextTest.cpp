// The player's log lines on a terminal (ANSI colours, orange as yellow) and elsewhere (no markup);
// its help names every option it takes.
#include "player/PlayerOptions.h"
#include "player/TerminalText.h"

#include <gtest/gtest.h>

namespace {

using guida::player::Colours;
using guida::player::terminal_text;

TEST(TerminalText, ColourTagsBecomeAnsiOrNothing)
{
    // Each row is one logged text with its expected form in both modes, so a new rule needs a
    // single new line.
    struct Case {
        const char* logged;
        const char* ansi;
        const char* plain;
    };
    // An inner closing tag restores the outer colour (31 again after 32), and the outermost one
    // resets with 0. A tag left open is reset at the end of the text. Colour names ignore case. An
    // unknown colour and a closing tag without an opening one stay as written, even in plain mode.
    const Case cases[] = {
        { "<color=green>JSON LETTO DA REMOTO</color>", "\x1b[32mJSON LETTO DA REMOTO\x1b[0m", "JSON LETTO DA REMOTO" },
        { "<color=orange>[LINKS]</color>\nhttps://a", "\x1b[33m[LINKS]\x1b[0m\nhttps://a", "[LINKS]\nhttps://a" },
        { "<color=RED>x</color> y", "\x1b[31mx\x1b[0m y", "x y" },
        { "<color=red>a <color=green>b</color> c</color>", "\x1b[31ma \x1b[32mb\x1b[31m c\x1b[0m", "a b c" },
        { "<color=#00ff00>verde</color>", "\x1b[32mverde\x1b[0m", "verde" },
        { "<color=orange>TROVATI 3 testi", "\x1b[33mTROVATI 3 testi\x1b[0m", "TROVATI 3 testi" },
        { "no tags, a < b and </color> alone", "no tags, a < b and </color> alone", "no tags, a < b and </color> alone" },
        { "<color=notacolour>x</color>", "<color=notacolour>x</color>", "<color=notacolour>x</color>" },
    };
    for (const Case& c : cases) {
        // Names the logged text in a failure, since the checks below are the same for every row.
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(terminal_text(c.logged, Colours::Ansi), c.ansi);
        EXPECT_EQ(terminal_text(c.logged, Colours::None), c.plain);
    }
}

TEST(PlayerHelp, NamesEveryOptionAndCommand)
{
    const std::string help = guida::player::help();
    // The words may stand anywhere in the help. EXPECT rather than ASSERT lets one run report
    // every missing word.
    for (const char* word : { "--headless", "--real-time", "--dev", "--debug", "--service", "--comune", "--data", "--probe", "--script", "--dt",
             "--size", "--shots", "--interfaces", "--text-scale", "--help", "frames", "seconds", "ready", "until", "tap", "click",
             "touch", "key", "drag", "pinch", "wheel", "opener", "push-permission", "push-click", "webview-navigate",
             "browser-message", "dump", "state", "screenshot", "quit", "SHIFT_TAB", "PAGEDOWN" })
        EXPECT_NE(help.find(word), std::string::npos) << word;
    std::string error;
    // Asking for help yields no options: the result is false, and the error text is just "help".
    EXPECT_FALSE(guida::player::parse_options({ "--help" }, error));
    EXPECT_EQ(error, "help");
}

}
