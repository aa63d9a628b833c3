/*
 * Moves a content node behind a viewport, working from two cached rectangles, m_view_bounds and
 * m_content_bounds, both in the viewport's coordinates. update_bounds has to refresh them after a
 * layout or a move, because calculate_offset reads them to tell how far a planned move would take
 * the content past an edge. Anchored positions and velocity are in the coordinates of the
 * content's parent, so shifts are converted between the two spaces. Drag and wheel steps place the
 * content at once; late_step then derives the velocity from the drag, coasts or springs back after
 * release, and reports changes to the listeners.
 */
#include "engine/ui/ScrollView.h"

#include "engine/core/FrameLoop.h"

#include "engine/ui/Layout.h"
#include "engine/ui/Mask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Axis 0 is x and 1 is y throughout; returning a reference lets a loop over the axes write either
// component.
float& at(Vec2& v, int axis) { return axis ? v.y : v.x; }
float rect_min(const Rect& r, int axis) { return axis ? r.y : r.x; }
float rect_size(const Rect& r, int axis) { return axis ? r.height : r.width; }

bool same_rect(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

// The tolerance is a millionth of the larger value but at least 0.00001: sizes near 1000 count as
// equal when less than 0.001 apart.
bool approximately(float a, float b)
{
    return std::fabs(a - b) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-5f);
}

// Pulls an overstretched edge back less and less the further it goes.
float rubber_delta(float over, float view_size)
{
    // A view without extent gives no scale to damp against, and the division below would be by
    // zero.
    if (view_size <= 0)
        return over;
    // The result keeps the sign of `over` and approaches view_size without reaching it. In a view
    // 200 high, 100 units too far give (1 - 1 / 1.275) * 200, so the content shows about 43 past
    // the edge.
    return (1 - 1 / (std::fabs(over) * 0.55f / view_size + 1)) * view_size * (over < 0 ? -1.f : 1.f);
}

// A critically damped spring towards the target, as Unity's SmoothDamp.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt)
{
    // Keeps omega finite when the smoothing time is zero.
    smooth_time = std::max(0.0001f, smooth_time);
    float omega = 2 / smooth_time;
    float x = omega * dt;
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original_target = target;
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when this step reached or passed the target from either side. Landing exactly on it
    // with zero velocity keeps the spring from swinging over; the division needs dt above zero,
    // which late_step checks.
    if ((original_target - current > 0) == (out > original_target)) {
        out = original_target;
        velocity = (out - original_target) / dt;
    }
    return out;
}

// An existing Mask is left alone, so its show_graphic setting survives repeated calls.
void ensure_mask(Node& n)
{
    if (!n.get_component<Mask>())
        n.add_component<Mask>();
}

// Applies the matrix without its translation: these vectors are distances, and the offset between
// two nodes must not be added to them.
Vec2 linear(const Affine& m, Vec2 v) { return { m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y }; }

}

void ScrollView::on_create()
{
    ensure_mask(viewport());
}

void ScrollView::set_viewport(Node* viewport)
{
    m_viewport = viewport;
    if (viewport)
        ensure_mask(*viewport);
}

// The flag is cleared before the listeners run, so a later end_drag returns early and they hear of
// the end once. They are called from a copy, because a listener may add another and so reallocate
// the vector.
void ScrollView::on_disable()
{
    m_velocity = {};
    if (m_dragging) {
        m_dragging = false;
        auto listeners = m_drag_end;
        for (auto& l : listeners)
            l();
    }
}

// ---------------------------------------------------------------- bounds

void ScrollView::ensure_layout()
{
    if (m_content)
        ui::apply_layout(*m_content);
}

