// Shows, on the in-app web page panel's bar, the address the platform's web view shows now; it
// changes as the user follows links, so it is read every frame. The page itself is drawn by the
// platform over the panel.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class TextLabel;
}

namespace guida::screens {

class WebViewAddress : public engine::Component {
public:
    // Taken from the component's own node when created.
    engine::TextLabel* address { nullptr };

protected:
    void on_create() override;
    void on_update() override;
};

}
