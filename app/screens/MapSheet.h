// The sheet over the lower part of a map-only card's map: the card's title, and pulled up, its
// description and contacts. A finger drags it by its top (it follows the finger and settles
// open or closed on release); a tap or Enter on the handle opens or closes it. While closed its
// body is hidden, so neither Tab nor the screen reader reaches what cannot be seen.
#pragma once

#include "engine/core/Component.h"

namespace guida::screens {

class MapSheet : public engine::Component {
public:
    // Heights in layout units; open leaves `top_clearance` of the parent free above it.
    float closed_height { 360 };
    float top_clearance { 300 };
    engine::Node* handle { nullptr };
    engine::Node* body { nullptr };

    bool open() const { return m_open; }
    void set_open(bool open);
    void toggle() { set_open(!m_open); }
    // The handle's press action: opens or closes, unless it ends a drag.
    void handle_pressed();
    // Closed at once, as every map view begins.
    void reset();

protected:
    void on_enable() override { reset(); }
    void on_update() override;

private:
    float open_height() const;
    bool m_open { false };
    float m_height { 0 };
    int m_finger { -1 };
    float m_grab_y { 0 };
    float m_grab_height { 0 };
    bool m_moved { false };
    int m_drag_ended { 0 };
};

}
