#include "engine/ui/Button.h"

namespace engine {

int Button::add_listener(std::function<void()> listener)
{
    int id = m_next_id++;
    m_listeners.push_back({ id, std::move(listener) });
    return id;
}

void Button::remove_listener(int id) { std::erase_if(m_listeners, [id](const Entry& e) { return e.id == id; }); }

void Button::press()
{
    bool usable = loop() ? active() : enabled();
    if (!usable || !m_interactable)
        return;
    // A listener may change the list or even remove this button's node.
    auto listeners = m_listeners;
    for (auto& e : listeners)
        if (e.listener)
            e.listener();
}

}
