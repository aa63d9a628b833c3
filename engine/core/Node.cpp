/*
 * Keeps the tree of nodes, works out which components switch on or off as it changes, and computes
 * rectangles and transforms from the parent chain. Structural changes update links and flags
 * first, then hand the affected components to the frame loop, deactivations ahead of activations.
 * Without a loop a node only holds its state, and its components get no lifecycle steps from here.
 * Sizes and transforms are not cached, so each query walks up to the topmost node.
 */
#include "engine/core/Node.h"

#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/LoopProtocol.h"
#include "engine/core/Log.h"

#include <algorithm>

namespace engine {

Node::Node(std::string name) : m_name(std::move(name)) { }

Node::~Node()
{
    // Components first: they may look at their node's children while they go.
    m_components.clear();
    m_children.clear();
}

std::string Node::path() const
{
    std::vector<const Node*> chain;
    for (const Node* n = this; n; n = n->m_parent) {
        if (!n->m_parent && n->m_loop)
            break; // the loop's root stands for the screen, not a named node
        chain.push_back(n);
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty())
            out += '/';
        out += (*it)->m_name;
    }
    return out;
}

std::size_t Node::sibling_index() const
{
    if (!m_parent)
        return 0;
    auto& siblings = m_parent->m_children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return i;
    return 0;
}

Node& Node::add_child(std::unique_ptr<Node> child)
{
    child->m_parent = this;
    m_children.push_back(std::move(child));
    // Child indexes may have shifted, so a narrowed view range no longer means the same children.
    m_view_first = 0;
    m_view_last = SIZE_MAX;
    Node& added = *m_children.back();
    if (m_loop) {
        // The whole subtree must know its loop before the attach call, since no node counts as
        // active without one.
        added.set_loop_recursive(m_loop);
        detail::LoopProtocol::attach_subtree(*m_loop, added);
    }
    return added;
}

void Node::set_loop_recursive(FrameLoop* loop)
{
    m_loop = loop;
    for (auto& c : m_children)
        c->set_loop_recursive(loop);
}

void Node::attach_component(std::unique_ptr<Component> component)
{
    component->m_node = this;
    m_components.push_back(std::move(component));
    if (m_loop) {
        // A component added to a live node is created (and enabled) at once.
        Component* c = m_components.back().get();
        // Set before on_create, because refresh_active passes over components not yet created. If
        // on_create shows or hides nodes, this component may already be enabled when it returns,
        // hence the m_enabled_state test below.
        c->m_created = true;
        c->on_create();
        if (!c->m_destroyed && c->active() && !c->m_enabled_state) {
            std::vector<Component*> enabled { c };
            detail::LoopProtocol::activate(*m_loop, enabled);
        }
    }
}

// Updates the active flags of the subtree and gathers only the components whose state must flip.
// No step runs here, so the caller's steps see a tree whose flags already agree.
void Node::refresh_active(bool parent_active, std::vector<Component*>& enabled, std::vector<Component*>& disabled)
{
    m_active = parent_active && m_shown && m_loop;
    for (auto& c : m_components) {
        bool should = c->m_created && !c->m_destroyed && c->m_enabled && m_active;
        if (should && !c->m_enabled_state)
            enabled.push_back(c.get());
        else if (!should && c->m_enabled_state)
            disabled.push_back(c.get());
    }
    for (auto& child : m_children)
        child->refresh_active(m_active, enabled, disabled);
}

void Node::collect_all_components(std::vector<Component*>& out)
{
    for (auto& c : m_components)
        out.push_back(c.get());
    for (auto& child : m_children)
        child->collect_all_components(out);
}

void Node::changed() const
{
    // A node that is not drawn changes nothing on screen; becoming active is a change itself.
    if (m_loop && m_active)
        m_loop->mark_changed();
}

void Node::set_shown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (!m_loop)
        return;
    m_loop->mark_tree_changed();
    m_loop->mark_changed();
    std::vector<Component*> enabled, disabled;
    // A topmost node has no parent to hold it back, so its own flag decides.
    refresh_active(m_parent ? m_parent->m_active : true, enabled, disabled);
    detail::LoopProtocol::deactivate(*m_loop, disabled);
    detail::LoopProtocol::activate(*m_loop, enabled);
}

