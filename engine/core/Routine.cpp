#include "engine/core/Routine.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/LoopProtocol.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <exception>

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept
{
    if (this != &other) {
        if (m_handle)
            m_handle.destroy();
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Routine::~Routine()
{
    if (m_handle)
        m_handle.destroy();
}

void Routine::promise_type::unhandled_exception() noexcept
{
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    log::error("routine " + (record ? record->name : std::string("?")) + " ended by an exception: " + what);
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept
{
    auto& promise = h.promise();
    promise.finished = true;
    if (promise.continuation)
        return promise.continuation;
    detail::RoutineRecord* record = promise.record;
    if (!record || record->handle != h)
        return std::noop_coroutine();
    record->finished = true;
    auto waiters = std::move(record->waiters);
    record->waiters.clear();
    if (record->loop)
        detail::LoopProtocol::record_finished(*record->loop, *record);
    std::coroutine_handle<> first = std::noop_coroutine();
    bool have_first = false;
    for (auto w : waiters) {
        auto* wr = w.promise().record;
        if (!wr || wr->stop_requested || wr->ended())
            continue;
        if (!have_first) {
            first = w;
            have_first = true;
        } else if (wr->loop) {
            detail::LoopProtocol::resume(*wr->loop, w);
        }
    }
    return first;
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle caller) noexcept
{
    child.promise().continuation = caller;
    child.promise().record = caller.promise().record;
    child.promise().loop = caller.promise().loop;
    return child;
}

bool RoutineHandle::done() const { return !m_record || m_record->ended(); }
bool RoutineHandle::stopped() const { return m_record && m_record->stopped; }

void RoutineHandle::stop()
{
    if (m_record && m_record->loop)
        detail::LoopProtocol::stop_record(*m_record->loop, *m_record);
}

const std::string& RoutineHandle::name() const
{
    static const std::string none;
    return m_record ? m_record->name : none;
}

bool RoutineHandle::Awaiter::await_ready() const noexcept { return !target || target->ended(); }

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h)
{
    waiter = h;
    registered = true;
    target->waiters.push_back(h);
}

RoutineHandle::Awaiter::~Awaiter()
{
    if (registered && target)
        std::erase(target->waiters, waiter);
}

WaitTicket::~WaitTicket()
{
    if (slot != UINT32_MAX && loop)
        detail::LoopProtocol::cancel_wait(*loop, slot, generation);
}

void NextFrame::await_suspend(Routine::Handle h) { ticket = detail::LoopProtocol::wait_next_frame(*h.promise().loop, h); }
void EndOfFrame::await_suspend(Routine::Handle h) { ticket = detail::LoopProtocol::wait_end_of_frame(*h.promise().loop, h); }
void Seconds::await_suspend(Routine::Handle h) { ticket = detail::LoopProtocol::wait_seconds(*h.promise().loop, h, seconds); }
void Completion::Awaiter::await_suspend(Routine::Handle h) { ticket = detail::LoopProtocol::wait_completion(*h.promise().loop, h, done); }

bool Completion::BeforeAwaiter::await_suspend(Routine::Handle h)
{
    FrameLoop* loop = h.promise().loop;
    if (loop->time() + 1e-9 >= clock_time)
        return false;
    ticket = detail::LoopProtocol::wait_completion_until(*loop, h, done, clock_time);
    return true;
}

void detail::RoutineRecord::destroy_frame()
{
    if (handle) {
        auto h = std::exchange(handle, {});
        h.destroy();
    }
}

}
