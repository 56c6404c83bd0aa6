#include "toolkit/manual_services.h"

#include <gtest/gtest.h>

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

TEST(ManualScheduler, ACallbackMayRestartItselfAndChainsWithinTheStep) {
    ManualScheduler scheduler;
    std::vector<std::int64_t> at;
    std::unique_ptr<Timer> timer;
    std::function<void()> again = [&] {
        at.push_back(scheduler.now().count());
        if (at.size() < 3) timer = scheduler.startTimer(60ms, again);  // replaces its own handle
    };
    timer = scheduler.startTimer(60ms, again);
    scheduler.advance(1s);
    EXPECT_EQ(at, (std::vector<std::int64_t>{60, 120, 180}));
}

TEST(ManualScheduler, TickersGetTheTimeSinceTheyStarted) {
    ManualScheduler scheduler;
    scheduler.advance(40ms);
    std::vector<std::int64_t> seen;
    auto ticker =
        scheduler.startTicker([&](std::chrono::milliseconds t) { seen.push_back(t.count()); });
    scheduler.run(50ms, 20ms);
    ticker.reset();
    scheduler.frame();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{20, 40, 50}));
    EXPECT_EQ(scheduler.tickers(), 0u);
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
