/*
 * Carries a routine's end to whoever waits on it, and ties its waits to the frame loop. A frame
 * that finishes either returns straight to its nested caller or marks the shared record, tells the
 * loop and gets the record's waiters going, with any exception rethrown at their co_await. An
 * awaiter registers when it suspends and withdraws if destroyed first, so nothing later resumes a
 * dead frame.
 */
#include "engine/core/Routine.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/LoopProtocol.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <exception>

namespace engine {

namespace detail {

void RoutinePromise::unhandled_exception() noexcept
{
    error = std::current_exception();
    // A nested step's caller rethrows it; a started routine's end is also said in the log.
    if (continuation)
        return;
    std::string what = "unknown exception";
    try {
        // A bare throw works because this runs while the escaped exception is still being handled;
        // it is raised again only to read its text.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    log::error("routine " + (record ? record->name : std::string("?")) + " ended by an exception: " + what);
}

void rethrow_if_failed(const RoutinePromise& promise)
{
    if (promise.error)
        std::rethrow_exception(promise.error);
}

void keep_value(RoutinePromise& promise, std::shared_ptr<void> value) noexcept
{
    // Nested steps share the started routine's record, so only a frame without a continuation may
    // store there; ResultHandle casts the pointer back to its own T.
    if (promise.record && !promise.continuation)
        promise.record->value = std::move(value);
}

std::coroutine_handle<> finish_frame(RoutineFrame frame) noexcept
{
    auto& promise = frame.promise();
    promise.finished = true;
    if (promise.continuation)
        return promise.continuation;
    RoutineRecord* record = promise.record;
    if (!record || record->handle != frame)
        return std::noop_coroutine();
    // Set before anyone is resumed, since a waiter reads the error from the record as it wakes.
    record->finished = true;
    record->error = promise.error;
    auto waiters = std::move(record->waiters);
    record->waiters.clear();
    if (record->loop)
        detail::LoopProtocol::record_finished(*record->loop, *record);
    std::coroutine_handle<> first = std::noop_coroutine();
    bool have_first = false;
    // With waiters A, B and C where A is being stopped, A is skipped, C goes to its loop, and B is
    // returned to run once this function is left.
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

void RoutineRecord::destroy_frame()
{
    if (handle) {
        // The handle is emptied before the frame goes, so a further call, such as the one in the
        // record's destructor, finds nothing to destroy.
        auto h = std::exchange(handle, {});
        h.destroy();
    }
}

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

void RoutineHandle::Awaiter::suspend(detail::RoutineFrame h)
{
    waiter = h;
    registered = true;
    target->waiters.push_back(h);
}

void RoutineHandle::Awaiter::await_resume()
{
    registered = false;
    if (target && target->error)
        std::rethrow_exception(target->error);
}

RoutineHandle::Awaiter::~Awaiter()
{
    // Still registered here means the waiting frame is dying before its wake-up; left in the list,
    // it would be resumed after destruction.
    if (registered && target)
        std::erase(target->waiters, waiter);
}

WaitTicket::~WaitTicket()
{
    // await_resume resets the slot to UINT32_MAX, so only a wait cut short is cancelled.
    if (slot != UINT32_MAX && loop)
        detail::LoopProtocol::cancel_wait(*loop, slot, generation);
}

// The promise's loop is dereferenced untested, so it must be set before the first wait; a nested
// step copies it from its caller.
void NextFrame::suspend(detail::RoutineFrame h) { ticket = detail::LoopProtocol::wait_next_frame(*h.promise().loop, h); }
void EndOfFrame::suspend(detail::RoutineFrame h) { ticket = detail::LoopProtocol::wait_end_of_frame(*h.promise().loop, h); }
void Seconds::suspend(detail::RoutineFrame h) { ticket = detail::LoopProtocol::wait_seconds(*h.promise().loop, h, seconds); }
void Completion::Awaiter::suspend(detail::RoutineFrame h) { ticket = detail::LoopProtocol::wait_completion(*h.promise().loop, h, done); }

bool Completion::BeforeAwaiter::suspend(detail::RoutineFrame h)
{
    FrameLoop* loop = h.promise().loop;
    // The margin absorbs rounding: at 1.9999999995 a limit of 2.0 counts as reached, and false
    // continues the routine without a ticket.
    if (loop->time() + 1e-9 >= clock_time)
        return false;
    ticket = detail::LoopProtocol::wait_completion_until(*loop, h, done, clock_time);
    return true;
}

}
