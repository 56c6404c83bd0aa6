// The real program in a real window: starts quillmoor_engine on the X server
// of xvfb-run (a fixed screen at 96 DPI), waits until the window shows the
// title screen that the same code paints headless, starts a new game with N,
// makes a character by keys, sends arrow keys, a letter command and a wheel
// step, waits for the frame after each, closes the window, expects exit code 0
// and finds the changed setting in the store on disk. Other tests: saving,
// SIGTERM, the window's size by the desktop's DPI and the picture following
// the window as it is resized and maximised.
//
// Run by CTest as: xvfb-run -a -s "-screen 0 1600x900x24 -dpi 96" smoke_tests
// <program>. Without a display it is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "data/json.h"
#include "persistence/prefs_stores.h"
#include "tests/host/window_test_support.h"
#include "tests/support/temp_dir.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using namespace quillmoor::testing;
using Clock = std::chrono::steady_clock;

std::string gProgram;  // the program under test, from the command line

// The folder of the program under test: its bundle lies in data/bundle below
// it, and the pictures of a failed comparison go into it.
std::filesystem::path programFolder() {
    return std::filesystem::path(gProgram).parent_path();
}

// The program's store and the headless screen's, each holding the test's
// settings before either is read.
struct SettingsStores {
    testing::TempDir program, headless;
    SettingsStores() {
        writeSettings(program.path());
        writeSettings(headless.path());
    }
};

// The program's window once it is shown; none when the program ends or the
// time runs out first.
std::optional<Window> waitForWindow(Display* display, Program& program) {
    const auto started = Clock::now();
    std::optional<Window> window;
    while (!window && Clock::now() < started + kPatience && !program.waitExit(0ms)) {
        window = findWindow(display, "Quillmoor Engine");
        if (!window) std::this_thread::sleep_for(50ms);
    }
    return window;
}

TEST(Smoke, ThePlayerSeesThePlayScreenMovesAndClosesTheWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    const SettingsStores stores;
    const testing::TempDir& store = stores.program;

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const std::filesystem::path errors = store.path() / "stderr.txt";
    auto errorText = [&] { return fileText(errors); };

    const auto started = Clock::now();
    // The first key starts the audio: through the mixer's silent driver, so
    // that the real engine plays whatever the machine's sound devices are.
    Program program({gProgram},
                    {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck(), "SDL_AUDIODRIVER=dummy"},
                    errors);
    ASSERT_GT(program.pid(), 0);

    const std::optional<Window> window = waitForWindow(display, program);
    ASSERT_TRUE(window) << "no window; the program said:\n" << errorText();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    // 96 DPI: the window's own size and place, unscaled.
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.y, 10);

    const toolkit::ViewMetrics view{.width = attributes.width, .height = attributes.height};
    HeadlessPlay headless(programFolder() / "data" / "bundle", stores.headless.path(), view);
    ASSERT_NE(headless.screen(), nullptr);
    auto waitFor = [&](const std::vector<toolkit::Image>& pictures, const std::string& what,
                       std::optional<toolkit::Rect> skip = std::nullopt) {
        return waitToShow(display, *window, headless, pictures, what, programFolder(),
                          "the program said:\n" + errorText(), skip);
    };

    ASSERT_TRUE(waitFor(headless.pictures(), "title", titleSceneToSkip(headless)));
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

    // N: a new game, whose character the player makes by keys: the intro
    // pages, a typed name, the sex, the questionnaire's three answers and Y.
    // The name is typed as text: each letter must show once.
    ASSERT_TRUE(xdotool({"key", "n"})) << "xdotool could not press n";
    headless.screen()->send(CharInput{"n"});
    const Game& made = headless.screen()->runningGame();
    ASSERT_TRUE(made.creation) << "N does not start character creation";
    ASSERT_TRUE(waitFor(headless.pictures(), "creation_intro"));
    while (made.creation && made.creation->step() == CreationStep::intro) {
        ASSERT_TRUE(xdotool({"key", "Return"}));
        headless.screen()->send(kConfirmInput);
    }
    ASSERT_TRUE(xdotool({"type", "Tamsin"}));
    for (const char* letter : {"T", "a", "m", "s", "i", "n"})
        headless.screen()->send(CharInput{letter});
    ASSERT_EQ(made.creation->name, "Tamsin");
    ASSERT_TRUE(waitFor(headless.pictures(), "creation_name"));
    for (const char* key : {"Return", "f", "a", "b", "c"})
        ASSERT_TRUE(xdotool({"key", key})) << "xdotool could not press " << key;
    headless.screen()->send(kConfirmInput);
    for (const char* key : {"f", "a", "b", "c"})
        headless.screen()->send(CharInput{key});
    ASSERT_EQ(made.creation->step(), CreationStep::confirm);
    ASSERT_TRUE(waitFor(headless.pictures(), "creation_confirm"));
    // Y begins play with the module's introduction scene, which Esc skips
    // once the log's pages it filled are turned: all the keys in one go,
    // before the scene's first timed step.
    headless.screen()->send(CharInput{"y"});
    ASSERT_FALSE(made.creation);
    std::vector<std::string> keys = {"key", "y"};
    for (int i = 0; i < 10 && made.cutscene; ++i) {
        headless.screen()->send(kCancelInput);
        keys.push_back("Escape");
    }
    ASSERT_FALSE(made.cutscene);
    ASSERT_TRUE(xdotool(keys));
    ASSERT_EQ(made.party.members.front().name, "Tamsin");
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

