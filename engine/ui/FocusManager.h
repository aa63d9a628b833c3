// The keyboard focus of one frame loop: which control has it, the order Tab walks, and what
// Enter and Space do. The event system owns one and runs it first in the input phase; others
// reach it with FocusManager::of(loop) (the renderer draws its ring, a screen reader follows it).
// What it learns by walking the tree (the top scope, whether the focused node is still live)
// it keeps until the tree changes (FrameLoop::tree_revision), so a steady frame walks nothing.
//
// Reading order: depth-first over the topmost FocusScope (or the root when there is none); at
// every node its active children are taken by the screen rectangles of their focusable nodes,
// in rows from top to bottom and from left to right within a row (a group whose vertical centre
// lies within the row's first group's height joins that row); equal places keep tree order. A
// focusable node comes before its own descendants.
//
// Keys, each frame: Tab and Shift+Tab move the focus (wrapping round) and scroll the focused
// control into view; with a text field focused (Focusable::wants_text_input) every other key is
// captured for the field; otherwise Enter or Space presses the focused control's Button or
// Toggle. Keys it acts on are taken, so no later reader sees them.
#pragma once

#include "engine/core/Node.h"

#include <functional>
#include <vector>

namespace engine {

class FrameLoop;

class FocusManager {
public:
    explicit FocusManager(FrameLoop& loop);
    ~FocusManager();
    FocusManager(const FocusManager&) = delete;
    FocusManager& operator=(const FocusManager&) = delete;

    // The manager of a loop, or null when none is installed.
    static FocusManager* of(const FrameLoop& loop);

    // --- the walk ---
    // An active node that takes focus: Focusable::focusable() when it has one (and, for a
    // reading-only one, while its loop's manager is in reading mode), else whether it has an
    // enabled Button or Toggle.
    static bool is_focusable(const Node& node);
    static bool wants_text_input(const Node& node);
    // The topmost active FocusScope node, or the root.
    Node* top_scope() const;
    // The focusable nodes of the top scope in reading order.
    std::vector<Node*> focus_order() const;
    // The focusable node of the top scope whose rectangle holds a screen point (the smallest
    // when several do), or null: what a finger exploring the screen touches.
    Node* focusable_at(Vec2 screen) const;

    // Reading mode (a screen reader is on): texts and described pictures take focus too.
    void set_reading_mode(bool on) { m_reading_mode = on; }
    bool reading_mode() const { return m_reading_mode; }

    // --- the focus ---
    // The focused node; null when none, or when it is no longer active or no longer in the top
    // scope (the focus is then dropped).
    Node* focused();
    // Whether the ring is drawn: the focus was last moved by the keyboard.
    bool focus_visible() const { return m_visible && m_focused; }
    enum class Cause { Keyboard, Pointer, Program };
    // Null clears the focus. Keyboard and Program show the ring and scroll the node into view.
    void set_focus(Node* node, Cause cause = Cause::Program);
    void clear_focus() { set_focus(nullptr); }
    // Tab and Shift+Tab; false when nothing can take focus.
    bool move_next();
    bool move_previous();
    // Presses the focused node's Button and Toggle; false when there is nothing to press.
    bool activate();
    bool text_input_active() { return focused() && wants_text_input(*m_focused); }

    // Called with the new focused node (or null) after every change.
    int add_listener(std::function<void(Node*)> listener);
    void remove_listener(int id);

    // --- the ring ---
    Color ring_color() const { return m_ring; }
    void set_ring_color(Color c) { m_ring = c; }

    // --- run by the event system ---
    // The keys of this frame, before any component reads them.
    void process_keys();
    // A pointer went down on `target` (a press target, or null): it takes the focus when it is
    // focusable, without the ring; elsewhere the focus is dropped.
    void pointer_pressed(Node* target);

private:
    bool live(const Node* node) const;
    bool in_live_tree(const Node* node) const;
    bool move(int step);
    void notify();

    FrameLoop& m_loop;
    mutable Node* m_top_scope { nullptr };
    mutable std::uint64_t m_top_scope_revision { 0 };
    mutable const Node* m_checked { nullptr };
    mutable std::uint64_t m_checked_revision { 0 };
    Node* m_focused { nullptr };
    bool m_visible { false };
    bool m_reading_mode { false };
    Color m_ring { 0.08f, 0.26f, 0.29f, 1 };
    struct Listener {
        int id;
        std::function<void(Node*)> fn;
    };
    std::vector<Listener> m_listeners;
    int m_next_id { 1 };
};

}