void ScrollView::update_bounds()
{
    Node& vp = viewport();
    m_view_bounds = vp.rect();
    if (!m_content) {
        // Without content both rectangles are equal, so every edge counts as aligned.
        m_content_bounds = m_view_bounds;
        return;
    }
    const Rect box = m_content->bounds_in(&vp);
    Vec2 size { box.width, box.height };
    Vec2 center { box.x + box.width * 0.5f, box.y + box.height * 0.5f };
    // A content smaller than the view counts as view-sized, placed by its pivot.
    Vec2 pivot = m_content->pivot();
    for (int axis = 0; axis < 2; ++axis) {
        // Example: in a view from 0 to 400, content from 300 to 400 with its pivot at the top (1)
        // has an excess of 300. The center moves from 350 down by 300 * 0.5 to 200 and the size
        // becomes 400, so the bounds match the view and nothing pulls the content away from the
        // top.
        float excess = rect_size(m_view_bounds, axis) - at(size, axis);
        if (excess > 0) {
            at(center, axis) -= excess * (at(pivot, axis) - 0.5f);
            at(size, axis) = rect_size(m_view_bounds, axis);
        }
    }
    m_content_bounds = { center.x - size.x * 0.5f, center.y - size.y * 0.5f, size.x, size.y };
}

Rect ScrollView::view_bounds() const { return viewport().rect(); }

Rect ScrollView::content_bounds() const
{
    // Bounds are cached state refreshed by the steps; a const reader computes them afresh.
    auto& self = const_cast<ScrollView&>(*this);
    // Only the bounds are refreshed here; unlike the normalized positions, this does not run the
    // content's layout first.
    self.update_bounds();
    return m_content_bounds;
}

Vec2 ScrollView::content_parent_to_viewport(Vec2 delta) const
{
    Node* parent = m_content ? m_content->parent() : nullptr;
    // When the viewport is the content's parent both spaces are the same, which saves inverting a
    // matrix.
    if (!parent || parent == &viewport())
        return delta;
    return linear(viewport().local_to_screen().inverse() * parent->local_to_screen(), delta);
}

Vec2 ScrollView::viewport_to_content_parent(Vec2 delta) const
{
    Node* parent = m_content ? m_content->parent() : nullptr;
    if (!parent || parent == &viewport())
        return delta;
    return linear(parent->local_to_screen().inverse() * viewport().local_to_screen(), delta);
}

// Takes a planned move in the parent's coordinates and returns the extra move, in the same
// coordinates, that would bring the content back to the edge it leaves. Zero means the move stays
// within bounds. The move is measured from the cached bounds, so these must describe the content's
// present position.
Vec2 ScrollView::calculate_offset(Vec2 delta_parent) const
{
    Vec2 offset;
    if (m_movement == Movement::Unrestricted)
        return offset;
    Vec2 delta = content_parent_to_viewport(delta_parent);
    float min_x = m_content_bounds.x + delta.x, max_x = min_x + m_content_bounds.width;
    float min_y = m_content_bounds.y + delta.y, max_y = min_y + m_content_bounds.height;
    if (m_horizontal) {
        float max_offset = m_view_bounds.x + m_view_bounds.width - max_x;
        float min_offset = m_view_bounds.x - min_x;
        if (min_offset < -0.001f)
            offset.x = min_offset;
        else if (max_offset > 0.001f)
            offset.x = max_offset;
    }
    // Example: with the view from 0 to 400 and content from -600 to 400, a move of -50 puts the
    // content's top at 350, so the offset is +50. Differences up to 0.001 are taken as rounding,
    // otherwise the spring might never come to rest.
    if (m_vertical) {
        float max_offset = m_view_bounds.y + m_view_bounds.height - max_y;
        float min_offset = m_view_bounds.y - min_y;
        if (max_offset > 0.001f)
            offset.y = max_offset;
        else if (min_offset < -0.001f)
            offset.y = min_offset;
    }
    return viewport_to_content_parent(offset);
}

// ---------------------------------------------------------------- normalized position

