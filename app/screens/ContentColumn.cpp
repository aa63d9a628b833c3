/*
 * Works out the side margins at creation and on every update, writing to the node only when its
 * geometry differs.
 */
#include "app/screens/ContentColumn.h"

#include "engine/core/Node.h"

#include <algorithm>

namespace guida::screens {

void ContentColumn::apply()
{
    const engine::Node* parent = node().parent();
    // A parent 1920 wide gives 420 a side; one of 1080 or less gives 0.
    const float side = parent ? std::max(0.f, (parent->size().x - max_width) / 2) : 0.f;
    engine::Node& n = node();
    if (n.anchor_min() != engine::Vec2 { 0, 0 } || n.anchor_max() != engine::Vec2 { 1, 1 } || n.size_delta() != engine::Vec2 { -2 * side, 0 }
        || n.anchored_position() != engine::Vec2 { 0, 0 } || n.pivot() != engine::Vec2 { 0.5f, 0.5f }) {
        n.set_pivot({ 0.5f, 0.5f });
        n.stretch(side, 0, side, 0);
    }
}

}
