// How wide and tall text is. Labels measure through this for wrapping and preferred heights;
// the renderer installs its font-backed implementation in the text settings of the loop it
// follows (TextSettings::set_metrics), and until it does an estimate stands in (0.55 x font
// size per code point, 1.25 x font size per line).
#pragma once

#include "engine/core/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class TextMetrics {
public:
    virtual ~TextMetrics() = default;

    // Size of plain text (no tags) laid out in lines: the widest line's width and the height of
    // all lines at line spacing 1. Lines break at "\n" and, when max_width > 0, at wrap points.
    virtual Vec2 measure(std::string_view plain_text, float font_size, bool bold, float max_width /*0 = no wrap*/) = 0;

    // The lines the text breaks into. Breaks at "\n"; with max_width > 0 also at spaces, the
    // spaces at a break dropped; a word wider than a line is cut between code points. Every
    // line is a piece of the text as written. Empty text gives no lines. The default
    // implementation measures single lines with measure(..., 0).
    virtual std::vector<std::string> wrap_lines(std::string_view plain_text, float font_size, bool bold, float max_width);

    // Distance between baselines at line spacing 1.
    virtual float line_height(float font_size, bool bold) { return 1.25f * font_size; }

    // How many pixels a layout unit is drawn with: font sizes are tried in whole pixels.
    virtual float pixels_per_unit() { return 1; }
};

// The estimate used while no renderer has installed its own metrics.
class EstimatedTextMetrics final : public TextMetrics {
public:
    Vec2 measure(std::string_view plain_text, float font_size, bool bold, float max_width) override;
};

// The one estimate, shared: it holds no state.
TextMetrics& estimated_text_metrics();

}
