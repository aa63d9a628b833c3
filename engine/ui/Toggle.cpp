/*
 * Keeps an on/off value, its graphic and its listeners in step. Changes go through
 * set_is_on_without_notify, so the graphic is already updated when listeners run.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/ImageView.h"

namespace engine {

void Toggle::set_is_on(bool on)
{
    if (on == m_is_on)
        return;
    set_is_on_without_notify(on);
    // Calls go through a copy, so a listener may add or remove entries; one removed meanwhile is
    // still called this round.
    auto listeners = m_listeners;
    for (auto& e : listeners)
        if (e.listener)
            e.listener(on);
}

void Toggle::set_is_on_without_notify(bool on)
{
    m_is_on = on;
    refresh_graphic();
}

int Toggle::add_listener(std::function<void(bool)> listener)
{
    int id = m_next_id++;
    m_listeners.push_back({ id, std::move(listener) });
    return id;
}

void Toggle::remove_listener(int id) { std::erase_if(m_listeners, [id](const Entry& e) { return e.id == id; }); }

void Toggle::set_graphic(ImageView* graphic)
{
    m_graphic = graphic;
    refresh_graphic();
}

void Toggle::refresh_graphic()
{
    if (m_graphic)
        m_graphic->set_enabled(m_is_on);
}

void Toggle::press()
{
    // Without a loop, only the component's own enabled flag decides.
    bool usable = loop() ? active() : enabled();
    if (usable && m_interactable)
        set_is_on(!m_is_on);
}

}
