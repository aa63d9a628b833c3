/*
 * Drives the node tree one frame at a time: run_frame advances the clock, then passes control
 * through input handlers, fixed steps, first starts, per-frame steps, pumps, waiting routines,
 * removals, layout, drawing and end-of-frame waits. Changes to components and nodes arrive through
 * activate, deactivate and dispose, which mark the cached step lists for a rebuild. A routine that
 * waits is parked in a slot, queued by index and generation, and resumed by resume_waits once due.
 * Stops, finished routines and removed nodes are collected while m_depth is above zero and carried
 * out by flush when it returns to zero.
 */
#include "engine/core/FrameLoop.h"

#include "engine/core/Component.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {

namespace {

// After a long pause (a stall, a debugger) the fixed steps do not try to catch up all at once.
constexpr double max_fixed_backlog_s = 0.25;

}

// Marks a stretch of work during which nodes and routines must not be freed under the caller;
// what was deferred meanwhile is carried out when the outermost stretch ends.
struct FrameLoop::Busy {
    FrameLoop& loop;
    explicit Busy(FrameLoop& l) : loop(l) { ++loop.m_depth; }
    ~Busy()
    {
        if (--loop.m_depth == 0)
            loop.flush();
    }
};

FrameLoop::FrameLoop() : m_services(std::make_unique<LoopServices>(*this)), m_root(std::make_unique<Node>("[root]"))
{
    m_root->m_loop = this;
    m_root->m_active = true;
    set_screen(m_screen, m_scale);
}

FrameLoop::~FrameLoop()
{
    // Routines go first, without resuming anyone: their frames may refer to components.
    std::vector<Component*> all;
    m_root->collect_all_components(all);
    for (auto* c : all)
        for (auto& r : c->m_routines) {
            r->stopped = true;
            r->destroy_frame();
        }
    // The deferred lists are emptied before the tree goes, so nothing is left in them to act on;
    // the services go last and still exist while components are destroyed.
    m_pending_stops.clear();
    m_finished.clear();
    m_graveyard.clear();
    m_root.reset();
    m_services.reset();
}

// The root spans the screen in unscaled units: 1920 x 1080 pixels at scale 2 give a size of 960 x
// 540, scaled up by 2. A scale of zero or less becomes 1, which also keeps the divisions valid.
void FrameLoop::set_screen(Vec2 pixels, float scale)
{
    m_screen = pixels;
    m_scale = scale > 0 ? scale : 1;
    m_root->set_anchors({ 0, 0 }, { 0, 0 });
    m_root->set_pivot({ 0, 0 });
    m_root->set_anchored_position({ 0, 0 });
    m_root->set_size_delta({ pixels.x / m_scale, pixels.y / m_scale });
    m_root->set_scale(m_scale);
}

// ---------------------------------------------------------------- lifecycle

void FrameLoop::attach_subtree(Node& node)
{
    mark_changed();
    Busy busy(*this);
    // What refresh_active puts in these lists is dropped: the components to enable are picked
    // afresh below, once on_create has run for the subtree and may have switched some of them off.
    std::vector<Component*> ignored_enabled, ignored_disabled;
    node.refresh_active(node.m_parent ? node.m_parent->m_active : true, ignored_enabled, ignored_disabled);
    std::vector<Component*> all;
    node.collect_all_components(all);
    for (auto* c : all) {
        if (c->m_created || c->m_destroyed)
            continue;
        c->m_created = true;
        c->on_create();
    }
    std::vector<Component*> enabled;
    for (auto* c : all)
        if (!c->m_destroyed && !c->m_enabled_state && c->m_enabled && c->m_node->m_active)
            enabled.push_back(c);
    activate(enabled);
}

void FrameLoop::mark_steps_dirty()
{
    mark_tree_changed();
    m_update_list_dirty = true;
    m_fixed_list_dirty = true;
}

void FrameLoop::activate(std::vector<Component*>& enabled)
{
    if (!enabled.empty()) {
        mark_steps_dirty();
        mark_changed();
    }
    Busy busy(*this);
    for (auto* c : enabled) {
        // Checked again for each one, since an on_enable earlier in the list may have switched
        // this one off or enabled it already.
        if (c->m_destroyed || c->m_enabled_state || !c->active())
            continue;
        c->m_enabled_state = true;
        // A component switched off and on again before its first start is queued twice; run_starts
        // skips the second entry because m_started is set by then.
        if (!c->m_started)
            m_pending_starts.push_back(c);
        c->on_enable();
    }
}

