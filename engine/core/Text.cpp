/*
 * Measures, splits, trims, converts and encodes UTF-8 text directly on its bytes, keeping nothing
 * between calls. Only the UTF-16 count checks whole sequences; trimming compares both ends with a
 * table of encoded spaces, and the other functions work byte by byte. Malformed text is therefore
 * counted or passed along, not reported. Number parsing strips ASCII white space only, a narrower
 * set than trim removes.
 */
#include "engine/core/Text.h"

#include <cstdint>
#include <limits>

namespace engine::text {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length in bytes of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t sequence_length(std::string_view s)
{
    // Reads byte 0 untested, so the text must not be empty. The cast matters where char is signed:
    // 0xC3 would otherwise compare as negative.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte only, the one place where overlong forms, surrogates
    // and too large values show: E0 80 80 fails because 0x80 is below 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only spell ASCII in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (s.size() < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!is_continuation(byte(i)))
            return 0;
    }
    return length;
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The multi-byte white space code points, as UTF-8.
constexpr std::string_view wide_spaces[] = {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

std::size_t space_at_start(std::string_view s)
{
    if (s.empty())
        return 0;
    if (is_ascii_space(static_cast<unsigned char>(s.front())))
        return 1;
    for (auto space : wide_spaces) {
        if (s.starts_with(space))
            return space.size();
    }
    return 0;
}

// Every wide space starts with a lead byte, so a match at the end is always a whole code point.
std::size_t space_at_end(std::string_view s)
{
    if (s.empty())
        return 0;
    if (is_ascii_space(static_cast<unsigned char>(s.back())))
        return 1;
    for (auto space : wide_spaces) {
        if (s.ends_with(space))
            return space.size();
    }
    return 0;
}

}

std::size_t utf16_length(std::string_view utf8)
{
    std::size_t units = 0;
    while (!utf8.empty()) {
        std::size_t length = sequence_length(utf8);
        if (length == 0) {
            // Stepping one byte keeps the loop moving and lets the next byte be judged afresh: a
            // text ending in a lone E2 82 adds 2.
            units += 1;
            length = 1;
        } else {
            // Four-byte sequences are exactly the code points above U+FFFF, which take a surrogate
            // pair.
            units += length == 4 ? 2 : 1;
        }
        utf8.remove_prefix(length);
    }
    return units;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to)
{
    // An empty pattern matches at every position without advancing, so the loop below would never
    // end.
    if (from.empty())
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (auto found = s.find(from); found != std::string_view::npos; found = s.find(from, start)) {
        out.append(s.substr(start, found - start));
        out.append(to);
        // The search goes on in the source, past the match, so inserted text is not searched
        // again: "a" to "aa" turns "aba" into "aabaa".
        start = found + from.size();
    }
    out.append(s.substr(start));
    return out;
}

std::vector<std::string> split(std::string_view s, char sep)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (auto found = s.find(sep); found != std::string_view::npos; found = s.find(sep, start)) {
        fields.emplace_back(s.substr(start, found - start));
        start = found + 1;
    }
    // Added even when nothing is left, so "a," gives "a" and an empty field.
    fields.emplace_back(s.substr(start));
    return fields;
}

std::string_view trim(std::string_view s)
{
    // Zero means no space at that end, also for an emptied text, and stops the loop.
    while (std::size_t n = space_at_start(s))
        s.remove_prefix(n);
    while (std::size_t n = space_at_end(s))
        s.remove_suffix(n);
    return s;
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

std::optional<int> parse_int(std::string_view s)
{
    while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Catches a sign standing alone; "- 5" fails later, because the space is not a digit.
    if (s.empty())
        return std::nullopt;
    // Gathered as a negative number, whose range reaches one further than the positive one.
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // The limit is tested after each digit, so the 64-bit value cannot overflow however long
        // the text is.
        value = value * 10 - (c - '0');
        if (value < lowest)
            return std::nullopt;
    }
    if (!negative) {
        value = -value;
        // "2147483648" passes the loop as -2147483648 and is refused only here, while
        // "-2147483648" is accepted.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string percent_encode(std::string_view s, std::string_view keep)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~';
        // A zero byte is escaped even if `keep` holds one. With "/" kept, "a b/ü" becomes
        // "a%20b/%C3%BC", each byte of the ü escaped separately.
        if (unreserved || (c != 0 && keep.find(char(c)) != std::string_view::npos)) {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}
