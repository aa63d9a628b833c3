/*
 * Gathers key, touch and button events into state that is read until end_frame() clears its
 * one-frame parts. Each key is one bit, so Key::Right, value 2, is mask 4. Events raise m_serial;
 * taking, capturing and clearing leave it alone.
 */
#include "engine/core/Input.h"

#include <algorithm>

namespace engine {

bool Input::key_down(Key key) const { return m_keys & (1u << unsigned(key)); }

bool Input::captured_key_down(Key key) const { return m_captured & (1u << unsigned(key)); }

bool Input::take_captured_key(Key key)
{
    bool down = captured_key_down(key);
    m_captured &= ~(1u << unsigned(key));
    return down;
}

void Input::press_key(Key key)
{
    m_keys |= 1u << unsigned(key);
    ++m_serial;
}

bool Input::take_key(Key key)
{
    bool down = key_down(key);
    m_keys &= ~(1u << unsigned(key));
    return down;
}

void Input::capture_keys()
{
    // Merged, not assigned, so a second capture in one frame keeps the first one's keys.
    m_captured |= m_keys;
    m_keys = 0;
    m_keys_captured = true;
}

Touch* Input::find(int id)
{
    // Ended touches are skipped, so an id reused within a frame gets a new entry beside the ended
    // one.
    for (auto& t : m_touches)
        if (t.id == id && t.phase != TouchPhase::Ended)
            return &t;
    return nullptr;
}

void Input::touch_down(int id, Vec2 position)
{
    ++m_serial;
    if (auto* t = find(id)) {
        t->position = position;
        return;
    }
    m_touches.push_back({ id, position, TouchPhase::Began });
}

void Input::touch_move(int id, Vec2 position)
{
    ++m_serial;
    if (auto* t = find(id)) {
        // A touch that lands and moves within one frame still reads as Began, at its latest
        // position.
        if (t->phase != TouchPhase::Began)
            t->phase = TouchPhase::Moved;
        t->position = position;
    }
}

void Input::touch_up(int id, Vec2 position)
{
    ++m_serial;
    if (auto* t = find(id)) {
        t->position = position;
        t->phase = TouchPhase::Ended;
    }
}

void Input::set_primary_button(bool held)
{
    if (held != m_primary_held)
        ++m_serial;
    // A press and release between two frames leave both edge flags set, though the button is no
    // longer held.
    if (held && !m_primary_held)
        m_primary_pressed = true;
    if (!held && m_primary_held)
        m_primary_released = true;
    m_primary_held = held;
}

void Input::end_frame()
{
    m_keys = 0;
    m_captured = 0;
    m_keys_captured = false;
    m_wheel = 0;
    m_primary_pressed = false;
    m_primary_released = false;
    m_typed.clear();
    m_text_input_wanted_last = m_text_input_wanted;
    m_text_input_wanted = false;
    // Must precede the loop below, which would turn ended touches stationary and keep them.
    std::erase_if(m_touches, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (auto& t : m_touches)
        t.phase = TouchPhase::Stationary;
}

}
