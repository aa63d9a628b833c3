// The search index of the whole guide: every card and list, in every language, folded once
// (SearchFold) into a sorted vocabulary with, per word, the places it occurs. A query is then
// a few lookups and a merge, never a pass over the texts. Built once after the structure
// walk; a change of language needs no rebuild, the language is a parameter of the query.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace guida::search {

enum class Kind { Scheda, Lista };

// One card or list as the index reads it: per-language text lists (element i for language
// number i + 1), any of them may be null. A list's name is its title.
struct Source {
    Kind kind { Kind::Scheda };
    int id { -1 };
    const std::vector<std::string>* titolo { nullptr };
    const std::vector<std::string>* categoria { nullptr };
    const std::vector<std::string>* descrizione { nullptr };
};

// How well a result matches, best first.
enum class Rank : std::uint8_t {
    TitleStart,  // the title begins with the query's words, in order
    TitleWords,  // every word is in the title
    Categoria,   // every word is in the title or the caption
    Description, // some word is only in the description
};

struct Hit {
    Kind kind { Kind::Scheda };
    int id { -1 };
    Rank rank { Rank::Description };
    // -1 for a match in the chosen language; otherwise the list index (language number - 1)
    // of the language the match was found in.
    int other_language { -1 };
    // Found only by forgiving one typo in a word of TypoMinLetters or more.
    bool forgiven { false };
};

class SearchIndex {
public:
    // Replaces the index with `sources`, whose order is the order of the walk (ties in rank
    // keep it). A text list shorter than another of the same record reads its first text
    // for the missing languages, as the screens show it.
    void build(const std::vector<Source>& sources);
    void clear();
    std::size_t size() const { return m_sources.size(); }
    std::size_t vocabulary_size() const { return m_words.size(); }

    // The records matching `query` with the chosen language at list index `language`
    // (language number - 1; out of range reads as the first language, as the screens do).
    // Case and accents are ignored; every word of the query must occur, in any order and in
    // any field; the last word may be the start of a word. Matches in the chosen language
    // come first, then those found only in another language; each group by rank, then in
    // walk order. A query without words matches nothing. After every exact match come those
    // found by forgiving one typo (a letter added, left out, changed, or two swapped) in the
    // words of TypoMinLetters letters or more, in the same order among themselves.
    std::vector<Hit> search(std::string_view query, int language) const;

    static constexpr std::size_t TypoMinLetters = 5;
    static bool forgives_typo(std::string_view folded_word);
    static bool within_one_edit(std::string_view a, std::string_view b);

private:
    struct Range {
        std::uint32_t first, last;
    };
    std::vector<std::vector<Range>> word_ranges(const std::vector<std::string>& words, bool forgiving) const;
    std::vector<Hit> matches(const std::vector<std::vector<Range>>& ranges, int language, bool forgiven) const;

    struct Record {
        Kind kind;
        int id;
        std::uint32_t first_cell; // one cell per language
        std::uint32_t languages;
    };
    // One (record, language) pair per cell; a posting is cell << 2 | the best field level
    // (0 title, 1 caption, 2 description) the word occurs in there.
    std::vector<Record> m_sources;
    std::vector<std::uint32_t> m_cell_record;
    std::vector<std::string> m_words; // sorted
    std::vector<std::uint32_t> m_posting_start; // per word, into m_postings; one more at the end
    std::vector<std::uint32_t> m_postings;
    std::vector<std::uint32_t> m_title_start; // per cell, into m_title_words; one more at the end
    std::vector<std::uint32_t> m_title_words; // word numbers of each cell's title, in order
};

}
