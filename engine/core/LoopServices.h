// The services of one frame loop, one of each type: made on first use (as T(loop) where T takes
// its loop, else T()), kept until the loop goes, after its tree, the latest made first. A
// guide's picture budget, engine threads, text settings and keyboard focus live here, so two
// loops in one process never share them.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

namespace engine {

class FrameLoop;

class LoopServices {
public:
    explicit LoopServices(FrameLoop& loop) : m_loop(loop) { }
    ~LoopServices()
    {
        while (!m_entries.empty())
            m_entries.pop_back();
    }
    LoopServices(const LoopServices&) = delete;
    LoopServices& operator=(const LoopServices&) = delete;

    // The loop's T, made now when it has none.
    template<class T>
    T& get()
    {
        if (T* found = find<T>())
            return *found;
        std::shared_ptr<T> owned;
        if constexpr (std::is_constructible_v<T, FrameLoop&>)
            owned = std::make_shared<T>(m_loop);
        else
            owned = std::make_shared<T>();
        T& ref = *owned;
        m_entries.push_back({ key<T>(), std::move(owned) });
        return ref;
    }
    // The loop's T, or null.
    template<class T>
    T* find() const
    {
        for (const auto& e : m_entries)
            if (e.key == key<T>())
                return static_cast<T*>(e.service.get());
        return nullptr;
    }

private:
    template<class T>
    static const void* key()
    {
        static const char tag = 0;
        return &tag;
    }
    struct Entry {
        const void* key;
        std::shared_ptr<void> service;
    };
    FrameLoop& m_loop;
    std::vector<Entry> m_entries;
};

}
