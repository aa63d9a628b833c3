/*
 * Operations that are recorded go through record(), which tags them with the current app id and
 * shows them to the observer. Permission requests also queue an answer that deliver_pending()
 * hands out once the frame number has moved past their stamp, while simulate_click() runs the
 * click listeners at once.
 */
#include "engine/platform/RecordingPushClient.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <iterator>

namespace engine {

void RecordingPushClient::record(std::string op)
{
    m_ops.push_back({ std::move(op), m_app_id });
    if (m_observer)
        m_observer(m_ops.back());
}

void RecordingPushClient::initialize(const std::string& app_id)
{
    // Stored before recording, so the "init" entry already carries the new id.
    m_app_id = app_id;
    record("init");
}

void RecordingPushClient::request_permission(SettingsFallback fallback, PermissionAnswer answer)
{
    m_last_fallback = fallback;
    // The answer is fixed here, so changing the next answer later leaves queued requests as they
    // were.
    m_pending.push_back({ m_frame, m_next_answer, std::move(answer) });
    record("permission");
}

void RecordingPushClient::set_consent_required(bool required)
{
    m_consent_required = required;
    record("consent");
}

int RecordingPushClient::subscribe_clicked(ClickListener listener)
{
    int id = m_click_listeners.add(std::move(listener));
    record("subscribe");
    return id;
}

void RecordingPushClient::unsubscribe_clicked(int id)
{
    m_click_listeners.remove(id);
}

void RecordingPushClient::deliver_pending(std::uint64_t frame)
{
    // A request stamped 0 is answered by a call with 1; one made inside that answer is stamped 1,
    // because the frame moves first, and waits for 2.
    m_frame = std::max(m_frame, frame);
    // Take the due answers out first: an answer may make a new request, which must not be
    // answered in this same call.
    std::vector<Pending> due;
    auto it = std::stable_partition(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.frame >= frame; });
    std::move(it, m_pending.end(), std::back_inserter(due));
    m_pending.erase(it, m_pending.end());
    for (auto& p : due)
        if (p.answer)
            p.answer(p.granted);
}

std::size_t RecordingPushClient::simulate_click(NotificationData data)
{
    if (m_click_listeners.empty()) {
        log::info("notifica ignorata: nessun ascoltatore");
        return 0;
    }
    m_clicked_data = std::move(data);
    std::size_t called = m_click_listeners.call();
    // The data is readable only while listeners run.
    m_clicked_data.clear();
    return called;
}

}
