// The UI's late step and layout pass. ui::install makes a frame loop run late_update at the
// start of its render phase (phase 7) each frame, with or without a renderer: active
// ScrollViews move (inertia, spring back), then the layout of the whole tree. apply_layout may also be called on any subtree.
#pragma once

namespace engine {

class FrameLoop;
class Node;

namespace ui {

// One top-down pass over the active subtree: on each node, its AspectFitter first, then its
// layout group (GridLayout, StackLayout) places its children, then the children in order.
void apply_layout(Node& root);

// The late step of every active ScrollView (inertia, spring back), then the layout pass of
// the loop's tree. Uses the loop's frame time.
void late_update(FrameLoop& loop);

// Sets the loop's layout pass to late_update.
void install(FrameLoop& loop);

}

}
