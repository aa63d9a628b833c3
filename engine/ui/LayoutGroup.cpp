/*
 * Picks the children a group lays out and turns top-left offsets into anchored positions.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/core/Node.h"

namespace engine {

std::vector<Node*> LayoutGroup::layout_children() const
{
    std::vector<Node*> out;
    for (auto& c : node().children())
        if (c->shown() && !c->removal_pending())
            out.push_back(c.get());
    return out;
}

void LayoutGroup::place_child(Node& child, Vec2 offset, Vec2 size)
{
    child.set_anchors({ 0, 1 }, { 0, 1 });
    child.set_size_delta(size);
    Vec2 pivot = child.pivot();
    // With a centred pivot, offset (10, 20) and size (100, 40) give (60, -40).
    child.set_anchored_position({ offset.x + pivot.x * size.x, -offset.y - (1 - pivot.y) * size.y });
}

}
