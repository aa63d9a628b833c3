/*
 * Checks once, at creation, for the camera node; without a frame loop its own node stays.
 */
#include "app/views/DestroyMeOnLoad.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"

namespace guida {

void DestroyMeOnLoad::on_create()
{
    engine::FrameLoop* l = loop();
    if (l && l->find_node("* Main Camera"))
        node().remove(engine::Removal::AtEndOfFrame);
}

}
