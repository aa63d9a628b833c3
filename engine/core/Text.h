// Small text helpers on UTF-8 strings, with the meaning the content service's documents and
// the app's screens expect (.NET's Trim, int.Parse and Split). Everyone in the engine and
// the app calls them; none of them allocates more than its result needs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::text {

// The value of a hexadecimal digit, either case; -1 for any other character.
inline int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// UTF-16 code units of a UTF-8 text: code points above U+FFFF count 2, every other code
// point 1, and each byte that is not part of a well-formed sequence 1.
std::size_t utf16_length(std::string_view utf8);

// Every occurrence of `from`, left to right, without overlaps. An empty `from` changes nothing.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

// Fields between separators, empty ones included: "a,,b" gives {"a", "", "b"}; "" gives {""}.
std::vector<std::string> split(std::string_view s, char sep);

// Without white space at both ends: ASCII space, \t \n \v \f \r, and U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 in UTF-8. A view into `s`.
std::string_view trim(std::string_view s);

// Empty or white space only (in the sense of trim).
bool is_blank(std::string_view s);

// A decimal 32-bit whole number: optional ASCII white space (space, \t \n \v \f \r) around
// it, at most one leading + or -, then ASCII digits only. Anything else, an empty text or a
// value outside the int range gives nullopt.
std::optional<int> parse_int(std::string_view s);

// Byte-for-byte search; an empty `part` is always contained.
bool contains(std::string_view s, std::string_view part);

// Every byte but ASCII letters, digits, "-._~" and those in `keep` as %XX (upper-case hex):
// form fields with nothing kept, a path of names with "/" kept.
std::string percent_encode(std::string_view s, std::string_view keep = {});

}
