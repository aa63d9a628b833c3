/*
 * Turns each frame's touches, mouse, wheel and paging keys into calls on buttons, toggles, scroll
 * views and the focus. In ordinary mode a Pointer lives from pointer_down() through pointer_move()
 * to pointer_up(); reading mode keeps one Gesture for a single finger and one Pointer for a pair,
 * and each mode lets go of the other's pointers when it takes over. Handlers called on the way may
 * change the tree or the pointer list, so running drags are checked with drag_live() and process()
 * finds its pointers by id.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

#include <algorithm>

namespace engine {

namespace {

// Negative ids set the mouse and the finger pair apart from the touches, which share the same
// list.
constexpr int k_mouse_id = -1;
// Two fingers of reading mode act as this one pointer, at their midpoint.
constexpr int k_pair_id = -2;
// A second tap within this time and distance of the first is a double tap.
constexpr double k_double_tap_seconds = 0.4;

template<class T>
T* enabled_component(const Node& n)
{
    // The cast also accepts classes derived from T. A destroyed component can still be in the
    // list, so it is passed over like a disabled one.
    for (auto& c : n.components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && t->enabled() && !t->destroyed())
            return t;
    return nullptr;
}

// An image with its raycast target on catches without any control, and so shields what lies
// beneath it. One with it off does not end the search: another component of the node may still
// catch.
bool catches(const Node& n)
{
    for (auto& c : n.components()) {
        if (!c->enabled() || c->destroyed())
            continue;
        if (auto* image = dynamic_cast<ImageView*>(c.get())) {
            if (image->raycast_target())
                return true;
        } else if (dynamic_cast<Button*>(c.get()) || dynamic_cast<Toggle*>(c.get()) || dynamic_cast<ScrollView*>(c.get())) {
            return true;
        }
    }
    return false;
}

// Searches depth first from the last child to the first, and asks the node itself after its
// children, so the first hit found is the one drawn on top.
Node* visit(Node& n, const Affine& parent_to_screen, Vec2 screen)
{
    if (!n.active())
        return nullptr;
    Affine to_screen = parent_to_screen * n.local_to_parent();
    // A node scaled to zero has determinant 0 and no inverse; it then counts as not hit.
    float det = to_screen.a * to_screen.d - to_screen.b * to_screen.c;
    Vec2 local = det != 0 ? to_screen.inverse().apply(screen) : Vec2 {};
    bool inside = det != 0 && n.rect().contains(local);
    // Outside a mask's rectangle the whole subtree is skipped, so children that stick out of it
    // cannot be hit there.
    if (!inside && enabled_component<Mask>(n))
        return nullptr;
    auto& children = n.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Node* hit = visit(**it, to_screen, screen))
            return hit;
    // A control's hit area may reach beyond what it draws.
    bool hit = inside || (det != 0 && n.hit_rect().contains(local));
    // A node that is hit but does not catch gives null, and the caller goes on with the siblings
    // below it.
    return hit && catches(n) ? &n : nullptr;
}

void fire_press(Node& target)
{
    if (auto* button = enabled_component<Button>(target))
        button->press();
    if (auto* toggle = enabled_component<Toggle>(target))
        toggle->press();
}

// The nearest view, self or ancestor of `hit`, that scrolls vertically (or, failing that, any).
ScrollView* wheel_target(Node* hit)
{
    // A horizontal strip inside a vertical list leaves the wheel to the list; with no vertical
    // view above it, the innermost strip gets it.
    ScrollView* any = nullptr;
    for (Node* n = hit; n; n = n->parent())
        if (auto* view = enabled_component<ScrollView>(*n)) {
            if (view->vertical())
                return view;
            if (!any)
                any = view;
        }
    return any;
}

// Asks a node before its children and takes children in order, so an outer view wins over one
// nested in it. Inactive subtrees are left out.
ScrollView* first_vertical_view(Node& n)
{
    if (!n.active())
        return nullptr;
    if (auto* view = enabled_component<ScrollView>(n); view && view->vertical())
        return view;
    for (auto& c : n.children())
        if (auto* view = first_vertical_view(*c))
            return view;
    return nullptr;
}

}

EventSystem::EventSystem(FrameLoop& loop) : m_loop(loop), m_focus(loop)
{
    m_handler = m_loop.add_input_handler([this] { process(); });
}

// The handler holds this object's address, so it has to be removed here; the loop must outlive the
// event system.
EventSystem::~EventSystem() { m_loop.remove_input_handler(m_handler); }

Node* EventSystem::hit_test(FrameLoop& loop, Vec2 screen) { return visit(loop.root(), Affine {}, screen); }

// A hit on a picture or text inside a button climbs to the button's node. Press and release both
// go through here, so they compare the same node even when different children were hit.
Node* EventSystem::press_target(Node* hit)
{
    for (Node* n = hit; n; n = n->parent())
        if (enabled_component<Button>(*n) || enabled_component<Toggle>(*n))
            return n;
    return nullptr;
}

ScrollView* EventSystem::drag_target(Node* hit)
{
    for (Node* n = hit; n; n = n->parent())
        if (auto* view = enabled_component<ScrollView>(*n))
            return view;
    return nullptr;
}

bool EventSystem::node_live(const Node* node) const { return node && node->active() && m_loop.root().contains_active(node); }

bool EventSystem::drag_live(const Pointer& p) const
{
    if (!p.drag_target || !node_live(p.drag_node))
        return false;
    for (auto& c : p.drag_node->components())
        if (c.get() == p.drag_target)
            return p.drag_target->enabled();
    return false;
}

EventSystem::Pointer* EventSystem::find(int id)
{
    for (auto& p : m_pointers)
        if (p.id == id)
            return &p;
    return nullptr;
}

void EventSystem::process()
{
    Input& input = m_loop.input();
    m_focus.process_keys();
    // Both keys are taken before they are compared; pressed in the same frame, they cancel out.
    bool page_up = input.take_key(Key::PageUp);
    bool page_down = input.take_key(Key::PageDown);
    if (page_up != page_down)
        page(page_down ? 1.f : -1.f);

    // A handler fired from here may touch the input; work on this frame's copy.
    std::vector<Touch> touches = input.touches();

    // Reading mode replaces only what touches and the mouse button do; the keys above and the
    // wheel work in both modes.
    if (m_focus.reading_mode()) {
        process_gestures(touches);
        if (input.wheel() != 0) {
            if (ScrollView* view = wheel_target(hit_test(m_loop, input.pointer_position())))
                view->scroll(input.scroll_delta());
        }
        return;
    }
    // A pair pointer here is left over from reading mode, which has already dropped the other
    // kinds, so clearing the list ends just that drag.
    if (!m_pointers.empty() && find(k_pair_id))
        cancel_all();

    for (const Touch& t : touches) {
        Pointer* p = find(t.id);
        if (!p) {
            pointer_down(t.id, t.position);
            // Looked up again because pointer_down() adds to the vector, which may move its
            // elements. A touch first seen as already ended still goes down here and up below, so
            // a very quick tap presses.
            p = find(t.id);
        }
        if (!p)
            continue;
        if (t.phase == TouchPhase::Ended)
            pointer_up(*p, t.position);
        else
            pointer_move(*p, t.position);
    }
    // Touches that vanished without an end (the window lost them): their drags end here.
    for (std::size_t i = 0; i < m_pointers.size();) {
        Pointer& p = m_pointers[i];
        // The mouse is not among the touches, so it is exempt here; the block below lifts it once
        // there are no touches.
        bool present = p.id == k_mouse_id
            || std::any_of(touches.begin(), touches.end(), [&](const Touch& t) { return t.id == p.id; });
        if (present) {
            ++i;
            continue;
        }
        // Copied and erased before end_drag(), so that its handlers find the list without this
        // pointer. The index stays, as the next pointer has moved into its place.
        Pointer gone = p;
        m_pointers.erase(m_pointers.begin() + std::ptrdiff_t(i));
        if (gone.dragging && drag_live(gone))
            gone.drag_target->end_drag(gone.position);
    }

    if (touches.empty()) {
        Vec2 at = input.pointer_position();
        Pointer* mouse = find(k_mouse_id);
        // A click that begins and ends within one frame goes down here and, with the button
        // already up, is released just below.
        if (!mouse && input.primary_pressed()) {
            pointer_down(k_mouse_id, at);
            mouse = find(k_mouse_id);
        }
        if (mouse) {
            if (input.primary_button())
                pointer_move(*mouse, at);
            else
                pointer_up(*mouse, at);
        }
    }

    if (input.wheel() != 0) {
        if (ScrollView* view = wheel_target(hit_test(m_loop, input.pointer_position())))
            view->scroll(input.scroll_delta());
    }
}

void EventSystem::process_gestures(const std::vector<Touch>& touches)
{
    Input& input = m_loop.input();
    // Pointers of the ordinary mode still down when reading began are let go without a press.
    for (auto it = m_pointers.begin(); it != m_pointers.end();) {
        if (it->id == k_pair_id) {
            ++it;
            continue;
        }
        if (it->dragging && drag_live(*it))
            it->drag_target->end_drag(it->position);
        it = m_pointers.erase(it);
    }

    // Settled before this frame's touches are read, so a second tap that comes too late starts a
    // new wait instead of completing a double tap.
    if (m_tap_pending && m_loop.time() - m_last_tap_time > k_double_tap_seconds) {
        m_tap_pending = false;
        if (Node* n = m_focus.focusable_at(m_last_tap))
            m_focus.set_focus(n, FocusManager::Cause::Keyboard);
    }
    // A single tap counts once no second one can come: a frame by then, even when idle.
    if (m_tap_pending)
        m_loop.request_frame_at(m_last_tap_time + k_double_tap_seconds + 1e-3);

    std::size_t fingers = 0;
    for (const Touch& t : touches)
        if (t.phase != TouchPhase::Ended)
            ++fingers;
    // The pair is also handled when fewer than two fingers remain, since two_finger_drag() is what
    // ends its drag. A one-finger gesture already down is cancelled, so lifting that finger makes
    // no tap or swipe.
    if (fingers >= 2 || find(k_pair_id)) {
        m_gesture.cancelled = m_gesture.cancelled || m_gesture.down;
        two_finger_drag(touches);
    }
    if (fingers >= 2)
        return;

    // One finger: the first touch, or the mouse while there are none.
    bool has_point = false, began = false, ended = false;
    Vec2 at;
    if (!touches.empty()) {
        const Touch& t = touches.front();
        has_point = true;
        at = t.position;
        began = t.phase == TouchPhase::Began;
        ended = t.phase == TouchPhase::Ended;
    } else if (input.primary_pressed() || input.primary_button() || input.primary_released()) {
        // The release frame counts as having a point although the button is up; otherwise the
        // gesture would be thrown away below instead of ending.
        has_point = true;
        at = input.pointer_position();
        began = input.primary_pressed() && !m_gesture.down;
        ended = !input.primary_button();
    }
    if (!has_point) {
        // The finger vanished without an end: no gesture.
        m_gesture = {};
        return;
    }
    if (began || !m_gesture.down) {
        // A touch that begins while a cancelled gesture is still down inherits the cancel.
        bool was_cancelled = m_gesture.down && m_gesture.cancelled;
        m_gesture = { true, was_cancelled, at, at };
    }
    m_gesture.last = at;
    if (ended)
        end_gesture(at);
}

void EventSystem::end_gesture(Vec2 position)
{
    Gesture g = m_gesture;
    m_gesture = {};
    if (g.cancelled)
        return;
    Vec2 move { position.x - g.start.x, position.y - g.start.y };
    // A swipe needs 8% of the screen's width but at least 60 pixels: 80 on a width of 1000, 60 on
    // a width of 500. It must also be more than twice as wide as high, so (90, 40) counts and (90,
    // 50) does not.
    float swipe = std::max(60.f, m_loop.screen_size().x * 0.08f);
    if (std::abs(move.x) >= swipe && std::abs(move.x) > 2 * std::abs(move.y)) {
        if (move.x > 0)
            m_focus.move_next();
        else
            m_focus.move_previous();
        // Otherwise the tap made before the swipe would still claim the focus when its time ran
        // out.
        m_tap_pending = false;
        return;
    }
    // Too long for a tap and no swipe: with the default threshold, a move of more than 30 pixels
    // on either axis does nothing.
    if (std::abs(move.x) > m_drag_threshold * 3 || std::abs(move.y) > m_drag_threshold * 3)
        return;
    double now = m_loop.time();
    Vec2 d { position.x - m_last_tap.x, position.y - m_last_tap.y };
    bool near = std::abs(d.x) <= swipe && std::abs(d.y) <= swipe;
    if (m_tap_pending && now - m_last_tap_time <= k_double_tap_seconds && near) {
        m_tap_pending = false;
        m_last_tap_time = -1;
        m_focus.activate();
        return;
    }
    // A second tap too far from the first also ends here and takes its place, so the earlier spot
    // is no longer focused.
    m_tap_pending = true;
    m_last_tap_time = now;
    m_last_tap = position;
}

void EventSystem::two_finger_drag(const std::vector<Touch>& touches)
{
    std::vector<Vec2> down;
    for (const Touch& t : touches)
        if (t.phase != TouchPhase::Ended)
            down.push_back(t.position);
    Pointer* pair = find(k_pair_id);
    if (down.size() < 2) {
        if (pair) {
            Pointer gone = *pair;
            std::erase_if(m_pointers, [](const Pointer& p) { return p.id == k_pair_id; });
            if (gone.dragging && drag_live(gone))
                gone.drag_target->end_drag(gone.position);
        }
        return;
    }
    // The first two fingers still down set the midpoint; a third has no say. Fingers at (100, 300)
    // and (200, 340) give (150, 320).
    Vec2 mid { (down[0].x + down[1].x) / 2, (down[0].y + down[1].y) / 2 };
    if (!pair) {
        Pointer p;
        p.id = k_pair_id;
        p.press_position = p.position = mid;
        // The view is chosen once, where the pair first meets, and kept for the whole drag. No
        // press target is set, so a pair cannot press anything.
        p.drag_target = drag_target(hit_test(m_loop, mid));
        p.drag_node = p.drag_target ? &p.drag_target->node() : nullptr;
        m_pointers.push_back(p);
        if (p.drag_target)
            p.drag_target->stop_movement();
        return;
    }
    // The drag threshold applies to the midpoint: one finger moving 22 pixels while the other
    // rests moves it 11, just past the default 10.
    pointer_move(*pair, mid);
}

void EventSystem::page(float pages)
{
    ScrollView* view = nullptr;
    for (Node* n = m_focus.focused(); n && !view; n = n->parent())
        if (auto* v = enabled_component<ScrollView>(*n); v && v->vertical())
            view = v;
    if (!view) {
        Node* hit = hit_test(m_loop, m_loop.input().pointer_position());
        // wheel_target() may settle for a horizontal view, which cannot be paged here, hence the
        // second test.
        if (ScrollView* v = wheel_target(hit); v && v->vertical())
            view = v;
    }
    if (!view)
        view = first_vertical_view(*m_focus.top_scope());
    if (view)
        view->scroll_pages(pages * 0.9f);
}

void EventSystem::pointer_down(int id, Vec2 position)
{
    Node* hit = hit_test(m_loop, position);
    Pointer p;
    p.id = id;
    p.press_position = p.position = position;
    // Both targets come from the same hit, so a button in a list can be pressed or drag the list;
    // pointer_move() decides which.
    p.press_target = press_target(hit);
    p.drag_target = drag_target(hit);
    p.drag_node = p.drag_target ? &p.drag_target->node() : nullptr;
    m_pointers.push_back(p);
    // The focus hears of a press on empty space too, with a null target.
    m_focus.pointer_pressed(p.press_target);
    // A finger on a coasting view stops it, as on a phone.
    if (p.drag_target)
        p.drag_target->stop_movement();
}

void EventSystem::pointer_move(Pointer& p, Vec2 position)
{
    Vec2 last = p.position;
    p.position = position;
    if (p.dragging) {
        // The view went away during the drag. beyond_threshold stays set, so the release does not
        // turn into a press.
        if (!drag_live(p)) {
            p.dragging = false;
            p.drag_target = nullptr;
            return;
        }
        if (position != last)
            p.drag_target->drag(position);
        return;
    }
    // Measured in a straight line from the press: exactly 10 pixels is still a press by default,
    // while (8, 8), about 11.3, is a drag.
    if (p.beyond_threshold || (position - p.press_position).length() <= m_drag_threshold)
        return;
    // Set before a view is looked for, so moving too far cancels the press even where nothing can
    // be dragged.
    p.beyond_threshold = true;
    p.press_target = nullptr;
    if (!drag_live(p) || p.drag_target->is_dragging())
        return; // nothing to drag, or another finger drags it
    p.dragging = true;
    ScrollView* view = p.drag_target;
    // The content follows the finger from where it went down.
    view->begin_drag(p.press_position);
    if (drag_live(p))
        view->drag(position);
}

void EventSystem::pointer_up(Pointer& pointer, Vec2 position)
{
    // The id is copied because the reference may be dead after the move below. That move comes
    // first so that a jump in the last frame still counts as a drag.
    int id = pointer.id;
    pointer_move(pointer, position);
    Pointer* still = find(id); // a drag handler may have cancelled every pointer
    if (!still)
        return;
    Pointer p = *still;
    std::erase_if(m_pointers, [&](const Pointer& x) { return x.id == p.id; });
    if (p.dragging) {
        if (drag_live(p))
            p.drag_target->end_drag(position);
        return;
    }
    if (!p.press_target || p.beyond_threshold || !node_live(p.press_target))
        return;
    // Hit-tested again at the release point, so a target that has moved away or been covered since
    // the press does not fire.
    if (press_target(hit_test(m_loop, position)) == p.press_target)
        fire_press(*p.press_target);
}

void EventSystem::cancel_all()
{
    // The list is emptied before any drag ends, so a handler that calls back into cancel_all()
    // finds nothing left to end twice.
    auto pointers = std::move(m_pointers);
    m_pointers.clear();
    for (auto& p : pointers)
        if (p.dragging && drag_live(p))
            p.drag_target->end_drag(p.position);
}

}
