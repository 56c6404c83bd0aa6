#pragma once

// The whole boundary between the embedder and the application.
//
// The program is two pieces. The embedder (embedder/, started by the host in
// host/) owns the window, the renderer, the event loop and its timer queue;
// it knows SDL and nothing of the game. The application (data/app.so: module
// data, world engine, play screen, shell) knows the game and nothing of SDL.
// They meet only here:
//
//   embedder                                   application (data/app.so)
//   --------                                   -------------------------
//   dlopen("data/app.so")                      (LoadLibraryW on Windows)
//   dlsym(kAppEntryName) ---- AppImports ---->  quillmoorAppMain
//                        <---- App* ---------  (one App for the whole run)
//   per event:     App::key, App::textEdit, App::pointerDown, App::scroll,
//                  App::resize
//   per frame:     Ticker callbacks, then App::frame -> Frame (a picture
//                  and where to put it); the embedder presents it
//   on close:      App::exitRequested -> true ends the loop
//   at the end:    delete App (on the loop's thread), then dlclose
//
//   services the application calls (AppImports), all answered on the loop's
//   thread: MainThread::post, Scheduler (timers and frame tickers),
//   Clipboard::readText, ExitControl::requestExit, TextInput::start and stop
//
// Rest. The embedder draws a frame only when something happened (an event, a
// posted task, a timer) or a ticker asked for one, and otherwise sleeps: a
// turn-based game at rest costs next to nothing. Timers fire one at a time
// with the window's events read between them, and a timer started by a
// callback waits for the loop's next turn, so no callback, however slow,
// can keep input and quitting out.
//
// Threads. Everything crosses on one thread, the one that runs the loop: every
// App call, every callback of a timer, ticker or clipboard read, every task
// posted to the MainThread. Only MainThread::post may be called from other
// threads (the application's workers post their results back with it).
// Callbacks never run inside the call that schedules them.
//
// Time. The application reads no clock of its own for what it shows: frame
// tickers and timers bring it the time, so tests drive the same code with a
// hand-turned clock (toolkit/manual_services.h) and the play is reproducible.
//
// Both sides are built together by one compiler from this tree, so the records
// here are C++ types. kAppApiVersion changes whenever any of them does; an
// application handed another version refuses to start.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/image.h"
#include "toolkit/main_thread.h"

namespace quillmoor::toolkit {

inline constexpr int kAppApiVersion = 4;

// ============================================================================
// Input event records (embedder -> application)
// ============================================================================

enum class KeyAction : std::uint8_t { down, repeat, up };

// The logical keys the application tells apart; every other key is `other`
// and counts only by the character it produced.
enum class Key : std::uint8_t {
    other,
    arrowUp,
    arrowDown,
    arrowLeft,
    arrowRight,
    space,
    backspace,
    escape,
    enter,
    numpadEnter,
    pageUp,
    pageDown,
    f2,
    v,  // the key that produces V in the keyboard layout (for Control+V)
};

struct KeyEvent {
    KeyAction action = KeyAction::down;
    Key key = Key::other;
    // The text the key produced (UTF-8), empty when none: "a", "A", " ".
    // Text that arrives without a key press (an input method) comes as a key
    // `other` with its text.
    std::string character;
    bool control = false;  // a Control key is held
    bool meta = false;     // a Meta (Super, Command) key is held
};

enum class PointerKind : std::uint8_t { mouse, touch, stylus };

// Bits of PointerEvent::buttons.
inline constexpr std::uint32_t kPrimaryButton = 1;
inline constexpr std::uint32_t kSecondaryButton = 2;
inline constexpr std::uint32_t kMiddleButton = 4;

// A pointer went down (a click or a touch).
struct PointerEvent {
    double x = 0;  // device pixels from the view's top-left corner
    double y = 0;
    PointerKind kind = PointerKind::mouse;
    std::uint32_t buttons = 0;  // the buttons held, the one just pressed included
};

// A wheel or trackpad scroll at a point of the view.
struct ScrollEvent {
    double x = 0;  // device pixels, as PointerEvent
    double y = 0;
    // The scroll's movement: dy below 0 scrolls up (back towards the start),
    // above 0 down; dx likewise to the left and right.
    double dx = 0;
    double dy = 0;
};

// What the platform's text entry did to the application's text field while
// TextInput is started.
struct TextEdit {
    enum class Kind : std::uint8_t {
        insert,          // text was typed (a key, an on-screen keyboard, an input method)
        deleteBackward,  // Backspace
        submit,          // Enter, or the on-screen keyboard's action key
    };
    Kind kind = Kind::insert;
    std::string text;  // insert: the text typed (UTF-8)
};

// The size of the view the application fills.
struct ViewMetrics {
    int width = 0;   // device pixels
    int height = 0;  // device pixels
    // Device pixels per device-independent unit: 1 on a plain desktop, above
    // 1 where the platform scales windows.
    double devicePixelRatio = 1;
    // Device pixels at the bottom covered by an on-screen keyboard; 0 on a
    // desktop.
    int bottomInset = 0;

    friend bool operator==(const ViewMetrics&, const ViewMetrics&) = default;
};

// ============================================================================
// Services (application -> embedder)
// ============================================================================

// A one-shot timer or a frame ticker that has been started. Destroying the
// handle cancels it, so an owner that goes away takes its timers with it.
class Timer {
  public:
    virtual ~Timer() = default;
    // After cancel the callback never runs. Cancelling twice, or after the
    // timer fired, does nothing.
    virtual void cancel() = 0;
    // Started and neither fired nor cancelled (a ticker: not cancelled).
    virtual bool active() const = 0;
};

// The embedder's timer queue and frame clock, on the loop's thread.
class Scheduler {
  public:
    virtual ~Scheduler() = default;

