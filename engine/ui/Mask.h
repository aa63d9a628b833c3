// Marks a node whose rectangle clips its descendants: the renderer draws them only inside it
// and the event system does not hit them outside it. A ScrollView's viewport carries one.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UiTraits.h"

namespace engine {

class Mask : public Component {
public:
    Mask() { add_traits(ui_traits::Mask); }
    // Whether the mask node's own ImageView is drawn (it clips either way). Default on.
    void set_show_graphic(bool on)
    {
        m_show_graphic = on;
        mark_changed();
    }
    bool show_graphic() const { return m_show_graphic; }

private:
    bool m_show_graphic { true };
};

}
