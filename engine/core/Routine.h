// Routines: cooperative C++20 coroutines stepped by the frame loop.
//
// Calling a routine function only makes the Routine, suspended. `component.start(routine)` makes
// the component its owner and runs it at once, inside the call, up to its first wait;
// `co_await std::move(routine)` inside another routine runs it the same way as a nested step that
// shares its caller's owner. A routine is stopped, without a further step, when its owner's node
// becomes inactive or is removed: stopping destroys the coroutine frame and so its locals.
//
// A `Routine<T>` ends with `co_return value;`: a nested step gives the value at its `co_await`;
// started, its `ResultHandle<T>` gives it at each `co_await`, or nothing when the routine was
// stopped (a stopped routine counts as ended for whoever waits on it). An exception that leaves
// a routine is rethrown at the `co_await` that waits on it, nested or started; one that leaves a
// started routine is also logged with the routine's name.
//
// Waits: `co_await NextFrame{}`, `co_await EndOfFrame{}`, `co_await Seconds{s}`,
// `co_await completion` (a platform answer or a finished request), `co_await handle` (a routine
// started on some owner: resumes in the very step in which it ends, or at once when it has).
#pragma once

#include "engine/core/Coroutine.h"
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Component;
class FrameLoop;

namespace detail {

struct RoutineRecord;

// What every routine frame carries, whatever its value; the loop reaches frames through it.
struct RoutinePromise {
    // The caller of a nested step, resumed when this one ends.
    std::coroutine_handle<> continuation;
    // The started routine this frame belongs to (shared by nested steps), and its loop.
    RoutineRecord* record { nullptr };
    FrameLoop* loop { nullptr };
    bool finished { false };
    // What left the body, for the co_await that waits on this frame.
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept;
};

// A routine frame of any value type, as the loop keeps it.
struct RoutineFrame {
    std::coroutine_handle<> handle;
    RoutinePromise* base { nullptr };

    RoutineFrame() = default;
    template <class P>
    RoutineFrame(std::coroutine_handle<P> h) : handle(h), base(h ? &h.promise() : nullptr) { }

    RoutinePromise& promise() const { return *base; }
    // Through a copy: the browser build's coroutine_handle has no const resume() or destroy().
    void resume() const { std::coroutine_handle<>(handle).resume(); }
    void destroy() const { std::coroutine_handle<>(handle).destroy(); }
    bool done() const { return handle.done(); }
    explicit operator bool() const { return bool(handle); }
    operator std::coroutine_handle<>() const { return handle; }
    bool operator==(const RoutineFrame& o) const { return handle == o.handle; }
};

struct RoutineRecord {
    RoutineFrame handle; // the top-level frame; owned here until the routine ends or stops
    Component* owner { nullptr };
    FrameLoop* loop { nullptr };
    std::string name;
    bool finished { false };
    bool stopped { false };
    bool stop_requested { false };
    std::vector<RoutineFrame> waiters; // innermost frames of routines waiting for this one
    std::weak_ptr<RoutineRecord> self;
    // What it ended with, for those that wait on it: the value of a Routine<T>, the exception.
    std::shared_ptr<void> value;
    std::exception_ptr error;

    bool ended() const { return finished || stopped; }
    void destroy_frame();
    ~RoutineRecord() { destroy_frame(); }
};

// Ends a frame: marks it, and picks what runs next (the caller of a nested step, or the first
// routine waiting on a started one; the others are resumed from here).
std::coroutine_handle<> finish_frame(RoutineFrame frame) noexcept;
void rethrow_if_failed(const RoutinePromise& promise);

template <class T>
struct RoutineValue {
    std::optional<T> value;
    template <class U = T>
    void return_value(U&& v)
    {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct RoutineValue<void> {
    void return_void() noexcept { }
};

// A started routine's value, moved into its record as it ends (its frame goes soon after).
void keep_value(RoutinePromise& promise, std::shared_ptr<void> value) noexcept;

}

template <class T = void>
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept
        {
            if constexpr (!std::is_void_v<T>) {
                auto& p = h.promise();
                if (!p.continuation && p.value) {
                    try {
                        detail::keep_value(p, std::make_shared<T>(std::move(*p.value)));
                    } catch (...) {
                    }
                }
            }
            return detail::finish_frame(detail::RoutineFrame(h));
        }
        void await_resume() noexcept { }
    };

