// How a picture learns, when it is loaded, the largest frame it will be shown in: the caller
// measures the node that will show it (in screen pixels, at the current screen size) and passes
// that as the decode target. Icons are loaded before any list entry exists, so their frame is
// the list layout's constant. Once shown, the ImageView keeps telling its picture the size it
// shows it at, and a picture shown larger than it was decoded for decodes again.
#pragma once

#include "engine/media/ImageCodec.h"

namespace engine {
class FrameLoop;
class Node;
}

namespace guida::picture_frames {

// The icon of a list entry, square, in layout units of the 1080 x 1920 reference.
inline constexpr float list_icon = 152;
// The long side of a map picture, whatever its zoom would show.
inline constexpr int map_long_side = 4096;

// The node's rectangle in screen pixels (its scale and its parents' included), times `zoom`.
engine::DecodeTarget frame_of(const engine::Node&, float zoom = 1);
// A square of `units` layout units at the loop's canvas scale (1 without a loop).
engine::DecodeTarget square(float units, const engine::FrameLoop*);

}
