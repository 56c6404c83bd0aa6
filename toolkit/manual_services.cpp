/*
 * Keeps timers and frame callbacks in a queue that moves only when its methods are called, and
 * answers clipboard reads through the main thread. The scheduler owns the shared State; the
 * handles it gives out hold that state weakly, with the key of their entry, and cancel by erasing
 * it. advance moves the time and fires timers, frame calls the tickers, and run alternates the
 * two. Timer and ticker callbacks go through runTask, so one that throws does not stop the rest.
 */
#include "toolkit/manual_services.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillmoor::toolkit {

using std::chrono::milliseconds;

struct ManualScheduler::State {
    Clock clock;
    milliseconds now{0};
    // Shared by timers and tickers, and never reused. It breaks ties between equal due times and
    // tells advance which timers are new.
    std::uint64_t nextId = 0;
    // Due time and start order: equal times fire in the order started.
    std::map<std::pair<milliseconds, std::uint64_t>, std::function<void()>> timers;
    struct Tick {
        milliseconds start;
        std::function<NextFrame(milliseconds)> onFrame;
        NextFrame next;  // the wish of its last frame, from its start; none: every frame
    };
    std::map<std::uint64_t, Tick> tickers;

    // The time, moved on to the clock's when there is one; never backwards.
    milliseconds current() {
        if (clock) now = std::max(now, clock());
        return now;
    }
};

namespace {

// The entry exists only while the timer waits, so after firing active() is false and cancel() does
// nothing. Destroying the handle cancels the timer, so the caller must keep it until the timer
// fires.
class ManualTimer final : public Timer {
  public:
    ManualTimer(std::weak_ptr<ManualScheduler::State> state,
                std::pair<milliseconds, std::uint64_t> key)
        : state_(std::move(state)), key_(key) {}
    ~ManualTimer() override { cancel(); }
    void cancel() override {
        // The handle may outlive the scheduler; the weak pointer is then empty and there is
        // nothing to cancel.
        if (auto state = state_.lock()) state->timers.erase(key_);
    }
    bool active() const override {
        auto state = state_.lock();
        return state && state->timers.contains(key_);
    }

