// Widens a pill or a button to hold its one-line caption at full size, between a minimum and a
// maximum width: with larger text the control grows first, and its caption shrinks only past
// the maximum. The layout pass runs it before the node's children are placed.
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine {

class TextLabel;

class WidthToText : public LayoutGroup {
public:
    // `label` lies inside this node; `inset` is the width around it (icon, margins).
    void set_label(TextLabel* label, float inset)
    {
        m_label = label;
        m_inset = inset;
    }
    void set_width_range(float min_width, float max_width)
    {
        m_min = min_width;
        m_max = max_width;
    }

    // Sets the node's width: the label's one-line width at its largest size plus the inset,
    // within the range.
    void apply() override;

private:
    TextLabel* m_label { nullptr };
    float m_inset { 0 };
    float m_min { 0 };
    float m_max { 1e9f };
};

}
