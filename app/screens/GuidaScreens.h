// The whole guide's screen layout: builds every screen detached, binds each component's fields
// and each button to its handler, then attaches it all under the loop's root in one step, so
// the creation steps run in tree order and the controller's creation starts the start-up.
// The player calls it once, after installing the platform services.
#pragma once

namespace engine {
class FrameLoop;
}

namespace guida::screens {

void build(engine::FrameLoop& loop);

}
