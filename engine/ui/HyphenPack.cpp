#include "engine/ui/HyphenPack.h"

#include <hyphen.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace engine {

namespace {

// "GHYP", a version byte, the number of levels; per level its options, then its states in
// breadth-first order from the start state. A state is one byte (its number of transitions,
// and whether a pattern and a replacement follow), its pattern and replacement, and the letter
// of each transition: the states they lead to are the next numbers in that order, and the
// fallbacks (the state of the longest proper suffix) follow from the tree, so neither is
// stored. Lengths are LEB128 numbers.
constexpr std::string_view Magic { "GHYP\x02", 5 };
constexpr std::uint8_t HasMatch = 0x40;
constexpr std::uint8_t HasRepl = 0x80;
constexpr int MaxTransitions = 0x3f;

void put_number(std::string& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out += char(0x80 | (v & 0x7f));
        v >>= 7;
    }
    out += char(v);
}

void put_text(std::string& out, const char* text, std::size_t size)
{
    put_number(out, size);
    out.append(text, size);
}

std::size_t nohyphen_size(const HyphenDict& d)
{
    // nohyphenl + 1 strings, each with its terminating zero.
    if (!d.nohyphen)
        return 0;
    std::size_t size = 0;
    for (int k = 0; k <= d.nohyphenl; ++k)
        size += std::strlen(d.nohyphen + size) + 1;
    return size;
}

char* copy_text(std::string_view text)
{
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p)
        return nullptr;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    return p;
}

// The fallback of the state reached from `from` by `ch`: the longest proper suffix of its key
// that is a state too, from the fallbacks of the shallower states.
int fallback_of(const HyphenDict& d, int from, char ch)
{
    if (from == 0)
        return 0;
    for (int w = d.states[from].fallback_state; w >= 0; w = d.states[w].fallback_state) {
        const HyphenState& st = d.states[w];
        for (int t = 0; t < st.num_trans; ++t)
            if (st.trans[t].ch == ch)
                return st.trans[t].new_state;
    }
    return 0;
}

Result<void> pack_level(const HyphenDict& d, std::string& out)
{
    const int n = d.num_states;
    // The new numbers, breadth-first; every state but the start must be reached exactly once.
    std::vector<int> order;
    std::vector<int> number(std::size_t(n), -1);
    order.reserve(std::size_t(n));
    order.push_back(0);
    number[0] = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const HyphenState& st = d.states[order[k]];
        if (st.num_trans > MaxTransitions)
            return Error { "a state with more transitions than the packed form holds" };
        for (int t = 0; t < st.num_trans; ++t) {
            int to = st.trans[t].new_state;
            if (to <= 0 || to >= n || number[std::size_t(to)] >= 0)
                return Error { "an automaton that is not a tree" };
            number[std::size_t(to)] = int(order.size());
            order.push_back(to);
        }
    }
    if (int(order.size()) != n)
        return Error { "states no transition leads to" };
    // The fallbacks the reader will compute must be libhyphen's.
    for (int old : order) {
        const HyphenState& st = d.states[old];
        for (int t = 0; t < st.num_trans; ++t) {
            int child = st.trans[t].new_state;
            if (fallback_of(d, old, st.trans[t].ch) != d.states[child].fallback_state)
                return Error { "fallbacks that are not the longest suffixes" };
        }
    }
    if (d.states[0].fallback_state != -1)
        return Error { "a start state with a fallback" };

    out += d.lhmin;
    out += d.rhmin;
    out += d.clhmin;
    out += d.crhmin;
    put_number(out, std::uint64_t(d.utf8));
    out.append(d.cset, MAX_NAME);
    put_text(out, d.nohyphen ? d.nohyphen : "", nohyphen_size(d));
    put_number(out, std::uint64_t(d.nohyphenl));
    put_number(out, std::uint64_t(n));
    for (int old : order) {
        const HyphenState& st = d.states[old];
        out += char((st.match ? HasMatch : 0) | (st.repl ? HasRepl : 0) | st.num_trans);
        if (st.match)
            put_text(out, st.match, std::strlen(st.match));
        if (st.repl) {
            put_text(out, st.repl, std::strlen(st.repl));
            out += char(st.replindex);
            out += char(st.replcut);
        }
        for (int t = 0; t < st.num_trans; ++t)
            out += st.trans[t].ch;
    }
    return {};
}

}

