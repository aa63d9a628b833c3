// The input state of one frame: keys that went down, touches, the pointer, the primary button,
// the wheel and the multi-touch switch. The window or the automation driver writes it before a
// frame; components read it during the frame; the frame loop clears the per-frame parts at the
// end of the frame.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Back is the phone's back key (AC Back); BackTab is Shift+Tab.
enum class Key { N, Left, Right, Up, Down, Escape, Back, Enter, Space, Tab, BackTab, Backspace, PageUp, PageDown };

enum class TouchPhase { Began, Moved, Stationary, Ended };

// Positions are screen pixels with the origin at the bottom left, y up.
struct Touch {
    int id { 0 };
    Vec2 position;
    TouchPhase phase { TouchPhase::Began };
};

class Input {
public:
    // --- read by components ---
    // False for every key while a focused text field has taken this frame's keys.
    bool key_down(Key) const;
    // The keys a focused text field took this frame (see capture_keys); only the field reads them.
    bool captured_key_down(Key) const;
    // The same, and the key is gone for the rest of the frame.
    bool take_captured_key(Key);
    bool keys_captured() const { return m_keys_captured; }
    int touch_count() const { return int(m_touches.size()); }
    const Touch& touch(int index) const { return m_touches[std::size_t(index)]; }
    const std::vector<Touch>& touches() const { return m_touches; }
    Vec2 pointer_position() const { return m_pointer; }
    bool primary_button() const { return m_primary_held; }
    bool primary_pressed() const { return m_primary_pressed; }
    bool primary_released() const { return m_primary_released; }
    // The wheel axis of this frame; also given as the vertical scroll movement.
    float wheel() const { return m_wheel; }
    Vec2 scroll_delta() const { return { 0, m_wheel }; }
    bool multi_touch() const { return m_multi_touch; }
    void set_multi_touch(bool on) { m_multi_touch = on; }

    // --- text, from the platform's text input (keyboard layouts, input methods), UTF-8 ---
    // Committed this frame.
    const std::string& typed_text() const { return m_typed; }
    // The focused field takes what was typed, so a field that gets the focus later in the same
    // frame does not type it again.
    std::string take_typed_text() { return std::exchange(m_typed, {}); }
    // What an input method is composing and has not committed yet; empty when it composes
    // nothing. Kept across frames until the platform changes it.
    const std::string& composition() const { return m_composition; }
    // A focused text field asks for text input each frame it wants it; the window turns the
    // platform's text input (and a phone's keyboard) on while someone asks.
    void want_text_input() { m_text_input_wanted = true; }
    bool text_input_wanted() const { return m_text_input_wanted_last; }

    // --- written by the window or the driver ---
    void press_key(Key);
    // Handlers of phase 1 that act on a key take it, so no later reader acts on it too. True
    // when the key was down.
    bool take_key(Key);
    // Moves every key of this frame to the focused text field: key_down() is then false for all
    // of them until the frame ends.
    void capture_keys();
    void touch_down(int id, Vec2 position);
    void touch_move(int id, Vec2 position);
    void touch_up(int id, Vec2 position);
    void set_pointer(Vec2 position)
    {
        if (!(position == m_pointer))
            ++m_serial;
        m_pointer = position;
    }
    void set_primary_button(bool held);
    void add_wheel(float delta)
    {
        m_wheel += delta;
        ++m_serial;
    }
    void add_typed_text(std::string_view utf8)
    {
        m_typed.append(utf8);
        ++m_serial;
    }
    void set_composition(std::string utf8)
    {
        if (utf8 != m_composition)
            ++m_serial;
        m_composition = std::move(utf8);
    }

    // Changes with every event written: the frame loop tells a frame that took input.
    std::uint64_t serial() const { return m_serial; }
    // Called by the frame loop after the frame: drops ended touches and per-frame events, and
    // marks the remaining touches stationary.
    void end_frame();

private:
    Touch* find(int id);

    std::uint32_t m_keys { 0 };
    std::uint32_t m_captured { 0 };
    bool m_keys_captured { false };
    std::vector<Touch> m_touches;
    Vec2 m_pointer;
    bool m_primary_held { false };
    bool m_primary_pressed { false };
    bool m_primary_released { false };
    float m_wheel { 0 };
    bool m_multi_touch { false };
    std::string m_typed;
    std::string m_composition;
    bool m_text_input_wanted { false };
    bool m_text_input_wanted_last { false };
    std::uint64_t m_serial { 0 };
};

}
