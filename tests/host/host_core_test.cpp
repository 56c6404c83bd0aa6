// What both hosts share: arguments as UTF-8, the window's place by DPI, the
// title bar's theme and the shutdown watchdog.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "host/core/dark_title_bar.h"
#include "host/core/to_utf8.h"
#include "host/core/watchdog.h"
#include "host/core/window_place.h"

namespace quillmoor::host {
namespace {

using namespace std::chrono_literals;

TEST(ToUtf8, ConvertsStrictlyAndRefusesUnpairedSurrogatesWhole) {
    struct Case {
        const char* name;
        std::u16string units;
        std::string utf8;
    };
    // One bad unit empties the whole result, even when good text comes before it. Some literals
    // are written in two pieces because a hex escape takes in every hex digit that follows:
    // "\xAC5" would be read as one escape.
    const std::vector<Case> cases = {
        {"empty", u"", ""},
        {"ascii with a blank", u"a b", "a b"},
        {"a quote", u"x\"y", "x\"y"},
        {"two bytes", u"\u00e9", "\xC3\xA9"},
        {"three bytes", u"\u20ac5", "\xE2\x82\xAC" "5"},
        {"the last unit before the surrogates", u"\ud7ff", "\xED\x9F\xBF"},
        {"the first unit after them", u"\ue000", "\xEE\x80\x80"},
        {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"the highest pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"a lone high surrogate", u"a\xD800" "b", ""},
        {"a lone high surrogate at the end", u"ab\xDBFF", ""},
        {"a lone low surrogate", u"\xDC00" "abc", ""},
        {"a pair the wrong way round", u"\xDE00\xD83D", ""},
        {"a good pair before a lone one", u"\U0001F600\xDC00", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(c.units.c_str()), c.utf8) << c.name;
    // A null pointer gives the same result as an empty text.
    EXPECT_EQ(ToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

TEST(ToUtf8, MeasuresAtMost32767Units) {
    const std::u16string longer(40000, u'a');
    EXPECT_EQ(ToUtf8(longer.c_str()), std::string(32767, 'a'));

    // The cut leaves a pair's first half unpaired: the whole argument goes.
    std::u16string cutPair(32766, u'a');
    // The pair fills units 32,767 and 32,768, counted from one, so the limit falls between its
    // halves.
    cutPair += u"\U0001F600";
    EXPECT_EQ(ToUtf8(cutPair.c_str()), "");

    // A pair that ends at the last unit taken is whole.
    std::u16string lastPair(32765, u'a');
    // 32,765 + 2 = 32,767 units: the pair just fits, and the "zz" after it is dropped.
    lastPair += u"\U0001F600";
    lastPair += u"zz";
    EXPECT_EQ(ToUtf8(lastPair.c_str()), std::string(32765, 'a') + "\xF0\x9F\x98\x80");
}

TEST(WindowPlace, OriginAndSizeScaleByTheDpiTruncated) {
    const WindowPlace logical{10, 10, 1280, 720};
    struct Case {
        int dpi;
        WindowPlace place;
    };
    // Each number is multiplied by the DPI and divided by 96, then loses its fraction: at 120, 10
    // becomes 12.5 and so 12, and at 72 it becomes 7.5 and so 7.
    const std::vector<Case> cases = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
        {192, {20, 20, 2560, 1440}},
        // Truncated toward zero: 10 * 100 / 96 is 10.4.
        {100, {10, 10, 1333, 750}},
        {72, {7, 7, 960, 540}},
        // No DPI from the platform counts as 96.
        {0, {10, 10, 1280, 720}},
        {-5, {10, 10, 1280, 720}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledPlace(logical, c.dpi), c.place) << c.dpi;
    // Toward zero on the negative side too: a window left of the monitor.
    EXPECT_EQ(scaledPlace({-10, -1, 1, 1}, 144), (WindowPlace{-15, -1, 1, 1}));
}

// Only a setting of 0 asks for a dark bar and any other number tested means light; a missing
// setting stays missing instead of turning into a choice.
TEST(DarkTitleBar, FollowsTheLightThemeSettingOnlyWhenThereIsOne) {
    EXPECT_EQ(darkTitleBar(std::nullopt), std::nullopt);
    EXPECT_EQ(darkTitleBar(0u), true);
    EXPECT_EQ(darkTitleBar(1u), false);
    EXPECT_EQ(darkTitleBar(2u), false);
    EXPECT_EQ(darkTitleBar(0xFFFFFFFFu), false);
}

TEST(ShutdownWatchdog, EndsAProcessWhoseMainThreadHangsWith0AfterThreeSeconds) {
    const auto started = std::chrono::steady_clock::now();
    // The watchdog ends the process it runs in, so it is started in a forked child and the test
    // runner stays alive to look at the exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        startShutdownWatchdog();
        // The main thread waits for something that never comes.
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        // The predicate keeps the wait going through spurious wakeups, so the child cannot leave
        // it by chance.
        never.wait(lock, [] { return false; });
        // Status 3 would tell a wait that returned from the watchdog's 0, and _Exit skips the exit
        // handlers inherited from the test runner.
        std::_Exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto took = std::chrono::steady_clock::now() - started;
    // The exit status has a meaning only for a process that exited by itself, so this comes before
    // WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The clock was started before the fork, so the measured time includes the whole grace; the
    // upper bound leaves five seconds for a slow machine.
    EXPECT_GE(took, 3000ms);
    EXPECT_LT(took, 8000ms);
}

TEST(ShutdownWatchdog, CallsTheGivenExitWith0OnceTheGraceIsOver) {
    // The callback holds its own share of the promise, which therefore outlives this test if the
    // wait below fails and the function returns early.
    auto code = std::make_shared<std::promise<int>>();
    std::future<int> called = code->get_future();
    const auto started = std::chrono::steady_clock::now();
    startShutdownWatchdog(30ms, [code](int exitCode) { code->set_value(exitCode); });
    // get() would block without limit if the callback never ran, so readiness is asserted first.
    ASSERT_EQ(called.wait_for(10s), std::future_status::ready);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
    EXPECT_EQ(called.get(), 0);
}

}  // namespace
}  // namespace quillmoor::host