float ScrollView::axis_normalized(int axis)
{
    ensure_layout();
    update_bounds();
    float view_size = rect_size(m_view_bounds, axis), content_size = rect_size(m_content_bounds, axis);
    float view_min = rect_min(m_view_bounds, axis), content_min = rect_min(m_content_bounds, axis);
    // There is nothing to scroll, and the division below would be by zero or nearly so; the value
    // only tells on which side the content lies.
    if (content_size <= view_size || approximately(content_size, view_size))
        return view_min > content_min ? 1.f : 0.f;
    // With a view from 0 to 400 and content 1000 high starting at -600, this is 600 / 600 = 1, the
    // top; starting at 0 it is 0, the bottom.
    return (view_min - content_min) / (content_size - view_size);
}

// The inverse of axis_normalized: value 0.25 with 600 hidden puts the content's lower edge 150
// below the view's. The value is not clamped, and the axis moves even if dragging along it is
// switched off.
void ScrollView::set_axis_normalized(int axis, float value)
{
    if (!m_content)
        return;
    ensure_layout();
    update_bounds();
    float hidden = rect_size(m_content_bounds, axis) - rect_size(m_view_bounds, axis);
    float target_min = rect_min(m_view_bounds, axis) - value * hidden;
    Vec2 delta;
    at(delta, axis) = target_min - rect_min(m_content_bounds, axis);
    m_content->set_anchored_position(m_content->anchored_position() + viewport_to_content_parent(delta));
    at(m_velocity, axis) = 0;
    update_bounds();
}

Vec2 ScrollView::normalized_position() { return { axis_normalized(0), axis_normalized(1) }; }
void ScrollView::set_normalized_position(Vec2 p)
{
    set_axis_normalized(0, p.x);
    set_axis_normalized(1, p.y);
}
float ScrollView::horizontal_normalized_position() { return axis_normalized(0); }
void ScrollView::set_horizontal_normalized_position(float v) { set_axis_normalized(0, v); }
float ScrollView::vertical_normalized_position() { return axis_normalized(1); }
void ScrollView::set_vertical_normalized_position(float v) { set_axis_normalized(1, v); }

// ---------------------------------------------------------------- keyboard moves

void ScrollView::scroll_pages(float pages)
{
    if (!m_content)
        return;
    ensure_layout();
    update_bounds();
    // Vertical wins when both axes scroll, and also when neither does.
    const int axis = (m_vertical || !m_horizontal) ? 1 : 0;
    float view_size = rect_size(m_view_bounds, axis), content_size = rect_size(m_content_bounds, axis);
    if (content_size <= view_size)
        return;
    // Normalized positions run bottom to top, so a page down lowers the value.
    float step = pages * view_size / (content_size - view_size);
    // With a view of 400 and content of 1000, one page is 400 / 600 of the range. From the top, 1
    // becomes about 0.33, which moves the content by exactly 400; the clamp shortens the last page
    // at either end.
    float value = std::clamp(axis_normalized(axis) + (axis ? -step : step), 0.f, 1.f);
    set_axis_normalized(axis, value);
}

void ScrollView::scroll_into_view(const Node& target)
{
    if (!m_content)
        return;
    // A long list knows the height of rows far from the view only roughly: once the move brings
    // the target near, its neighbours are measured and it may sit a little elsewhere, so look
    // again (twice is enough: the rows around it are then measured).
    for (int pass = 0; pass < 3; ++pass)
        if (!bring_into_view(target))
            return;
}

// Needs a content node, which scroll_into_view has checked. The shift is found in the viewport's
// coordinates, and an axis that does not scroll keeps a shift of zero.
bool ScrollView::bring_into_view(const Node& target)
{
    ensure_layout();
    update_bounds();
    const Rect box = target.bounds_in(&viewport());
    const Vec2 lo { box.x, box.y }, hi { box.x + box.width, box.y + box.height };
    const Rect& v = m_view_bounds;
    Vec2 shift;
    if (m_vertical) {
        float top = v.y + v.height, bottom = v.y;
        // A target from -50 to 30 in a view from 0 to 400 moves up by 50, just enough to show its
        // lower edge. One taller than the view is aligned by its top instead, since both edges
        // cannot fit.
        if (hi.y - lo.y > v.height || hi.y > top)
            shift.y = top - hi.y;
        else if (lo.y < bottom)
            shift.y = bottom - lo.y;
    }
    if (m_horizontal) {
        float left = v.x, right = v.x + v.width;
        if (hi.x - lo.x > v.width || lo.x < left)
            shift.x = left - lo.x;
        else if (hi.x > right)
            shift.x = right - hi.x;
    }
    // The tolerance ends the passes of scroll_into_view despite rounding in the conversions.
    if (std::fabs(shift.x) < 0.01f && std::fabs(shift.y) < 0.01f)
        return false;
    m_content->set_anchored_position(m_content->anchored_position() + viewport_to_content_parent(shift));
    m_velocity = {};
    update_bounds();
    return true;
}

