// A node of the UI tree: a named rectangle with a parent, ordered children, a shown flag and
// components. A parent owns its children. Nodes attached below a frame loop's root are "live":
// their components get lifecycle steps. "Shown" is the node's own flag; "active" means it and
// all its ancestors are shown and it is live.
//
// The rectangle follows the anchor model: anchors (0..1 of the parent's rectangle), a pivot
// (0..1 of the node's own rectangle), the pivot's position relative to the anchors, a size
// delta, scale and rotation. A node's own coordinates are relative to its pivot, y up.
#pragma once

#include "engine/core/Math.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class FrameLoop;

enum class Removal { Now, AtEndOfFrame };
enum class Search { ActiveOnly, IncludeInactive };

struct Rect {
    float x { 0 }, y { 0 }, width { 0 }, height { 0 };
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// The axis-aligned box that holds `r` once mapped by `m`.
Rect bounding_box(const Affine& m, const Rect& r);

class Node {
public:
    explicit Node(std::string name = {});
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- identity ---
    const std::string& name() const { return m_name; }
    void set_name(std::string name) { m_name = std::move(name); }
    // Names from below the root down to this node, joined by "/".
    std::string path() const;

    // Accessibility: shown by the automation driver's tree, for a screen-reader bridge.
    const std::string& role() const { return m_role; }
    const std::string& label() const { return m_label; }
    void set_role(std::string role) { m_role = std::move(role); }
    void set_label(std::string label) { m_label = std::move(label); }

    // --- tree ---
    Node* parent() const { return m_parent; }
    FrameLoop* loop() const { return m_loop; }
    std::size_t child_count() const { return m_children.size(); }
    Node* child(std::size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }
    const std::vector<std::unique_ptr<Node>>& children() const { return m_children; }
    std::size_t sibling_index() const;
    // The children that passes over what is on screen visit (layout, pictures, drawing, hit
    // tests): all of them, unless a layout that knows where its children lie (a long list's)
    // narrowed them to those in or near the view. Lookups, the automation tree and the focus
    // order see every child. Any change to the children widens it to all again.
    std::span<const std::unique_ptr<Node>> children_in_view() const;
    void set_children_in_view(std::size_t first, std::size_t last);

    // Attaches a whole subtree as the last child. When this node is live, the creation steps of
    // the subtree's components run afterwards in tree order, then the enabling steps of the
    // active ones.
    Node& add_child(std::unique_ptr<Node> child);
    Node& add_child(std::string name) { return add_child(std::make_unique<Node>(std::move(name))); }

    // Now: deactivates, destroys the components and detaches at once. AtEndOfFrame: queued
    // until the frame loop's removal phase (a node not live is removed now).
    void remove(Removal);
    void remove_children(Removal);
    bool removal_pending() const { return m_removal_pending; }

    // --- visibility ---
    bool shown() const { return m_shown; }
    void set_shown(bool shown);
    bool active() const { return m_active; }
    // Whether `target` is this node or lies below it through active nodes only.
    bool contains_active(const Node* target) const;

