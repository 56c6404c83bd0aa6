// A Windows program that checks the shell's chooser against the stop signal
// the way the application's exit uses it, run under wine by
// tests/host/wine_smoke_test.cpp: a chooser open on a worker, owned by a
// window of the main thread, is told to stop from the main thread, which then
// waits for the worker in StopSignal::waitIdle, running no message loop (as
// the exit does). The chooser must be gone at once, its worker must end with
// WorkStopped, and the window must be usable again.
//
// Writes one line per check on standard error, "ok: " or "FAILED: " and what;
// exits with 0 when every check passed.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "app/stop_signal.h"
#include "app/windows_chooser.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillmoor::StopSignal;
using quillmoor::WindowsModuleChooser;
using quillmoor::WorkStopped;

constexpr wchar_t kClass[] = L"QuillmoorChooserCheck";
constexpr wchar_t kFolderTitle[] = L"Open a game module folder";

int failures = 0;

void check(bool passed, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", passed ? "ok" : "FAILED", what.c_str());
    std::fflush(stderr);
    if (!passed) ++failures;
}

// Answers the main thread's messages for a while, or until ready holds.
template <typename Ready>
bool pumpUntil(std::chrono::milliseconds patience, Ready ready) {
    const auto giveUp = Clock::now() + patience;
    while (Clock::now() < giveUp) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (ready()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return ready();
}

// What a chooser's worker ended with.
enum class Outcome { running, stopped, chosen, closed, failed };

struct Worker {
    std::thread thread;
    std::atomic<Outcome> outcome{Outcome::running};
    std::string failure;

    void start(WindowsModuleChooser& chooser, StopSignal& stop) {
        thread = std::thread([this, &chooser, &stop] {
            try {
                const auto chosen = chooser.chooseFolder("Open a game module folder", &stop);
                outcome = chosen ? Outcome::chosen : Outcome::closed;
            } catch (const WorkStopped&) {
                outcome = Outcome::stopped;
            } catch (const std::exception& error) {
                failure = error.what();
                outcome = Outcome::failed;
            }
        });
    }
};

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    RegisterClassW(&windowClass);
    HWND top = CreateWindowExW(0, kClass, L"Chooser check", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND view = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, top, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!top || !view) {
        check(false, "the program's windows are made");
        return 1;
    }
    ShowWindow(top, SW_SHOWNORMAL);
    WindowsModuleChooser chooser(view);

    {
        // Stopped before it is asked: nothing is shown.
        StopSignal stop;
        stop.stop();
        Worker worker;
        worker.start(chooser, stop);
        worker.thread.join();
        check(worker.outcome == Outcome::stopped,
              "a chooser asked for after the stop is not shown");
    }

    {
        StopSignal stop;
        Worker worker;
        worker.start(chooser, stop);
        HWND dialog = nullptr;
        const bool shown = pumpUntil(30s, [&] {
            dialog = FindWindowW(nullptr, kFolderTitle);
            return (dialog && IsWindowVisible(dialog)) || worker.outcome != Outcome::running;
        });
        check(shown && dialog, "the folder chooser shows, titled \"Open a game module folder\"");
        check(dialog && GetWindow(dialog, GW_OWNER) == top,
              "it belongs to the window holding the view");
        check(!IsWindowEnabled(top), "the window waits while the chooser is open");

        // As the exit: stop, then wait for the worker.
        std::atomic<long long> hiddenAfter{-1};
        const auto stopped = Clock::now();
        std::thread watcher([&] {
            while (Clock::now() < stopped + 10s && IsWindowVisible(dialog))
                std::this_thread::sleep_for(2ms);
            if (!IsWindowVisible(dialog))
                hiddenAfter =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped)
                        .count();
        });
        stop.stop();
        const bool idle = stop.waitIdle(10s);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped);
        watcher.join();
        // A worker stuck on this thread is let go before it is joined.
        pumpUntil(30s, [&] { return worker.outcome != Outcome::running; });
        worker.thread.join();
        check(hiddenAfter >= 0 && hiddenAfter < 1000,
              "the stop closes the chooser at once (" + std::to_string(hiddenAfter) + " ms)");
        // Wine, with no window manager to withdraw the hidden window, waits up
        // to 2 s for one before the dialog returns.
        check(idle, "the worker ends while the quitting thread waits (" +
                        std::to_string(took.count()) + " ms)");
        check(worker.outcome == Outcome::stopped,
              "the worker ends with WorkStopped" +
                  (worker.failure.empty() ? std::string() : ", not: " + worker.failure));
        check(!dialog || !IsWindow(dialog), "the chooser's window is gone");
        check(IsWindowEnabled(top), "the window takes input again");
        // The main thread answers again: what was sent meanwhile arrives.
        pumpUntil(200ms, [] { return false; });
    }

    DestroyWindow(top);
    return failures == 0 ? 0 : 1;
}
