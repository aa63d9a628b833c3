// A button's press action: listeners fired in order by press(). The event system presses it
// on a click over its node; the automation driver's `tap` calls press() directly.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UiTraits.h"

#include <functional>
#include <vector>

namespace engine {

class Button : public Component {
public:
    Button() { add_traits(ui_traits::Button); }
    // Returns an id for remove_listener.
    int add_listener(std::function<void()> listener);
    void remove_listener(int id);
    void remove_all_listeners() { m_listeners.clear(); }
    std::size_t listener_count() const { return m_listeners.size(); }

    // Fires every listener in the order they were added. Does nothing when not interactable, or
    // when the component is off (on a live node: when it is not active). Listeners added or
    // removed by a listener take effect from the next press.
    void press();

    // A non-interactable button still catches presses (nothing below it gets them) but does
    // nothing with them.
    void set_interactable(bool on) { m_interactable = on; }
    bool interactable() const { return m_interactable; }

private:
    struct Entry {
        int id;
        std::function<void()> listener;
    };
    std::vector<Entry> m_listeners;
    int m_next_id { 1 };
    bool m_interactable { true };
};

}
