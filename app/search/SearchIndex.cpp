/*
 * Folds the texts of all records into an inverted index and answers queries from it alone. build
 * gives each pair of record and language a cell, gathers postings per word in order of first
 * sight, then renumbers the words alphabetically, which both prefix lookup and title comparison
 * rely on. search folds the query, word_ranges turns each query word into ranges of that
 * vocabulary, and matches walks their postings to count, rank and group the cells. A query runs
 * this once exactly and, if a word is long enough, once more with typos forgiven.
 */
#include "app/search/SearchIndex.h"

#include "app/search/SearchFold.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>

namespace guida::search {

namespace {

// Being transparent lets build look a word up by string_view, so a std::string is created only for
// a word not met before.
struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};

// Null tells build to skip the field. Otherwise the pointer leads into the caller's list and a
// short list gives its first text.
const std::string* text_at(const std::vector<std::string>* list, std::uint32_t language)
{
    if (!list || list->empty())
        return nullptr;
    return language < list->size() ? &(*list)[language] : &(*list)[0];
}

// At least 1 even without texts, so each record owns a cell and matches can read first_cell + 0.
std::uint32_t languages_of(const Source& s)
{
    std::size_t n = 1;
    for (auto* list : { s.titolo, s.categoria, s.descrizione })
        if (list)
            n = std::max(n, list->size());
    return std::uint32_t(n);
}

}

void SearchIndex::clear()
{
    m_sources.clear();
    m_cell_record.clear();
    m_words.clear();
    m_posting_start.clear();
    m_postings.clear();
    m_title_start.clear();
    m_title_words.clear();
}

void SearchIndex::build(const std::vector<Source>& sources)
{
    clear();
    std::unordered_map<std::string, std::uint32_t, WordHash, std::equal_to<>> numbers;
    std::vector<std::vector<std::uint32_t>> postings;
    std::vector<std::uint32_t> titles;
    std::string folded;

    std::uint32_t cell = 0;
    for (std::size_t r = 0; r < sources.size(); ++r) {
        const Source& s = sources[r];
        const std::uint32_t languages = languages_of(s);
        // A record's languages sit in consecutive cells: with first_cell 4 and 3 languages it owns
        // cells 4, 5 and 6.
        m_sources.push_back({ s.kind, s.id, cell, languages });
        for (std::uint32_t language = 0; language < languages; ++language, ++cell) {
            m_cell_record.push_back(std::uint32_t(r));
            m_title_start.push_back(std::uint32_t(titles.size()));
            const std::vector<std::string>* fields[] = { s.titolo, s.categoria, s.descrizione };
            for (std::uint32_t level = 0; level < 3; ++level) {
                const std::string* text = text_at(fields[level], language);
                if (!text)
                    continue;
                folded.clear();
                fold_append(*text, folded);
                // Each folded word ends in a space, so the last one is closed inside the loop too.
                std::size_t start = 0;
                for (std::size_t i = 0; i < folded.size(); ++i) {
                    if (folded[i] != ' ')
                        continue;
                    std::string_view word(folded.data() + start, i - start);
                    start = i + 1;
                    auto found = numbers.find(word);
                    if (found == numbers.end()) {
                        found = numbers.emplace(std::string(word), std::uint32_t(postings.size())).first;
                        postings.emplace_back();
                    }
                    const std::uint32_t number = found->second;
                    // Cells are visited in rising order, so comparing with the last posting is
                    // enough to find a repeat. Cell 5 at level 1 is stored as 21: 21 >> 2 is 5 and
                    // 21 & 3 is 1.
                    auto& list = postings[number];
                    // Fields come best first, so a word met again in this cell keeps its level.
                    if (list.empty() || (list.back() >> 2) != cell)
                        list.push_back(cell << 2 | level);
                    // Title words are kept with their repeats and in order, since title_starts
                    // compares them by place. Until the sort below they carry first-sight numbers.
                    if (level == 0)
                        titles.push_back(number);
                }
            }
        }
    }
    // The closing entry lets the last cell find its end at m_title_start[cell + 1].
    m_title_start.push_back(std::uint32_t(titles.size()));

    // The vocabulary in byte order, so that the words with a given start are one range.
    std::vector<const std::string*> spelling(postings.size());
    for (auto& [word, number] : numbers)
        spelling[number] = &word;
    // order lists first-sight numbers alphabetically and position is its inverse. With pasta 0,
    // caffe 1 and dolce 2, order is 1, 2, 0 and position is 2, 0, 1.
    std::vector<std::uint32_t> order(postings.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return *spelling[a] < *spelling[b]; });
    std::vector<std::uint32_t> position(order.size());
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        position[order[i]] = i;
        total += postings[order[i]].size();
    }
    m_words.reserve(order.size());
    m_posting_start.reserve(order.size() + 1);
    m_postings.reserve(total);
    // Laying the lists down in word order makes the postings of a vocabulary range one unbroken
    // stretch, which matches walks with a single pointer.
    for (std::uint32_t number : order) {
        m_words.push_back(*spelling[number]);
        m_posting_start.push_back(std::uint32_t(m_postings.size()));
        m_postings.insert(m_postings.end(), postings[number].begin(), postings[number].end());
    }
    m_posting_start.push_back(std::uint32_t(m_postings.size()));
    m_title_words.resize(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i)
        m_title_words[i] = position[titles[i]];
}

