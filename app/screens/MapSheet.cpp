/*
 * Moves a bottom sheet between a closed and an open height. Each update first lets a touch that
 * began on the handle drag the height, then, with no drag under way, glides it towards the end
 * chosen by m_open. The handle's button press arrives separately, through handle_pressed, so a
 * finished drag leaves a short countdown during which that press is ignored.
 */
#include "app/screens/MapSheet.h"

#include "engine/core/Input.h"
#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>

namespace guida::screens {

namespace {
// Rate of the glide to the resting height, per second.
constexpr float Glide = 14;
// Layout units a finger must travel before a press on the handle counts as a drag.
constexpr float DragSlop = 24;
}

// Never below closed_height, as the clamp in on_update needs an upper bound no lower than its
// lower one. A parent 1920 high with a clearance of 660 gives 1260.
float MapSheet::open_height() const
{
    const engine::Node* parent = node().parent();
    const float room = parent ? parent->size().y - top_clearance : closed_height;
    return std::max(room, closed_height);
}

void MapSheet::set_open(bool open)
{
    m_open = open;
    if (body)
        body->set_shown(open || m_finger >= 0);
}

void MapSheet::handle_pressed()
{
    // The press that ends a drag is the drag's.
    if (m_drag_ended == 0)
        toggle();
}

void MapSheet::reset()
{
    m_finger = -1;
    m_height = closed_height;
    node().set_size_delta({ 0, m_height });
    set_open(false);
}

void MapSheet::on_update()
{
    const engine::Node* parent = node().parent();
    if (m_height <= 0)
        m_height = closed_height;
    // Measured in the parent, whose space stays put while the sheet grows under the finger.
    const auto local_y = [parent](engine::Vec2 screen) { return parent ? parent->screen_to_local(screen).y : 0.f; };

    for (const engine::Touch& t : input().touches()) {
        if (m_finger < 0 && t.phase == engine::TouchPhase::Began && handle && handle->contains_screen_point(t.position)) {
            m_finger = t.id;
            m_grab_y = local_y(t.position);
            m_grab_height = m_height;
            m_moved = false;
        } else if (t.id == m_finger) {
            const float dy = local_y(t.position) - m_grab_y;
            if (std::fabs(dy) > DragSlop && !m_moved) {
                m_moved = true;
                if (body)
                    body->set_shown(true);
            }
            if (m_moved)
                m_height = std::clamp(m_grab_height + dy, closed_height, open_height());
            if (t.phase == engine::TouchPhase::Ended) {
                // Cleared before set_open, which keeps the body shown while a finger is held.
                m_finger = -1;
                // A drag settles on the nearer end; a tap is the handle's button's.
                if (m_moved) {
                    set_open(m_height > (closed_height + open_height()) / 2);
                    // This same update takes it down to 1 and the next one to 0; a press arriving
                    // between the two is ignored.
                    m_drag_ended = 2;
                }
            }
        }
    }

    if (m_drag_ended > 0 && m_finger < 0)
        --m_drag_ended;
    if (m_finger < 0 || !m_moved) {
        const float target = m_open ? open_height() : closed_height;
        // Each update covers a share of what is left: 14/60, about 23%, at 60 updates a second.
        // The limit of 1 keeps a long frame from overshooting.
        const float t = std::clamp(float(delta_time()) * Glide, 0.f, 1.f);
        m_height = std::fabs(target - m_height) < 1 ? target : m_height + (target - m_height) * t;
    }
    if (node().size_delta().y != m_height)
        node().set_size_delta({ 0, m_height });
}

}
