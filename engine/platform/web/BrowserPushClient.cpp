#include "engine/platform/web/BrowserPushClient.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// The page's side is window.guidaPush (web/guida-page.js); a page without it answers "refused"
// and never taps.
EM_JS(void, guida_push_request, (), {
    if (typeof window !== 'undefined' && window.guidaPush) window.guidaPush.request();
    else (Module.guidaPushAnswers = Module.guidaPushAnswers || []).push(0);
});
// The oldest answer not yet taken: 1 granted, 0 refused, -1 none yet.
EM_JS(int, guida_push_take_answer, (), {
    const answers = (typeof window !== 'undefined' && window.guidaPush) ? window.guidaPush.answers : Module.guidaPushAnswers;
    return answers && answers.length ? answers.shift() : -1;
});
// The oldest tap not yet taken: the card folder its notification names ("" for none), or null
// when there is none (the caller frees the text).
EM_JS(char*, guida_push_take_tap, (), {
    if (typeof window === 'undefined' || !window.guidaPush || !window.guidaPush.taps.length) return 0;
    const folder = String(window.guidaPush.taps.shift() || '');
    const size = lengthBytesUTF8(folder) + 1;
    const text = _malloc(size);
    stringToUTF8(folder, text, size);
    return text;
});

}

namespace engine {

void BrowserPushClient::initialize(const std::string& app_id) { m_app_id = app_id; }

void BrowserPushClient::request_permission(SettingsFallback, PermissionAnswer answer)
{
    // A browser has no settings page to send the user to: a refusal stays a refusal.
    m_waiting.push_back(std::move(answer));
    guida_push_request();
}

void BrowserPushClient::set_consent_required(bool) { }

int BrowserPushClient::subscribe_clicked(ClickListener listener) { return m_click_listeners.add(std::move(listener)); }

void BrowserPushClient::unsubscribe_clicked(int id) { m_click_listeners.remove(id); }

void BrowserPushClient::deliver_pending(std::uint64_t)
{
    // The page's answers come in request order; one that arrives while this runs waits for the
    // next frame, since an answer may ask again.
    for (std::size_t due = m_waiting.size(); due > 0; --due) {
        int answer = guida_push_take_answer();
        if (answer < 0)
            break;
        PermissionAnswer call = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (call)
            call(answer == 1);
    }
    // A tap that started the guide comes before anyone listens: it waits for the listener.
    while (!m_click_listeners.empty()) {
        char* folder = guida_push_take_tap();
        if (!folder)
            break;
        m_clicked_data.clear();
        if (*folder)
            m_clicked_data["scheda"] = folder;
        std::free(folder);
        m_click_listeners.call();
        m_clicked_data.clear();
    }
}

}
