// Turns the frame's touches and mouse into presses, drags and wheel scrolls on the UI tree.
// Constructed on a frame loop it installs itself as an input handler (phase 1) and removes
// itself when destroyed. Each touch is a pointer; the mouse (primary button) is one when there
// are no touches.
//
// A pointer going down hits the topmost catching node (reverse draw order: later siblings and
// children above, Mask clipping honoured). Its press target is the nearest node, self or
// ancestor, with a Button or Toggle; its drag target the nearest with a ScrollView. Released
// over the same press target without having moved more than the drag threshold, the press
// fires. Moving beyond the threshold cancels the press and begins a drag on the drag target.
//
// Keys come first: the keyboard focus (FocusManager) takes Tab, Shift+Tab, Enter and Space;
// then PageUp and PageDown page the vertical scroll view of the focused control, or the one
// under the pointer, or the first of the top focus scope. The wheel scrolls the nearest scroll
// view under the pointer that moves along the wheel's axis.
//
// While the focus is in reading mode (a screen reader is on) one finger (or the mouse) makes
// the reader's gestures instead: a swipe right or left moves the focus to the next or previous
// node, a tap focuses the node under the finger, a double tap activates the focused node; two
// fingers together drag the scroll view under them, as one finger does otherwise.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Input.h"
#include "engine/ui/FocusManager.h"

#include <vector>

namespace engine {

class FrameLoop;
class Node;
class ScrollView;

class EventSystem {
public:
    explicit EventSystem(FrameLoop& loop);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // Screen pixels; a pointer must move more than this to drag. Default 10.
    void set_drag_threshold(float pixels) { m_drag_threshold = pixels; }
    float drag_threshold() const { return m_drag_threshold; }

    // The topmost active node at a screen point that catches presses: a node with an enabled
    // ImageView whose raycast target is on, or with an enabled Button, Toggle or ScrollView.
    // Null when nothing catches it.
    static Node* hit_test(FrameLoop& loop, Vec2 screen);
    // The node, self or ancestor, that a press on `hit` goes to (has a Button or Toggle).
    static Node* press_target(Node* hit);
    static ScrollView* drag_target(Node* hit);

    // Drops every pointer in progress; drags get their end.
    void cancel_all();
    // Pointers currently down.
    std::size_t pointer_count() const { return m_pointers.size(); }

    // The input handler; run by the loop in phase 1.
    void process();

    FocusManager& focus() { return m_focus; }

private:
    struct Pointer {
        int id { 0 };
        Vec2 press_position;
        Vec2 position;
        Node* press_target { nullptr };
        ScrollView* drag_target { nullptr };
        Node* drag_node { nullptr };
        bool beyond_threshold { false };
        bool dragging { false };
    };

    void pointer_down(int id, Vec2 position);
    void pointer_move(Pointer& p, Vec2 position);
    void pointer_up(Pointer& p, Vec2 position);
    Pointer* find(int id);
    bool drag_live(const Pointer& p) const;
    bool node_live(const Node* node) const;

    void page(float pages);
    void process_gestures(const std::vector<Touch>& touches);
    void end_gesture(Vec2 position);
    void two_finger_drag(const std::vector<Touch>& touches);

    FrameLoop& m_loop;
    FocusManager m_focus;
    int m_handler { 0 };
    float m_drag_threshold { 10 };
    std::vector<Pointer> m_pointers;

    // The one-finger gesture of reading mode in progress.
    struct Gesture {
        bool down { false };
        bool cancelled { false }; // a second finger joined: a drag, no gesture
        Vec2 start;
        Vec2 last;
    };
    Gesture m_gesture;
    double m_last_tap_time { -1 };
    Vec2 m_last_tap;
    // A single tap focuses what it touched once no second tap has followed in time.
    bool m_tap_pending { false };
};

}