std::unique_ptr<Node> Node::detach_from_parent()
{
    if (!m_parent)
        return nullptr;
    auto& siblings = m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& p) { return p.get() == this; });
    if (it == siblings.end())
        return nullptr;
    // Ownership moves out before the erase, which would otherwise destroy this node while its
    // method is still running.
    std::unique_ptr<Node> owned = std::move(*it);
    siblings.erase(it);
    m_parent->m_view_first = 0;
    m_parent->m_view_last = SIZE_MAX;
    m_parent = nullptr;
    return owned;
}

void Node::remove(Removal when)
{
    if (!m_parent) {
        log::error("remove: a node without a parent cannot remove itself (" + m_name + ")");
        return;
    }
    if (when == Removal::AtEndOfFrame && m_loop) {
        // A second request in the same wait is ignored, so the node is queued once.
        if (!m_removal_pending) {
            m_removal_pending = true;
            detail::LoopProtocol::schedule_removal(*m_loop, *this);
        }
        return;
    }
    FrameLoop* loop = m_loop;
    if (!loop) {
        // The returned owner is dropped at once, which destroys this node; no member may be
        // touched afterwards.
        detach_from_parent();
        return;
    }
    // Deactivate, then destroy the components, then detach: the node leaves the tree at once.
    std::vector<Component*> enabled, disabled;
    // Cleared so that a later refresh cannot activate the subtree again while it is being taken
    // down.
    m_shown = false;
    refresh_active(false, enabled, disabled);
    detail::LoopProtocol::deactivate(*loop, disabled);
    std::vector<Component*> all;
    collect_all_components(all);
    for (auto* c : all) {
        if (c->m_destroyed)
            continue;
        // Marked before on_destroy, so a removal started from inside it skips this component and
        // on_destroy does not run twice.
        c->m_destroyed = true;
        if (c->m_created)
            c->on_destroy();
        c->stop_routines();
    }
    auto owned = detach_from_parent();
    // Null when a step above has already detached this node.
    if (!owned)
        return;
    owned->set_loop_recursive(nullptr);
    detail::LoopProtocol::dispose(*loop, std::move(owned));
}

void Node::remove_children(Removal when)
{
    if (when == Removal::AtEndOfFrame) {
        for (auto& c : m_children)
            c->remove(Removal::AtEndOfFrame);
        return;
    }
    // Taking the last child avoids shifting its siblings, and testing for empty each round copes
    // with steps that change the list.
    while (!m_children.empty())
        m_children.back()->remove(Removal::Now);
}

Node* Node::find(std::string_view name, Search search) const
{
    for (auto& c : m_children) {
        // An inactive child hides its whole branch, even descendants whose own flag is shown.
        if (search == Search::ActiveOnly && !c->visible_for_search())
            continue;
        if (c->m_name == name)
            return c.get();
        if (auto* found = c->find(name, search))
            return found;
    }
    return nullptr;
}

Node* Node::find_child(std::string_view name) const
{
    for (auto& c : m_children)
        if (c->m_name == name)
            return c.get();
    return nullptr;
}

// With equal anchors the parent's share is zero and the delta is the size. Anchors 0 to 1 in a
// parent 400 wide with delta -20 give 380.
Vec2 Node::size() const
{
    if (!m_parent)
        return m_size_delta;
    Vec2 p = m_parent->size();
    return { p.x * (m_anchor_max.x - m_anchor_min.x) + m_size_delta.x,
        p.y * (m_anchor_max.y - m_anchor_min.y) + m_size_delta.y };
}

void Node::set_size(Vec2 s)
{
    Vec2 p = m_parent ? m_parent->size() : Vec2 {};
    // Solves size() for the delta: a width of 250 in a parent 400 wide with anchors 0.25 to 0.75
    // needs 250 - 200 = 50.
    assign(m_size_delta, Vec2 { s.x - p.x * (m_anchor_max.x - m_anchor_min.x), s.y - p.y * (m_anchor_max.y - m_anchor_min.y) });
}

void Node::stretch(float left, float bottom, float right, float top)
{
    set_anchors({ 0, 0 }, { 1, 1 });
    assign(m_size_delta, Vec2 { -(left + right), -(bottom + top) });
    // The position is that of the pivot, so it depends on the margins' share. With left 10, right
    // 30 and pivot 0.5 in a parent 400 wide, the width is 360 and the position 10 - 20 = -10: the
    // pivot lies at 190 and the left edge at 10.
    assign(m_anchored_position, Vec2 { left - m_pivot.x * (left + right), bottom - m_pivot.y * (bottom + top) });
}