Result<std::string> pack_hyphen_dictionary(const HyphenDict& dict)
{
    std::string out(Magic);
    std::size_t levels = 0;
    for (const HyphenDict* d = &dict; d; d = d->nextlevel)
        ++levels;
    put_number(out, levels);
    for (const HyphenDict* d = &dict; d; d = d->nextlevel)
        if (auto packed = pack_level(*d, out); !packed)
            return Error { packed.error() };
    return out;
}

// A reader of the bytes above that stops at the first fault; every count is checked against
// what is left, so wrong bytes cannot make it allocate without end.
struct Reader {
    std::string_view bytes;
    std::size_t& at;
    bool ok { true };

    std::uint64_t number()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at >= bytes.size())
                break;
            auto b = std::uint8_t(bytes[at++]);
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok = false;
        return 0;
    }
    char byte()
    {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return bytes[at++];
    }
    std::string_view text()
    {
        std::uint64_t n = number();
        if (!ok || n > bytes.size() - at) {
            ok = false;
            return {};
        }
        std::string_view t = bytes.substr(at, n);
        at += n;
        return t;
    }
};

HyphenUnpacker::HyphenUnpacker(std::string bytes) : m_bytes(std::move(bytes))
{
    if (!std::string_view(m_bytes).starts_with(Magic)) {
        fail("not a packed hyphenation dictionary");
        return;
    }
    m_at = Magic.size();
    Reader r { m_bytes, m_at };
    m_levels_left = r.number();
    if (!r.ok || m_levels_left == 0 || m_levels_left > 8)
        fail("a packed hyphenation dictionary without levels");
    else
        begin_level();
}

HyphenUnpacker::~HyphenUnpacker()
{
    if (m_first)
        hnj_hyphen_free(m_first);
}

bool HyphenUnpacker::fail(std::string why)
{
    if (m_first)
        hnj_hyphen_free(m_first);
    m_first = m_level = nullptr;
    m_error = std::move(why);
    m_done = true;
    return true;
}

bool HyphenUnpacker::begin_level()
{
    Reader r { m_bytes, m_at };
    auto* d = static_cast<HyphenDict*>(std::calloc(1, sizeof(HyphenDict)));
    if (!d)
        return fail("no memory for a hyphenation dictionary");
    // Linked first, so a fault from here on frees it with the rest.
    if (m_level)
        m_level->nextlevel = d;
    else
        m_first = d;
    m_level = d;
    d->lhmin = r.byte();
    d->rhmin = r.byte();
    d->clhmin = r.byte();
    d->crhmin = r.byte();
    d->utf8 = int(r.number());
    if (!r.ok || m_bytes.size() - m_at < MAX_NAME)
        return fail("a packed hyphenation dictionary cut short");
    std::memcpy(d->cset, m_bytes.data() + m_at, MAX_NAME);
    d->cset[MAX_NAME - 1] = 0;
    m_at += MAX_NAME;
    std::string_view nohyphen = r.text();
    std::uint64_t nohyphenl = r.number();
    std::uint64_t states = r.number();
    // Every state takes a byte at least.
    if (!r.ok || states == 0 || states > m_bytes.size() - m_at || nohyphenl > nohyphen.size())
        return fail("a packed hyphenation dictionary with wrong counts");
    if (!nohyphen.empty()) {
        // The strings the count promises must all be there, each ending in its zero.
        std::size_t zeros = 0;
        for (char c : nohyphen)
            zeros += c == 0;
        if (nohyphen.back() != 0 || zeros != nohyphenl + 1)
            return fail("a packed hyphenation dictionary with a wrong list of unbreakable letters");
        d->nohyphen = static_cast<char*>(std::malloc(nohyphen.size()));
        if (!d->nohyphen)
            return fail("no memory for a hyphenation dictionary");
        std::memcpy(d->nohyphen, nohyphen.data(), nohyphen.size());
        d->nohyphenl = int(nohyphenl);
    }
    d->states = static_cast<HyphenState*>(std::calloc(states, sizeof(HyphenState)));
    if (!d->states)
        return fail("no memory for a hyphenation dictionary");
    d->num_states = int(states);
    d->states[0].fallback_state = -1;
    m_state = 0;
    m_next_state = 1;
    m_depth.assign(states, 0);
    return false;
}

