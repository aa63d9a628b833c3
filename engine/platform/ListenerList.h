// The listeners of one platform event (web view script messages, tapped notifications), each
// known by the id that add() returns. Implementations of the platform services own one per event.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

template<class... Args>
class ListenerList {
public:
    using Listener = std::function<void(Args...)>;

    // Ids start at 1 and are never reused, so a stale id cannot remove a newer listener.
    int add(Listener listener)
    {
        int id = ++m_last_id;
        m_entries.push_back({ id, std::make_shared<Listener>(std::move(listener)) });
        return id;
    }

    // False when no listener has this id (already removed, or never given).
    bool remove(int id)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
        if (it == m_entries.end())
            return false;
        m_entries.erase(it);
        return true;
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    // Calls the listeners in the order they were added and returns how many were called.
    // A listener may add or remove listeners while it runs: one removed meanwhile is not called
    // any more, one added meanwhile waits for the next event.
    std::size_t call(Args... args)
    {
        auto snapshot = m_entries;
        std::size_t called = 0;
        for (auto& entry : snapshot) {
            bool still_there = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == entry.id; });
            if (!still_there || !*entry.listener)
                continue;
            (*entry.listener)(args...);
            ++called;
        }
        return called;
    }

private:
    struct Entry {
        int id { 0 };
        // Shared so that a listener that removes itself stays alive until it returns.
        std::shared_ptr<Listener> listener;
    };

    std::vector<Entry> m_entries;
    int m_last_id { 0 };
};

}
