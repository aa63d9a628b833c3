// Hyphenation points of words in one language, from the Hunspell-style pattern dictionaries
// that libhyphen reads (Debian's hyphen-it, hyphen-en-us, hyphen-de). TextLayout asks it for
// a word that does not fit the end of a line. Results are cached per word. A dictionary is read
// on an engine thread of its own (German's takes a second or two) when its language is first
// asked for; until it is read it finds no points, so no frame waits for it (TextSettings lays
// the texts out again once it is ready). The process may exit while a read is in progress: the
// thread owns what it reads until the hyphenator takes it.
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
    // The hyphenator of a language tag ("it", "en", "de"), made on first use (which starts
    // reading its dictionary) and kept; for a tag without a dictionary, one that finds no points
    // (logged once). UI thread only.
    static Hyphenator& for_language(std::string_view tag);
    // GUIDA_HYPHEN_DIR when set, else Debian's folder of the dictionaries.
    static std::string dictionary_dir();

    // Starts reading the dictionary at `dictionary_path` (empty: none).
    explicit Hyphenator(std::string dictionary_path);
    ~Hyphenator();
    Hyphenator(const Hyphenator&) = delete;
    Hyphenator& operator=(const Hyphenator&) = delete;

    // Whether the read has ended (with a dictionary or without one). Never waits.
    bool ready() const;
    // Reads on for at most about `budget_s` when the read happens on this thread in slices
    // (the browser build); nothing otherwise. UI thread, once a frame.
    void advance(double budget_s);
    // Waits for the read to end. For tools, tests and a headless run at a fixed step, which
    // must give the same lines every time; never in a frame of a window.
    void wait();
    // Whether the dictionary could be read (waits for it).
    bool available();
    // Longer words have no points: no dictionary word is this long, and a run of letters
    // without end must not cost a pattern search (nor a cache entry) per line.
    static constexpr std::size_t MaxWordLetters = 100;

    // Byte offsets inside `word` (letters only, UTF-8, any case) where a hyphen may go: the
    // second part starts there. Ascending; none for short or long words, without a dictionary,
    // and while it is being read.
    const std::vector<std::size_t>& points(std::string_view word);

private:
    struct Read;
    std::vector<std::size_t> compute(std::string_view word) const;
    // The dictionary once the read has ended (taking it from the reader); null before.
    HyphenDict* dictionary();

    std::string m_path;
    std::shared_ptr<Read> m_read;
    bool m_taken { false };
    HyphenDict* m_dict { nullptr };
    std::unordered_map<std::string, std::vector<std::size_t>> m_cache;
};

}
