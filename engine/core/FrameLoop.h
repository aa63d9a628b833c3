// The frame loop owns the tree and runs every frame in this order:
//   1. input handlers (the UI event system: presses, drags)
//   2. fixed-rate steps for the fixed time that has gathered (0.02 s a step)
//   3. "before first frame" steps of components that have not had them
//   4. per-frame steps of every active component, in tree order
//   5. pumps (HTTP client, push client), then routines whose wait is over, in the order they
//      started waiting
//   6. removals scheduled "at the end of the frame"
//   7. the layout pass (when one is set), then rendering (when a renderer is attached and
//      something drawn changed since the last drawn frame)
//   8. routines that wait for the end of the frame
// Everything runs on the calling thread, but wake().
//
// What is drawn carries a revision: nodes and the UI's components mark a change, so a frame in
// which nothing changed is not drawn, and a pacer can tell when the loop has nothing to do until
// the next input, timer, transfer or animation step (time_to_next_work).
#pragma once

#include "engine/core/Input.h"
#include "engine/core/LoopServices.h"
#include "engine/core/Node.h"
#include "engine/core/Routine.h"

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

namespace detail {
struct LoopProtocol;
}

class FrameLoop {
public:
    FrameLoop();
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // The root of the running screens; it stands for the screen, scaled by the canvas scale.
    Node& root() { return *m_root; }
    Input& input() { return m_input; }

    // Runs one frame of `dt` seconds.
    void run_frame(double dt) { run_frame(dt, dt); }
    // The same after the loop slept: the clock (time(), Seconds) moves by `elapsed`, while
    // per-frame steps and fixed steps see `dt`, so an animation that starts now does not jump.
    void run_frame(double dt, double elapsed);

    double time() const { return m_time; }
    double delta_time() const { return m_delta; }
    std::uint64_t frame_count() const { return m_frame; }
    double fixed_delta_time() const { return m_fixed_delta; }
    void set_fixed_delta_time(double s) { m_fixed_delta = s; }
    // True while the fixed steps run (delta_time() then gives the fixed step).
    bool in_fixed_step() const { return m_in_fixed_step; }

    // The screen in pixels and the canvas scale (screen pixels per layout unit). The root's
    // size becomes screen / scale.
    void set_screen(Vec2 pixels, float scale);
    Vec2 screen_size() const { return m_screen; }
    float canvas_scale() const { return m_scale; }

    // --- lookups among the running screens: active nodes only ---
    Node* find_node(std::string_view name) const { return m_root->find(name, Search::ActiveOnly); }
    template<class T>
    T* find_component() const { return m_root->find_component_in_subtree<T>(Search::ActiveOnly); }

    // --- hooks ---
    using Pump = std::function<void(double max_wait_s)>;
    // A service stepped at the start of the routine phase. `max_wait_s` is how long it may block
    // waiting for outside work (see set_pump_wait).
    int add_pump(Pump);
    void remove_pump(int id);
    // Headless runs: each frame the pumps may wait up to one frame of real time for work in
    // flight, so simulated time never runs far ahead of a transfer.
    void set_pump_wait(bool on) { m_pump_wait = on; }
    int add_input_handler(std::function<void()>);
    void remove_input_handler(int id);
    void set_renderer(std::function<void()> render) { m_render = std::move(render); }
    // --- pacing (FramePacer) ---
    // The next frame skips rendering (its layout pass still runs).
    void skip_render_next_frame() { m_skip_render = true; }
    // The next frame's pumps may wait up to this long for outside work, whatever set_pump_wait says.
    void set_next_pump_wait(double seconds) { m_next_pump_wait = seconds; }
    // Some routine waits for the next frame or the end of the frame, or for a completion that
    // is done: the next logic frame has work to do at once.
    bool has_frame_waits() const;
    // Runs at the start of phase 7 every frame, with or without a renderer: the UI's late step
    // (scroll movement, layout) that must see the frame's final state before drawing.
    void set_layout_pass(std::function<void()> pass) { m_layout_pass = std::move(pass); }

