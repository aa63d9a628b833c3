// A window (the viewport) onto a larger content node that the user drags, with inertia and an
// elastic or clamped edge, as Unity's ScrollRect. The event system delivers drags (on_begin_drag,
// on_drag, on_end_drag) and wheel movement; the UI's late step (ui::late_update, run by the frame
// loop's layout pass) moves the content between drags. Subclasses may override the protected
// steps; every move of the content while dragging, coasting or springing back goes through
// set_content_anchored_position.
#pragma once

#include "engine/ui/UiTraits.h"

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"

#include <functional>
#include <vector>

namespace engine {

class EventSystem;
class FrameLoop;

enum class Movement { Unrestricted, Elastic, Clamped };

class ScrollView : public Component {
public:
    ScrollView() { add_traits(ui_traits::ScrollView); }
    // --- parts ---
    // The moving node: a descendant of the viewport, usually its child.
    void set_content(Node* content) { m_content = content; }
    Node* content() const { return m_content; }
    // The clipping window; default (nullptr) the ScrollView's own node. The viewport gets a Mask
    // when it has none.
    void set_viewport(Node* viewport);
    Node& viewport() const { return m_viewport ? *m_viewport : node(); }

    // --- settings --- (defaults: both axes, Elastic, inertia, 0.135, 0.1, sensitivity 1)
    void set_horizontal(bool on) { m_horizontal = on; }
    bool horizontal() const { return m_horizontal; }
    void set_vertical(bool on) { m_vertical = on; }
    bool vertical() const { return m_vertical; }
    void set_movement(Movement m) { m_movement = m; }
    Movement movement() const { return m_movement; }
    void set_inertia(bool on) { m_inertia = on; }
    bool inertia() const { return m_inertia; }
    // Share of the velocity left after one second of coasting.
    void set_deceleration_rate(float rate) { m_deceleration_rate = rate; }
    float deceleration_rate() const { return m_deceleration_rate; }
    // Smoothing time of the spring back into bounds, in seconds.
    void set_elasticity(float seconds) { m_elasticity = seconds; }
    float elasticity() const { return m_elasticity; }
    // Layout units per unit of wheel movement.
    void set_scroll_sensitivity(float s) { m_scroll_sensitivity = s; }
    float scroll_sensitivity() const { return m_scroll_sensitivity; }

    // --- position ---
    // Horizontal: 0 = content's left edge at the viewport's left edge, 1 = right edges aligned.
    // Vertical: 0 = bottom edges aligned, 1 = top edges aligned. Bounds are the content's
    // rectangle (scale, pivot and rotation included) in the viewport's coordinates; a content
    // no larger than the viewport reads 0 or 1. Reading or setting first runs the layout of the
    // content's subtree, so freshly built content counts. Setting moves the content at once
    // (not through set_content_anchored_position) and stops the velocity on that axis.
    Vec2 normalized_position();
    void set_normalized_position(Vec2 position);
    float horizontal_normalized_position();
    void set_horizontal_normalized_position(float value);
    float vertical_normalized_position();
    void set_vertical_normalized_position(float value);

    // Moves the content at once by `pages` viewport heights (positive shows what lies below),
    // or widths for a view that scrolls only horizontally, kept within the content's bounds.
    void scroll_pages(float pages);
    // Moves the content at once, as little as needed, so that `target` (a node inside the
    // content) lies within the viewport; its top or left edge first when it is larger.
    void scroll_into_view(const Node& target);

    // Content units (its parent's coordinates) per second.
    Vec2 velocity() const { return m_velocity; }
    void set_velocity(Vec2 v) { m_velocity = v; }
    void stop_movement() { m_velocity = {}; }
    bool is_dragging() const { return m_dragging; }

    // The viewport's rectangle and the content's bounds, both in the viewport's coordinates;
    // the content bounds widened to the viewport when smaller, as the edges treat them.
    Rect view_bounds() const;
    Rect content_bounds() const;

    // --- events ---
    // Fired when a drag begins (before the content moves) and when it ends (after its last
    // move), also when the drag is cut short because the ScrollView goes inactive.
    void add_drag_begin_listener(std::function<void()> listener) { m_drag_begin.push_back(std::move(listener)); }
    void add_drag_end_listener(std::function<void()> listener) { m_drag_end.push_back(std::move(listener)); }
    // Fired by the late step whenever the content or the bounds moved, with normalized_position.
    void add_value_changed_listener(std::function<void(Vec2)> listener) { m_value_changed.push_back(std::move(listener)); }

    // The per-frame movement: inertia, spring back or clamping, velocity while dragging. Run by
    // ui::late_update for every active ScrollView; tests may call it directly.
    void late_step(double dt);

protected:
    // Screen points, pixels from the bottom left. The base versions implement the dragging;
    // a subclass that overrides them calls them too.
    virtual void on_begin_drag(Vec2 screen_point);
    virtual void on_drag(Vec2 screen_point);
    virtual void on_end_drag(Vec2 screen_point);
    // Wheel movement (Input::scroll_delta): positive y shows what lies above.
    virtual void on_scroll(Vec2 delta);
    // Places the content at this anchored position (its parent's coordinates). Axes that do
    // not scroll keep their value. A subclass may ignore the move.
    virtual void set_content_anchored_position(Vec2 position);

    // Gives the viewport its Mask (the late step does too, so an override need not call this).
    void on_create() override;
    // Ends a drag in progress (drag-end listeners fire); an override calls this too.
    void on_disable() override;

private:
    friend class EventSystem;
    void begin_drag(Vec2 screen_point);
    void drag(Vec2 screen_point) { on_drag(screen_point); }
    void end_drag(Vec2 screen_point);
    void scroll(Vec2 delta) { on_scroll(delta); }

    void ensure_layout();
    // One move of scroll_into_view; false when the target already lay within the viewport.
    bool bring_into_view(const Node& target);
    void update_bounds();
    Vec2 calculate_offset(Vec2 delta) const;
    Vec2 viewport_to_content_parent(Vec2 delta) const;
    Vec2 content_parent_to_viewport(Vec2 delta) const;
    void set_axis_normalized(int axis, float value);
    float axis_normalized(int axis);

    Node* m_content { nullptr };
    Node* m_viewport { nullptr };
    bool m_horizontal { true };
    bool m_vertical { true };
    Movement m_movement { Movement::Elastic };
    bool m_inertia { true };
    float m_deceleration_rate { 0.135f };
    float m_elasticity { 0.1f };
    float m_scroll_sensitivity { 1 };

    Vec2 m_velocity;
    bool m_dragging { false };
    Vec2 m_pointer_start_local;
    Vec2 m_content_start_position;
    Vec2 m_drag_position; // where the last drag step left the content
    Rect m_view_bounds;
    Rect m_content_bounds;
    Rect m_prev_view_bounds;
    Rect m_prev_content_bounds;
    Vec2 m_prev_position;
    bool m_has_prev { false };

    std::vector<std::function<void()>> m_drag_begin;
    std::vector<std::function<void()>> m_drag_end;
    std::vector<std::function<void(Vec2)>> m_value_changed;
};

}