std::vector<Hit> SearchIndex::search(std::string_view query, int language) const
{
    const std::vector<std::string> words = folded_words(query);
    if (words.empty() || m_sources.empty())
        return {};
    std::vector<Hit> hits = matches(word_ranges(words, false), language, false);
    // The forgiving pass compares against the whole vocabulary, so it runs only when some word
    // qualifies.
    const bool long_word = std::any_of(words.begin(), words.end(), [](const std::string& w) { return forgives_typo(w); });
    if (!long_word)
        return hits;
    // Then what one typo in a long word finds, after every exact match.
    std::set<std::pair<Kind, int>> exact;
    for (const Hit& h : hits)
        exact.insert({ h.kind, h.id });
    // The forgiving ranges include the exact words, so this pass finds the earlier records again.
    // They are dropped by kind and id together, as a card and a list may share an id.
    for (const Hit& h : matches(word_ranges(words, true), language, true))
        if (!exact.count({ h.kind, h.id }))
            hits.push_back(h);
    return hits;
}

bool SearchIndex::forgives_typo(std::string_view word)
{
    // UTF-8 continuation bytes are skipped, so a two-byte letter counts once.
    std::size_t letters = 0;
    for (unsigned char c : word)
        letters += (c & 0xC0) != 0x80;
    return letters >= TypoMinLetters;
}

bool SearchIndex::within_one_edit(std::string_view a, std::string_view b)
{
    // From here a is the shorter one, so a difference in length is an extra byte in b.
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    std::size_t i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    // a is used up without a difference: the two are equal or b has one byte more at its end.
    if (i == a.size())
        return true;
    if (a.size() == b.size()) {
        // One letter changed, or two neighbours swapped.
        if (a.substr(i + 1) == b.substr(i + 1))
            return true;
        // For "pasat" and "pasta" i is 3 and the crossed pairs agree. The bound on i + 1 also
        // keeps substr(i + 2) within the text.
        return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
    }
    // One letter more in b.
    return a.substr(i) == b.substr(i + 1);
}

std::vector<std::vector<SearchIndex::Range>> SearchIndex::word_ranges(const std::vector<std::string>& words, bool forgiving) const
{
    // Each word as ranges of the sorted vocabulary: one word for the complete ones, every word
    // that starts with it for the last; forgiving, a long word also reaches the words one typo
    // away (for the last word, the words with a start one typo away).
    std::vector<std::vector<Range>> ranges;
    for (std::size_t j = 0; j < words.size(); ++j) {
        const std::string& word = words[j];
        const bool last = j + 1 == words.size();
        std::vector<Range> here;
        if (forgiving && forgives_typo(word)) {
            // A typo may be in the first letter, so the sorted order cannot narrow this scan.
            for (std::uint32_t w = 0; w < m_words.size(); ++w) {
                std::string_view candidate = m_words[w];
                bool near = false;
                if (!last) {
                    near = within_one_edit(word, candidate);
                } else {
                    // For "caffe" the starts of 4, 5 and 6 bytes are tried, so "cafeteria" is near
                    // through "cafe". The length check in forgives_typo keeps size() - 1 from
                    // wrapping.
                    for (std::size_t n = word.size() - 1; n <= word.size() + 1 && !near; ++n)
                        near = n <= candidate.size() && within_one_edit(word, candidate.substr(0, n));
                }
                if (!near)
                    continue;
                // Ranges are half open and neighbours are joined: words 7 and 8 become one range
                // from 7 to 9.
                if (!here.empty() && here.back().last == w)
                    here.back().last = w + 1;
                else
                    here.push_back({ w, w + 1 });
            }
        } else {
            auto lo = std::lower_bound(m_words.begin(), m_words.end(), word);
            std::vector<std::string>::const_iterator hi;
            if (!last) {
                hi = lo != m_words.end() && *lo == word ? lo + 1 : lo;
            } else {
                // No folded word holds the byte 0xff, so this bounds every word with that start.
                hi = std::lower_bound(lo, m_words.end(), word + '\xff');
            }
            if (lo != hi)
                here.push_back({ std::uint32_t(lo - m_words.begin()), std::uint32_t(hi - m_words.begin()) });
        }
        // One word without candidates fails the whole query, and matches reads the empty list as
        // no hits.
        if (here.empty())
            return {};
        ranges.push_back(std::move(here));
    }
    return ranges;
}

