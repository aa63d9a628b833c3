// An on/off switch: a press over its node (or press()) flips it; listeners hear every change.
// Its graphic (a check mark) is drawn only while it is on.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UiTraits.h"

#include <functional>
#include <vector>

namespace engine {

class ImageView;

class Toggle : public Component {
public:
    Toggle() { add_traits(ui_traits::Toggle); }
    bool is_on() const { return m_is_on; }
    // Fires the listeners (in order, with the new value) when the value changes.
    void set_is_on(bool on);
    // Changes the value and the graphic without telling the listeners.
    void set_is_on_without_notify(bool on);
    // Returns an id for remove_listener.
    int add_listener(std::function<void(bool)> listener);
    void remove_listener(int id);

    // The graphic is enabled exactly while the toggle is on. It must outlive the toggle or be
    // cleared (nullptr) before it goes.
    void set_graphic(ImageView* graphic);
    ImageView* graphic() const { return m_graphic; }

    // What a click does: flips the value when interactable and the component is on (active,
    // on a live node).
    void press();
    void set_interactable(bool on) { m_interactable = on; }
    bool interactable() const { return m_interactable; }

private:
    void refresh_graphic();

    struct Entry {
        int id;
        std::function<void(bool)> listener;
    };
    std::vector<Entry> m_listeners;
    ImageView* m_graphic { nullptr };
    int m_next_id { 1 };
    bool m_is_on { false };
    bool m_interactable { true };
};

}
