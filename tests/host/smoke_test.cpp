// The real program in a real window: starts quillmoor_engine on the X server
// of xvfb-run (a fixed screen at 96 DPI), waits until the window shows the
// title screen that the same code paints headless, starts a new game with N,
// sends arrow keys, a letter command and a wheel step, waits for the frame
// after each, closes the window, expects exit code 0 and finds the changed
// setting in the store on disk.
//
// Run by CTest as: xvfb-run -a -s "-screen 0 1600x900x24 -dpi 96" smoke_tests
// <program>. Without a display it is skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/boot.h"
#include "app/game_screen.h"
#include "audio/recording_audio_service.h"
#include "data/json.h"
#include "persistence/prefs_stores.h"
#include "tests/support/temp_dir.h"
#include "toolkit/manual_services.h"
#include "toolkit/png.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string gProgram;  // the program under test, from the command line

// Generous: a loaded two-core machine starting a sanitized build.
constexpr auto kPatience = 90s;

// The player's settings of both runs: no idle pass, which would change the
// picture by itself.
void writeSettings(const std::filesystem::path& folder) {
    auto main = std::make_shared<toolkit::ManualMainThread>();
    Preferences preferences(folder, main);
    Settings settings;
    settings.idle = 0;
    PrefsSettingsStore::open(preferences)->write(settings.encode());
    ASSERT_TRUE(preferences.flush(10s));
}

// The play screen as the program shows it, painted headless from the same
// assets and settings.
class HeadlessPlay {
  public:
    HeadlessPlay(const std::filesystem::path& bundle, const std::filesystem::path& store,
                 toolkit::ViewMetrics view) {
        AppEnvironment environment;
        environment.assets = std::make_shared<toolkit::DirectoryAssetBundle>(bundle.string());
        environment.mainThread = main_;
        environment.preferences = std::make_shared<Preferences>(store, main_);
        environment.audio = std::make_shared<RecordingAudioService>();
        boot_ = std::make_unique<Boot>(environment, LaunchArguments{}, [] {});
        boot_->start();
        EXPECT_TRUE(main_->runUntil([&] { return boot_->resources() || boot_->error(); }, 60s));
        if (!boot_->resources()) return;
        screen_ = std::make_unique<GameScreen>(
            boot_->resources(), [this] { return boot_->createGame(); },
            [](const ModuleRequest&, std::function<void(std::optional<std::string>)>) {},
            boot_->screenStartMessage(),
            ScreenServices{scheduler_, std::make_shared<toolkit::MemoryClipboard>(main_),
                           std::make_shared<toolkit::RecordingExitControl>()},
            view);
    }
    ~HeadlessPlay() {
        screen_.reset();
        if (boot_) boot_->dispose();
    }

    GameScreen* screen() { return screen_.get(); }

    // Every picture the screen shows over a whole cycle of its animation:
    // the tile frames and the cursor's blink in every combination.
    std::vector<toolkit::Image> pictures() {
        std::vector<toolkit::Image> seen;
        std::uint64_t version = 0;
        for (int step = 0; step < 400; ++step) {  // 20 s of frames
            scheduler_->advance(50ms);
            scheduler_->frame();
            const toolkit::Frame frame = screen_->frame();
            if (step > 0 && frame.version == version) continue;
            version = frame.version;
            if (std::find(seen.begin(), seen.end(), *frame.picture) == seen.end())
                seen.push_back(*frame.picture);
        }
        return seen;
    }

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
std::string noLeakCheck() {
    std::string options = "ASAN_OPTIONS=";
    if (const char* own = std::getenv("ASAN_OPTIONS")) options += std::string(own) + ":";
    return options + "detect_leaks=0";
}

// A started program, ended when the test ends.
class Program {
  public:
    Program(const std::string& path, const std::vector<std::string>& environment,
            const std::filesystem::path& errors) {
        // The given variables replace the inherited ones of the same name.
        auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const std::string& given) { return name(given) == name(entry); }))
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    // The exit status once the program has ended within the time, else none.
    std::optional<int> waitExit(std::chrono::milliseconds patience) {
        const auto end = Clock::now() + patience;
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    // Resident memory in kilobytes.
    long residentKb() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
        return -1;
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

int run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The top-level window titled so, once it is mapped.
std::optional<Window> findWindow(Display* display, const std::string& title) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            XWindowAttributes attributes;
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// The window's pixels as straight opaque colours, row by row.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        return rgb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

Screenshot screenshot(Display* display, Window window) {
    Screenshot shot;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return shot;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.resize(std::size_t(shot.width) * std::size_t(shot.height));
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            auto channel = [pixel](unsigned long mask) {
                if (!mask) return 0u;
                int shift = 0;
                while (!((mask >> shift) & 1))
                    ++shift;
                const unsigned long value = (pixel & mask) >> shift;
                const unsigned long max = mask >> shift;
                return unsigned(value * 255 / max);
            };
            shot.rgb[std::size_t(y) * std::size_t(shot.width) + std::size_t(x)] =
                channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                channel(image->blue_mask);
        }
    XDestroyImage(image);
    return shot;
}