// The program's window among those of the same title: the one whose
// _NET_WM_PID (set by SDL) is the program's.
std::optional<Window> windowOf(Display* display, pid_t pid) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return std::nullopt;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data && format == 32 && items == 1) {
            if (static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = children[i];
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// The program started on a store of its own (or one it shares with another
// copy), its window found and given the keys once the title screen shows
// (anything but the boot screen's black), and a new game begun with N and a
// character made.
class SavingProgram {
  public:
    explicit SavingProgram(const testing::TempDir& store, const std::string& name = "program")
        : store_(store),
          errors_(store.path() / (name + ".stderr.txt")),
          settings_((writeSettings(store.path()), true)),
          program_({gProgram}, {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()}, errors_) {
        display_ = XOpenDisplay(nullptr);
    }
    ~SavingProgram() {
        if (display_) XCloseDisplay(display_);
    }

    // The window, drawn: the program has read its store by then. Another
    // copy's window over it would hide its picture.
    bool shown() {
        if (drawn_) return true;
        if (!display_ || program_.pid() <= 0) return false;
        const auto started = Clock::now();
        while (!window_ && Clock::now() < started + kPatience && !program_.waitExit(0ms)) {
            window_ = windowOf(display_, program_.pid());
            if (!window_) std::this_thread::sleep_for(50ms);
        }
        if (!window_) return false;
        while (!drawn_ && Clock::now() < started + kPatience) {
            const Screenshot shot = screenshot(display_, *window_);
            drawn_ = std::any_of(shot.rgb.begin(), shot.rgb.end(),
                                 [](std::uint32_t rgb) { return rgb != 0; });
            if (!drawn_) std::this_thread::sleep_for(100ms);
        }
        return drawn_;
    }
    // The window, showing the play screen and holding the keyboard focus.
    bool ready() {
        if (!shown()) return false;
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, *window_, &attributes);
        // Another copy's window may lie over this one.
        XRaiseWindow(display_, *window_);
        XWarpPointer(display_, None, *window_, 0, 0, 0, 0, attributes.width / 2,
                     attributes.height / 2);
        XSetInputFocus(display_, *window_, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        // A new game with a character made in haste; the second Enter is
        // for an intro of two pages, and does nothing on the name page. Esc
        // turns the log's pages of the introduction scene, then skips it;
        // one left over does nothing in play.
        press({"n", "Return", "Return", "k", "i", "t", "Return", "m", "a", "a", "a", "y", "Escape",
               "Escape", "Escape", "Escape", "Escape"});
        return !::testing::Test::HasFatalFailure();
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
    std::string errorText() const { return fileText(errors_); }

  private:
    const testing::TempDir& store_;
    std::filesystem::path errors_;
    bool settings_;  // written before the program starts
    Program program_;
    Display* display_ = nullptr;
    std::optional<Window> window_;
    bool drawn_ = false;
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

// Two copies on one store, both started before either saves: the second
// sees the first's save in slot 1 and asks before it would replace it.
TEST(Smoke, ASecondCopyAsksBeforeWritingOverTheFirstsSave) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    testing::TempDir store;
    // The second is started once the first shows, so that each window is
    // seen drawn before another covers it.
    SavingProgram first(store, "first");
    ASSERT_TRUE(first.shown()) << first.errorText();
    SavingProgram second(store, "second");
    ASSERT_TRUE(second.shown()) << second.errorText();

    ASSERT_TRUE(first.ready()) << first.errorText();
    first.press({"q", "1"});
    const std::optional<std::string> saved = first.slotText(0, kPatience);
    ASSERT_TRUE(saved) << first.errorText();

    // N to "Replace it (Y/N)?", then slot 2, which is free.
    ASSERT_TRUE(second.ready()) << second.errorText();
    second.press({"q", "1", "n", "q", "2"});
    ASSERT_TRUE(second.slotText(1, kPatience)) << second.errorText();
    EXPECT_EQ(second.slotText(0), saved);

    for (SavingProgram* program : {&first, &second}) {
        program->close();
        const std::optional<int> code = program->program().waitExit(30s);
        ASSERT_TRUE(code) << "the program did not end after its window was closed";
        EXPECT_EQ(*code, 0) << program->errorText();
    }
    EXPECT_EQ(second.slotText(0), saved);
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
    Program program({gProgram}, {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()}, errors);
    const std::optional<Window> window = waitForWindow(display, program);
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
    EXPECT_EQ(program.waitExit(30s), 0) << fileText(errors);
    XCloseDisplay(display);
}

// The window resized, made taller than wide (which brings the control pad),
// and maximised as a window manager does it (xvfb-run has none: the state
// set, then the window made the screen's size): at each size the window shows
// what the same code paints headless at that size.
TEST(Smoke, ThePictureFollowsTheWindowsSizeWhenResizedOrMaximised) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    const SettingsStores stores;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const std::filesystem::path errors = stores.program.path() / "stderr.txt";
    Program program({gProgram}, {"QUILLMOOR_STORE_DIR=" + stores.program.str(), noLeakCheck()},
                    errors);
    const std::optional<Window> window = waitForWindow(display, program);
    ASSERT_TRUE(window) << "no window; the program said:\n" << fileText(errors);

    const WindowSize first = windowSize(display, *window);
    HeadlessPlay headless(programFolder() / "data" / "bundle", stores.headless.path(),
                          {.width = first.width, .height = first.height});
    ASSERT_NE(headless.screen(), nullptr);
    const std::optional<toolkit::Rect> scene = titleSceneToSkip(headless);
    const std::filesystem::path failures = programFolder();
    ASSERT_TRUE(waitToShow(display, *window, headless, headless.pictures(), "size_first", failures,
                           "the program said:\n" + fileText(errors), scene));

    const Screen* screen = DefaultScreenOfDisplay(display);
    struct Change {
        std::string what;
        WindowSize size;
        bool maximise;
    };
    for (const Change& change :
         {Change{"resized", {1000, 640}, false}, Change{"portrait", {700, 860}, false},
          Change{"maximised", {WidthOfScreen(screen), HeightOfScreen(screen)}, true}}) {
        SCOPED_TRACE(change.what);
        const WindowSize before = windowSize(display, *window);
        if (change.maximise) {
            maximiseAsWindowManager(display, *window);
        } else {
            XMoveResizeWindow(display, *window, 0, 0, unsigned(change.size.width),
                              unsigned(change.size.height));
            XSync(display, False);
        }
        const std::optional<WindowSize> now = waitForNewSize(display, *window, before);
        ASSERT_TRUE(now) << "the window keeps its size";
        EXPECT_EQ(*now, change.size);
        headless.screen()->resize({.width = now->width, .height = now->height});
        EXPECT_EQ(headless.screen()->padShown(), change.size.height > change.size.width);
        EXPECT_TRUE(waitToShow(display, *window, headless, headless.pictures(),
                               "size_" + change.what, failures,
                               "the program said:\n" + fileText(errors), scene));
    }

    closeWindow(display, *window);
    EXPECT_EQ(program.waitExit(30s), 0) << fileText(errors);
    XCloseDisplay(display);
}

TEST(Smoke, WithoutAWindowTheProgramSaysSoAndExitsWith1) {
    ASSERT_FALSE(gProgram.empty()) << "usage: smoke_tests <path of quillmoor_engine>";
    testing::TempDir store;
    const std::filesystem::path errors = store.path() / "stderr.txt";
    Program program({gProgram},
                    {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11",
                     "QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()},
                    errors);
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(program.waitExit(kPatience), 1);
    const std::string said = fileText(errors);
    EXPECT_EQ(said.substr(0, said.find('\n')), "Failed to create view controller.");
}

}  // namespace
}  // namespace quillmoor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) quillmoor::gProgram = argv[1];
    return RUN_ALL_TESTS();
}
