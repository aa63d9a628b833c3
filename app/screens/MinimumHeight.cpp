#include "app/screens/MinimumHeight.h"

#include "engine/core/Node.h"

#include <algorithm>

namespace guida::screens {

void MinimumHeight::apply()
{
    engine::Node& n = node();
    const engine::Node* parent = n.parent();
    const float room = parent ? parent->size().y : height;
    // Anchored at the top across the full width; the extra height hangs below the viewport.
    const engine::Vec2 delta { 0, std::max(0.f, height - room) };
    if (n.anchor_min() != engine::Vec2 { 0, 0 } || n.anchor_max() != engine::Vec2 { 1, 1 } || n.pivot() != engine::Vec2 { 0.5f, 1 }
        || n.size_delta() != delta) {
        n.set_anchors({ 0, 0 }, { 1, 1 });
        n.set_pivot({ 0.5f, 1 });
        n.set_size_delta(delta);
    }
}

}