void FrameLoop::deactivate(std::vector<Component*>& disabled)
{
    if (!disabled.empty()) {
        mark_steps_dirty();
        mark_changed();
    }
    Busy busy(*this);
    for (auto* c : disabled) {
        if (!c->m_enabled_state)
            continue;
        // Cleared before the callback, so a nested deactivation of the same component does not
        // call on_disable again.
        c->m_enabled_state = false;
        c->on_disable();
        // Only a node that became inactive stops routines; a component switched off keeps them.
        if (!c->m_node->m_active || c->m_destroyed)
            c->stop_routines();
    }
}

void FrameLoop::schedule_removal(Node&)
{
    m_removals_pending = true;
    mark_tree_changed();
}

void FrameLoop::dispose(std::unique_ptr<Node> node)
{
    mark_steps_dirty();
    mark_changed();
    std::erase(m_pending_starts, nullptr);
    std::vector<Component*> all;
    node->collect_all_components(all);
    // m_pending_starts holds plain pointers, so the entries of this subtree must go before the
    // node can be freed. With m_depth above zero the node is kept in m_graveyard, and lists being
    // walked at that moment still point at existing components.
    std::erase_if(m_pending_starts, [&](Component* c) { return std::find(all.begin(), all.end(), c) != all.end(); });
    if (m_depth > 0)
        m_graveyard.push_back(std::move(node));
    else
        node.reset();
}

// ---------------------------------------------------------------- routines

RoutineHandle FrameLoop::start_routine(Component& owner, detail::RoutineFrame handle, std::string_view name)
{
    auto record = std::make_shared<detail::RoutineRecord>();
    record->self = record;
    record->name = name.empty() ? std::string("routine") : std::string(name);
    if (!handle) {
        record->finished = true;
        return RoutineHandle(record);
    }
    record->handle = handle;
    if (!owner.active()) {
        log::error("routine " + record->name + " not started: its owner on " + owner.node().path() + " is not active");
        record->stopped = true;
        record->destroy_frame();
        return RoutineHandle(record);
    }
    // Everything is linked up before resume, because the routine runs at once up to its first wait
    // and may finish, wait or be stopped during that run.
    record->owner = &owner;
    record->loop = this;
    handle.promise().record = record.get();
    handle.promise().loop = this;
    owner.m_routines.push_back(record);
    resume(handle);
    return RoutineHandle(record);
}

void FrameLoop::resume(std::coroutine_handle<> handle)
{
    m_activity = true;
    Busy busy(*this);
    handle.resume();
}

void FrameLoop::record_finished(detail::RoutineRecord& record)
{
    // Only queues the record: the coroutine's own code may still be on the stack, so its frame is
    // destroyed later, by flush.
    if (auto self = record.self.lock())
        m_finished.push_back(std::move(self));
}

void FrameLoop::stop_record(detail::RoutineRecord& record)
{
    if (record.ended() || record.stop_requested)
        return;
    // Set even when the stop is deferred: a second call then returns early, and resume_waits does
    // not resume the routine in the meantime.
    record.stop_requested = true;
    if (m_depth > 0) {
        // Something is running (maybe this very routine): stop it once control is back here.
        if (auto self = record.self.lock())
            m_pending_stops.push_back(std::move(self));
        return;
    }
    do_stop(record);
}

void FrameLoop::do_stop(detail::RoutineRecord& record)
{
    if (record.ended())
        return;
    // Erasing the record from its owner may drop the last other reference, so this one keeps it
    // valid to the end of the function.
    auto keep = record.self.lock();
    record.stopped = true;
    auto waiters = std::move(record.waiters);
    record.waiters.clear();
    {
        Busy busy(*this);
        record.destroy_frame();
    }
    if (record.owner)
        std::erase_if(record.owner->m_routines, [&](auto& r) { return r.get() == &record; });
    // A stopped routine counts as ended for whoever waits on it.
    for (auto w : waiters) {
        auto* wr = w.promise().record;
        if (wr && !wr->stop_requested && !wr->ended())
            resume(w);
    }
}

