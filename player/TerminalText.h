// Log lines for a person at a terminal: the colour tags of the app's log lines (<color=green>
// ... </color>) become ANSI colours, or are dropped where standard error is not a terminal. The
// automation driver's log events keep the text exactly as logged.
#pragma once

#include <string>
#include <string_view>

namespace guida::player {

enum class Colours { Ansi, None };

std::string terminal_text(std::string_view text, Colours colours);

}
