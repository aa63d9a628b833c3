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
    // Set by the layout: the page's host alone, for the bar's first line.
    engine::TextLabel* host { nullptr };

protected:
    void on_create() override;
    void on_update() override;
};

}
