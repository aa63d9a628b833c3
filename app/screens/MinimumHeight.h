// Keeps a scroll view's content as tall as its viewport, and never shorter than `height`: a
// screen laid out for a portrait phone scrolls on a short (landscape) screen instead of
// squeezing its rows together.
#pragma once

#include "engine/core/Component.h"

namespace guida::screens {

class MinimumHeight : public engine::Component {
public:
    float height { 1920 };

protected:
    void on_create() override { apply(); }
    void on_update() override { apply(); }

private:
    void apply();
};

}
