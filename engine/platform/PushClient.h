// The push-notification client: registers the app with the push service, asks the user for
// permission to show notifications and reports tapped notifications. The app's push component
// drives it; the frame loop calls deliver_pending() so that every answer and event arrives on
// the UI thread, never inside the call that asked for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace engine {

// Whether a refused permission request may send the user to the system's settings page.
enum class SettingsFallback { Off, On };

class PushClient {
public:
    using PermissionAnswer = std::function<void(bool granted)>;
    using ClickListener = std::function<void()>;
    // The key/value data the sender put in a notification ("scheda": a card's folder).
    using NotificationData = std::map<std::string, std::string>;

    PushClient() = default;
    PushClient(const PushClient&) = delete;
    PushClient& operator=(const PushClient&) = delete;
    virtual ~PushClient() = default;

    virtual void initialize(const std::string& app_id) = 0;
    // Asks the user; answer is called later from deliver_pending(), never inside this call,
    // and is called whether permission was granted or refused.
    virtual void request_permission(SettingsFallback fallback, PermissionAnswer answer) = 0;
    // Whether the user's privacy consent is needed before the client sends anything.
    virtual void set_consent_required(bool required) = 0;
    // Listeners of tapped notifications, called in subscription order on the UI thread.
    // Ids start at 1; an unknown id is ignored.
    virtual int subscribe_clicked(ClickListener listener) = 0;
    virtual void unsubscribe_clicked(int id) = 0;
    // While the click listeners run: the tapped notification's data; empty at other times.
    virtual const NotificationData& clicked_data() const = 0;

    // The frame loop calls this at the start of every frame, before the components' steps,
    // with the frame's number (increasing). Answers to requests made during an earlier frame
    // are delivered here, in request order; a request made during this frame waits for the next.
    virtual void deliver_pending(std::uint64_t frame) = 0;
};

}