std::vector<Hit> SearchIndex::matches(const std::vector<std::vector<Range>>& ranges, int language, bool forgiven) const
{
    if (ranges.empty())
        return {};
    // Per cell: how many words have matched so far, the worst level of the finished words and
    // the best level of the current one.
    const std::size_t cells = m_cell_record.size();
    std::vector<std::uint16_t> matched(cells, 0);
    std::vector<std::uint8_t> worst(cells, 0), current(cells, 0);
    for (std::size_t j = 0; j < ranges.size(); ++j) {
        const auto here = std::uint16_t(j), next = std::uint16_t(j + 1);
        for (const Range& range : ranges[j]) {
            const std::uint32_t* p = m_postings.data() + m_posting_start[range.first];
            const std::uint32_t* end = m_postings.data() + m_posting_start[range.last];
            for (; p != end; ++p) {
                const std::uint32_t cell = *p >> 2;
                const auto level = std::uint8_t(*p & 3);
                // A cell counts for word j only if it has matched all j words before it; one that
                // missed a word never catches up. Further postings for the same word can only
                // improve its level.
                if (matched[cell] == here) {
                    worst[cell] = std::max(worst[cell], current[cell]);
                    current[cell] = level;
                    matched[cell] = next;
                } else if (matched[cell] == next) {
                    current[cell] = std::min(current[cell], level);
                }
            }
        }
    }

    const auto all = std::uint16_t(ranges.size());
    // The word at place j of the title must lie in the ranges of query word j. "torta di me" fits
    // "torta di mele" but not "crostata di mele", which fails at the first word.
    auto title_starts = [&](std::uint32_t cell) {
        const std::uint32_t first = m_title_start[cell], count = m_title_start[cell + 1] - first;
        if (count < ranges.size())
            return false;
        for (std::size_t j = 0; j < ranges.size(); ++j) {
            const std::uint32_t w = m_title_words[first + j];
            if (std::none_of(ranges[j].begin(), ranges[j].end(), [w](const Range& r) { return w >= r.first && w < r.last; }))
                return false;
        }
        return true;
    };
    auto rank_of = [&](std::uint32_t cell) {
        // worst does not yet hold the last word's level, hence the max. Levels 0 and 2 give 2,
        // which becomes Rank::Description.
        const std::uint8_t level = std::max(worst[cell], current[cell]);
        if (level == 0 && title_starts(cell))
            return Rank::TitleStart;
        return Rank(level + 1);
    };

    // First index: chosen language or another; second: rank. Filling the buckets in record order
    // keeps walk order within a rank without sorting.
    std::vector<Hit> groups[2][4];
    for (const Record& r : m_sources) {
        const std::uint32_t chosen = language >= 0 && std::uint32_t(language) < r.languages ? std::uint32_t(language) : 0;
        if (matched[r.first_cell + chosen] == all) {
            Rank rank = rank_of(r.first_cell + chosen);
            groups[0][int(rank)].push_back({ r.kind, r.id, rank, -1, forgiven });
            continue;
        }
        int best_language = -1;
        Rank best = Rank::Description;
        for (std::uint32_t k = 0; k < r.languages; ++k) {
            if (k == chosen || matched[r.first_cell + k] != all)
                continue;
            Rank rank = rank_of(r.first_cell + k);
            // The strict comparison keeps the lowest language index when ranks tie.
            if (best_language < 0 || rank < best) {
                best = rank;
                best_language = int(k);
            }
        }
        if (best_language >= 0)
            groups[1][int(best)].push_back({ r.kind, r.id, best, best_language, forgiven });
    }
    std::vector<Hit> hits;
    for (auto& group : groups)
        for (auto& bucket : group)
            hits.insert(hits.end(), bucket.begin(), bucket.end());
    return hits;
}

}
