// Plain text laid out in lines for a box: broken at Unicode line-break opportunities,
// hyphenated at dictionary points of the text's language, and fitted by size. TextLabel keeps
// one per label and recomputes it only when the text, the box, the language or the scale
// changes; the renderer draws its lines and the automation driver reports them.
#pragma once

#include "engine/core/Math.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class TextMetrics;

// What a text must fit: sizes to try, from max_size down to min_size, and the box.
struct TextFitting {
    float max_size { 14 };
    float min_size { 14 };      // above max_size or <= 0: max_size
    bool bold { false };
    bool wrap { true };         // off: lines end only at line breaks of the text
    float width { 0 };          // <= 0: lines of any width
    float height { 0 };         // <= 0: any number of lines (the box grows)
    int max_lines { 0 };        // 0: any
    float line_spacing { 1 };
    std::string_view language;  // picks the hyphenation dictionary; empty: none
    bool hyphenate { true };    // false while the language's dictionary is still being read
    // Web and e-mail addresses: lines may also end after "/" and "@" and before ".", so a long
    // address wraps where a reader expects rather than shrinking or being cut.
    bool address_breaks { false };
};

struct LaidLine {
    enum class Ending { Break, Hyphen, Ellipsis };
    // The bytes of the plain text on this line; spaces and the line break at its end excluded.
    std::size_t begin { 0 };
    std::size_t end { 0 };
    // As drawn: soft hyphens dropped, then "-" or "…" when the line ends with one.
    std::string text;
    Ending ending { Ending::Break };
    float width { 0 };
};

struct TextLayout {
    float font_size { 0 };      // the size chosen
    float line_height { 0 };    // distance between baselines at spacing 1
    float line_step { 0 };      // line_height x spacing
    std::vector<LaidLine> lines;
    Vec2 size;                  // widest line, height of the block of lines
    // Every line within the width, within the lines and height allowed, and no word cut
    // between characters. Off only at min_size, where words were cut or lines ended in "…".
    bool fits { true };

    // Takes the first size, from fitting.max_size down in whole pixels of the metrics, at which
    // the text fits; at min_size it cuts words between characters (with a hyphen between
    // letters) and ends the last line that fits with "…".
    static TextLayout fit(std::string_view plain, const TextFitting& fitting, TextMetrics& metrics);

    static constexpr std::string_view Hyphen { "-" };
    static constexpr std::string_view Ellipsis { "\xE2\x80\xA6" };
};

}
