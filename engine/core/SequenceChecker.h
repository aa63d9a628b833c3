// A thread rule as a check: the object it guards is used from one thread only, the first one that
// uses it (the frame thread for the frame loop's services). A use from any other thread stops the
// program with a line naming the guarded thing, in every build, because such a race corrupts
// memory long before anything shows.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace engine {

class SequenceChecker {
public:
    explicit SequenceChecker(const char* what) : m_what(what) { }

    void check() const
    {
        const std::thread::id here = std::this_thread::get_id();
        std::thread::id bound {};
        if (m_thread.compare_exchange_strong(bound, here, std::memory_order_relaxed) || bound == here)
            return;
        std::fprintf(stderr, "%s used from a second thread\n", m_what);
        std::abort();
    }
    // The next use binds it again (an object handed over to another thread on purpose).
    void detach() { m_thread.store({}, std::memory_order_relaxed); }

private:
    const char* m_what;
    mutable std::atomic<std::thread::id> m_thread {};
};

}
