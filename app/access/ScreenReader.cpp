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
            if (engine::Node* heading = first_heading(*top)) {
                if (focus->text_input_active())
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

void ScreenReader::on_update()
{
    engine::FocusManager* focus = focus_of(node());
    if (!focus)
        return;
    if (!m_focus_listener) {
        m_focus_listener = focus->add_listener([this](engine::Node* n) { speak_focus(n); });
        apply_mode();
    }
    if (m_enabled)
        follow_screens();
}

}
