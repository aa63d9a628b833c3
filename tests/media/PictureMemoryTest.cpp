/*
 * Checks the list of release hooks: a release runs them in the order they were added and raises a
 * counter by one, and a hook may add or remove hooks during the run. List and counter outlive a
 * single test, so the tests register through a holder that unregisters in its destructor and
 * compare the counter with a starting value.
 */
#include "engine/media/PictureMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Removes the hooks a test registered, so no test leaves hooks behind for the next one.
struct Hooks {
    std::vector<int> ids;
    int add(picture_memory::Hook hook)
    {
        ids.push_back(picture_memory::add_release_hook(std::move(hook)));
        return ids.back();
    }
    ~Hooks()
    {
        // Ids that a test has removed already come by again here; removing an unknown id does
        // nothing.
        for (int id : ids)
            picture_memory::remove_release_hook(id);
    }
};

TEST(PictureMemory, RunsEveryHookInOrderAndCountsTheRuns)
{
    // Declared before the hooks, so it outlives the lambdas that write to it.
    std::vector<std::string> calls;
    Hooks hooks;
    hooks.add([&] { calls.push_back("renderer"); });
    const int cache = hooks.add([&] { calls.push_back("cache"); });
    hooks.add([&] { calls.push_back("gallery"); });

    const std::uint64_t before = picture_memory::release_count();
    picture_memory::release_unused();
    EXPECT_EQ(calls, (std::vector<std::string> { "renderer", "cache", "gallery" }));
    EXPECT_EQ(picture_memory::release_count(), before + 1);

    calls.clear();
    picture_memory::remove_release_hook(cache);
    picture_memory::remove_release_hook(12345); // unknown ids are ignored
    picture_memory::release_unused();
    EXPECT_EQ(calls, (std::vector<std::string> { "renderer", "gallery" }));
    EXPECT_EQ(picture_memory::release_count(), before + 2);
}

TEST(PictureMemory, HooksMayChangeTheHookListWhileTheyRun)
{
    std::vector<std::string> calls;
    Hooks hooks;
    // Captured by reference, because an id is known only once `add` has returned; the hooks read
    // it when they run.
    int second = 0;
    int self = 0;
    // The first hook tears down the owner of the second one, as a screen closing its cache would.
    hooks.add([&] {
        calls.push_back("first");
        picture_memory::remove_release_hook(second);
    });
    second = hooks.add([&] { calls.push_back("second"); });
    self = hooks.add([&] {
        calls.push_back("self");
        picture_memory::remove_release_hook(self);
    });
    hooks.add([&] {
        calls.push_back("adder");
        // True on the first run only: the added hook makes it five ids, and removing a hook leaves
        // its id in the vector.
        if (hooks.ids.size() == 4)
            hooks.add([&] { calls.push_back("added"); });
    });

    picture_memory::release_unused();
    // "second" is removed before its turn, and a hook added during a run waits for the next one.
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "self", "adder" }));
    calls.clear();
    picture_memory::release_unused();
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "adder", "added" }));
}

}