void FrameLoop::flush()
{
    // The work below opens and closes Busy stretches of its own, and each would call flush again.
    // The flag turns those nested calls into no-ops and leaves what they queued to the loop
    // already running.
    static thread_local bool flushing = false;
    if (flushing)
        return;
    flushing = true;
    // Stops come first, then finished routines, then removed nodes. After each batch the search
    // starts over from the top, because destroying frames or resuming waiters may queue more.
    for (;;) {
        if (!m_pending_stops.empty()) {
            auto stops = std::move(m_pending_stops);
            m_pending_stops.clear();
            for (auto& r : stops)
                do_stop(*r);
            continue;
        }
        if (!m_finished.empty()) {
            auto done = std::move(m_finished);
            m_finished.clear();
            for (auto& r : done) {
                {
                    Busy busy(*this);
                    r->destroy_frame();
                }
                if (r->owner)
                    std::erase_if(r->owner->m_routines, [&](auto& x) { return x == r; });
            }
            continue;
        }
        if (!m_graveyard.empty()) {
            auto dead = std::move(m_graveyard);
            m_graveyard.clear();
            {
                // Keeps m_depth above zero while destructors run, so a node disposed by one of
                // them joins m_graveyard and is freed in the next round.
                Busy busy(*this);
                dead.clear();
            }
            continue;
        }
        break;
    }
    flushing = false;
}