    // Runs fire once, delay after now (a delay of 0 or below: at the next turn
    // of the loop, never inside this call).
    virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                              std::function<void()> fire) = 0;

    // What a ticker answers each frame: the time since it started at which it
    // next needs a frame, or none for the very next frame. A program at rest
    // draws nothing, so the embedder sleeps until then (or until an event or a
    // timer comes first, which is drawn and calls the ticker anyway).
    using NextFrame = std::optional<std::chrono::milliseconds>;

    // Calls onFrame before every frame the embedder draws, with the time since
    // the ticker started (never less than the time it gave before).
    virtual std::unique_ptr<Timer> startTicker(
        std::function<NextFrame(std::chrono::milliseconds elapsed)> onFrame) = 0;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Reads the clipboard's plain text and gives it to done later on the
    // loop's thread; none when the clipboard holds no text or cannot be read.
    virtual void readText(std::function<void(std::optional<std::string>)> done) = 0;
};

class ExitControl {
  public:
    virtual ~ExitControl() = default;
    // Asks for the application to end, as closing the window does. The
    // embedder answers later, outside this call: it asks App::exitRequested,
    // and ends the loop only when that gives true. Asking again while an
    // answer is due asks once.
    virtual void requestExit() = 0;
};

// The platform's text entry: where an on-screen keyboard or an input method
// types, and on a desktop the keyboard's typed text.
class TextInput {
  public:
    virtual ~TextInput() = default;
    // The application's text field has taken the focus. From now on a key that
    // types text comes only as that text (TextEdit insert), Backspace and Enter
    // only as edits; other keys (arrows, Escape, Page Up and Down, function
    // keys, keys with Control or Meta) still come as key events. A platform with
    // an on-screen keyboard shows it; starting again while started asks for it
    // again (the user may have put it away).
    virtual void start() = 0;
    // The field has let the focus go: typed text comes as the characters of
    // key events again, and an on-screen keyboard hides.
    virtual void stop() = 0;
};

// ============================================================================
// The entry point (embedder -> application)
// ============================================================================

struct AppImports {
    int apiVersion = kAppApiVersion;
    // The program's arguments after its name, in UTF-8: byte for byte on
    // Linux, converted from the wide command line on Windows; none is made
    // empty and none is dropped.
    std::vector<std::string> arguments;
    // The packaged assets: an asset's name is its path below this folder
    // (assets/ui/layout.json).
    std::filesystem::path bundleFolder;
    // ICU's data, for a platform whose ICU has none of its own (Windows):
    // loaded before anything else runs. Empty: ICU brings its data.
    std::filesystem::path icuDataFile;
    std::shared_ptr<MainThread> mainThread;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<ExitControl> exitControl;
    // None: the platform has no text entry of its own, and the application's
    // text field never takes the focus.
    std::shared_ptr<TextInput> textInput;
    ViewMetrics view;  // the view's size when the application starts
    // The system's handle of the view's window where the application shows
    // system dialogs of its own (an HWND on Windows, whose file choosers are
    // owned by the top-level window holding it); null elsewhere.
    void* nativeView = nullptr;
};

// What to show: a picture, enlarged by a whole number with nearest sampling
// and placed at a whole device pixel, on a plain backdrop.
struct Frame {
    // Owned by the application; valid until the next App call. None: the
    // backdrop alone.
    const Image* picture = nullptr;
    // Raised whenever the picture's pixels or its placement change; a frame
    // of the same version shows what the last one showed.
    std::uint64_t version = 0;
    Color backdrop = Color::black();  // fills the view around the picture
    int x = 0;                        // device pixels of the picture's top-left corner
    int y = 0;
    int scale = 1;  // device pixels per picture pixel, each way; at least 1
};

// The application, as the embedder sees it. Made by quillmoorAppMain, called
// only on the loop's thread, destroyed by the embedder (on that thread) when
// the loop has ended and before the library is unloaded.
class App {
  public:
    virtual ~App() = default;

    // The view changed size (the first size came in AppImports::view).
    virtual void resize(const ViewMetrics& view) = 0;
    // A key went down, repeated or up. True when the application acted on it:
    // the embedder then drops any text the same key press still has queued.
    virtual bool key(const KeyEvent& event) = 0;
    // An edit of the text field, while TextInput is started.
    virtual void textEdit(const TextEdit& edit) = 0;
    virtual void pointerDown(const PointerEvent& event) = 0;
    virtual void scroll(const ScrollEvent& event) = 0;
    // The picture to show now. Called once per frame, after the tickers.
    virtual Frame frame() = 0;
    // The window is being closed, or requestExit was called: true lets the
    // application end. The application finishes its duties (stored settings,
    // audio) before it answers.
    virtual bool exitRequested() = 0;
};

// The one symbol data/app.so exports:
//   extern "C" quillmoor::toolkit::App* quillmoorAppMain(const AppImports*);
// Gives the application, or none when it cannot start (another apiVersion,
// a missing service); then it has written one line on standard error.
inline constexpr const char* kAppEntryName = "quillmoorAppMain";
using AppEntry = App* (*)(const AppImports* imports);

}  // namespace quillmoor::toolkit
