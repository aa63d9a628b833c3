// Hyphenation points of words in one language, from the Hunspell-style pattern dictionaries
// that libhyphen reads (Debian's hyphen-it, hyphen-en-us, hyphen-de). TextLayout asks it for
// a word that does not fit the end of a line. Results are cached per word.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _HyphenDict HyphenDict;

namespace engine {

class Hyphenator {
public:
    // The hyphenator of a language tag ("it", "en", "de"), opened on first use and kept; for
    // a tag without a dictionary, one that finds no points (logged once).
    static Hyphenator& for_language(std::string_view tag);
    // GUIDA_HYPHEN_DIR when set, else Debian's folder of the dictionaries.
    static std::string dictionary_dir();

    explicit Hyphenator(const std::string& dictionary_path);
    ~Hyphenator();
    Hyphenator(const Hyphenator&) = delete;
    Hyphenator& operator=(const Hyphenator&) = delete;

    bool available() const { return m_dict != nullptr; }
    // Byte offsets inside `word` (letters only, UTF-8, any case) where a hyphen may go: the
    // second part starts there. Ascending; none for short words or without a dictionary.
    const std::vector<std::size_t>& points(std::string_view word);

private:
    std::vector<std::size_t> compute(std::string_view word) const;

    HyphenDict* m_dict { nullptr };
    std::unordered_map<std::string, std::vector<std::size_t>> m_cache;
};

}
