// The push client of the browser build, on the Push API: the page (web/guida-page.js) asks for
// the permission to show notifications, subscribes with the application server key and hands the
// subscription to the content service; its service worker shows the notifications and hands a
// tapped one back to the page. This client polls the page's answers and taps each frame, so they
// reach the app on its own thread as the PushClient interface promises.
#pragma once

#include "engine/platform/ListenerList.h"
#include "engine/platform/PushClient.h"

#include <cstdint>
#include <deque>
#include <string>

namespace engine {

class BrowserPushClient final : public PushClient {
public:
    void initialize(const std::string& app_id) override;
    void request_permission(SettingsFallback fallback, PermissionAnswer answer) override;
    void set_consent_required(bool required) override;
    int subscribe_clicked(ClickListener listener) override;
    void unsubscribe_clicked(int id) override;
    const NotificationData& clicked_data() const override { return m_clicked_data; }
    void deliver_pending(std::uint64_t frame) override;

private:
    std::string m_app_id;
    std::deque<PermissionAnswer> m_waiting;
    ListenerList<> m_click_listeners;
    NotificationData m_clicked_data;
};

}
