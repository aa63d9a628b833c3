// Where a line of UTF-8 text may end: the Unicode line breaking rules (UAX #14) as libunibreak
// computes them. TextLayout asks it once per text and language.
#pragma once

#include <string_view>
#include <vector>

namespace engine {

class LineBreaker {
public:
    enum class Break : char { Must, Allow, No, InsideChar };

    // One entry per byte: whether the text may (or must) break after that byte. The last byte
    // of a text is always Must; bytes inside a code point are InsideChar.
    static std::vector<Break> breaks(std::string_view utf8, std::string_view language);
};

}
