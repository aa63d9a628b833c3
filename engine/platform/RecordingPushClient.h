// A push client with no service behind it: it keeps the operations asked of it, answers the
// permission request as told (granted unless set otherwise) on the frame after the request, and
// delivers a tapped notification when told to. Headless runs, tests and the automation driver use it.
#pragma once

#include "engine/platform/ListenerList.h"
#include "engine/platform/PushClient.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class RecordingPushClient final : public PushClient {
public:
    // op is "init", "permission", "consent" or "subscribe"; app_id is the one given to
    // initialize() ("" before it).
    struct Op {
        std::string op;
        std::string app_id;
        bool operator==(const Op&) const = default;
    };
    using Observer = std::function<void(const Op&)>;

    void initialize(const std::string& app_id) override;
    void request_permission(SettingsFallback fallback, PermissionAnswer answer) override;
    void set_consent_required(bool required) override;
    int subscribe_clicked(ClickListener listener) override;
    void unsubscribe_clicked(int id) override;
    const NotificationData& clicked_data() const override { return m_clicked_data; }

    // A request is stamped with the number of the frame in progress: the last number given
    // here, 0 before the first call. This call delivers every answer stamped with a number
    // below frame, in request order, so asking twice in one frame delivers nothing early.
    // Requests made by an answer wait for a later frame.
    void deliver_pending(std::uint64_t frame) override;
    // The same for the frame after the last one given.
    void deliver_pending() { deliver_pending(m_frame + 1); }

    // How requests made from now on are answered, until changed. Default: granted.
    void set_next_permission_answer(bool granted) { m_next_answer = granted; }
    bool next_permission_answer() const { return m_next_answer; }

    // A notification is tapped: every subscribed listener is called, in subscription order.
    // With none, it is dropped with the info line "notifica ignorata: nessun ascoltatore".
    // Returns how many listeners were called.
    // `data` is what the notification carries, for the listeners to read in clicked_data().
    std::size_t simulate_click(NotificationData data = {});

    // Every operation, oldest first.
    const std::vector<Op>& ops() const { return m_ops; }
    const std::string& app_id() const { return m_app_id; }
    // Empty until set_consent_required() is called.
    std::optional<bool> consent_required() const { return m_consent_required; }
    // The fall-back of the latest permission request; empty before any.
    std::optional<SettingsFallback> last_settings_fallback() const { return m_last_fallback; }
    std::size_t pending_permission_requests() const { return m_pending.size(); }
    std::size_t click_subscriber_count() const { return m_click_listeners.size(); }
    std::uint64_t frame() const { return m_frame; }

    // Called after each recorded operation; an empty observer turns it off.
    void set_observer(Observer observer) { m_observer = std::move(observer); }

private:
    struct Pending {
        std::uint64_t frame { 0 };
        bool granted { true };
        PermissionAnswer answer;
    };

    void record(std::string op);

    std::string m_app_id;
    std::vector<Op> m_ops;
    std::optional<bool> m_consent_required;
    std::optional<SettingsFallback> m_last_fallback;
    bool m_next_answer { true };
    std::uint64_t m_frame { 0 };
    std::vector<Pending> m_pending;
    ListenerList<> m_click_listeners;
    NotificationData m_clicked_data;
    Observer m_observer;
};

}
