#include "toolkit/manual_services.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillmoor::toolkit {

using std::chrono::milliseconds;

struct ManualScheduler::State {
    milliseconds now{0};
    std::uint64_t nextId = 0;
    // Due time and start order: equal times fire in the order started.
    std::map<std::pair<milliseconds, std::uint64_t>, std::function<void()>> timers;
    struct Tick {
        milliseconds start;
        std::function<void(milliseconds)> onFrame;
    };
    std::map<std::uint64_t, Tick> tickers;
};

namespace {

class ManualTimer final : public Timer {
  public:
    ManualTimer(std::weak_ptr<ManualScheduler::State> state,
                std::pair<milliseconds, std::uint64_t> key)
        : state_(std::move(state)), key_(key) {}
    ~ManualTimer() override { cancel(); }
    void cancel() override {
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

ManualScheduler::ManualScheduler() : state_(std::make_shared<State>()) {}
ManualScheduler::~ManualScheduler() = default;

std::unique_ptr<Timer> ManualScheduler::startTimer(milliseconds delay, std::function<void()> fire) {
    // A timer never fires inside the call that starts it, so one of no delay
    // waits for the next advance.
    const std::pair key{state_->now + std::max(delay, milliseconds(0)), state_->nextId++};
    state_->timers.emplace(key, std::move(fire));
    return std::make_unique<ManualTimer>(state_, key);
}

std::unique_ptr<Timer> ManualScheduler::startTicker(std::function<void(milliseconds)> onFrame) {
    const std::uint64_t id = state_->nextId++;
    state_->tickers.emplace(id, State::Tick{state_->now, std::move(onFrame)});
    return std::make_unique<ManualTicker>(state_, id);
}

milliseconds ManualScheduler::now() const {
    return state_->now;
}

void ManualScheduler::advance(milliseconds step) {
    const milliseconds end = state_->now + std::max(step, milliseconds(0));
    for (;;) {
        auto first = state_->timers.begin();
        if (first == state_->timers.end() || first->first.first > end) break;
        state_->now = std::max(state_->now, first->first.first);
        std::function<void()> fire = std::move(first->second);
        state_->timers.erase(first);
        fire();
    }
    state_->now = end;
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
        onFrame(state_->now - it->second.start);
    }
}

void ManualScheduler::run(milliseconds total, milliseconds frameStep) {
    if (frameStep <= milliseconds(0)) frameStep = milliseconds(1);
    for (milliseconds done{0}; done < total;) {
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
    return state_->timers.begin()->first.first;
}

std::size_t ManualScheduler::tickers() const {
    return state_->tickers.size();
}

void MemoryClipboard::readText(std::function<void(std::optional<std::string>)> done) {
    main_->post([text = text, done = std::move(done)] { done(text); });
}

}  // namespace quillmoor::toolkit
