// Keeps its node's AspectFitter at the width/height ratio of the picture its ImageView shows,
// following every change of picture. The fitter stays off until the first picture arrives.
// Placed by the screen layouts; nothing calls it.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class AspectFitter;
class ImageView;
}

namespace guida {

class zb_imgFitParent : public engine::Component {
public:
    // Taken from the node when the component is created.
    engine::ImageView* img { nullptr };
    engine::AspectFitter* aspectRatioFitter { nullptr };
    // The last picture ratio applied.
    float ratio { 1 };

protected:
    void on_create() override;
    void on_update() override;
};

}
