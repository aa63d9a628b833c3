// A row of chips (pinned at the top centre of their parent) that share the row's width by the
// length of their captions, so "Datenschutz" is not squeezed into a chip sized for "Privacy"
// while "Bildschirmleser" has room to spare. Worked out again when a caption, the text scale or
// the language changes.
#pragma once

#include "engine/core/Component.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Node;
class TextLabel;
}

namespace guida::screens {

class ChipRow : public engine::Component {
public:
    // The row is `width` wide, centred on the parent, with `spacing` between chips; each chip
    // holds `padding` besides its caption and is at least `least` wide.
    ChipRow(float width, float spacing, float padding, float least)
        : m_width(width), m_spacing(spacing), m_padding(padding), m_least(least) { }
    void add(engine::Node& chip, engine::TextLabel& caption);

protected:
    void on_update() override;

private:
    struct Chip {
        engine::Node* node;
        engine::TextLabel* caption;
    };
    std::vector<Chip> m_chips;
    std::vector<std::string> m_texts;
    std::uint64_t m_settings { ~std::uint64_t(0) };
    float m_width, m_spacing, m_padding, m_least;
};

}
