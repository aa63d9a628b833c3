/*
 * Measures text in whole font pixels and divides by the scale, so layout units come from the
 * integer widths and line skips that Fonts reports. measure and line_height both read the scale
 * once, turn the font size into a pixel size with it, and divide by that same value. A scale
 * source wins over the stored scale as long as it returns a positive, finite number.
 */
#include "engine/render/FontMetrics.h"

#include <algorithm>
#include <cmath>

namespace engine {

float FontMetrics::scale() const
{
    if (m_source) {
        float s = m_source();
        if (s > 0 && std::isfinite(s))
            return s;
    }
    return m_scale;
}

int FontMetrics::pixel_size(float font_size, float scale)
{
    float px = std::round(font_size * scale);
    // Written as a negation so that NaN, which fails every comparison, also becomes 1 and never
    // reaches the cast.
    if (!(px >= 1))
        return 1;
    return int(std::min(px, 2048.f));
}

Vec2 FontMetrics::measure(std::string_view text, float font_size, bool bold, float max_width)
{
    if (text.empty())
        return {};
    const float s = scale();
    const int px = pixel_size(font_size, s);
    const FontFace face = bold ? FontFace::Bold : FontFace::Regular;
    std::size_t lines = 0;
    int widest = 0;
    if (max_width > 0) {
        for (auto& line : wrap_lines(text, font_size, bold, max_width)) {
            widest = std::max(widest, m_fonts.line_width(line, px, face));
            ++lines;
        }
    } else {
        std::size_t start = 0;
        for (;;) {
            std::size_t nl = text.find('\n', start);
            auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            widest = std::max(widest, m_fonts.line_width(line, px, face));
            ++lines;
            if (nl == std::string_view::npos)
                break;
            // After a trailing newline, start equals the text's size, so one more empty line is
            // counted: "a\n" is two lines high.
            start = nl + 1;
        }
    }
    return { float(widest) / s, float(lines) * float(m_fonts.line_skip(px, face)) / s };
}

float FontMetrics::line_height(float font_size, bool bold)
{
    const float s = scale();
    return float(m_fonts.line_skip(pixel_size(font_size, s), bold ? FontFace::Bold : FontFace::Regular)) / s;
}

}