// The window shows the picture: every logical pixel a uniform block of its
// colour at the viewport's place, and the letterbox around it in the colour.
// Pixels inside `skip` (logical) are not compared.
bool shows(const Screenshot& shot, const QuillmoorViewport& viewport, const toolkit::Image& picture,
           toolkit::Color letterbox, const std::optional<toolkit::Rect>& skip) {
    const int s = viewport.scale();
    const int left = viewport.left(), top = viewport.top();
    if (shot.width < left + picture.width() * s || shot.height < top + picture.height() * s)
        return false;
    for (int ly = 0; ly < picture.height(); ++ly)
        for (int lx = 0; lx < picture.width(); ++lx) {
            if (skip && lx >= skip->x && lx < skip->right() && ly >= skip->y &&
                ly < skip->bottom())
                continue;
            const toolkit::Color c = picture.colorAt(lx, ly);
            const std::uint32_t want =
                std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | c.b();
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx)
                    if (shot.at(left + lx * s + dx, top + ly * s + dy) != want) return false;
        }
    const std::uint32_t box =
        std::uint32_t(letterbox.r()) << 16 | std::uint32_t(letterbox.g()) << 8 | letterbox.b();
    for (int y = 0; y < shot.height; y += 7)
        for (int x = 0; x < shot.width; x += 7) {
            const bool inside = x >= left && x < left + picture.width() * s && y >= top &&
                                y < top + picture.height() * s;
            if (!inside && shot.at(x, y) != box) return false;
        }
    return true;
}

// The screenshot's logical picture (the top-left pixel of each block), for
// looking at when a match fails.
void writeLogical(const Screenshot& shot, const QuillmoorViewport& viewport, int width, int height,
                  const std::filesystem::path& file) {
    toolkit::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = viewport.left() + x * viewport.scale(),
                      sy = viewport.top() + y * viewport.scale();
            if (sx >= shot.width || sy >= shot.height) continue;
            const std::uint32_t v = shot.at(sx, sy);
            image.setColor(
                x, y,
                toolkit::Color::rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)));
        }
    if (auto bytes = toolkit::encodePng(image)) {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
}

// Closes the window as a window manager does.
void closeWindow(Display* display, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
}

