// The services of one frame loop, one of each type: made on first use with their default
// constructor, kept until the loop goes (in reverse order of making). A guide's text settings
// and keyboard focus live here, so two loops in one process never share them.
#pragma once

#include <memory>
#include <vector>

namespace engine {

class LoopServices {
public:
    LoopServices() = default;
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
        auto owned = std::make_shared<T>();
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
    std::vector<Entry> m_entries;
};

}
