// Placed next to a node's controls to say how the keyboard focus treats it. Without one, a node
// with an enabled Button or Toggle takes focus; with one, `focusable` decides (so a picture with
// a description can take focus, and a decorative control can be skipped).
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UiTraits.h"

namespace engine {

class Focusable : public Component {
public:
    Focusable() { add_traits(ui_traits::Focusable); }
    explicit Focusable(bool focusable) : m_focusable(focusable) { add_traits(ui_traits::Focusable); }

    bool focusable() const { return m_focusable; }
    void set_focusable(bool on) { m_focusable = on; }

    // Taken only while a screen reader reads the screen (FocusManager::reading_mode): a text or
    // a described picture, which the keyboard alone passes over.
    bool reading_only() const { return m_reading_only; }
    void set_reading_only(bool on) { m_reading_only = on; }

    // A text field: while it has focus every key but Tab and Shift+Tab goes to it alone
    // (Input::captured_key_down), so no shortcut, paging or back acts on what is typed.
    bool wants_text_input() const { return m_wants_text_input; }
    void set_wants_text_input(bool on) { m_wants_text_input = on; }

private:
    bool m_focusable { true };
    bool m_wants_text_input { false };
    bool m_reading_only { false };
};

}