void Node::place(Vec2 anchor, Vec2 size, Vec2 position)
{
    set_anchors(anchor, anchor);
    assign(m_pivot, anchor);
    assign(m_size_delta, size);
    assign(m_anchored_position, position);
}

Rect Node::rect() const
{
    Vec2 s = size();
    return { -m_pivot.x * s.x, -m_pivot.y * s.y, s.x, s.y };
}

Rect Node::hit_rect() const
{
    Rect r = rect();
    // Only a shortfall grows the box: a width of 20 with a minimum of 44 gains 24, 12 on each
    // side.
    float grow_x = std::max(0.f, m_min_hit_size.x - r.width);
    float grow_y = std::max(0.f, m_min_hit_size.y - r.height);
    return { r.x - grow_x / 2, r.y - grow_y / 2, r.width + grow_x, r.height + grow_y };
}

Vec2 Node::local_position() const
{
    if (!m_parent)
        return m_anchored_position;
    Rect pr = m_parent->rect();
    // The reference point lies between the anchors at the pivot's fraction. For a parent 400 wide
    // with pivot 0.5, pr.x is -200; both anchors at 1 put the reference at 200, and an anchored
    // position of -10 gives 190.
    Vec2 ref { pr.x + (m_anchor_min.x + (m_anchor_max.x - m_anchor_min.x) * m_pivot.x) * pr.width,
        pr.y + (m_anchor_min.y + (m_anchor_max.y - m_anchor_min.y) * m_pivot.y) * pr.height };
    return ref + m_anchored_position;
}

// The reference point does not depend on the anchored position, so moving that by the difference
// lands exactly on p.
void Node::set_local_position(Vec2 p) { assign(m_anchored_position, m_anchored_position + (p - local_position())); }

Affine Node::local_to_parent() const
{
    // Points are scaled first, then rotated, then moved, so scale and rotation act about the
    // pivot.
    Affine m = Affine::translate(local_position());
    if (m_rotation != 0)
        m = m * Affine::rotate_degrees(m_rotation);
    return m * Affine::scale({ m_scale.x, m_scale.y });
}

Affine Node::local_to_screen() const
{
    return m_parent ? m_parent->local_to_screen() * local_to_parent() : local_to_parent();
}

Vec2 Node::screen_to_local(Vec2 screen) const { return local_to_screen().inverse().apply(screen); }

Rect bounding_box(const Affine& m, const Rect& r)
{
    const Vec2 corners[4] = { m.apply({ r.x, r.y }), m.apply({ r.x + r.width, r.y }), m.apply({ r.x, r.y + r.height }),
        m.apply({ r.x + r.width, r.y + r.height }) };
    Vec2 lo = corners[0], hi = corners[0];
    // After a rotation any of the four corners can be the outermost, so all are compared.
    for (Vec2 c : corners) {
        lo = { std::min(lo.x, c.x), std::min(lo.y, c.y) };
        hi = { std::max(hi.x, c.x), std::max(hi.y, c.y) };
    }
    return { lo.x, lo.y, hi.x - lo.x, hi.y - lo.y };
}

Rect Node::bounds_in(const Node* space) const
{
    Affine m = local_to_screen();
    if (space)
        m = space->local_to_screen().inverse() * m;
    return bounding_box(m, rect());
}

std::span<const std::unique_ptr<Node>> Node::children_in_view() const
{
    // Clamped on reading, so a range past the end stays valid: 3 to 9 over five children yields
    // the last two, and the default SIZE_MAX means all.
    std::size_t last = std::min(m_view_last, m_children.size());
    std::size_t first = std::min(m_view_first, last);
    return { m_children.data() + first, last - first };
}

void Node::set_children_in_view(std::size_t first, std::size_t last)
{
    m_view_first = first;
    m_view_last = last;
}

bool Node::contains_active(const Node* target) const
{
    if (this == target)
        return true;
    for (auto& c : m_children)
        if (c->active() && c->contains_active(target))
            return true;
    return false;
}

}
