// Stacks the active children in a column (Axis::Vertical, top to bottom) or a row
// (Axis::Horizontal, left to right), with padding and spacing. With fit_content the node grows
// to hold them, which is how scroll contents get their length.
//
// A long list (a vertical stack with a virtual view) costs what is on screen: each pass measures
// and lays out only the children whose place meets the view's rectangle, grown by half its
// height above and below; the others keep the height they had when last measured (until then
// their own height) and are placed again only in a pass in which a height above them, the width
// or the children changed. The node's children_in_view() is narrowed to the measured ones, so the
// rest of the layout pass, the pictures and the drawing skip the others; they keep their nodes,
// names and a place, so lookups, the automation driver and the focus order still find them. When
// a measurement moves the rows above the view, the node moves the other way, so what is on
// screen stays put.
#pragma once

#include "engine/ui/LayoutGroup.h"

#include <cstdint>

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
    // The node whose rectangle is the view of a long list (usually the scroll view's viewport);
    // null (the default) lays out every child each pass. Vertical stacks only. The view must
    // outlive the layout or be set back to null.
    void set_virtual_view(Node* view);
    Node* virtual_view() const { return m_view; }
    // The length along the axis the children need, padding included (after apply()).
    float content_length() const { return m_content_length; }

private:
    Axis m_axis { Axis::Vertical };
    float m_spacing { 0 };
    bool m_control_child_size { true };
    bool m_fit_labels { false };
    float m_content_length { 0 };

    // The long list's state, kept between passes.
    float measured_length(Node& child, float across) const;
    void apply_virtual();
    bool refresh_rows(float across);
    void place_rows(std::size_t first, std::size_t last, float across) const;
    void measure(std::size_t first, std::size_t last, float across, bool& changed);
    void recompute_tops();
    std::pair<std::size_t, std::size_t> window(float top_y, float margin_share) const;
    Node* m_view { nullptr };
    std::vector<Node*> m_rows;
    std::vector<std::size_t> m_child_index;
    std::vector<float> m_heights;
    std::vector<float> m_tops; // from the node's top edge down
    std::uint64_t m_rows_revision { 0 };
    float m_rows_across { -1 };
    float m_block_start { 0 };
};

}
