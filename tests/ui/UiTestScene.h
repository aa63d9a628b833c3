// Helpers shared by the UI tests: a loop whose screen is 1000 x 2000 pixels at scale 1 (so
// layout units are pixels) and measuring rectangles against their parents.
#pragma once

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"

namespace uitest {

inline void set_phone_screen(engine::FrameLoop& loop) { loop.set_screen({ 1000, 2000 }, 1); }

// A child's top-left corner measured from its parent's top-left corner, x right, y down.
inline engine::Vec2 offset_in_parent(const engine::Node& child)
{
    engine::Rect r = child.rect();
    engine::Vec2 p = child.local_position();
    engine::Rect pr = child.parent()->rect();
    return { p.x + r.x - pr.x, (pr.y + pr.height) - (p.y + r.y + r.height) };
}

// The centre of a node's rectangle in screen pixels.
inline engine::Vec2 screen_center(const engine::Node& n)
{
    engine::Rect r = n.rect();
    return n.local_to_screen().apply({ r.x + r.width / 2, r.y + r.height / 2 });
}

}
