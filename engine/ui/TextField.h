// A one-line text field: the text typed so far, what an input method is still composing (in
// its own colour, after the text), a blinking caret at the end while the field has focus, and a
// placeholder while it is empty. While focused it asks for the platform's text input and takes
// the frame's typed text and the keys the focus manager captured for it (BackSpace deletes,
// Escape empties the field and gives the focus up); listeners hear every edit.
//
// The layout gives it its labels and caret (see set_parts); it places them in its per-frame
// step, the text ending at the caret and shifted left when it is wider than the field (a Mask
// on the field clips it).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Node;
class TextLabel;

class TextField : public Component {
public:
    // --- content ---
    const std::string& text() const { return m_text; }
    // Replaces the text; no listener is called.
    void set_text(std::string text);
    void set_placeholder(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    // Longest text kept, in code points (default 120); typing beyond it is dropped.
    void set_max_length(std::size_t code_points) { m_max_length = code_points; }

    // Called with the new text after every edit (typing, BackSpace, Escape, clear).
    int add_listener(std::function<void(const std::string&)> listener);
    void remove_listener(int id);

    // --- editing, as the keyboard and the input method deliver it ---
    // Appends UTF-8 text; control characters and broken sequences are dropped.
    void insert(std::string_view utf8);
    // Removes the last character with the marks that follow it.
    void delete_backward();
    void clear();
    const std::string& composition() const { return m_composition; }

    // --- focus (the loop's FocusManager; the node carries a Focusable that wants text input) ---
    bool has_focus() const;
    // Takes the focus as a tap does (no ring).
    void focus();
    void blur();

    // --- display ---
    // `text` shows the text (or the placeholder), `composition` what is being composed, `caret`
    // is a thin node at the end; all three are children of the field that stretch over its
    // height (their vertical size delta is kept). Labels are switched to plain text: what is
    // typed is shown as typed, tags and all.
    void set_parts(TextLabel* text, TextLabel* composition, Node* caret);
    // Room kept free at the field's left and right edges (an icon, the rounded ends).
    void set_insets(float left, float right);

protected:
    void on_update() override;

private:
    // Appends what is text of `utf8`, up to `max_length` code points in all; true when it did.
    bool append(std::string_view utf8, std::size_t max_length);
    void changed();
    void place();

    std::string m_text;
    std::string m_placeholder;
    std::string m_composition;
    std::size_t m_max_length { 120 };
    TextLabel* m_text_label { nullptr };
    TextLabel* m_composition_label { nullptr };
    Node* m_caret { nullptr };
    Color m_text_color;
    float m_inset_left { 0 };
    float m_inset_right { 0 };
    float m_placed_width { -1 };
    double m_blink_from { 0 }; // the loop's time when the caret last showed anew
    bool m_had_focus { false };
    struct Listener {
        int id;
        std::function<void(const std::string&)> fn;
    };
    std::vector<Listener> m_listeners;
    int m_next_id { 1 };
};

}
