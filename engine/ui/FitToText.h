// Makes its node as tall as a label inside it needs at its largest size, and never less than a
// minimum: a vertical StackLayout takes this height for the child, so list rows and contact
// lines grow with the text scale and with long texts instead of clipping them.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiTraits.h"

namespace engine {

class TextLabel;

class FitToText : public Component {
public:
    FitToText() { add_traits(ui_traits::FitToText); }

    // `label` lies inside this node, `insets` narrower and shorter than it (both sides summed).
    void set_label(TextLabel* label, Vec2 insets)
    {
        m_label = label;
        m_insets = insets;
    }
    void set_min_height(float h) { m_min_height = h; }
    float min_height() const { return m_min_height; }

    // The node's height at `width`: the label's preferred height plus the insets, at least the
    // minimum.
    float preferred_height(float width) const;

private:
    TextLabel* m_label { nullptr };
    Vec2 m_insets;
    float m_min_height { 0 };
};

}
