// A hyphenation dictionary as libhyphen holds it in memory, written out flat. Reading the
// patterns (hnj_hyphen_load) builds a pattern automaton, which for Debian's German dictionary
// takes seconds; a build that cannot read on a thread of its own ships the automaton prepared
// at build time instead, and reading that back is one pass, in slices of a frame. The
// dictionary read back is an ordinary libhyphen one: hnj_hyphen_hyphenate3 uses it and
// hnj_hyphen_free frees it.
#pragma once

#include "engine/core/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

typedef struct _HyphenDict HyphenDict;

namespace engine {

// The file name of the prepared form beside a pattern file ("hyph_de_DE.dic.pack").
inline constexpr std::string_view HyphenPackSuffix = ".pack";

// The automaton of `dict` (every level), as bytes; an error for an automaton this form cannot
// hold (one that is not a tree of its patterns' prefixes, as libhyphen builds them).
Result<std::string> pack_hyphen_dictionary(const HyphenDict& dict);

// Reads the packed automaton back in slices, so a frame can do a bounded part of the work.
class HyphenUnpacker {
public:
    explicit HyphenUnpacker(std::string bytes);
    ~HyphenUnpacker();
    HyphenUnpacker(const HyphenUnpacker&) = delete;
    HyphenUnpacker& operator=(const HyphenUnpacker&) = delete;

    // Reads up to `states` more states; true once the whole dictionary is read or the bytes
    // were found wrong (then take() gives null).
    bool step(std::size_t states);
    // The dictionary, once step() said it is done; the caller frees it with hnj_hyphen_free.
    HyphenDict* take();
    // What was wrong with the bytes, when they were.
    const std::string& error() const { return m_error; }

private:
    bool fail(std::string why);
    bool begin_level();

    std::string m_bytes;
    std::size_t m_at { 0 };
    std::size_t m_levels_left { 0 };
    HyphenDict* m_first { nullptr };
    HyphenDict* m_level { nullptr };
    // The state read next, and the number the next new state gets (states come in breadth-first
    // order, so a state's transitions lead to the next free numbers).
    int m_state { 0 };
    int m_next_state { 1 };
    // Each state's distance from the start: a pattern is at most one digit longer than its key.
    std::vector<int> m_depth;
    bool m_done { false };
    std::string m_error;
};

// Reads it all at once: null (and `error` set) for bytes that are not a packed dictionary.
HyphenDict* unpack_hyphen_dictionary(std::string bytes, std::string* error = nullptr);

}
