// A few words of a text around where a query matched it, with the matching words marked in a
// colour of their own: what a search result shows under its title, so a citizen sees why it
// was found ("sport" finding "Ufficio tributi" by its "Sportello").
#pragma once

#include <string>
#include <string_view>

namespace guida::search {

// The colour the matched words are drawn in (8.5:1 on the list's paper).
inline constexpr std::string_view SnippetMark = "#0b4f4a";

// Up to `words_around` words either side of the first word of `text` that a word of `query`
// matches (as the index matches: whole, the last word as a start, one typo in a long word),
// every matching word in the window marked; "…" where the window cuts the text. Empty when no
// word matches. Rich-text tags of `text` are left out.
std::string snippet(std::string_view text, std::string_view query, int words_around = 3);

}
