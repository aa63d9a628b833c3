/*
 * Reduces text to lower-case words without accents, so that differently written forms compare
 * equal. fold_append() strips markup and feeds the plain runs to fold_plain(), and folded_words()
 * splits the result. They share one format: each word is followed by exactly one space.
 */
#include "app/search/SearchFold.h"

#include "engine/ui/TextLabel.h"

#include <utf8proc.h>

namespace guida::search {

namespace {

// Compatibility forms are unfolded, case is folded and accents are dropped, so "È" becomes "e" and
// the ligature "ﬁ" becomes "fi".
constexpr int FoldOptions = UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK | UTF8PROC_IGNORE;

bool word_character(utf8proc_int32_t cp)
{
    switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

bool is_mark(utf8proc_int32_t cp)
{
    auto c = utf8proc_category(cp);
    return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

// Appends folded words; `in_word` carries whether the last character written continues a word.
void fold_plain(std::string_view s, std::string& out, bool& in_word)
{
    auto end_word = [&] {
        // Acts only after a word, so runs of punctuation add no second space and leading ones add
        // none.
        if (in_word) {
            out += ' ';
            in_word = false;
        }
    };
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    const auto size = utf8proc_ssize_t(s.size());
    for (utf8proc_ssize_t i = 0; i < size;) {
        unsigned char c = bytes[i];
        // ASCII is most of every text: its folding is plain lower case, so it skips the tables.
        if (c < 0x80) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                out += char(c);
                in_word = true;
            } else if (c >= 'A' && c <= 'Z') {
                out += char(c - 'A' + 'a');
                in_word = true;
            } else {
                end_word();
            }
            ++i;
            continue;
        }
        utf8proc_int32_t cp = -1;
        utf8proc_ssize_t n = utf8proc_iterate(bytes + i, size - i, &cp);
        if (n <= 0) {
            // A byte that starts no well-formed sequence separates words, like punctuation.
            end_word();
            ++i;
            continue;
        }
        i += n;
        utf8proc_int32_t folded[32];
        int boundclass = UTF8PROC_BOUNDCLASS_START;
        utf8proc_ssize_t m = utf8proc_decompose_char(cp, folded, 32, utf8proc_option_t(FoldOptions), &boundclass);
        // Negative means an error, and above 32 the result did not fit the buffer; both end the
        // word like punctuation.
        if (m < 0 || m > 32) {
            end_word();
            continue;
        }
        // A character that folds to nothing leaves m at 0 and the word open.
        for (utf8proc_ssize_t k = 0; k < m; ++k) {
            if (word_character(folded[k])) {
                utf8proc_uint8_t buf[4];
                utf8proc_ssize_t len = utf8proc_encode_char(folded[k], buf);
                out.append(reinterpret_cast<const char*>(buf), std::size_t(len));
                in_word = true;
            } else if (!is_mark(folded[k])) {
                // A mark that remains is not written, but it does not split the word either.
                end_word();
            }
        }
    }
}

}

void fold_append(std::string_view text, std::string& out)
{
    // One flag spans all runs, so a word coloured only in part stays whole.
    bool in_word = false;
    if (text.find('<') == std::string_view::npos) {
        fold_plain(text, out, in_word);
    } else {
        // What a label shows: the runs without their colour tags.
        for (const auto& run : engine::TextLabel::parse_rich(text, {})) {
            fold_plain(run.text, out, in_word);
        }
    }
    // Closes the last word: "L'Aquila 2" becomes "l aquila 2 ".
    if (in_word)
        out += ' ';
}

std::vector<std::string> folded_words(std::string_view text)
{
    std::string folded;
    fold_append(text, folded);
    std::vector<std::string> words;
    std::size_t start = 0;
    // The closing space means no last word is missed and no empty word is produced; text without
    // word characters gives an empty list.
    for (std::size_t i = 0; i < folded.size(); ++i)
        if (folded[i] == ' ') {
            words.emplace_back(folded, start, i - start);
            start = i + 1;
        }
    return words;
}

}
