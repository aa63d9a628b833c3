#include "engine/media/PictureMemory.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine::picture_memory {

namespace {

std::mutex g_mutex;
std::map<int, Hook> g_hooks; // ids grow, so map order is the order of adding
int g_next_id { 1 };
std::atomic<std::uint64_t> g_release_count { 0 };

}

int add_release_hook(Hook hook)
{
    std::lock_guard lock(g_mutex);
    const int id = g_next_id++;
    g_hooks.emplace(id, std::move(hook));
    return id;
}

void remove_release_hook(int id)
{
    std::lock_guard lock(g_mutex);
    g_hooks.erase(id);
}

void release_unused()
{
    std::vector<int> ids;
    {
        std::lock_guard lock(g_mutex);
        for (const auto& [id, hook] : g_hooks)
            ids.push_back(id);
    }
    // Hooks run without the lock, so they can add or remove hooks; each one is looked up again
    // just before it runs, because an earlier hook may have destroyed the cache behind it.
    for (int id : ids) {
        Hook hook;
        {
            std::lock_guard lock(g_mutex);
            auto found = g_hooks.find(id);
            if (found == g_hooks.end())
                continue;
            hook = found->second;
        }
        if (hook)
            hook();
    }
#if defined(__GLIBC__)
    // Freed pixel buffers are large and scattered; glibc keeps them mapped unless asked.
    malloc_trim(0);
#endif
    g_release_count.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t release_count() { return g_release_count.load(std::memory_order_relaxed); }

}