// ---------------------------------------------------------------- moving the content

void ScrollView::set_content_anchored_position(Vec2 position)
{
    if (!m_content)
        return;
    Vec2 current = m_content->anchored_position();
    if (!m_horizontal)
        position.x = current.x;
    if (!m_vertical)
        position.y = current.y;
    // The cached bounds follow the move at once, because late_step compares them with the previous
    // ones right after calling this.
    if (position != current) {
        m_content->set_anchored_position(position);
        update_bounds();
    }
}

void ScrollView::begin_drag(Vec2 screen_point)
{
    if (m_dragging)
        return;
    m_dragging = true;
    on_begin_drag(screen_point);
    auto listeners = m_drag_begin;
    for (auto& l : listeners)
        l();
}

void ScrollView::end_drag(Vec2 screen_point)
{
    if (!m_dragging)
        return;
    // The override runs while is_dragging() still holds. The flag is cleared here as well, so the
    // drag ends even if an override does not call the base version.
    on_end_drag(screen_point);
    m_dragging = false;
    auto listeners = m_drag_end;
    for (auto& l : listeners)
        l();
}

void ScrollView::on_begin_drag(Vec2 screen_point)
{
    m_dragging = true;
    m_velocity = {};
    update_bounds();
    // Drag steps measure the pointer's whole travel from this point rather than adding up small
    // moves, so travel beyond an edge is not lost: the content stays under the pointer when it
    // returns.
    m_pointer_start_local = viewport().screen_to_local(screen_point);
    m_content_start_position = m_content ? m_content->anchored_position() : Vec2 {};
    m_drag_position = m_content_start_position;
}

void ScrollView::on_drag(Vec2 screen_point)
{
    if (!m_dragging || !m_content)
        return;
    Vec2 local = viewport().screen_to_local(screen_point);
    update_bounds();
    // Something else moved the content since the last drag step (a long list keeping what is on
    // screen in place): the drag goes on from there.
    m_content_start_position = m_content_start_position + (m_content->anchored_position() - m_drag_position);
    Vec2 position = m_content_start_position + viewport_to_content_parent(local - m_pointer_start_local);
    // The cached bounds belong to the current position, so the planned move is passed as a
    // difference from it. Adding the offset puts the content exactly at the edge, which is the
    // final place for Clamped.
    Vec2 offset = calculate_offset(position - m_content->anchored_position());
    position = position + offset;
    if (m_movement == Movement::Elastic) {
        // The damping depends on the view's size, so the overshoot is converted to the viewport's
        // coordinates and the damped part is then let out past the edge again.
        Vec2 over = content_parent_to_viewport(offset);
        Vec2 pull;
        if (over.x != 0)
            pull.x = rubber_delta(over.x, m_view_bounds.width);
        if (over.y != 0)
            pull.y = rubber_delta(over.y, m_view_bounds.height);
        position = position - viewport_to_content_parent(pull);
    }
    set_content_anchored_position(position);
    // Read back rather than taken from `position`: an override may ignore the move, and fixed axes
    // keep their value. Otherwise the next step would mistake the difference for a move from
    // elsewhere.
    m_drag_position = m_content->anchored_position();
}

void ScrollView::on_end_drag(Vec2) { m_dragging = false; }

