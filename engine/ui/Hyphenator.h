// Hyphenation points of words in one language, from the Hunspell-style pattern dictionaries
// that libhyphen reads (Debian's hyphen-it, hyphen-en-us, hyphen-de). TextLayout asks it for
// a word that does not fit the end of a line. Results are cached per word. A dictionary is read
// on a thread of its own (German's takes a second), so a preload early in the run hides it;
// the first word asked for waits for it.
#pragma once

#include <future>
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
    // a tag without a dictionary, one that finds no points (logged once). UI thread only.
    static Hyphenator& for_language(std::string_view tag);
    // Starts reading the dictionary of `tag` now, in the background.
    static void preload(std::string_view tag) { for_language(tag); }
    // GUIDA_HYPHEN_DIR when set, else Debian's folder of the dictionaries.
    static std::string dictionary_dir();

    // Starts reading the dictionary at `dictionary_path` (empty: none).
    explicit Hyphenator(std::string dictionary_path);
    ~Hyphenator();
    Hyphenator(const Hyphenator&) = delete;
    Hyphenator& operator=(const Hyphenator&) = delete;

    // Whether the dictionary could be read (waits for it).
    bool available();
    // Longer words have no points: no dictionary word is this long, and a run of letters
    // without end must not cost a pattern search (nor a cache entry) per line.
    static constexpr std::size_t MaxWordLetters = 100;

    // Byte offsets inside `word` (letters only, UTF-8, any case) where a hyphen may go: the
    // second part starts there. Ascending; none for short or long words or without a dictionary.
    const std::vector<std::size_t>& points(std::string_view word);

private:
    std::vector<std::size_t> compute(std::string_view word) const;
    HyphenDict* dictionary();

    std::string m_path;
    std::future<HyphenDict*> m_loading;
    bool m_loaded { false };
    HyphenDict* m_dict { nullptr };
    std::unordered_map<std::string, std::vector<std::size_t>> m_cache;
};

}
