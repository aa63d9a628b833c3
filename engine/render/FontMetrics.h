// The labels' text metrics backed by the renderer's fonts: text is measured with SDL_ttf at the
// pixel size it will be drawn at (font size x scale, rounded), then given back in layout units.
// A Renderer owns one and installs it in the TextSettings of the loop it follows; its scale
// follows that loop's canvas scale, so wrapping and preferred heights match the drawn text.
#pragma once

#include "engine/render/Fonts.h"
#include "engine/ui/TextMetrics.h"

#include <functional>

namespace engine {

class FontMetrics final : public TextMetrics {
public:
    explicit FontMetrics(Fonts& fonts) : m_fonts(fonts) { }

    // --- scale: pixels per layout unit ---
    // Used while no scale source is set. Default 1.
    void set_scale(float scale) { m_scale = scale > 0 ? scale : 1; }
    // Asked on every measurement (the renderer points it at its frame loop); empty to drop.
    void set_scale_source(std::function<float()> source) { m_source = std::move(source); }
    float scale() const;
    // The whole pixel size a font size is drawn at, at least 1.
    static int pixel_size(float font_size, float scale);

    // --- TextMetrics, in layout units ---
    Vec2 measure(std::string_view plain_text, float font_size, bool bold, float max_width) override;
    float line_height(float font_size, bool bold) override;
    float pixels_per_unit() override { return scale(); }

private:
    Fonts& m_fonts;
    float m_scale { 1 };
    std::function<float()> m_source;
};

}
