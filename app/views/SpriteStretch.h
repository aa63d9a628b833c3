// Sets its node's AspectFitter, once before the first frame, to cover the parent with the
// width/height ratio of the picture its ImageView shows. Later picture changes are not
// followed. Placed by the screen layouts; nothing calls it.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class AspectFitter;
class Node;
}

namespace guida {

class SpriteStretch : public engine::Component {
public:
    // Settable in the screen layout; no operation reads them.
    bool KeepAspectRatio { false };
    engine::Node* m_rectParent { nullptr };
    // Taken before the first frame.
    engine::AspectFitter* m_fitter { nullptr };

protected:
    void on_start() override;
};

}
