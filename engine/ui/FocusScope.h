// Marks a screen or an overlay that covers what was drawn before it. While one is active, the
// keyboard focus walks only the topmost active scope (the last in tree order, as it is drawn
// last), so controls hidden under an open card or a loading cover are never reached.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UiTraits.h"

namespace engine {

class FocusScope : public Component {
public:
    FocusScope() { add_traits(ui_traits::FocusScope); }
};

}
