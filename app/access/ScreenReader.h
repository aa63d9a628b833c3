// The screen reader: while it is on, every move of the keyboard focus (Tab, Shift+Tab, and in
// the window a one-finger swipe) speaks the focused node's label and role in the chosen
// language, opening a screen speaks its title, and texts and described pictures take the focus
// too, so the whole guide can be read and used without seeing it. What is typed into a text
// field is echoed: each character as it comes, the word when a space ends it, and what
// BackSpace took away. On when the player was
// started with --screen-reader, otherwise as the "ScreenReader" preference says; the switch on
// the home turns it on and off and stores the choice. Placed on the controller's node.
#pragma once

#include "engine/core/Component.h"

#include <optional>
#include <string>

namespace engine {
class FocusManager;
class Node;
class TextField;
}

namespace guida {

class GuideContent;

class ScreenReader : public engine::Component {
public:
    static inline ScreenReader* instance { nullptr };
    // Bound when the screens are built: whose chosen language the voice speaks.
    const GuideContent* guide { nullptr };
    ~ScreenReader() override;
    // The preference that keeps the choice across starts (1 on, 0 off).
    static constexpr const char* PreferenceKey = "ScreenReader";

    // What the command line asked for this run: on, or nothing (the preference decides).
    static void set_start_override(std::optional<bool> on) { s_start_override = on; }

    bool enabled() const { return m_enabled; }
    // Turns the reader on or off, stores the choice, and says so.
    void set_enabled(bool on);

    // Speaks `text` in the chosen language's voice, cutting off what was being said; nothing
    // while the reader is off.
    void say(const std::string& text);
    // What the reader says for a node: its label, then its role's word ("Mangiare, pulsante").
    static std::string utterance_for(const engine::Node& node);
    // The screen on top shows new content in place (a list going one level down or up): its
    // heading is said as when a screen comes up.
    void screen_changed();

protected:
    void on_create() override;
    void on_update() override;
    void on_destroy() override;

private:
    void apply_mode();
    void speak_focus(engine::Node* node);
    void follow_screens();
    void echo_typing(engine::FocusManager& focus);

    static inline std::optional<bool> s_start_override;
    bool m_enabled { false };
    int m_focus_listener { 0 };
    const engine::Node* m_screen { nullptr };
    bool m_screen_pending { false };
    // The field being typed in and its text when last looked at; compared, never followed.
    const engine::TextField* m_field { nullptr };
    std::string m_field_text;
};

}
