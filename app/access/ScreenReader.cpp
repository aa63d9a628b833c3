#include "app/access/ScreenReader.h"

#include "app/languages/AppTexts.h"
#include "app/languages/LanguageTag.h"
#include "app/languages/LingueMgr.h"
#include "app/access/AccessibleName.h"
#include "app/access/AccessibleRole.h"
#include "app/guide/AppPlatform.h"
#include "app/guide/GuideContent.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/platform/Speech.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/FocusManager.h"
#include "engine/ui/TextField.h"

#include <utility>

namespace guida {

namespace {

engine::FocusManager* focus_of(const engine::Node& node) { return node.loop() ? engine::FocusManager::of(*node.loop()) : nullptr; }

// The first heading of a screen with something to say, in tree order.
engine::Node* first_heading(engine::Node& n)
{
    if (!n.active())
        return nullptr;
    if (n.role() == AccessibleRole::Heading && !n.label().empty())
        return &n;
    for (auto& c : n.children())
        if (engine::Node* h = first_heading(*c))
            return h;
    return nullptr;
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// The last word of `text`, trailing blanks aside.
std::string last_word(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(" \t");
    if (end == std::string_view::npos)
        return {};
    const std::size_t space = text.find_last_of(" \t", end);
    const std::size_t from = space == std::string_view::npos ? 0 : space + 1;
    return std::string(text.substr(from, end + 1 - from));
}

std::string_view voice(const GuideContent* m)
{
    if (!m || !LingueMgr::instance)
        return LanguageTag::Italian;
    return LanguageTag::for_id(LingueMgr::instance->list_of_lingue, m->idLingua);
}

}

std::string ScreenReader::utterance_for(const engine::Node& node)
{
    std::string text = node.label();
    std::string role = AccessibleRole::spoken(node.role());
    if (!role.empty())
        text += text.empty() ? role : ", " + role;
    return text;
}

void ScreenReader::on_create()
{
    // The newest reader is the one the switch and the player reach (a test may start the app
    // again on a new loop while the old tree is still being taken down).
    instance = this;
    bool stored = platform().prefs && platform().prefs->get_int(PreferenceKey, 0) == 1;
    m_enabled = s_start_override.value_or(stored);
    if (m_enabled)
        engine::log::info("lettore schermo attivo");
}

void ScreenReader::on_destroy()
{
    if (auto* focus = focus_of(node()); focus && m_focus_listener)
        focus->remove_listener(m_focus_listener);
    m_focus_listener = 0;
    if (instance == this)
        instance = nullptr;
}

ScreenReader::~ScreenReader()
{
    if (instance == this)
        instance = nullptr;
}

void ScreenReader::set_enabled(bool on)
{
    if (on == m_enabled)
        return;
    if (platform().prefs)
        platform().prefs->set_int(PreferenceKey, on ? 1 : 0);
    if (!on)
        say(app_text(app_texts::ScreenReaderOff));
    m_enabled = on;
    apply_mode();
    if (on)
        say(app_text(app_texts::ScreenReaderOn));
    engine::log::info(on ? "lettore schermo attivo" : "lettore schermo disattivato");
}

void ScreenReader::say(const std::string& text)
{
    if (!m_enabled || text.empty() || !platform().speech)
        return;
    platform().speech->speak(text, voice(guide));
}

void ScreenReader::apply_mode()
{
    engine::FocusManager* focus = focus_of(node());
    if (!focus)
        return;
    // In reading mode the event system also turns one-finger touches into the reader's gestures.
    focus->set_reading_mode(m_enabled);
    // The screen on show when the reader comes on is not announced over "screen reader on".
    m_screen = focus->top_scope();
    m_screen_pending = false;
}

void ScreenReader::speak_focus(engine::Node* focused)
{
    if (!m_enabled || !focused)
        return;
    // Typing handed over from one field to the next (the home's search field to the results')
    // goes on without naming the field again.
    if (const auto* field = focused->get_component<engine::TextField>();
        field && m_field && field != m_field && !field->text().empty() && field->text().starts_with(m_field_text))
        return;
    AccessibleName::refresh_all(*focused);
    say(utterance_for(*focused));
}

void ScreenReader::follow_screens()
{
    engine::FocusManager* focus = focus_of(node());
    if (!focus)
        return;
    engine::Node* top = focus->top_scope();
    if (m_screen_pending) {
        // One frame after a screen came up: its captions have caught up with the language.
        m_screen_pending = false;
        if (top == m_screen) {
            AccessibleName::refresh_all(*top);
            // A field being typed in keeps the focus (the results come up under the search
            // field): the heading is said without moving there.
            // A list that went a level down keeps its heading node, already focused.
            if (engine::Node* heading = first_heading(*top)) {
                if (focus->text_input_active() || focus->focused() == heading)
                    say(utterance_for(*heading));
                else
                    focus->set_focus(heading, engine::FocusManager::Cause::Program);
            }
        }
    }
    if (top != m_screen) {
        m_screen = top; // compared, never followed
        m_screen_pending = true;
    }
}

void ScreenReader::screen_changed()
{
    // Seen as a new screen by the next look at the top scope.
    m_screen = nullptr;
}

void ScreenReader::echo_typing(engine::FocusManager& focus)
{
    engine::Node* focused = focus.text_input_active() ? focus.focused() : nullptr;
    const engine::TextField* field = focused ? focused->get_component<engine::TextField>() : nullptr;
    if (field != m_field) {
        // Newly focused, what the field holds was not typed now, unless the typing went on
        // from one field straight into it (the home's search field hands over to the results').
        const bool handed_over = field && m_field && field->text().starts_with(m_field_text);
        m_field = field;
        if (!handed_over) {
            m_field_text = field ? field->text() : std::string();
            return;
        }
    }
    if (!field || field->text() == m_field_text)
        return;
    const std::string before = std::exchange(m_field_text, field->text());
    const std::string& now = m_field_text;
    std::string said;
    if (now.size() > before.size() && now.starts_with(before)) {
        said = now.substr(before.size());
        // A space ends a word: the word is said, as a phone's keyboard does.
        if (blank(said))
            said = last_word(before);
    } else if (before.size() > now.size() && before.starts_with(now)) {
        said = before.substr(now.size());
    } else {
        said = now;
    }
    if (!blank(said))
        say(said);
}

void ScreenReader::on_update()
{
    engine::FocusManager* focus = focus_of(node());
    if (!focus)
        return;
    if (!m_focus_listener) {
        m_focus_listener = focus->add_listener([this](engine::Node* n) { speak_focus(n); });
        apply_mode();
    }
    if (m_enabled) {
        // The echo first: a heading coming up over the field is said after it, not cut off.
        echo_typing(*focus);
        follow_screens();
    }
}

}