    // --- drawing what changed, sleeping while idle ---
    // Something drawn changed: a node's rectangle or visibility, a component switched, a
    // picture, a text, a colour, the focus ring. Nodes and the UI's components call it.
    void mark_changed() { ++m_revision; }
    // A counter kept elsewhere that changes with what is drawn (pictures' pixels, the text
    // settings); read at every frame.
    void add_revision_source(std::function<std::uint64_t()> source);
    std::uint64_t revision() const;
    // Something changed since the last drawn frame (never without a renderer).
    bool needs_draw() const { return m_render && revision() != m_drawn_revision; }
    std::uint64_t drawn_frames() const { return m_drawn_frames; }
    // An animation asks for the next frame; call it in every frame that moves something by
    // time, or waits for time to pass, without changing the tree.
    void request_frame() { m_frame_requested = true; }
    // A timer: the loop wants a frame once its clock reaches `time`. Only the earliest is kept,
    // until a frame reaches it: a step that waits for a later time asks again in its frames.
    void request_frame_at(double time);
    // Something outside the tree happened in this frame (a pump delivered an answer), so the
    // steps that read it need another frame.
    void note_activity() { m_activity = true; }
    // Seconds of the loop's clock before a frame has work to do: 0 when a routine waits for a
    // frame, the last frame changed something or took input, a frame was asked for, or a
    // change is not drawn yet; the next Seconds wait or timer otherwise; infinity when only
    // input, a transfer or wake() can bring work.
    double time_to_next_work() const;
    // Thread-safe: another thread has finished work a routine waits for. Calls the waker that
    // a pacer set, which ends its sleep.
    void wake();
    void set_waker(std::function<void()> waker);
    bool take_wake() { return m_woken.exchange(false); }
    // A pump spent this long in this frame waiting for outside work: not the frame's own time.
    void note_wait(double seconds) { m_waited += seconds; }
    // Of the last frame: the seconds its pumps waited, and those its renderer took (a present
    // that waits for the display's refresh).
    double last_wait_seconds() const { return m_waited; }
    double last_render_seconds() const { return m_render_s; }
    struct FrameReport {
        double work_s { 0 }; // wall time of the frame, its pumps' waits left out
        bool drawn { false };
    };
    // Told at the end of every frame.
    void set_frame_observer(std::function<void(const FrameReport&)> observer) { m_frame_observer = std::move(observer); }
    // --- services: one object of a type per loop (the picture budget, the engine threads, the
    // text settings, the keyboard focus), made on first use and destroyed after the tree ---
    template<class T>
    T& service() { return m_services->get<T>(); }

    // --- routines: introspection for the automation driver and tests ---
    std::size_t live_routine_count() const;
    std::vector<std::string> live_routine_names() const;
    std::size_t waiting_count() const;

    // A node was added, removed, shown or hidden, or a component switched: what walks of the
    // tree cached (the focus manager, long lists) is looked at again.
    void mark_tree_changed() { ++m_tree_revision; }
    std::uint64_t tree_revision() const { return m_tree_revision; }

    // Services that belong to this loop, not to the process (a second guide in the same
    // process has its own): the text settings, the keyboard focus. Made on first use,
    // destroyed with the loop.
    LoopServices& services() { return *m_services; }
    const LoopServices& services() const { return *m_services; }

    // Keeps nodes and routines alive for the length of a scope that may run handlers (for
    // example a press fired from outside a frame); deferred work is done when it ends.
    class Scope {
    public:
        explicit Scope(FrameLoop& loop);
        ~Scope();
    private:
        FrameLoop& m_loop;
    };

private:
    // What Node, Component and the waits tell the loop: reached through the internal header
    // engine/core/LoopProtocol.h, which only engine/core includes.
    friend struct detail::LoopProtocol;
    void attach_subtree(Node& node);
    void deactivate(std::vector<Component*>& disabled);
    void activate(std::vector<Component*>& enabled);
    void schedule_removal(Node& node);
    void dispose(std::unique_ptr<Node> node);
    RoutineHandle start_routine(Component& owner, detail::RoutineFrame frame, std::string_view name);
    void stop_record(detail::RoutineRecord&);
    void record_finished(detail::RoutineRecord&);
    WaitTicket wait_next_frame(detail::RoutineFrame);
    WaitTicket wait_end_of_frame(detail::RoutineFrame);
    WaitTicket wait_seconds(detail::RoutineFrame, double seconds);
    WaitTicket wait_completion(detail::RoutineFrame, std::shared_ptr<bool> done);
    WaitTicket wait_completion_until(detail::RoutineFrame, std::shared_ptr<bool> done, double clock_time);
    void cancel_wait(std::uint32_t slot, std::uint32_t generation);
    void resume(std::coroutine_handle<> handle);
    // The lists of components with per-frame and fixed steps are rebuilt before their next use.
    void mark_steps_dirty();
    enum class WaitKind : std::uint8_t { NextFrame, EndOfFrame, Seconds, Completion, CompletionUntil };
    struct QueueEntry {
        std::uint32_t index;
        std::uint32_t generation;
    };