    struct promise_type : detail::RoutinePromise, detail::RoutineValue<T> {
        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        FinalAwaiter final_suspend() noexcept { return {}; }
    };

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) { }
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) { }
    Routine& operator=(Routine&& other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool valid() const { return bool(m_handle); }

    // Nested step: runs the routine now, as part of the awaiting routine (symmetric transfer:
    // the child runs in the caller's step, and ending it goes straight back to the caller).
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> caller) noexcept
        {
            auto& c = child.promise();
            c.continuation = caller;
            c.record = caller.promise().record;
            c.loop = caller.promise().loop;
            return child;
        }
        T await_resume() const
        {
            if (child)
                detail::rethrow_if_failed(child.promise());
            if constexpr (!std::is_void_v<T>) {
                if (!child || !child.promise().value)
                    throw std::logic_error("a routine awaited for its value has none");
                return std::move(*child.promise().value);
            }
        }
    };
    NestedAwaiter operator co_await() & noexcept { return { m_handle }; }
    NestedAwaiter operator co_await() && noexcept { return { m_handle }; }

private:
    friend class Component;
    Handle release() { return std::exchange(m_handle, {}); }
    Handle m_handle;
};

// A routine started on an owner. Copies refer to the same routine. Awaitable: the waiter
// resumes when it ends or is stopped.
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
        detail::RoutineFrame waiter;
        bool registered { false };
        bool await_ready() const noexcept;
        template <class P>
        void await_suspend(std::coroutine_handle<P> h)
        {
            suspend(detail::RoutineFrame(h));
        }
        void await_resume();
        ~Awaiter();
        Awaiter(std::shared_ptr<detail::RoutineRecord> t) : target(std::move(t)) { }
        Awaiter(Awaiter&& o) noexcept : target(std::move(o.target)), waiter(o.waiter), registered(std::exchange(o.registered, false)) { }

    private:
        void suspend(detail::RoutineFrame h);
    };
    Awaiter operator co_await() const { return Awaiter(m_record); }

protected:
    std::shared_ptr<detail::RoutineRecord> m_record;
};

// A started Routine<T>: its co_await gives the value, or nothing when the routine was stopped.
template <class T>
class ResultHandle : public RoutineHandle {
public:
    ResultHandle() = default;
    explicit ResultHandle(RoutineHandle h) : RoutineHandle(std::move(h)) { }

    struct Awaiter : RoutineHandle::Awaiter {
        using RoutineHandle::Awaiter::Awaiter;
        std::optional<T> await_resume()
        {
            RoutineHandle::Awaiter::await_resume();
            if (!target || target->stopped || !target->value)
                return std::nullopt;
            return *static_cast<const T*>(target->value.get());
        }
    };
    Awaiter operator co_await() const { return Awaiter(m_record); }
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
    template <class P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        suspend(h);
    }
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
    void suspend(detail::RoutineFrame h);
};

struct EndOfFrame {
    WaitTicket ticket;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        suspend(h);
    }
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
    void suspend(detail::RoutineFrame h);
};

struct Seconds {
    double seconds { 0 };
    WaitTicket ticket;
    explicit Seconds(double s) : seconds(s) { }
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        suspend(h);
    }
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
    void suspend(detail::RoutineFrame h);
};

struct Completion::Awaiter {
    std::shared_ptr<bool> done;
    WaitTicket ticket;
    bool await_ready() const noexcept { return *done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        suspend(h);
    }
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
    void suspend(detail::RoutineFrame h);
};

struct Completion::BeforeAwaiter {
    std::shared_ptr<bool> done;
    double clock_time { 0 };
    WaitTicket ticket;
    bool await_ready() const noexcept { return *done; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h)
    {
        return suspend(h);
    }
    void await_resume() noexcept { ticket.slot = UINT32_MAX; }
    bool suspend(detail::RoutineFrame h);
};

inline Completion::Awaiter Completion::operator co_await() const { return Awaiter { m_done, {} }; }
inline Completion::BeforeAwaiter Completion::before(double clock_time) const { return BeforeAwaiter { m_done, clock_time, {} }; }

}
