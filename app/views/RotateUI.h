// Turns an icon about the axis pointing out of the screen as a busy indicator: smoothly, or
// in 30-degree steps. Runs at the fixed rate while its node is active; an icon whose colour
// has alpha 0 does not turn. Placed by the screen layouts; nothing calls it.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class ImageView;
}

namespace guida {

class RotateUI : public engine::Component {
public:
    enum class RotationAxes { AxesX = 0, AxesY = 1, AxesZ = 2 };

    // Not read: the turning is always about the screen axis.
    RotationAxes axes { RotationAxes::AxesY };
    // Smooth mode: degrees added to the target angle at each fixed step.
    float speed { 1 };
    // The icon's angle in degrees.
    float angle { 30 };
    // Stepping mode instead of smooth mode.
    bool step { false };
    // Stepping mode: the time gathered since the last step, and the time between two steps.
    float rotationSpeed { 0 };
    float rotationSpeedTh { 0.05f };
    // Taken when the component is created.
    engine::ImageView* myImage { nullptr };

protected:
    void on_create() override;
    void on_fixed_update() override;
};

}
