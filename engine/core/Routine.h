// Routines: cooperative C++20 coroutines stepped by the frame loop.
//
// Calling a routine function only makes the Routine, suspended. `component.start(routine)` makes
// the component its owner and runs it at once, inside the call, up to its first wait;
// `co_await std::move(routine)` inside another routine runs it the same way as a nested step that
// shares its caller's owner. A routine is stopped, without a further step, when its owner's node
// becomes inactive or is removed: stopping destroys the coroutine frame and so its locals.
//
// Waits: `co_await NextFrame{}`, `co_await EndOfFrame{}`, `co_await Seconds{s}`,
// `co_await completion` (a platform answer or a finished request), `co_await handle` (a routine
// started on some owner: resumes in the very step in which it ends, or at once when it has).
#pragma once

#include "engine/core/Coroutine.h"
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Component;
class FrameLoop;

namespace detail {
struct RoutineRecord;
}

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle) noexcept;
        void await_resume() noexcept { }
    };

    struct promise_type {
        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept;

        // The caller of a nested step, resumed when this one ends.
        std::coroutine_handle<> continuation;
        // The started routine this frame belongs to (shared by nested steps), and its loop.
        detail::RoutineRecord* record { nullptr };
        FrameLoop* loop { nullptr };
        bool finished { false };
    };

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) { }
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) { }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return bool(m_handle); }

    // Nested step: runs the routine now, as part of the awaiting routine.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle caller) noexcept;
        void await_resume() const noexcept { }
    };
    NestedAwaiter operator co_await() & noexcept { return { m_handle }; }
    NestedAwaiter operator co_await() && noexcept { return { m_handle }; }

private:
    friend class Component;
    friend class FrameLoop;
    Handle release() { return std::exchange(m_handle, {}); }
    Handle m_handle;
};

// A routine started on an owner. Copies refer to the same routine. Awaitable.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<detail::RoutineRecord> r) : m_record(std::move(r)) { }

    // Ended normally, was stopped, or never ran.
    bool done() const;
    bool stopped() const;
    void stop();
    const std::string& name() const;

    struct Awaiter {
        std::shared_ptr<detail::RoutineRecord> target;
        Routine::Handle waiter;
        bool registered { false };
        bool await_ready() const noexcept;
        void await_suspend(Routine::Handle h);
        void await_resume() noexcept { registered = false; }
        ~Awaiter();
        Awaiter(std::shared_ptr<detail::RoutineRecord> t) : target(std::move(t)) { }
        Awaiter(Awaiter&& o) noexcept : target(std::move(o.target)), waiter(o.waiter), registered(std::exchange(o.registered, false)) { }
    };
    Awaiter operator co_await() const { return Awaiter(m_record); }

private:
    std::shared_ptr<detail::RoutineRecord> m_record;
};

// Shared completion flag that a platform service sets and a routine waits for. The waiting
// routine resumes in the routine phase of the frame in which it is done (or the next one).
class Completion {
public:
    Completion() : m_done(std::make_shared<bool>(false)) { }
    void complete() { *m_done = true; }
    bool done() const { return *m_done; }

    struct Awaiter;
    Awaiter operator co_await() const;
    // Waits for the completion, but only until the frame loop's clock reaches `clock_time`;
    // does not wait at all once that time has passed. done() tells which came first.
    struct BeforeAwaiter;
    BeforeAwaiter before(double clock_time) const;

private:
    std::shared_ptr<bool> m_done;
};

// Waits, each a tiny awaiter that registers with the frame loop and unregisters itself when the
// waiting routine is destroyed before it resumes.
struct WaitTicket {
    std::uint32_t slot { UINT32_MAX };
    std::uint32_t generation { 0 };
    FrameLoop* loop { nullptr };
    WaitTicket() = default;
    WaitTicket(WaitTicket&& o) noexcept : slot(std::exchange(o.slot, UINT32_MAX)), generation(o.generation), loop(o.loop) { }
    WaitTicket& operator=(WaitTicket&& o) noexcept
    {
        std::swap(slot, o.slot);
        std::swap(generation, o.generation);
        std::swap(loop, o.loop);
        return *this;
    }
    WaitTicket(const WaitTicket&) = delete;
    ~WaitTicket();
};

struct NextFrame {
    WaitTicket ticket;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
};

struct EndOfFrame {
    WaitTicket ticket;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
};

struct Seconds {
    double seconds { 0 };
    WaitTicket ticket;
    explicit Seconds(double s) : seconds(s) { }
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
};

struct Completion::Awaiter {
    std::shared_ptr<bool> done;
    WaitTicket ticket;
    bool await_ready() const noexcept { return *done; }
    void await_suspend(Routine::Handle h);
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
};

struct Completion::BeforeAwaiter {
    std::shared_ptr<bool> done;
    double clock_time { 0 };
    WaitTicket ticket;
    bool await_ready() const noexcept { return *done; }
    bool await_suspend(Routine::Handle h);
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
};

inline Completion::Awaiter Completion::operator co_await() const { return Awaiter { m_done, {} }; }
inline Completion::BeforeAwaiter Completion::before(double clock_time) const { return BeforeAwaiter { m_done, clock_time, {} }; }

namespace detail {

struct RoutineRecord {
    Routine::Handle handle; // the top-level frame; owned here until the routine ends or stops
    Component* owner { nullptr };
    FrameLoop* loop { nullptr };
    std::string name;
    bool finished { false };
    bool stopped { false };
    bool stop_requested { false };
    std::vector<Routine::Handle> waiters; // innermost frames of routines waiting for this one
    std::weak_ptr<RoutineRecord> self;

    bool ended() const { return finished || stopped; }
    void destroy_frame();
    ~RoutineRecord() { destroy_frame(); }
};

}

}