TEST(Smoke, ThePlayerSeesThePlayScreenMovesAndClosesTheWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    const std::filesystem::path bundle =
        std::filesystem::path(gProgram).parent_path() / "data" / "bundle";

    testing::TempDir store, headlessStore;
    writeSettings(store.path());
    writeSettings(headlessStore.path());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const std::filesystem::path errors = store.path() / "stderr.txt";
    auto errorText = [&] {
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    const auto started = Clock::now();
    // The first key starts the audio: through the mixer's silent driver, so
    // that the real engine plays whatever the machine's sound devices are.
    Program program(gProgram,
                    {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck(), "SDL_AUDIODRIVER=dummy"},
                    errors);
    ASSERT_GT(program.pid(), 0);

    std::optional<Window> window;
    while (!window && Clock::now() < started + kPatience && !program.waitExit(0ms)) {
        window = findWindow(display, "Quillmoor Engine");
        if (!window) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(window) << "no window; the program said:\n" << errorText();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    // 96 DPI: the window's own size and place, unscaled.
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.y, 10);

    const toolkit::ViewMetrics view{.width = attributes.width, .height = attributes.height};
    HeadlessPlay headless(bundle, headlessStore.path(), view);
    ASSERT_NE(headless.screen(), nullptr);
    const QuillmoorViewport& viewport = headless.screen()->viewport();
    const toolkit::Color letterbox = headless.screen()->layout().color("letterbox");

    auto waitFor = [&](const std::vector<toolkit::Image>& pictures, const std::string& what,
                       std::optional<toolkit::Rect> skip = std::nullopt) {
        Screenshot shot;
        const auto start = Clock::now();
        while (Clock::now() < start + kPatience) {
            shot = screenshot(display, *window);
            for (const toolkit::Image& picture : pictures) {
                if (!shows(shot, viewport, picture, letterbox, skip)) continue;
                // To look at what the player saw: QUILLMOOR_SMOKE_SHOTS=<folder>.
                if (const char* folder = std::getenv("QUILLMOOR_SMOKE_SHOTS"))
                    writeLogical(shot, viewport, picture.width(), picture.height(),
                                 std::filesystem::path(folder) / ("smoke_" + what + ".png"));
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        const auto file =
            std::filesystem::path(gProgram).parent_path() / ("smoke_" + what + ".png");
        writeLogical(shot, viewport, pictures.front().width(), pictures.front().height(), file);
        ADD_FAILURE() << "the window never showed " << what << " (its picture is in " << file
                      << "); the program said:\n"
                      << errorText();
        return false;
    };

    // The title screen. A title map that wraps pans with the program's own
    // clock, which the headless one cannot follow: then its scene is left
    // out of the comparison.
    const std::optional<TitleView> title = headless.screen()->titleView();
    ASSERT_TRUE(title) << "the game does not open on its title";
    std::optional<toolkit::Rect> scene;
    if (title->pan) {
        const ScreenLayout& layout = headless.screen()->layout();
        const CellRect area = layout.titleScene();
        scene = toolkit::Rect{layout.originX() + 8.0 * area.col,
                              layout.originY() + 8.0 * area.row, 8.0 * area.cols,
                              8.0 * area.rows};
    }
    ASSERT_TRUE(waitFor(headless.pictures(), "title", scene));
    std::printf(
        "title after %lld ms\n",
        (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
            .count());

    // The keys go to the window the pointer is in and that has the focus.
    XWarpPointer(display, None, *window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
    XSetInputFocus(display, *window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    // One action a call: a call that fails (it could not reach the server)
    // has sent nothing and is tried again.
    auto xdotool = [&](std::vector<std::string> action) {
        int status = -1;
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), action.begin(), action.end());
        for (int attempt = 0; attempt < 3 && status != 0; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(200ms);
            status = run(command);
        }
        return status == 0;
    };

    // N: a new game. Without character creation it begins at once with the
    // module's own party.
    ASSERT_TRUE(xdotool({"key", "n"})) << "xdotool could not press n";
    headless.screen()->send(CharInput{"n"});
    ASSERT_FALSE(headless.screen()->runningGame().menuPage);
    ASSERT_TRUE(waitFor(headless.pictures(), "new_game"));

    for (const char* key : {"Right", "Down"})
        ASSERT_TRUE(xdotool({"key", key})) << "xdotool could not press " << key;
    headless.screen()->send(DirectionInput{Direction::east});
    headless.screen()->send(DirectionInput{Direction::south});
    ASSERT_TRUE(waitFor(headless.pictures(), "after_arrows"));

    // More steps, until the log holds more than its area shows; then a letter
    // command (V: the sound off, which the settings store keeps) and a step of
    // the wheel up, which shows the lines above.
    Game& game = headless.screen()->runningGame();
    for (int step = 0; step < 20 && int(game.log.lines().size()) <= game.log.rows(); ++step) {
        const bool west = step % 2 == 0;
        ASSERT_TRUE(xdotool({"key", west ? "Left" : "Right"}));
        headless.screen()->send(DirectionInput{west ? Direction::west : Direction::east});
    }
    ASSERT_GT(int(game.log.lines().size()), game.log.rows());
    ASSERT_TRUE(xdotool({"key", "v"}));
    headless.screen()->send(CharInput{"v"});
    ASSERT_FALSE(game.settings.sound);
    ASSERT_TRUE(waitFor(headless.pictures(), "after_letter"));
    ASSERT_TRUE(xdotool({"click", "4"}));  // the wheel turned up once
    headless.screen()->onScroll(toolkit::ScrollEvent{.x = attributes.width / 2.0,
                                                     .y = attributes.height / 2.0,
                                                     .dy = -1});
    ASSERT_GT(game.log.scrollBack(), 0);
    ASSERT_TRUE(waitFor(headless.pictures(), "after_wheel"));

    const long kb = program.residentKb();
    std::printf("resident memory while playing: %.1f MB\n", kb / 1024.0);

    closeWindow(display, *window);
    const std::optional<int> code = program.waitExit(30s);
    ASSERT_TRUE(code) << "the program did not end after its window was closed";
    EXPECT_EQ(*code, 0) << errorText();
    XCloseDisplay(display);

    // What the player changed outlives the window: the store on disk holds it.
    auto main = std::make_shared<toolkit::ManualMainThread>();
    Preferences preferences(store.path(), main);
    const Settings stored = Settings::decode(PrefsSettingsStore::open(preferences)->read(), false);
    EXPECT_FALSE(stored.sound);
    EXPECT_EQ(stored.idle, 0);
}

// ----------------------------------------------------------------------
// Saving in the real program

// The program started on a store of its own, its window found and given the
// keys once the title screen shows (anything but the boot screen's black),
// and a new game begun with N.
class SavingProgram {
  public:
    explicit SavingProgram(const testing::TempDir& store)
        : store_(store),
          errors_(store.path() / "stderr.txt"),
          settings_((writeSettings(store.path()), true)),
          program_(gProgram, {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()}, errors_) {
        display_ = XOpenDisplay(nullptr);
    }
    ~SavingProgram() {
        if (display_) XCloseDisplay(display_);
    }

    // The window, showing the play screen and holding the keyboard focus.
    bool ready() {
        if (!display_ || program_.pid() <= 0) return false;
        const auto started = Clock::now();
        while (!window_ && Clock::now() < started + kPatience && !program_.waitExit(0ms)) {
            window_ = findWindow(display_, "Quillmoor Engine");
            if (!window_) std::this_thread::sleep_for(50ms);
        }
        if (!window_) return false;
        bool drawn = false;
        while (!drawn && Clock::now() < started + kPatience) {
            const Screenshot shot = screenshot(display_, *window_);
            drawn = std::any_of(shot.rgb.begin(), shot.rgb.end(),
                                [](std::uint32_t rgb) { return rgb != 0; });
            if (!drawn) std::this_thread::sleep_for(100ms);
        }
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, *window_, &attributes);
        XWarpPointer(display_, None, *window_, 0, 0, 0, 0, attributes.width / 2,
                     attributes.height / 2);
        XSetInputFocus(display_, *window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        if (drawn) press({"n"});
        return drawn && !::testing::Test::HasFatalFailure();
    }
    void press(std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            int status = -1;
            for (int attempt = 0; attempt < 3 && status != 0; ++attempt) {
                if (attempt > 0) std::this_thread::sleep_for(200ms);
                status = run({"xdotool", "key", key});
            }
            ASSERT_EQ(status, 0) << "xdotool could not press " << key;
        }
    }
    // The text of the built-in module's slot in the store file, as another
    // program reads it, once it is there.
    std::optional<std::string> slotText(int slot, std::chrono::milliseconds patience = 0ms) {
        const auto end = Clock::now() + patience;
        for (;;) {
            auto main = std::make_shared<toolkit::ManualMainThread>();
            std::optional<std::string> text =
                KeyValueStore::open(store_.path(), main)->get("save.brinehollow." +
                                                             std::to_string(slot));
            if (text || Clock::now() >= end) return text;
            std::this_thread::sleep_for(100ms);
        }
    }
    void close() { closeWindow(display_, *window_); }
    Program& program() { return program_; }
    std::string errorText() const {
        std::ifstream in(errors_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    const testing::TempDir& store_;
    std::filesystem::path errors_;
    bool settings_;  // written before the program starts
    Program program_;
    Display* display_ = nullptr;
    std::optional<Window> window_;
};

// The turn a save's text was made on.
std::int64_t savedTurn(const std::string& text) {
    std::optional<Json> doc = parseJson(text).value;
    return doc && doc->contains("turn") ? (*doc)["turn"].get<std::int64_t>() : -1;
}

TEST(Smoke, QSavesTheGameIntoTheStoreFileAndASaveJustBeforeClosingIsKept) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    testing::TempDir store;
    SavingProgram program(store);
    ASSERT_TRUE(program.ready()) << program.errorText();

    // Slot 1, then play on.
    program.press({"q", "1"});
    const std::optional<std::string> first = program.slotText(0, kPatience);
    ASSERT_TRUE(first) << program.errorText();
    program.press({"n", "space"});
    // Slot 1 again: replaced after Y, then play on.
    program.press({"q", "1", "y"});
    std::optional<std::string> second;
    for (const auto end = Clock::now() + kPatience;
         Clock::now() < end && (!second || second == first);)
        second = program.slotText(0, 100ms);
    ASSERT_NE(second, first) << program.errorText();
    EXPECT_EQ(savedTurn(*second), savedTurn(*first) + 1);
    program.press({"n"});
    // Slot 2, and the window closed at once: the exit waits for the write.
    program.press({"q", "2"});
    program.close();
    const std::optional<int> code = program.program().waitExit(30s);
    ASSERT_TRUE(code) << "the program did not end after its window was closed";
    EXPECT_EQ(*code, 0) << program.errorText();
    EXPECT_EQ(program.slotText(0), second);
    const std::optional<std::string> last = program.slotText(1);
    ASSERT_TRUE(last);
    EXPECT_EQ(savedTurn(*last), savedTurn(*second));
}

TEST(Smoke, SigtermEndsTheProgramAsClosingDoesWithTheSaveStored) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    testing::TempDir store;
    SavingProgram program(store);
    ASSERT_TRUE(program.ready()) << program.errorText();
    program.press({"q", "3"});
    // Long enough for the keys to reach the program, not for a loaded
    // machine to finish the save.
    std::this_thread::sleep_for(50ms);
    ::kill(program.program().pid(), SIGTERM);
    const std::optional<int> code = program.program().waitExit(30s);
    ASSERT_TRUE(code) << "the program did not end on SIGTERM";
    EXPECT_EQ(*code, 0) << program.errorText();
    EXPECT_TRUE(program.slotText(2)) << program.errorText();
}

TEST(Smoke, TheWindowScalesByTheDesktopsDpiSetting) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // What a desktop at 125 % sets for its X programs.
    const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
    const std::string setting = "Xft.dpi:\t120\n";
    XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(setting.data()), int(setting.size()));
    XSync(display, False);

    testing::TempDir store;
    const std::filesystem::path errors = store.path() / "stderr.txt";
    const auto started = Clock::now();
    Program program(gProgram, {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()}, errors);
    std::optional<Window> window;
    while (!window && Clock::now() < started + kPatience && !program.waitExit(0ms)) {
        window = findWindow(display, "Quillmoor Engine");
        if (!window) std::this_thread::sleep_for(50ms);
    }
    XDeleteProperty(display, DefaultRootWindow(display), resources);
    XSync(display, False);
    ASSERT_TRUE(window);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    EXPECT_EQ(attributes.width, 1600);
    EXPECT_EQ(attributes.height, 900);
    EXPECT_EQ(attributes.x, 12);
    EXPECT_EQ(attributes.y, 12);
    closeWindow(display, *window);
    EXPECT_EQ(program.waitExit(30s), 0) << [&] {
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }();
    XCloseDisplay(display);
}

TEST(Smoke, WithoutAWindowTheProgramSaysSoAndExitsWith1) {
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    testing::TempDir store;
    const std::filesystem::path errors = store.path() / "stderr.txt";
    Program program(gProgram,
                    {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11",
                     "QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()},
                    errors);
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(program.waitExit(kPatience), 1);
    std::ifstream in(errors);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "Failed to create view controller.");
}

}  // namespace
}  // namespace quillmoor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) quillmoor::gProgram = argv[1];
    return RUN_ALL_TESTS();
}