    struct Slot {
        detail::RoutineFrame handle;
        std::shared_ptr<bool> done;
        double wake_time { 0 };
        std::uint64_t frame { 0 };
        std::uint32_t generation { 0 };
        WaitKind kind { WaitKind::NextFrame };
        bool live { false };
    };

    struct Busy;
    WaitTicket add_wait(detail::RoutineFrame, WaitKind, double wake_time, std::shared_ptr<bool> done);
    void free_slot(std::uint32_t index);
    bool due(const Slot&) const;
    void resume_waits(std::vector<QueueEntry>& queue);
    void flush();
    void do_stop(detail::RoutineRecord&);
    void collect_update_list(Node&, std::vector<Component*>&, bool fixed);
    void run_starts();

    std::unique_ptr<LoopServices> m_services;
    std::unique_ptr<Node> m_root;
    Input m_input;
    std::uint64_t m_tree_revision { 1 };
    double m_time { 0 };
    double m_delta { 0 };
    double m_fixed_delta { 0.02 };
    double m_fixed_accumulator { 0 };
    bool m_in_fixed_step { false };
    std::uint64_t m_frame { 0 };
    Vec2 m_screen { 1080, 1920 };
    float m_scale { 1 };

    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free_slots;
    std::vector<QueueEntry> m_waits;        // phase 5, in the order they started waiting
    std::vector<QueueEntry> m_end_of_frame; // phase 8
    std::vector<QueueEntry> m_kept;

    int m_depth { 0 }; // >0 while a routine runs or a phase iterates components
    std::vector<std::shared_ptr<detail::RoutineRecord>> m_pending_stops;
    std::vector<std::shared_ptr<detail::RoutineRecord>> m_finished;
    std::vector<std::unique_ptr<Node>> m_graveyard;
    bool m_removals_pending { false };
    std::vector<Component*> m_pending_starts;
    std::vector<Component*> m_update_list;  // active, started components with a per-frame step
    std::vector<Component*> m_update_snapshot;
    std::vector<Component*> m_fixed_list;
    bool m_update_list_dirty { true };
    bool m_fixed_list_dirty { true };

    struct PumpEntry { int id; Pump pump; };
    std::vector<PumpEntry> m_pumps;
    struct HandlerEntry { int id; std::function<void()> handler; };
    std::vector<HandlerEntry> m_input_handlers;
    int m_next_hook_id { 1 };
    bool m_pump_wait { false };
    bool m_skip_render { false };
    double m_next_pump_wait { -1 };
    std::function<void()> m_render;
    std::function<void()> m_layout_pass;

    std::uint64_t m_revision { 1 };
    std::uint64_t m_drawn_revision { 0 };
    std::uint64_t m_drawn_frames { 0 };
    std::vector<std::function<std::uint64_t()>> m_revision_sources;
    bool m_frame_requested { false };
    bool m_activity { false };
    bool m_last_frame_active { true };
    double m_timer { std::numeric_limits<double>::infinity() };
    double m_waited { 0 };
    double m_render_s { 0 };
    std::atomic<bool> m_woken { false };
    std::mutex m_waker_mutex; // wake() may come from any thread
    std::function<void()> m_waker;
    std::function<void(const FrameReport&)> m_frame_observer;
};

}
