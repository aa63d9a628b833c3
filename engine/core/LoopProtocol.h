// The frame loop's side of the tree, the components and the routines: what Node, Component and
// the routines' waits tell the loop as subtrees attach, components switch, routines start, wait,
// resume and end. Internal to engine/core (as engine/net keeps HttpTransfer.h): the app, the
// player and the other engine folders use FrameLoop.h only.
#pragma once

#include "engine/core/FrameLoop.h"

namespace engine::detail {

struct LoopProtocol {
    static void attach_subtree(FrameLoop& l, Node& node) { l.attach_subtree(node); }
    static void deactivate(FrameLoop& l, std::vector<Component*>& disabled) { l.deactivate(disabled); }
    static void activate(FrameLoop& l, std::vector<Component*>& enabled) { l.activate(enabled); }
    static void schedule_removal(FrameLoop& l, Node& node) { l.schedule_removal(node); }
    static void dispose(FrameLoop& l, std::unique_ptr<Node> node) { l.dispose(std::move(node)); }
    static RoutineHandle start_routine(FrameLoop& l, Component& owner, RoutineFrame frame, std::string_view name)
    {
        return l.start_routine(owner, frame, name);
    }
    static void stop_record(FrameLoop& l, RoutineRecord& r) { l.stop_record(r); }
    static void record_finished(FrameLoop& l, RoutineRecord& r) { l.record_finished(r); }
    static WaitTicket wait_next_frame(FrameLoop& l, RoutineFrame h) { return l.wait_next_frame(h); }
    static WaitTicket wait_end_of_frame(FrameLoop& l, RoutineFrame h) { return l.wait_end_of_frame(h); }
    static WaitTicket wait_seconds(FrameLoop& l, RoutineFrame h, double s) { return l.wait_seconds(h, s); }
    static WaitTicket wait_completion(FrameLoop& l, RoutineFrame h, std::shared_ptr<bool> done)
    {
        return l.wait_completion(h, std::move(done));
    }
    static WaitTicket wait_completion_until(FrameLoop& l, RoutineFrame h, std::shared_ptr<bool> done, double clock_time)
    {
        return l.wait_completion_until(h, std::move(done), clock_time);
    }
    static void cancel_wait(FrameLoop& l, std::uint32_t slot, std::uint32_t generation) { l.cancel_wait(slot, generation); }
    static void resume(FrameLoop& l, std::coroutine_handle<> h) { l.resume(h); }
    static void mark_steps_dirty(FrameLoop& l) { l.mark_steps_dirty(); }
};

}