    // --- components ---
    template<class T, class... Args>
    T& add_component(Args&&... args)
    {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach_component(std::move(owned));
        return ref;
    }
    template<class T>
    T* get_component() const
    {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // Depth-first, this node first, children in order.
    template<class T>
    T* find_component_in_subtree(Search search = Search::ActiveOnly) const
    {
        if (search == Search::ActiveOnly && !visible_for_search())
            return nullptr;
        if (auto* t = get_component<T>())
            return t;
        for (auto& c : m_children)
            if (auto* t = c->find_component_in_subtree<T>(search))
                return t;
        return nullptr;
    }
    template<class T>
    std::vector<T*> find_components_in_subtree(Search search = Search::ActiveOnly) const
    {
        std::vector<T*> out;
        collect_components<T>(out, search);
        return out;
    }
    // A descendant (not this node) by name, depth-first.
    Node* find(std::string_view name, Search search = Search::ActiveOnly) const;
    Node* find_child(std::string_view name) const;

    // --- rectangle ---
    Vec2 anchor_min() const { return m_anchor_min; }
    Vec2 anchor_max() const { return m_anchor_max; }
    void set_anchors(Vec2 min, Vec2 max)
    {
        if (min == m_anchor_min && max == m_anchor_max)
            return;
        m_anchor_min = min;
        m_anchor_max = max;
        changed();
    }
    Vec2 pivot() const { return m_pivot; }
    void set_pivot(Vec2 p) { assign(m_pivot, p); }
    Vec2 anchored_position() const { return m_anchored_position; }
    void set_anchored_position(Vec2 p) { assign(m_anchored_position, p); }
    Vec2 size_delta() const { return m_size_delta; }
    void set_size_delta(Vec2 d) { assign(m_size_delta, d); }
    Vec3 scale() const { return m_scale; }
    void set_scale(Vec3 s) { assign(m_scale, s); }
    void set_scale(float s) { assign(m_scale, Vec3 { s, s, s }); }
    float rotation() const { return m_rotation; }
    void set_rotation(float degrees) { assign(m_rotation, degrees); }

    // The rectangle's size: the anchored share of the parent's size plus the size delta.
    Vec2 size() const;
    void set_size(Vec2 size);
    void set_width(float w) { set_size({ w, size().y }); }
    void set_height(float h) { set_size({ size().x, h }); }
    // Fills the parent, inset by the given margins.
    void stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // Fixed size at an anchor point of the parent, pivot at the same point.
    void place(Vec2 anchor, Vec2 size, Vec2 position = {});
    // The rectangle in its own coordinates (relative to the pivot).
    Rect rect() const;
    // Where a finger hits this node: the rectangle grown about its centre to at least the
    // minimum hit size (own units; zero by default), so a small control can be easy to hit
    // without being drawn larger.
    Rect hit_rect() const;
    Vec2 min_hit_size() const { return m_min_hit_size; }
    void set_min_hit_size(Vec2 size) { m_min_hit_size = size; }
    // The pivot's position in the parent's own coordinates (the local position).
    Vec2 local_position() const;
    void set_local_position(Vec2 p);

    Affine local_to_parent() const;
    Affine local_to_screen() const;
    // The box of this node's rectangle in `space`'s own coordinates (null: the screen's).
    Rect bounds_in(const Node* space) const;
    Vec2 screen_to_local(Vec2 screen) const;
    bool contains_screen_point(Vec2 screen) const { return rect().contains(screen_to_local(screen)); }

    // Tells the frame loop that something drawn changed (see FrameLoop::mark_changed); the
    // setters above call it when a value really changes.
    void changed() const;

private:
    friend class FrameLoop;
    friend class Component;

    template<class T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        changed();
    }

    void attach_component(std::unique_ptr<Component>);
    bool visible_for_search() const { return m_loop ? m_active : m_shown; }
    template<class T>
    void collect_components(std::vector<T*>& out, Search search) const
    {
        if (search == Search::ActiveOnly && !visible_for_search())
            return;
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        for (auto& c : m_children)
            c->collect_components<T>(out, search);
    }
    void set_loop_recursive(FrameLoop*);
    void refresh_active(bool parent_active, std::vector<Component*>& enabled, std::vector<Component*>& disabled);
    void collect_all_components(std::vector<Component*>& out);
    std::unique_ptr<Node> detach_from_parent();

    std::string m_name;
    std::string m_role;
    std::string m_label;
    Node* m_parent { nullptr };
    FrameLoop* m_loop { nullptr };
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    std::size_t m_view_first { 0 };
    std::size_t m_view_last { SIZE_MAX };
    bool m_shown { true };
    bool m_active { false };
    bool m_removal_pending { false };

    Vec2 m_anchor_min { 0.5f, 0.5f };
    Vec2 m_anchor_max { 0.5f, 0.5f };
    Vec2 m_pivot { 0.5f, 0.5f };
    Vec2 m_anchored_position;
    Vec2 m_size_delta { 100, 100 };
    Vec3 m_scale { 1, 1, 1 };
    float m_rotation { 0 };
    Vec2 m_min_hit_size;
};

}
