// The platform's request to release pictures that nothing refers to any longer and to give the
// memory back. Renderers and caches register a hook that drops what they still hold for
// pictures whose last owner has gone; the platform layer (or a test) calls release_unused().
#pragma once

#include <cstdint>
#include <functional>

namespace engine::picture_memory {

using Hook = std::function<void()>;

// Returns an id for remove_release_hook. A hook may add or remove hooks while it runs.
int add_release_hook(Hook);
// Unknown ids are ignored.
void remove_release_hook(int id);

// Runs every registered hook once, in the order they were added, then returns freed heap
// memory to the system. A hook removed by an earlier hook of the same round does not run.
void release_unused();
// How many times release_unused() has run.
std::uint64_t release_count();

}