void ScrollView::on_scroll(Vec2 delta)
{
    if (!m_content)
        return;
    ensure_layout();
    update_bounds();
    // Showing what lies above means moving the content down, hence the opposite sign.
    delta.y = -delta.y;
    // A single scrolling axis takes whichever wheel axis moved more.
    if (m_vertical && !m_horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0;
    }
    if (m_horizontal && !m_vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0;
    }
    Vec2 position = m_content->anchored_position() + viewport_to_content_parent(delta * m_scroll_sensitivity);
    // Only Clamped stops the wheel at the edge; with Elastic it may pass it, and late_step springs
    // the content back.
    if (m_movement == Movement::Clamped)
        position = position + calculate_offset(position - m_content->anchored_position());
    set_content_anchored_position(position);
}

void ScrollView::late_step(double dt_seconds)
{
    // A subclass's creation step may not call ours; the viewport is masked before drawing anyway.
    ensure_mask(viewport());
    if (!m_content)
        return;
    ensure_layout();
    update_bounds();
    float dt = float(dt_seconds);
    Vec2 offset = calculate_offset({});
    if (dt > 0) {
        if (!m_dragging && (offset != Vec2 {} || m_velocity != Vec2 {})) {
            Vec2 current = m_content->anchored_position();
            Vec2 position = current;
            for (int axis = 0; axis < 2; ++axis) {
                // Each axis is handled by itself: one can spring back while the other still
                // coasts. The velocity is carried through the spring, so a fast throw runs on past
                // the edge before returning.
                if (m_movement == Movement::Elastic && at(offset, axis) != 0) {
                    float speed = at(m_velocity, axis);
                    at(position, axis) = smooth_damp(at(current, axis), at(current, axis) + at(offset, axis), speed, m_elasticity, dt);
                    // Speeds below 1 unit per second become zero, here and in coasting; without
                    // that the view would go on requesting frames for movement nobody sees.
                    if (std::fabs(speed) < 1)
                        speed = 0;
                    at(m_velocity, axis) = speed;
                } else if (m_inertia) {
                    // The power makes the slowdown independent of the frame rate: at 60 frames per
                    // second 0.135 leaves about 97% per frame, and 13.5% after a second.
                    at(m_velocity, axis) *= std::pow(m_deceleration_rate, dt);
                    if (std::fabs(at(m_velocity, axis)) < 1)
                        at(m_velocity, axis) = 0;
                    at(position, axis) += at(m_velocity, axis) * dt;
                } else {
                    at(m_velocity, axis) = 0;
                }
            }
            if (m_movement == Movement::Clamped)
                position = position + calculate_offset(position - current);
            set_content_anchored_position(position);
            // Coasting or springing back: the next frame goes on with it.
            if (auto* l = loop())
                l->request_frame();
        }
        // Blends the speed of the last step into the velocity, by one sixth per frame at 60 frames
        // per second. While the pointer rests the fresh speed is zero, so a pause before release
        // leaves little to coast on.
        if (m_dragging && m_inertia && m_has_prev) {
            Vec2 fresh = (m_content->anchored_position() - m_prev_position) * (1 / dt);
            float t = std::min(dt * 10, 1.f);
            m_velocity = m_velocity + (fresh - m_velocity) * t;
        }
    }
    // Checked even when dt is zero, so moves made by other code are reported too. The first step
    // only records the state, having nothing to compare it with.
    bool moved = !m_has_prev || !same_rect(m_view_bounds, m_prev_view_bounds) || !same_rect(m_content_bounds, m_prev_content_bounds)
        || m_content->anchored_position() != m_prev_position;
    if (moved) {
        bool first = !m_has_prev;
        m_prev_view_bounds = m_view_bounds;
        m_prev_content_bounds = m_content_bounds;
        m_prev_position = m_content->anchored_position();
        m_has_prev = true;
        // The previous state is already stored, so a listener that moves the content causes
        // another report in the next step instead of being overlooked.
        if (!first && !m_value_changed.empty()) {
            Vec2 value = normalized_position();
            auto listeners = m_value_changed;
            for (auto& l : listeners)
                l(value);
        }
    }
}

}
