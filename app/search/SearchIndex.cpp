#include "app/search/SearchIndex.h"

#include "app/search/SearchFold.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace guida::search {

namespace {

struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};

const std::string* text_at(const std::vector<std::string>* list, std::uint32_t language)
{
    if (!list || list->empty())
        return nullptr;
    return language < list->size() ? &(*list)[language] : &(*list)[0];
}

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
                    auto& list = postings[number];
                    // Fields come best first, so a word met again in this cell keeps its level.
                    if (list.empty() || (list.back() >> 2) != cell)
                        list.push_back(cell << 2 | level);
                    if (level == 0)
                        titles.push_back(number);
                }
            }
        }
    }
    m_title_start.push_back(std::uint32_t(titles.size()));

    // The vocabulary in byte order, so that the words with a given start are one range.
    std::vector<const std::string*> spelling(postings.size());
    for (auto& [word, number] : numbers)
        spelling[number] = &word;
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

    // Each word as a range of the sorted vocabulary: one word for the complete ones, every
    // word that starts with it for the last.
    struct Range {
        std::uint32_t first, last;
    };
    std::vector<Range> ranges;
    for (std::size_t j = 0; j < words.size(); ++j) {
        auto lo = std::lower_bound(m_words.begin(), m_words.end(), words[j]);
        std::vector<std::string>::const_iterator hi;
        if (j + 1 < words.size()) {
            if (lo == m_words.end() || *lo != words[j])
                return {};
            hi = lo + 1;
        } else {
            // No folded word holds the byte 0xff, so this bounds every word with that start.
            hi = std::lower_bound(lo, m_words.end(), words[j] + '\xff');
            if (lo == hi)
                return {};
        }
        ranges.push_back({ std::uint32_t(lo - m_words.begin()), std::uint32_t(hi - m_words.begin()) });
    }

    // Per cell: how many words have matched so far, the worst level of the finished words and
    // the best level of the current one.
    const std::size_t cells = m_cell_record.size();
    std::vector<std::uint16_t> matched(cells, 0);
    std::vector<std::uint8_t> worst(cells, 0), current(cells, 0);
    for (std::size_t j = 0; j < ranges.size(); ++j) {
        const auto here = std::uint16_t(j), next = std::uint16_t(j + 1);
        const std::uint32_t* p = m_postings.data() + m_posting_start[ranges[j].first];
        const std::uint32_t* end = m_postings.data() + m_posting_start[ranges[j].last];
        for (; p != end; ++p) {
            const std::uint32_t cell = *p >> 2;
            const auto level = std::uint8_t(*p & 3);
            if (matched[cell] == here) {
                worst[cell] = std::max(worst[cell], current[cell]);
                current[cell] = level;
                matched[cell] = next;
            } else if (matched[cell] == next) {
                current[cell] = std::min(current[cell], level);
            }
        }
    }

    const auto all = std::uint16_t(words.size());
    auto title_starts = [&](std::uint32_t cell) {
        const std::uint32_t first = m_title_start[cell], count = m_title_start[cell + 1] - first;
        if (count < ranges.size())
            return false;
        for (std::size_t j = 0; j < ranges.size(); ++j) {
            std::uint32_t w = m_title_words[first + j];
            if (w < ranges[j].first || w >= ranges[j].last)
                return false;
        }
        return true;
    };
    auto rank_of = [&](std::uint32_t cell) {
        const std::uint8_t level = std::max(worst[cell], current[cell]);
        if (level == 0 && title_starts(cell))
            return Rank::TitleStart;
        return Rank(level + 1);
    };

    std::vector<Hit> groups[2][4];
    for (const Record& r : m_sources) {
        const std::uint32_t chosen = language >= 0 && std::uint32_t(language) < r.languages ? std::uint32_t(language) : 0;
        if (matched[r.first_cell + chosen] == all) {
            Rank rank = rank_of(r.first_cell + chosen);
            groups[0][int(rank)].push_back({ r.kind, r.id, rank, -1 });
            continue;
        }
        int best_language = -1;
        Rank best = Rank::Description;
        for (std::uint32_t k = 0; k < r.languages; ++k) {
            if (k == chosen || matched[r.first_cell + k] != all)
                continue;
            Rank rank = rank_of(r.first_cell + k);
            if (best_language < 0 || rank < best) {
                best = rank;
                best_language = int(k);
            }
        }
        if (best_language >= 0)
            groups[1][int(best)].push_back({ r.kind, r.id, best, best_language });
    }
    std::vector<Hit> hits;
    for (auto& group : groups)
        for (auto& bucket : group)
            hits.insert(hits.end(), bucket.begin(), bucket.end());
    return hits;
}

}
