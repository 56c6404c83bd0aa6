/*
 * Runs small works through runBounded, each in a child process, and checks the record that comes
 * back. A finished work must give its answer, time and peak memory; one that hangs, throws or
 * aborts must leave finished false and a failure text, without taking the test process with it.
 */
#include "fuzz/bounded_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::fuzz {
namespace {

constexpr double kMiB = 1024 * 1024;

TEST(BoundedRun, HandsBackTheAnswerWithTimeAndPeakMemory) {
    BoundedRun run = runBounded(
        [] {
            // Filling the buffer writes to its pages, so the 64 MiB count as resident and the peak
            // must pass 60.
            std::vector<char> held(64 << 20, 'x');
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return std::string(100000, held[12345]);
        },
        30);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(run.answer, std::string(100000, 'x'));
    EXPECT_GE(run.seconds, 0.05);
    EXPECT_GE(run.peakBytes / kMiB, 60);
    EXPECT_LE(run.peakBytes / kMiB, 200);  // sanitizer shadow and bookkeeping included
}

// Many small pieces, as a document's values are held.
std::vector<std::string> pieces(std::size_t bytes) {
    std::vector<std::string> out(bytes / 512);
    // 500 characters are too long to be stored inside the string object, so each piece has its own
    // heap block. For 24 MiB that is 49,152 pieces with about 23.4 MiB of text, above the 22 asked
    // for below.
    for (std::string& piece : out)
        piece.assign(500, 'p');
    return out;
}

TEST(BoundedRun, MemoryFreedBeforeTheWorkDoesNotHideItsPeak) {
    // What this process freed stays resident in the child, where the work's
    // own allocations would reuse it unseen.
    { std::vector<std::string> freed = pieces(24 << 20); }
    BoundedRun run = runBounded(
        [] {
            std::vector<std::string> held = pieces(24 << 20);
            return held.back();
        },
        30);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_GE(run.peakBytes / kMiB, 22);
}

TEST(BoundedRun, TellsWhatEndedAWorkThatDidNotFinish) {
    BoundedRun slow = runBounded(
        [] {
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return std::string();
        },
        0.2);
    EXPECT_FALSE(slow.finished);
    // rfind from position 0 finds the words only at the very start, so the rest of the message is
    // left open.
    EXPECT_EQ(slow.failure.rfind("still running after", 0), 0u) << slow.failure;

    BoundedRun thrown = runBounded([]() -> std::string { throw std::runtime_error("no"); }, 30);
    EXPECT_FALSE(thrown.finished);
    EXPECT_EQ(thrown.failure, "the work threw");

    BoundedRun crashed = runBounded([]() -> std::string { std::abort(); }, 30);
    EXPECT_FALSE(crashed.finished);
    EXPECT_EQ(crashed.failure.rfind("ended by signal", 0), 0u) << crashed.failure;
}

}  // namespace
}  // namespace quillmoor::fuzz
