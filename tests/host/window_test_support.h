#pragma once

// What the tests of the real program in a real window share: the program
// started as a process, its window found and photographed on the X server,
// and the picture the same code paints headless to compare it with.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/game_screen.h"
#include "engine/core/settings.h"
#include "toolkit/canvas.h"
#include "toolkit/image.h"
#include "toolkit/manual_services.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace quillmoor::testing {

using namespace std::chrono_literals;

// Generous: a loaded two-core machine starting a sanitized build, or wine.
inline constexpr std::chrono::seconds kPatience = 90s;

// The player's settings of a run, stored in the folder's store before the
// program starts: by default no idle pass, which would change the picture by
// itself.
void writeSettings(const std::filesystem::path& folder, Settings settings = Settings{.idle = 0});

// The play screen as the program shows it, painted headless from the same
// assets, settings and arguments.
class HeadlessPlay {
  public:
    HeadlessPlay(const std::filesystem::path& bundle, const std::filesystem::path& store,
                 toolkit::ViewMetrics view, LaunchArguments arguments = {});
    ~HeadlessPlay();

    GameScreen* screen() { return screen_.get(); }
    Boot& boot() { return *boot_; }

    // Every picture the screen shows over a whole cycle of its animation:
    // the tile frames and the cursor's blink in every combination.
    std::vector<toolkit::Image> pictures();

  private:
    std::shared_ptr<toolkit::ManualMainThread> main_ =
        std::make_shared<toolkit::ManualMainThread>();
    std::shared_ptr<toolkit::ManualScheduler> scheduler_ =
        std::make_shared<toolkit::ManualScheduler>();
    std::unique_ptr<Boot> boot_;
    std::unique_ptr<GameScreen> screen_;
};

// A sanitized program checks for leaks when it exits; in a real window that
// check reports what the system's libraries keep (SDL's desktop-bus
// connection, blocks of graphics libraries unloaded at exit), whose stacks no
// suppression can name. The smoke test is about the program's behaviour: the
// application's own code is leak-checked by its tests.
std::string noLeakCheck();

// A started program, ended when the test ends.
class Program {
  public:
    // argv[0] is the program; environment's entries replace the inherited
    // ones of the same name; standard error goes to the file errors.
    Program(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::filesystem::path& errors);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once the program has ended within the time, else none.
    std::optional<int> waitExit(std::chrono::milliseconds patience);
    // Resident memory in kilobytes.
    long residentKb() const;

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Runs a command to its end (found on the PATH); its exit code, -1 when it
// could not run.
int run(std::vector<std::string> argv);

// A top-level window by its title; only a mapped one unless unmapped is asked.
std::optional<Window> findWindow(Display* display, const std::string& title,
                                 bool mappedOnly = true);

// A window's size in pixels.
struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

WindowSize windowSize(Display* display, Window window);

// The window's size once it differs from before and has held still for a
// moment (a window may be sized in steps); none when it keeps its size within
// the time.
std::optional<WindowSize> waitForNewSize(Display* display, Window window, WindowSize before);

// The window's pixels as straight opaque colours, row by row; none (0 by 0)
// when X gives none, as for a window that lies partly off its screen.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        return rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

Screenshot screenshot(Display* display, Window window);

// The window shows the picture: every logical pixel a uniform block of its
// colour at the viewport's place, and the letterbox around it in the colour.
// Pixels inside `skip` (logical) are not compared.
bool shows(const Screenshot& shot, const QuillmoorViewport& viewport, const toolkit::Image& picture,
           toolkit::Color letterbox, const std::optional<toolkit::Rect>& skip = std::nullopt);

// The screenshot's logical picture (the top-left pixel of each block), for
// looking at when a match fails.
void writeLogical(const Screenshot& shot, const QuillmoorViewport& viewport, int width, int height,
                  const std::filesystem::path& file);

// Waits until the window shows one of the pictures (the headless screen's
// viewport and letterbox), pixels inside skip left out. On success the
// screenshot goes to $QUILLMOOR_SMOKE_SHOTS/smoke_<what>.png when that is set;
// on failure to failures/smoke_<what>.png, with a test failure that says so
// and adds why.
bool waitToShow(Display* display, Window window, HeadlessPlay& headless,
                const std::vector<toolkit::Image>& pictures, const std::string& what,
                const std::filesystem::path& failures, const std::string& why,
                const std::optional<toolkit::Rect>& skip = std::nullopt);

// What of the title screen the headless screen cannot show as the program
// does: a title map that wraps pans with the program's own clock, which the
// headless one cannot follow; then its scene (in logical pixels). None when
// the title stands still.
std::optional<toolkit::Rect> titleSceneToSkip(HeadlessPlay& headless);

// Closes the window as a window manager does.
void closeWindow(Display* display, Window window);

// Maximises the window as a window manager does (xvfb-run has none): the
// state set, then the window made the screen's size.
void maximiseAsWindowManager(Display* display, Window window);

// A file's whole text ("" when it cannot be read).
std::string fileText(const std::filesystem::path& file);

}  // namespace quillmoor::testing
