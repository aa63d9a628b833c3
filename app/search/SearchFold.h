// The one form in which search compares texts: Unicode compatibility decomposition, case
// folding and mark stripping (utf8proc), so "Caffè" and "caffe", "Straße" and "strasse" read
// the same; every character that is not a letter or a digit separates words. Both the index
// and the query go through it, so they can never disagree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace guida::search {

// The folded words of `text`, each followed by one space: "Caffè  dell'Arte" gives
// "caffe dell arte ". Rich-text tags (<color=...>) are left out. Appends to `out`.
void fold_append(std::string_view text, std::string& out);

// The folded words of `text`, in order.
std::vector<std::string> folded_words(std::string_view text);

}
