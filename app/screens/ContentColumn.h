// Keeps the screens in a centred column no wider than a phone held upright: on a wide
// (landscape) screen lines stay short and nothing stretches to the sides. Sits on the node
// that holds every screen, which it stretches over its parent.
#pragma once

#include "engine/core/Component.h"

namespace guida::screens {

class ContentColumn : public engine::Component {
public:
    // Layout units: the portrait reference's width.
    float max_width { 1080 };

protected:
    void on_create() override { apply(); }
    void on_update() override { apply(); }

private:
    void apply();
};

}