WaitTicket FrameLoop::add_wait(detail::RoutineFrame h, WaitKind kind, double wake_time, std::shared_ptr<bool> done)
{
    // Freed slots are reused, last freed first, and the generation tells the uses apart: freeing
    // slot 3 at generation 5 makes it 6, so a queue entry or ticket holding 3 and 5 no longer
    // matches.
    std::uint32_t index;
    if (!m_free_slots.empty()) {
        index = m_free_slots.back();
        m_free_slots.pop_back();
    } else {
        index = std::uint32_t(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& s = m_slots[index];
    s.handle = h;
    s.kind = kind;
    s.wake_time = wake_time;
    s.frame = m_frame;
    s.done = std::move(done);
    s.live = true;
    (kind == WaitKind::EndOfFrame ? m_end_of_frame : m_waits).push_back({ index, s.generation });
    WaitTicket t;
    t.slot = index;
    t.generation = s.generation;
    t.loop = this;
    return t;
}

WaitTicket FrameLoop::wait_next_frame(detail::RoutineFrame h) { return add_wait(h, WaitKind::NextFrame, 0, nullptr); }
WaitTicket FrameLoop::wait_end_of_frame(detail::RoutineFrame h) { return add_wait(h, WaitKind::EndOfFrame, 0, nullptr); }
WaitTicket FrameLoop::wait_seconds(detail::RoutineFrame h, double s) { return add_wait(h, WaitKind::Seconds, m_time + s, nullptr); }
WaitTicket FrameLoop::wait_completion(detail::RoutineFrame h, std::shared_ptr<bool> done)
{
    return add_wait(h, WaitKind::Completion, 0, std::move(done));
}
WaitTicket FrameLoop::wait_completion_until(detail::RoutineFrame h, std::shared_ptr<bool> done, double clock_time)
{
    return add_wait(h, WaitKind::CompletionUntil, clock_time, std::move(done));
}

void FrameLoop::free_slot(std::uint32_t index)
{
    Slot& s = m_slots[index];
    s.live = false;
    s.handle = {};
    s.done.reset();
    ++s.generation;
    m_free_slots.push_back(index);
}

// Leaves the queue entry in place; resume_waits drops it later by its old generation. A wait that
// was already resumed does not match either, so a late or repeated cancel does nothing.
void FrameLoop::cancel_wait(std::uint32_t slot, std::uint32_t generation)
{
    if (slot < m_slots.size() && m_slots[slot].live && m_slots[slot].generation == generation)
        free_slot(slot);
}

// A NextFrame wait added in frame 10, even before the routine phase, is due in frame 11, and a
// wait of 0 seconds behaves the same. Completions have no such rule and can resume in the frame
// that added them. The 1e-9 margin absorbs rounding when many small steps add up to just under
// wake_time.
bool FrameLoop::due(const Slot& s) const
{
    switch (s.kind) {
    case WaitKind::NextFrame: return s.frame < m_frame;
    case WaitKind::EndOfFrame: return true;
    case WaitKind::Seconds: return s.frame < m_frame && m_time + 1e-9 >= s.wake_time;
    case WaitKind::Completion: return *s.done;
    case WaitKind::CompletionUntil: return *s.done || m_time + 1e-9 >= s.wake_time;
    }
    return false;
}

void FrameLoop::resume_waits(std::vector<QueueEntry>& queue)
{
    // Waits added while this runs are queued behind and wait for the next pass.
    std::size_t n = queue.size();
    std::vector<QueueEntry> kept = std::move(m_kept);
    kept.clear();
    kept.reserve(queue.size());
    for (std::size_t i = 0; i < n; ++i) {
        QueueEntry e = queue[i];
        Slot& s = m_slots[e.index];
        if (!s.live || s.generation != e.generation)
            continue;
        // Only a deferred stop leaves a routine waiting with stop_requested set.
        bool stopping = !m_pending_stops.empty() && s.handle.promise().record->stop_requested;
        // A routine about to be stopped must not run again, so its entry stays queued and its
        // frame is left to flush.
        if (stopping || !due(s)) {
            kept.push_back(e);
            continue;
        }
        auto h = s.handle;
        // Freed before resuming, since the routine may wait again at once and take this same slot
        // under its new generation.
        free_slot(e.index);
        resume(h);
    }
    for (std::size_t i = n; i < queue.size(); ++i)
        kept.push_back(queue[i]);
    queue.swap(kept);
    m_kept = std::move(kept);
}

// ---------------------------------------------------------------- the frame

void FrameLoop::collect_update_list(Node& node, std::vector<Component*>& out, bool fixed)
{
    if (!node.m_active)
        return;
    for (auto& c : node.m_components) {
        Component* comp = c.get();
        if (comp->m_enabled_state && comp->m_started && (fixed ? comp->m_has_fixed_update : comp->m_has_update))
            out.push_back(comp);
    }
    for (auto& child : node.m_children)
        collect_update_list(*child, out, fixed);
}

void FrameLoop::run_starts()
{
    if (m_pending_starts.empty())
        return;
    // Starts queued while on_start runs, say by adding a node, go into the emptied member list and
    // are handled in the next frame.
    auto pending = std::move(m_pending_starts);
    m_pending_starts.clear();
    for (auto* c : pending) {
        if (!c || c->m_destroyed || c->m_started)
            continue;
        if (!c->m_enabled_state) {
            m_pending_starts.push_back(c); // runs when it becomes active
            continue;
        }
        c->m_started = true;
        // The lists filter on m_started, so they must be rebuilt: a component started here can get
        // its first on_update in this same frame, but its first on_fixed_update only in a later
        // one.
        mark_steps_dirty();
        m_activity = true;
        c->on_start();
    }
}

void FrameLoop::run_frame(double dt, double elapsed)
{
    const auto began = std::chrono::steady_clock::now();
    const std::uint64_t revision_before = revision();
    const std::uint64_t input_before = m_input.serial();
    m_waited = 0;
    m_activity = false;
    m_frame_requested = false;
    if (m_time + std::max(dt, elapsed) + 1e-9 >= m_timer)
        m_timer = std::numeric_limits<double>::infinity();
    ++m_frame;
    m_delta = dt;
    // Steps see dt, while the clock moves by the larger value: with dt 0.25 and elapsed 1.0,
    // per-frame steps read 0.25 but timed waits advance a full second.
    m_time += std::max(dt, elapsed);

    { // 1. input
        Busy busy(*this);
        auto handlers = m_input_handlers;
        for (auto& h : handlers)
            h.handler();
    }
    flush();

    { // 2. fixed steps
        // Unspent time carries over: with a fixed step of 0.02 and nothing saved, a dt of 0.05
        // runs two steps and keeps 0.01. A dt of 1.0 is capped at 0.25, which gives twelve steps.
        // The cap is at least one fixed step, or a step longer than 0.25 would never be reached.
        m_fixed_accumulator = std::min(m_fixed_accumulator + dt, std::max(max_fixed_backlog_s, m_fixed_delta));
        while (m_fixed_accumulator + 1e-9 >= m_fixed_delta) {
            m_fixed_accumulator -= m_fixed_delta;
            // One Busy per step, so deferred work can be flushed between steps. Disposing of a
            // node marks the list dirty, so the next step rebuilds it instead of reading freed
            // components.
            Busy busy(*this);
            m_in_fixed_step = true;
            m_delta = m_fixed_delta;
            if (m_fixed_list_dirty) {
                m_fixed_list_dirty = false;
                m_fixed_list.clear();
                collect_update_list(*m_root, m_fixed_list, true);
            }
            auto fixed = m_fixed_list;
            for (auto* c : fixed)
                if (c->m_enabled_state && !c->m_destroyed && c->m_has_fixed_update)
                    c->on_fixed_update();
            m_delta = dt;
            m_in_fixed_step = false;
        }
    }
    flush();

    { // 3. before first frame
        Busy busy(*this);
        run_starts();
    }
    flush();

    { // 4. per-frame steps
        Busy busy(*this);
        if (m_update_list_dirty) {
            m_update_list_dirty = false;
            m_update_list.clear();
            collect_update_list(*m_root, m_update_list, false);
        }
        // A copy: steps may change the tree, which marks the list for a rebuild.
        m_update_snapshot = m_update_list;
        // Components switched off or destroyed earlier in this pass are skipped; reading their
        // flags still works because Busy holds back the freeing.
        for (auto* c : m_update_snapshot)
            if (c->m_enabled_state && !c->m_destroyed && c->m_has_update)
                c->on_update();
    }
    flush();

    { // 5. pumps, then routines
        Busy busy(*this);
        auto pumps = m_pumps;
        // A value of zero or more in m_next_pump_wait replaces the usual wait for this frame only;
        // otherwise pumps are given dt or 0, depending on m_pump_wait.
        double wait = m_next_pump_wait >= 0 ? m_next_pump_wait : (m_pump_wait ? dt : 0.0);
        m_next_pump_wait = -1;
        for (auto& p : pumps)
            p.pump(wait);
        // Comes after the pumps, so a completion that a pump sets can resume its routine in this
        // same frame.
        resume_waits(m_waits);
    }
    flush();

    // 6. removals at the end of the frame
    if (m_removals_pending) {
        // Cleared before the removals run, so one scheduled during them sets it again for the next
        // frame.
        m_removals_pending = false;
        std::vector<Node*> marked;
        auto collect = [&](auto& self, Node& n) -> void {
            for (auto& c : n.m_children) {
                if (c->m_removal_pending)
                    marked.push_back(c.get());
                else
                    self(self, *c);
            }
        };
        collect(collect, *m_root);
        {
            Busy busy(*this);
            for (auto* n : marked)
                n->remove(Removal::Now);
        }
        flush();
    }

    // 7. layout, then rendering
    if (m_layout_pass) {
        {
            Busy busy(*this);
            m_layout_pass();
        }
        flush();
    }
    bool drawn = false;
    m_render_s = 0;
    if (m_render && !m_skip_render && needs_draw()) {
        // Taken before drawing: a change made while drawing is drawn by the next frame.
        m_drawn_revision = revision();
        const auto render_began = std::chrono::steady_clock::now();
        m_render();
        m_render_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - render_began).count();
        ++m_drawn_frames;
        drawn = true;
    }
    m_skip_render = false;

    { // 8. end of frame
        Busy busy(*this);
        resume_waits(m_end_of_frame);
    }
    flush();
    // A held finger or button may start a drag or a press later without a new event.
    m_last_frame_active = m_activity || revision() != revision_before || m_input.serial() != input_before
        || m_input.touch_count() > 0 || m_input.primary_button();
    m_input.end_frame();
    if (m_frame_observer) {
        // Time booked in m_waited does not count as work: 16 ms measured with 10 ms waited reports
        // 6 ms.
        double work = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() - m_waited;
        m_frame_observer(FrameReport { std::max(0.0, work), drawn });
    }
}

// ---------------------------------------------------------------- hooks

FrameLoop::Scope::Scope(FrameLoop& loop) : m_loop(loop) { ++m_loop.m_depth; }
// Closes a stretch just as Busy does and shares its m_depth, so the two can nest in either order.
FrameLoop::Scope::~Scope()
{
    if (--m_loop.m_depth == 0)
        m_loop.flush();
}

int FrameLoop::add_pump(Pump pump)
{
    int id = m_next_hook_id++;
    m_pumps.push_back({ id, std::move(pump) });
    return id;
}

void FrameLoop::remove_pump(int id) { std::erase_if(m_pumps, [id](auto& p) { return p.id == id; }); }

int FrameLoop::add_input_handler(std::function<void()> handler)
{
    int id = m_next_hook_id++;
    m_input_handlers.push_back({ id, std::move(handler) });
    return id;
}

void FrameLoop::remove_input_handler(int id) { std::erase_if(m_input_handlers, [id](auto& h) { return h.id == id; }); }

std::size_t FrameLoop::live_routine_count() const
{
    std::size_t n = 0;
    std::vector<Component*> all;
    m_root->collect_all_components(all);
    for (auto* c : all)
        n += c->routine_count();
    return n;
}

std::vector<std::string> FrameLoop::live_routine_names() const
{
    std::vector<std::string> names;
    std::vector<Component*> all;
    m_root->collect_all_components(all);
    for (auto* c : all)
        for (auto& r : c->m_routines)
            if (!r->ended())
                names.push_back(r->name);
    return names;
}

// Entries with an old generation are ignored: they are leftovers of cancelled waits that the next
// resume_waits pass drops.
bool FrameLoop::has_frame_waits() const
{
    if (!m_end_of_frame.empty())
        for (auto& e : m_end_of_frame)
            if (m_slots[e.index].live && m_slots[e.index].generation == e.generation)
                return true;
    for (auto& e : m_waits) {
        const Slot& s = m_slots[e.index];
        if (!s.live || s.generation != e.generation)
            continue;
        // A finished request or answer whose routine has not resumed yet is work for now too.
        if (s.kind == WaitKind::NextFrame || (s.done && *s.done))
            return true;
    }
    return false;
}

void FrameLoop::add_revision_source(std::function<std::uint64_t()> source) { m_revision_sources.push_back(std::move(source)); }

// Callers compare this sum with an earlier one, so a source should only count up; a fall in one
// could hide a rise in another.
std::uint64_t FrameLoop::revision() const
{
    std::uint64_t r = m_revision;
    for (auto& source : m_revision_sources)
        r += source();
    return r;
}

// Keeps only the earliest time. With 5 and then 3 requested, the frame that reaches 3 clears the
// timer, so 5 has to be asked for again.
void FrameLoop::request_frame_at(double time)
{
    if (time < m_timer)
        m_timer = time;
}

// Zero means a frame is wanted now. Otherwise the nearest of the timer and the timed waits
// decides: at time 10, a timer at 11 and a wait until 12.5 give 1. A cleared timer and no timed
// wait give infinity; an unfinished Completion wait sets no time of its own.
double FrameLoop::time_to_next_work() const
{
    if (m_last_frame_active || m_activity || m_frame_requested || needs_draw() || has_frame_waits())
        return 0;
    double next = m_timer;
    for (auto& e : m_waits) {
        const Slot& s = m_slots[e.index];
        if (!s.live || s.generation != e.generation)
            continue;
        if (s.kind == WaitKind::Seconds || s.kind == WaitKind::CompletionUntil)
            next = std::min(next, s.wake_time);
    }
    return std::max(0.0, next - m_time);
}

void FrameLoop::set_waker(std::function<void()> waker)
{
    std::lock_guard lock(m_waker_mutex);
    m_waker = std::move(waker);
}

void FrameLoop::wake()
{
    // Set before the waker is called, so a loop roused by it already finds the flag. The call is
    // made under the lock, so once set_waker returns, no other thread is still inside the old
    // waker.
    m_woken = true;
    std::lock_guard lock(m_waker_mutex);
    if (m_waker)
        m_waker();
}

std::size_t FrameLoop::waiting_count() const
{
    // Counts live slots, not queue entries, so a cancelled wait leaves the count at once.
    return std::size_t(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.live; }));
}

}
