// Base of the components that place their node's children (GridLayout, StackLayout). The
// layout pass (ui::apply_layout) calls apply() on each enabled one, top-down. Children placed
// by a group get point anchors at the node's top-left corner; their pivots are kept.
#pragma once

#include "engine/ui/UiTraits.h"

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/LayoutTypes.h"

#include <vector>

namespace engine {

class Node;

class LayoutGroup : public Component {
public:
    LayoutGroup() { add_traits(ui_traits::LayoutGroup); }
    void set_padding(Padding p) { m_padding = p; }
    Padding padding() const { return m_padding; }
    void set_child_alignment(ChildAlignment a) { m_child_alignment = a; }
    ChildAlignment child_alignment() const { return m_child_alignment; }
    // Content-size fitting: the node resizes along its growth direction to hold its children
    // (its pivot stays in place, so a top pivot grows downwards). Used for scroll contents.
    void set_fit_content(bool on) { m_fit_content = on; }
    bool fit_content() const { return m_fit_content; }

    // Places the active children (and, with fit_content, resizes the node).
    virtual void apply() = 0;

    // The active children, in order: the ones the group places.
    std::vector<Node*> layout_children() const;
    // Puts a child's rectangle with its top-left corner `offset` (x right, y down) from the
    // node's top-left corner, at `size`.
    static void place_child(Node& child, Vec2 offset, Vec2 size);

private:
    Padding m_padding;
    ChildAlignment m_child_alignment { ChildAlignment::UpperLeft };
    bool m_fit_content { false };
};

}
