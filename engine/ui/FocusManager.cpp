/*
 * Walks the active nodes to find which can take focus and in what order, then moves one focused
 * pointer among them. `process_keys` goes through `move` and `activate`, while `move` and
 * `pointer_pressed` both end in `set_focus`, which updates the state, scrolls and notifies. The
 * focused pointer may outlive its node, so key handling first goes through `focused`, which checks
 * it against the live tree. The top scope and the last node found live are cached by tree
 * revision.
 */
#include "engine/ui/FocusManager.h"

#include "engine/core/FrameLoop.h"
#include "engine/ui/Button.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/Focusable.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace engine {

namespace {

// The managers of one loop, the latest last.
struct FocusManagers {
    // The constructor appends and the destructor erases, so a later manager stands in for an
    // earlier one until it is destroyed. The pointers are not owned.
    std::vector<FocusManager*> list;
};

template<class T>
T* enabled(const Node& n);
template<>
FocusScope* enabled<FocusScope>(const Node& n) { return ui_traits::enabled_with<FocusScope>(n, ui_traits::FocusScope); }
template<>
Focusable* enabled<Focusable>(const Node& n) { return ui_traits::enabled_with<Focusable>(n, ui_traits::Focusable); }
template<>
Button* enabled<Button>(const Node& n) { return ui_traits::enabled_with<Button>(n, ui_traits::Button); }
template<>
Toggle* enabled<Toggle>(const Node& n) { return ui_traits::enabled_with<Toggle>(n, ui_traits::Toggle); }
template<>
ScrollView* enabled<ScrollView>(const Node& n) { return ui_traits::enabled_with<ScrollView>(n, ui_traits::ScrollView); }

// Visits parents before children and overwrites `found` at each scope, so a nested or later scope
// wins. `found` is left as it was when there is no scope, so the caller presets its fallback.
void last_scope(Node& n, Node*& found)
{
    if (!n.active())
        return;
    if (enabled<FocusScope>(n))
        found = &n;
    for (auto& c : n.children())
        last_scope(*c, found);
}

// The focusable nodes of one subtree, already in reading order, and the rectangle around them all.
struct Group {
    std::vector<Node*> nodes;
    Rect box;
};

Rect unite(const Rect& a, const Rect& b)
{
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Rows from the top of the screen down (y is up), left to right within a row.
void reading_sort(std::vector<Group>& groups)
{
    std::stable_sort(groups.begin(), groups.end(),
        [](const Group& a, const Group& b) { return a.box.y + a.box.height > b.box.y + b.box.height; });
    std::vector<Group> out;
    out.reserve(groups.size());
    std::size_t row_start = 0;
    while (row_start < groups.size()) {
        const Rect& first = groups[row_start].box;
        std::size_t row_end = row_start + 1;
        while (row_end < groups.size()) {
            const Rect& b = groups[row_end].box;
            float centre = b.y + b.height / 2;
            // Only the row's first group sets the band. If it spans y 100 to 140, a group with its
            // centre at 110 joins the row and one with its centre at 90 starts the next.
            if (centre < first.y || centre > first.y + first.height)
                break;
            ++row_end;
        }
        std::stable_sort(groups.begin() + std::ptrdiff_t(row_start), groups.begin() + std::ptrdiff_t(row_end),
            [](const Group& a, const Group& b) { return a.box.x < b.box.x; });
        row_start = row_end;
    }
}

// Sorts whole child groups rather than single nodes, so the nodes of one subtree stay together in
// the order even where a sibling's rectangles lie between them.
Group walk(Node& n)
{
    Group g;
    bool have_box = false;
    if (FocusManager::is_focusable(n)) {
        g.nodes.push_back(&n);
        g.box = n.bounds_in(nullptr);
        have_box = true;
    }
    std::vector<Group> children;
    for (auto& c : n.children()) {
        if (!c->active())
            continue;
        Group cg = walk(*c);
        // A subtree with nothing to focus has no meaningful box, so it must not take part in the
        // row sorting.
        if (!cg.nodes.empty())
            children.push_back(std::move(cg));
    }
    reading_sort(children);
    for (auto& cg : children) {
        g.nodes.insert(g.nodes.end(), cg.nodes.begin(), cg.nodes.end());
        // The first box is taken as it is; uniting it with the default one would bring an
        // unrelated rectangle into the group.
        g.box = have_box ? unite(g.box, cg.box) : cg.box;
        have_box = true;
    }
    return g;
}

}

FocusManager::FocusManager(FrameLoop& loop) : m_loop(loop) { loop.services().get<FocusManagers>().list.push_back(this); }

FocusManager::~FocusManager() { std::erase(m_loop.services().get<FocusManagers>().list, this); }

FocusManager* FocusManager::of(const FrameLoop& loop)
{
    const auto* managers = loop.services().find<FocusManagers>();
    return managers && !managers->list.empty() ? managers->list.back() : nullptr;
}

bool FocusManager::is_focusable(const Node& node)
{
    if (!node.active())
        return false;
    // An enabled Focusable has the last word: when it refuses, a Button or Toggle on the same node
    // is not looked at.
    if (auto* f = enabled<Focusable>(node)) {
        if (!f->focusable())
            return false;
        if (!f->reading_only())
            return true;
        const FocusManager* manager = node.loop() ? of(*node.loop()) : nullptr;
        return manager && manager->reading_mode();
    }
    return enabled<Button>(node) || enabled<Toggle>(node);
}

bool FocusManager::wants_text_input(const Node& node)
{
    auto* f = enabled<Focusable>(node);
    return f && f->focusable() && f->wants_text_input();
}

Node* FocusManager::top_scope() const
{
    // The null check forces the first walk, whatever revision the loop starts with.
    if (!m_top_scope || m_top_scope_revision != m_loop.tree_revision()) {
        m_top_scope = &m_loop.root();
        last_scope(m_loop.root(), m_top_scope);
        m_top_scope_revision = m_loop.tree_revision();
    }
    return m_top_scope;
}

std::vector<Node*> FocusManager::focus_order() const
{
    Node* scope = top_scope();
    if (!scope->active() && scope != &m_loop.root())
        return {};
    return walk(*scope).nodes;
}

Node* FocusManager::focusable_at(Vec2 screen) const
{
    Node* best = nullptr;
    float best_area = std::numeric_limits<float>::max();
    for (Node* n : focus_order()) {
        Rect r = n->bounds_in(nullptr);
        float area = r.width * r.height;
        // The strict comparison lets the earlier node in reading order win when areas are equal.
        if (r.contains(screen) && area < best_area) {
            best = n;
            best_area = area;
        }
    }
    return best;
}

bool FocusManager::in_live_tree(const Node* node) const
{
    // The pointer is compared, never followed, until it is found in the live tree; once found,
    // it stays valid until the tree changes.
    if (m_checked == node && m_checked_revision == m_loop.tree_revision())
        return true;
    Node* scope = top_scope();
    // Being in the tree is not enough: a node outside the top scope, say under an open overlay,
    // counts as not live. Only successful checks are cached.
    if (!m_loop.root().contains_active(node) || !scope->contains_active(node))
        return false;
    m_checked = node;
    m_checked_revision = m_loop.tree_revision();
    return true;
}

// The order matters: `is_focusable` dereferences the node, so the tree search must succeed first.
bool FocusManager::live(const Node* node) const { return node && in_live_tree(node) && is_focusable(*node); }

Node* FocusManager::focused()
{
    // The pointer is cleared before the listeners run, so one that calls `focused` again gets null
    // and does not start a second notification.
    if (m_focused && !live(m_focused)) {
        m_focused = nullptr;
        m_visible = false;
        m_loop.mark_changed();
        notify();
    }
    return m_focused;
}

void FocusManager::set_focus(Node* node, Cause cause)
{
    // A node that cannot take focus clears the current focus instead of leaving it where it was.
    if (node && !live(node))
        node = nullptr;
    bool changed = node != m_focused;
    const bool visible = node && cause != Cause::Pointer;
    // A pointer press on the node that already has keyboard focus only hides the ring: that marks
    // a change but does not notify listeners.
    if (changed || visible != m_visible)
        m_loop.mark_changed();
    m_focused = node;
    m_visible = visible;
    if (node && cause != Cause::Pointer) {
        // Innermost view first, so nested views each bring the node in.
        for (Node* n = node->parent(); n; n = n->parent())
            if (auto* view = enabled<ScrollView>(*n))
                view->scroll_into_view(*node);
    }
    if (changed)
        notify();
}

bool FocusManager::move(int step)
{
    auto order = focus_order();
    if (order.empty())
        return false;
    Node* current = focused();
    auto it = current ? std::find(order.begin(), order.end(), current) : order.end();
    const int n = int(order.size());
    // Without a current node, a forward step starts at the first node and a backward step at the
    // last.
    int next = step > 0 ? 0 : n - 1;
    // Adding n before the second remainder handles negative steps: with 4 nodes, index 0 and step
    // -1 give (-1 + 4) % 4 = 3.
    if (it != order.end())
        next = ((int(it - order.begin()) + step) % n + n) % n;
    set_focus(order[std::size_t(next)], Cause::Keyboard);
    return true;
}

bool FocusManager::move_next() { return move(1); }
bool FocusManager::move_previous() { return move(-1); }

bool FocusManager::activate()
{
    Node* node = focused();
    if (!node)
        return false;
    FrameLoop::Scope scope(m_loop);
    bool pressed = false;
    if (auto* button = enabled<Button>(*node)) {
        button->press();
        pressed = true;
    }
    if (auto* toggle = enabled<Toggle>(*node)) {
        toggle->press();
        pressed = true;
    }
    return pressed;
}

int FocusManager::add_listener(std::function<void(Node*)> listener)
{
    int id = m_next_id++;
    m_listeners.push_back({ id, std::move(listener) });
    return id;
}

void FocusManager::remove_listener(int id)
{
    std::erase_if(m_listeners, [id](const Listener& l) { return l.id == id; });
}

void FocusManager::notify()
{
    // Iterates over a copy, so a listener may add or remove listeners during the call; one removed
    // midway is still called this time. `m_focused` is read afresh for each call, so later
    // listeners see a focus moved by an earlier one.
    auto listeners = m_listeners;
    for (auto& l : listeners)
        l.fn(m_focused);
}

void FocusManager::process_keys()
{
    Input& in = m_loop.input();
    // Both keys are taken before either acts. If both arrive in one frame, the forward move runs
    // first, then the backward one.
    bool forward = in.take_key(Key::Tab);
    bool backward = in.take_key(Key::BackTab);
    if (forward)
        move_next();
    if (backward)
        move_previous();
    if (!focused())
        return;
    // Checked after the Tab moves, so a field that has just gained focus captures this frame's
    // keys. Returning here leaves Enter and Space untaken by the code below.
    if (wants_text_input(*m_focused)) {
        in.capture_keys();
        return;
    }
    // Taken into separate variables because a short-circuiting `||` would leave Space for later
    // readers when Enter is also down. Both together press the control once.
    bool enter = in.take_key(Key::Enter);
    bool space = in.take_key(Key::Space);
    if (enter || space)
        activate();
}

void FocusManager::pointer_pressed(Node* target)
{
    if (target && live(target))
        set_focus(target, Cause::Pointer);
    else
        set_focus(nullptr, Cause::Pointer);
}

}
