/*
 * Turns layout sizes into whole-pixel decode targets, rounding up so that a fraction of a pixel
 * never makes the target smaller than the frame.
 */
#include "app/views/PictureFrames.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"

#include <cmath>

namespace guida::picture_frames {

engine::DecodeTarget frame_of(const engine::Node& node, float zoom)
{
    const engine::Affine m = node.local_to_screen();
    const engine::Rect r = node.rect();
    const float width = r.width * std::hypot(m.a, m.b) * zoom;
    const float height = r.height * std::hypot(m.c, m.d) * zoom;
    // Written as a negation so that NaN also ends in the default target.
    if (!(width > 0) || !(height > 0))
        return {};
    return { int(std::ceil(width)), int(std::ceil(height)) };
}

engine::DecodeTarget square(float units, const engine::FrameLoop* loop)
{
    const int side = int(std::ceil(units * (loop ? loop->canvas_scale() : 1.f)));
    return { side, side };
}

}
