// Removes its node at the end of the frame in which it is created when the running screens
// hold a node named "* Main Camera"; otherwise the node stays. Placed by the screen layouts.
#pragma once

#include "engine/core/Component.h"

namespace guida {

class DestroyMeOnLoad : public engine::Component {
protected:
    void on_create() override;
};

}
