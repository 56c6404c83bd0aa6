/*
 * Checks how work reaches the main thread: tasks are queued from any thread and run only when the
 * test drains the queue. Background work computes its value on another thread, then posts the
 * delivery to that queue, where it is dropped if the owner has gone. A last test swaps the debug
 * sink and puts the old one back.
 */
#include "toolkit/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "toolkit/debug_console.h"

namespace quillmoor::toolkit {
namespace {

using namespace std::chrono_literals;

TEST(ManualMainThread, RunsTasksInPostOrderOnlyWhenAsked) {
    ManualMainThread main;
    std::vector<int> ran;
    main.post([&] {
        ran.push_back(1);
        main.post([&] { ran.push_back(3); });  // after everything posted before it
    });
    main.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(main.pending(), 2u);
    // Counts three although two were pending, because draining goes on to tasks posted while it
    // runs.
    EXPECT_EQ(main.runPending(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(main.runPending(), 0u);
}

TEST(ManualMainThread, RunUntilWaitsForPostsFromOtherThreadsAndGivesUp) {
    ManualMainThread main;
    int ran = 0;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        // The counter is changed inside the posted task, which runs on the test's thread, so a
        // plain int needs no lock.
        main.post([&] { ++ran; });
    });
    EXPECT_TRUE(main.runUntil([&] { return ran == 1; }));
    poster.join();
    EXPECT_FALSE(main.runUntil([] { return false; }, 30ms));
}

TEST(RunInBackground, HandsTheResultToTheMainThreadUnlessTheOwnerIsGone) {
    auto main = std::make_shared<ManualMainThread>();
    auto owner = std::make_shared<int>(0);
    const std::thread::id here = std::this_thread::get_id();
    std::optional<std::thread::id> workedOn;
    std::optional<int> result;
    runInBackground<int>(
        main, owner,
        [&] {
            workedOn = std::this_thread::get_id();
            return 42;
        },
        [&](int value) {
            EXPECT_EQ(std::this_thread::get_id(), here);
            result = value;
        });
    EXPECT_TRUE(main->runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(workedOn, here);

    bool called = false;
    runInBackground<int>(main, owner, [] { return 1; }, [&](int) { called = true; });
    // It doesn't matter whether the worker has finished by now: its delivery waits in the queue
    // until runPending.
    owner.reset();
    // Waits up to five seconds for the post without running it.
    for (int i = 0; i < 500 && main->pending() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // The delivery task still runs and counts as one; only the callback is skipped.
    EXPECT_EQ(main->runPending(), 1u);
    EXPECT_FALSE(called);
}

TEST(DebugConsole, ASinkTakesTheLinesUntilItIsRemoved) {
    std::vector<std::string> lines;
    auto old = setDebugSink([&](std::string_view line) { lines.emplace_back(line); });
    debugLine("settings not saved: disk full");
    // The sink captures a local vector by reference, so it must be removed before the test ends.
    setDebugSink(std::move(old));
    debugLine("to standard error");
    EXPECT_EQ(lines, std::vector<std::string>{"settings not saved: disk full"});
}

}  // namespace
}  // namespace quillmoor::toolkit
