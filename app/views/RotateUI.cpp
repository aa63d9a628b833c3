/*
 * Each fixed step derives a new angle, writes it to the node and asks the loop for a frame one
 * fixed step later; a fully transparent image ends the step before any of that.
 */
#include "app/views/RotateUI.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/ImageView.h"

#include <algorithm>
#include <cmath>

namespace guida {

namespace {

// Degrees into 0..360.
float repeat360(float degrees)
{
    float r = std::fmod(degrees, 360.f);
    return r < 0 ? r + 360.f : r;
}

}

void RotateUI::on_create() { myImage = node().get_component<engine::ImageView>(); }

void RotateUI::on_fixed_update()
{
    if (myImage && myImage->color().a == 0)
        return;
    const float dt = float(delta_time());
    if (step) {
        rotationSpeed += dt;
        if (rotationSpeed >= rotationSpeedTh) {
            // Time beyond the threshold is dropped, not carried into the next interval.
            rotationSpeed = 0;
            angle -= 30;
        }
    } else {
        float z = repeat360(node().rotation());
        float d = repeat360(angle + speed - z);
        // Takes the shorter way round: z 10 and target 350 give 340, which becomes -20.
        if (d > 180)
            d -= 360;
        angle = z + d * std::clamp(dt, 0.f, 1.f);
    }
    node().set_rotation(angle);
    // The next step is due a fixed step from now, even where this one changed nothing.
    if (engine::FrameLoop* l = loop())
        l->request_frame_at(l->time() + l->fixed_delta_time());
}

}
