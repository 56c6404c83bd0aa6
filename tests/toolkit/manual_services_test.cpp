#include "toolkit/manual_services.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/debug_console.h"

namespace quillmoor::toolkit {
namespace {

using namespace std::chrono_literals;

TEST(ManualScheduler, FiresTimersInDueOrderAtTheirOwnTime) {
    ManualScheduler scheduler;
    std::vector<std::pair<std::string, std::int64_t>> fired;
    auto record = [&](std::string name) {
        return [&fired, &scheduler, name] { fired.emplace_back(name, scheduler.now().count()); };
    };
    auto late = scheduler.startTimer(300ms, record("late"));
    auto early = scheduler.startTimer(100ms, record("early"));
    auto twin = scheduler.startTimer(100ms, record("twin"));
    auto now = scheduler.startTimer(0ms, record("now"));
    EXPECT_TRUE(fired.empty());  // never inside the call that starts it
    EXPECT_EQ(scheduler.nextDue(), 0ms);
    scheduler.advance(250ms);
    EXPECT_EQ(fired, (decltype(fired){{"now", 0}, {"early", 100}, {"twin", 100}}));
    EXPECT_EQ(scheduler.now(), 250ms);
    EXPECT_TRUE(late->active());
    EXPECT_FALSE(early->active());
    scheduler.advance(50ms);
    EXPECT_EQ(fired.back(), (std::pair<std::string, std::int64_t>{"late", 300}));
    EXPECT_EQ(scheduler.nextDue(), std::nullopt);
}

TEST(ManualScheduler, CancelledAndDroppedTimersNeverFire) {
    ManualScheduler scheduler;
    int fired = 0;
    auto cancelled = scheduler.startTimer(10ms, [&] { ++fired; });
    cancelled->cancel();
    cancelled->cancel();
    {
        auto dropped = scheduler.startTimer(10ms, [&] { ++fired; });
    }
    scheduler.advance(1s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// A callback that starts a timer (an idle pass re-arming itself) never runs
// again within the same call, however far the step reaches: the caller gets
// back control between the two and can read its input.
TEST(ManualScheduler, ATimerStartedByACallbackWaitsForTheNextCall) {
    ManualScheduler scheduler;
    std::vector<std::int64_t> at;
    std::unique_ptr<Timer> timer;
    std::function<void()> again = [&] {
        at.push_back(scheduler.now().count());
        if (at.size() < 3) timer = scheduler.startTimer(60ms, again);  // replaces its own handle
    };
    timer = scheduler.startTimer(60ms, again);
    EXPECT_EQ(scheduler.advance(1s), 1u);
    EXPECT_EQ(at, (std::vector<std::int64_t>{60}));
    // Due in the past by now: it fires at the start of the next call.
    EXPECT_EQ(scheduler.advance(0ms), 1u);
    EXPECT_EQ(at, (std::vector<std::int64_t>{60, 1000}));
    scheduler.advance(60ms);
    EXPECT_EQ(at, (std::vector<std::int64_t>{60, 1000, 1060}));

    // A timer of no delay started by a callback cannot spin the call either.
    int spins = 0;
    std::function<void()> spin = [&] {
        ++spins;
        timer = scheduler.startTimer(0ms, spin);
    };
    timer = scheduler.startTimer(0ms, spin);
    for (int call = 1; call <= 3; ++call) {
        scheduler.advance(0ms);
        EXPECT_EQ(spins, call);
    }
}

// The embedder reads its events between two callbacks, and stops firing when
// the window is closing; what is left waits for the next call.
TEST(ManualScheduler, BetweenCallbacksTheCallerMayLookAroundAndStop) {
    ManualScheduler scheduler;
    std::vector<std::string> seen;
    auto a = scheduler.startTimer(10ms, [&] { seen.push_back("a"); });
    auto b = scheduler.startTimer(20ms, [&] { seen.push_back("b"); });
    auto c = scheduler.startTimer(30ms, [&] { seen.push_back("c"); });
    const std::size_t fired = scheduler.advance(100ms, [&] {
        seen.push_back("|");
        return seen.size() < 3;
    });
    EXPECT_EQ(fired, 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "|", "b", "|"}));
    EXPECT_TRUE(c->active());
    scheduler.advance(0ms);
    EXPECT_EQ(seen.back(), "c");
}

// With the real clock, a timer started at the end of a slow callback counts
// from there, not from the time the callback was due.
TEST(ManualScheduler, WithAClockTimersCountFromWhenTheyAreStarted) {
    std::chrono::milliseconds wall{0};
    ManualScheduler scheduler([&] { return wall; });
    std::vector<std::int64_t> at;
    std::unique_ptr<Timer> idle;
    std::function<void()> pass = [&] {
        at.push_back(scheduler.now().count());
        wall += 1500ms;  // a turn slower than the interval
        idle = scheduler.startTimer(1000ms, pass);
    };
    idle = scheduler.startTimer(1000ms, pass);
    wall = 1000ms;
    EXPECT_EQ(scheduler.catchUp(), 1u);
    EXPECT_EQ(at, (std::vector<std::int64_t>{1000}));
    EXPECT_EQ(scheduler.now(), 2500ms);
    EXPECT_EQ(scheduler.nextDue(), 3500ms);
    EXPECT_EQ(scheduler.catchUp(), 0u);  // the next pass is not due yet
    wall = 3500ms;
    EXPECT_EQ(scheduler.catchUp(), 1u);
    EXPECT_EQ(at, (std::vector<std::int64_t>{1000, 3500}));
}

TEST(ManualScheduler, TickersGetTheTimeSinceTheyStarted) {
    ManualScheduler scheduler;
    scheduler.advance(40ms);
    std::vector<std::int64_t> seen;
    auto ticker = scheduler.startTicker([&](std::chrono::milliseconds t) {
        seen.push_back(t.count());
        return Scheduler::NextFrame();
    });
    scheduler.run(50ms, 20ms);
    ticker.reset();
    scheduler.frame();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{20, 40, 50}));
    EXPECT_EQ(scheduler.tickers(), 0u);
}

