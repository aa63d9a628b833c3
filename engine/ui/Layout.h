// The UI's late step and layout pass. ui::install makes a frame loop run late_update at the
// start of its render phase (phase 7) each frame, with or without a renderer: active
// ScrollViews move (inertia, spring back), then the layout of the whole tree. apply_layout may also be called on any subtree.
#pragma once

#include "engine/core/Math.h"

namespace engine {

class FrameLoop;
class Node;

namespace ui {

// One top-down pass over the active subtree: on each node, its AspectFitter first, then its
// layout group (GridLayout, StackLayout) places its children, then the children in order.
void apply_layout(Node& root);

// Tells the picture of every ImageView that is on screen (active, inside the screen and inside
// every Mask above it) the size it is shown at, so it decodes what that needs and counts as in
// use for the picture budget of the root's loop (whose engine threads then decode it). Opens a new
// budget frame first.
void show_pictures(Node& root, Vec2 screen_pixels);

// Takes up a hyphenation dictionary that is ready (TextSettings::start_frame), then the late
// step of every active ScrollView (inertia, spring back), the layout pass of the loop's tree,
// and show_pictures. Uses the loop's frame time.
void late_update(FrameLoop& loop);

// Sets the loop's layout pass to late_update, and makes a change of any picture's pixels or of
// the text settings count as a change of what the loop draws.
void install(FrameLoop& loop);

}

}
