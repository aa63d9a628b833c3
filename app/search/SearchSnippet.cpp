/*
 * Cuts an excerpt out of a text around the first word that matches the query. snippet splits the
 * text into words as written, folds each one only for the comparison in word_matches, and builds
 * the result from the written forms, so accents and capitals survive.
 */
#include "app/search/SearchSnippet.h"

#include "app/search/SearchFold.h"
#include "app/search/SearchIndex.h"

#include <vector>

namespace guida::search {

namespace {

// The text's words as written, split at blanks, without rich-text tags.
std::vector<std::string> written_words(std::string_view text)
{
    std::vector<std::string> out;
    std::string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' && (text.substr(i).starts_with("<color") || text.substr(i).starts_with("</color"))) {
            // A tag that is never closed stays in the text as ordinary characters.
            const std::size_t end = text.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            if (!word.empty())
                out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

// Follows the word rules of SearchIndex::word_ranges, but one matching query word is enough here.
bool word_matches(const std::string& folded, const std::vector<std::string>& query)
{
    for (std::size_t j = 0; j < query.size(); ++j) {
        const std::string& q = query[j];
        const bool last = j + 1 == query.size();
        if (folded == q || (last && folded.starts_with(q)))
            return true;
        if (!SearchIndex::forgives_typo(q))
            continue;
        if (!last && SearchIndex::within_one_edit(q, folded))
            return true;
        for (std::size_t n = q.size() - 1; last && n <= q.size() + 1; ++n)
            if (n <= folded.size() && SearchIndex::within_one_edit(q, std::string_view(folded).substr(0, n)))
                return true;
    }
    return false;
}

}

std::string snippet(std::string_view text, std::string_view query, int words_around)
{
    const std::vector<std::string> wanted = folded_words(query);
    if (wanted.empty())
        return {};
    const std::vector<std::string> words = written_words(text);
    std::vector<bool> marked(words.size(), false);
    std::size_t first = words.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A written word may fold to several: "dell'Arte" gives "dell" and "arte", and a match in
        // either marks it whole.
        for (const std::string& part : folded_words(words[i]))
            if (word_matches(part, wanted)) {
                marked[i] = true;
                break;
            }
        if (marked[i] && first == words.size())
            first = i;
    }
    // SearchMgr::Snippet takes the empty result as a sign to try its next field.
    if (first == words.size())
        return {};
    const std::size_t around = std::size_t(words_around > 0 ? words_around : 0);
    // The test avoids unsigned wrap near the start. With first 5, around 3 and ten words, words 2
    // to 8 are shown with an ellipsis at both ends.
    const std::size_t from = first > around ? first - around : 0;
    const std::size_t to = std::min(words.size(), first + around + 1);
    std::string out = from > 0 ? "\xE2\x80\xA6" : "";
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            out += ' ';
        if (marked[i])
            out.append("<color=").append(SnippetMark).append(">").append(words[i]).append("</color>");
        else
            out += words[i];
    }
    if (to < words.size())
        out += "\xE2\x80\xA6";
    return out;
}

}