// A ticker says when it next needs a frame; until its first frame, and when
// it asks for every frame, that is now.
TEST(ManualScheduler, TheNextFrameDueIsTheEarliestTickersWish) {
    ManualScheduler scheduler;
    EXPECT_EQ(scheduler.nextFrameDue(), std::nullopt);
    scheduler.advance(100ms);
    auto slow = scheduler.startTicker([](std::chrono::milliseconds t) {
        return Scheduler::NextFrame(t + 400ms);
    });
    EXPECT_EQ(scheduler.nextFrameDue(), 100ms);
    scheduler.frame();
    EXPECT_EQ(scheduler.nextFrameDue(), 500ms);
    auto eager = scheduler.startTicker([](std::chrono::milliseconds) { return Scheduler::NextFrame(); });
    scheduler.frame();
    EXPECT_EQ(scheduler.nextFrameDue(), 100ms);
    eager.reset();
    EXPECT_EQ(scheduler.nextFrameDue(), 500ms);
}

// A task or a timer that throws is reported with its text; the loop goes on.
TEST(ManualScheduler, AThrowingCallbackIsReportedAndTheRestRun) {
    std::vector<std::string> lines;
    auto old = setDebugSink([&](std::string_view line) { lines.emplace_back(line); });
    ManualScheduler scheduler;
    int ran = 0;
    auto bad = scheduler.startTimer(10ms, [] { throw std::runtime_error("type_error.316"); });
    auto good = scheduler.startTimer(20ms, [&] { ++ran; });
    scheduler.advance(1s);
    ManualMainThread main;
    main.post([] { throw std::runtime_error("no room"); });
    main.post([&] { ++ran; });
    main.runPending();
    setDebugSink(std::move(old));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"task failed: type_error.316",
                                               "task failed: no room"}));
}

TEST(MemoryClipboard, HandsTheTextOverThroughTheMainThread) {
    auto main = std::make_shared<ManualMainThread>();
    MemoryClipboard clipboard(main);
    clipboard.text = "north";
    std::optional<std::string> got;
    bool called = false;
    clipboard.readText([&](std::optional<std::string> text) {
        called = true;
        got = std::move(text);
    });
    EXPECT_FALSE(called);
    main->runPending();
    EXPECT_EQ(got, "north");
}

}  // namespace
}  // namespace quillmoor::toolkit
