/*
 * Sizes a node from a width-to-height ratio and tells when that has to be done again. The setters
 * only mark the fitter dirty; needs_apply() also compares the current sizes with those remembered
 * by apply().
 */
#include "engine/ui/AspectFitter.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

void AspectFitter::set_ratio(float ratio)
{
    // Tested before the clamp, whose comparisons are false for NaN and would let it through.
    if (std::isnan(ratio)) {
        log::error("AspectFitter: ratio is not a number, kept " + std::to_string(m_ratio));
        return;
    }
    ratio = std::clamp(ratio, 0.001f, 1000.f);
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    m_dirty = true;
}

void AspectFitter::set_mode(AspectMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_dirty = true;
}

bool AspectFitter::needs_apply() const
{
    if (m_dirty)
        return true;
    Node* parent = node().parent();
    return (parent && parent->size() != m_last_parent_size) || node().size() != m_last_size;
}

void AspectFitter::apply()
{
    Node& n = node();
    Node* parent = n.parent();
    switch (m_mode) {
    case AspectMode::None:
        break;
    case AspectMode::WidthControlsHeight:
        n.set_height(n.size().x / m_ratio);
        break;
    case AspectMode::HeightControlsWidth:
        n.set_width(n.size().y * m_ratio);
        break;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
        if (!parent)
            break;
        n.set_anchors({ 0, 0 }, { 1, 1 });
        n.set_anchored_position({ 0, 0 });
        Vec2 p = parent->size();
        // The delta is the wanted size minus the parent's. For a 400x200 parent and ratio 1,
        // fitting gives delta.x = 200 - 400 = -200, so 200x200; enveloping gives delta.y = 400 -
        // 200 = 200, so 400x400.
        Vec2 delta;
        // Wider parent than the ratio: fitting takes the height, enveloping the width.
        if ((p.y * m_ratio < p.x) != (m_mode == AspectMode::FitInParent))
            delta.y = p.x / m_ratio - p.y;
        else
            delta.x = p.y * m_ratio - p.x;
        n.set_size_delta(delta);
        break;
    }
    }
    m_dirty = false;
    m_last_parent_size = parent ? parent->size() : Vec2 {};
    // Read after the resize, so the fitter's own change does not ask for another pass.
    m_last_size = n.size();
}

}