bool HyphenUnpacker::step(std::size_t states)
{
    while (!m_done && states > 0) {
        HyphenDict* d = m_level;
        if (m_state == d->num_states) {
            if (m_next_state != d->num_states)
                return fail("a packed hyphenation dictionary with states no transition leads to");
            if (--m_levels_left == 0) {
                if (m_at != m_bytes.size())
                    return fail("bytes after a packed hyphenation dictionary");
                m_done = true;
                m_depth = {};
                break;
            }
            begin_level();
            continue;
        }
        Reader r { m_bytes, m_at };
        const int s = m_state;
        HyphenState& st = d->states[s];
        auto head = std::uint8_t(r.byte());
        if (head & HasMatch) {
            std::string_view match = r.text();
            // hnj_hyphen_hyphenate3 writes a match's digits ending where its key ends: a longer
            // one would write before the word.
            if (!r.ok || match.find('\0') != std::string_view::npos || match.size() > std::size_t(m_depth[std::size_t(s)]) + 1
                || !(st.match = copy_text(match)))
                return fail("a packed hyphenation dictionary with a wrong pattern");
        }
        if (head & HasRepl) {
            std::string_view repl = r.text();
            st.replindex = static_cast<signed char>(r.byte());
            st.replcut = static_cast<signed char>(r.byte());
            if (!r.ok || !st.match || repl.find('\0') != std::string_view::npos || st.replindex < 0
                || std::size_t(st.replindex) >= std::strlen(st.match) || !(st.repl = copy_text(repl)))
                return fail("a packed hyphenation dictionary with a wrong replacement");
        }
        const int trans = head & MaxTransitions;
        if (!r.ok || std::size_t(trans) > m_bytes.size() - m_at || trans > d->num_states - m_next_state)
            return fail("a packed hyphenation dictionary with a wrong state");
        if (trans > 0) {
            st.trans = static_cast<HyphenTrans*>(std::malloc(std::size_t(trans) * sizeof(HyphenTrans)));
            if (!st.trans)
                return fail("no memory for a hyphenation dictionary");
            st.num_trans = trans;
            for (int t = 0; t < trans; ++t) {
                char ch = r.byte();
                st.trans[t].ch = ch;
                st.trans[t].new_state = m_next_state;
                m_depth[std::size_t(m_next_state)] = m_depth[std::size_t(s)] + 1;
                // Shallower states are all read: the child's fallback is known now.
                d->states[m_next_state].fallback_state = fallback_of(*d, s, ch);
                ++m_next_state;
            }
        }
        ++m_state;
        --states;
    }
    return m_done;
}

HyphenDict* HyphenUnpacker::take()
{
    if (!m_done)
        return nullptr;
    HyphenDict* d = m_first;
    m_first = m_level = nullptr;
    return d;
}

HyphenDict* unpack_hyphen_dictionary(std::string bytes, std::string* error)
{
    HyphenUnpacker reader(std::move(bytes));
    while (!reader.step(1 << 20)) { }
    if (error)
        *error = reader.error();
    return reader.take();
}

}