  private:
    std::weak_ptr<ManualScheduler::State> state_;
    std::pair<milliseconds, std::uint64_t> key_;
};

// Works like ManualTimer, but a ticker's entry stays after each call, until its handle is
// cancelled or destroyed.
class ManualTicker final : public Timer {
  public:
    ManualTicker(std::weak_ptr<ManualScheduler::State> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    ~ManualTicker() override { cancel(); }
    void cancel() override {
        if (auto state = state_.lock()) state->tickers.erase(id_);
    }
    bool active() const override {
        auto state = state_.lock();
        return state && state->tickers.contains(id_);
    }

  private:
    std::weak_ptr<ManualScheduler::State> state_;
    std::uint64_t id_;
};

}  // namespace

ManualScheduler::ManualScheduler(Clock clock) : state_(std::make_shared<State>()) {
    state_->clock = std::move(clock);
}
ManualScheduler::~ManualScheduler() = default;

std::unique_ptr<Timer> ManualScheduler::startTimer(milliseconds delay, std::function<void()> fire) {
    // A timer never fires inside the call that starts it, so one of no delay
    // waits for the next advance.
    const std::pair key{state_->current() + std::max(delay, milliseconds(0)), state_->nextId++};
    state_->timers.emplace(key, std::move(fire));
    return std::make_unique<ManualTimer>(state_, key);
}

std::unique_ptr<Timer> ManualScheduler::startTicker(
    std::function<NextFrame(milliseconds)> onFrame) {
    const std::uint64_t id = state_->nextId++;
    state_->tickers.emplace(id, State::Tick{state_->current(), std::move(onFrame), std::nullopt});
    return std::make_unique<ManualTicker>(state_, id);
}

milliseconds ManualScheduler::now() const {
    return state_->current();
}

std::size_t ManualScheduler::advance(milliseconds step, const std::function<bool()>& between) {
    // A negative step counts as zero.
    const milliseconds end = state_->current() + std::max(step, milliseconds(0));
    // Timers started from here on wait for the next call.
    const std::uint64_t waiting = state_->nextId;
    std::size_t fired = 0;
    for (;;) {
        auto next = state_->timers.begin();
        // Skips timers started during this call. Without a clock, in advance(100) from 0, a timer
        // due at 10 that starts another of 10 leaves one due at 20; it is passed over here and
        // fires in the next call, with the time still at 100.
        while (next != state_->timers.end() && next->first.first <= end &&
               next->first.second >= waiting)
            ++next;
        if (next == state_->timers.end() || next->first.first > end) break;
        // The first due timer fires without asking, so each call makes progress even if between()
        // keeps answering false.
        if (fired > 0 && between && !between()) break;
        // between() may have cancelled it, or others: look again.
        next = state_->timers.find(next->first);
        if (next == state_->timers.end()) continue;
        // The time is set before the callback, so without a clock a timer it starts counts from
        // this due time, not from the end of the step.
        state_->now = std::max(state_->current(), next->first.first);
        std::function<void()> fire = std::move(next->second);
        // Erased before it runs, so the callback sees its own timer as inactive.
        state_->timers.erase(next);
        ++fired;
        runTask(fire);
    }
    // The time reaches the end even when between() stopped the loop; timers left behind are then
    // overdue.
    state_->now = std::max(state_->current(), end);
    return fired;
}

std::size_t ManualScheduler::catchUp(const std::function<bool()>& between) {
    // A zero step is enough, because advance reads the clock to find its end. Without a clock this
    // fires only what is already due.
    return advance(milliseconds(0), between);
}

void ManualScheduler::frame() {
    // A callback may start or cancel tickers: call those running at the start
    // that are still running when their turn comes.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, tick] : state_->tickers)
        ids.push_back(id);
    for (std::uint64_t id : ids) {
        auto it = state_->tickers.find(id);
        if (it == state_->tickers.end()) continue;
        auto onFrame = it->second.onFrame;  // the callback may cancel its own ticker
        const milliseconds start = it->second.start;
        NextFrame next;
        // If the callback throws, next stays none and the ticker asks for every frame.
        runTask([&] { next = onFrame(state_->current() - start); });
        // Found again by id, since the callback may have erased the entry.
        it = state_->tickers.find(id);
        if (it != state_->tickers.end()) it->second.next = next;
    }
}

std::optional<milliseconds> ManualScheduler::nextFrameDue() const {
    std::optional<milliseconds> due;
    for (const auto& [id, tick] : state_->tickers) {
        // A wish counts from the ticker's start: one started at 200 that wishes for 50 is due at
        // 250.
        const milliseconds at = tick.next ? tick.start + *tick.next : state_->now;
        if (!due || at < *due) due = at;
    }
    return due;
}

void ManualScheduler::run(milliseconds total, milliseconds frameStep) {
    // A step of zero or less would never reach total.
    if (frameStep <= milliseconds(0)) frameStep = milliseconds(1);
    for (milliseconds done{0}; done < total;) {
        // The last step is cut to fit: a total of 50 in steps of 16 gives 16, 16, 16 and 2, so
        // four frames.
        const milliseconds step = std::min(frameStep, total - done);
        advance(step);
        done += step;
        frame();
    }
}

std::size_t ManualScheduler::pendingTimers() const {
    return state_->timers.size();
}
std::optional<milliseconds> ManualScheduler::nextDue() const {
    if (state_->timers.empty()) return std::nullopt;
    // The map is ordered by due time first, so its first key is the earliest.
    return state_->timers.begin()->first.first;
}

std::size_t ManualScheduler::tickers() const {
    return state_->tickers.size();
}

void MemoryClipboard::readText(std::function<void(std::optional<std::string>)> done) {
    // The text is copied at the time of the call, so a later change to it does not alter a read
    // already under way.
    main_->post([text = text, done = std::move(done)] { done(text); });
}

}  // namespace quillmoor::toolkit
