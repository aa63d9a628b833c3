// Stacks the active children in a column (Axis::Vertical, top to bottom) or a row
// (Axis::Horizontal, left to right), with padding and spacing. With fit_content the node grows
// to hold them, which is how scroll contents get their length.
#pragma once

#include "engine/ui/LayoutGroup.h"

namespace engine {

class StackLayout : public LayoutGroup {
public:
    StackLayout() = default;
    explicit StackLayout(Axis axis) : m_axis(axis) { }

    void set_axis(Axis a) { m_axis = a; }
    Axis axis() const { return m_axis; }
    // Space between neighbours along the axis.
    void set_spacing(float s) { m_spacing = s; }
    float spacing() const { return m_spacing; }
    // Children stretch across the axis to the padded width (vertical) or height (horizontal);
    // off, they keep their size and sit by the child alignment. Default on.
    void set_control_child_size(bool on) { m_control_child_size = on; }
    bool control_child_size() const { return m_control_child_size; }
    // Children with a TextLabel take its preferred height in a vertical stack. Default off:
    // children keep their own size along the axis.
    void set_fit_labels(bool on) { m_fit_labels = on; }
    bool fit_labels() const { return m_fit_labels; }

    // Children that are themselves fitted groups are laid out first, so their size counts. In
    // a vertical stack a child with a FitToText takes the height it gives.
    // Without fit_content, the block sits along the axis by the child alignment.
    void apply() override;
    // The length along the axis the children need, padding included (after apply()).
    float content_length() const { return m_content_length; }

private:
    Axis m_axis { Axis::Vertical };
    float m_spacing { 0 };
    bool m_control_child_size { true };
    bool m_fit_labels { false };
    float m_content_length { 0 };
};

}
