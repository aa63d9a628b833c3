// Makes its node as tall as a label inside it needs at its largest size, and never less than a
// minimum: a vertical StackLayout takes this height for the child, so list rows and contact
// lines grow with the text scale and with long texts instead of clipping them. Several labels
// count as stacked one under the other (a fitted StackLayout inside places them): the shown ones
// add up, with the spacing between them.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiTraits.h"

#include <vector>

namespace engine {

class TextLabel;

class FitToText : public Component {
public:
    FitToText() { add_traits(ui_traits::FitToText); }

    // `label` lies inside this node, `insets` narrower and shorter than it (both sides summed).
    void set_label(TextLabel* label, Vec2 insets) { set_labels({ label }, insets, 0); }
    void set_labels(std::vector<TextLabel*> labels, Vec2 insets, float spacing)
    {
        m_labels = std::move(labels);
        m_insets = insets;
        m_spacing = spacing;
    }
    void set_min_height(float h) { m_min_height = h; }
    float min_height() const { return m_min_height; }

    // The node's height at `width`: the label's preferred height plus the insets, at least the
    // minimum.
    float preferred_height(float width) const;

private:
    std::vector<TextLabel*> m_labels;
    Vec2 m_insets;
    float m_spacing { 0 };
    float m_min_height { 0 };
};

}
