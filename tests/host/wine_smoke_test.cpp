// The Windows program, quillmoor_engine.exe, under wine on the X server of
// xvfb-run: its window is made hidden and shown with the engine's first
// frame, it shows what the same code paints headless (the frame of the Linux
// program) also after it is resized, maximised or started maximised and at
// 120 DPI, the arrows move the party, arguments reach the application in
// UTF-8 through Windows' splitting of the command line, a save made just
// before the window closes is in the store, the module's music plays in every
// format, the modules page's choosers are the shell's dialogs, and closing the
// window ends the process with 0.
//
// Run (by scripts/cross-windows) as:
//   xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" wine_smoke_tests <program folder> <checks>
// with the folder of quillmoor_engine.exe and the folder holding the Windows
// programs of tests/windows, and with the wine loader in QUILLMOOR_WINE (else
// /usr/lib/wine/wine64). The screen holds the window made at 120 DPI whole:
// X gives no pixels of a window partly off its screen. Wine keeps its prefix
// in a temporary folder, says nothing (WINEDEBUG=-all) and opens no installer
// (mscoree and mshtml left out).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/game/game.h"
#include "persistence/key_value_store.h"
#include "persistence/prefs_stores.h"
#include "tests/host/window_test_support.h"
#include "tests/support/temp_dir.h"
#include "toolkit/manual_services.h"
#include "toolkit/png.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using namespace quillmoor::testing;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

fs::path gFolder;  // the folder of quillmoor_engine.exe, from the command line
fs::path gChecks;  // the folder of the Windows checks, likewise

constexpr const char* kTitle = "Quillmoor Engine";

// The path as a Windows program under wine names it: the whole Linux tree
// is the drive Z:.
std::string windowsPath(const fs::path& path) {
    std::string text = "Z:" + fs::absolute(path).string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// Wine in a prefix of its own, made once for every test of the run; one at
// 96 DPI, another at the DPI a test asks for (the desktop's setting, which
// wine gives as every monitor's).
class Wine {
  public:
    static Wine& instance(int dpi = 96) {
        static std::map<int, std::unique_ptr<Wine>> wines;
        std::unique_ptr<Wine>& wine = wines[dpi];
        if (!wine) wine.reset(new Wine(dpi));
        return *wine;
    }

    const std::string& loader() const { return loader_; }
    bool ready() const { return ready_; }

    // The environment of a program under this wine, with the given entries.
    std::vector<std::string> environment(std::vector<std::string> entries) const {
        entries.push_back("WINEPREFIX=" + prefix_.str());
        entries.push_back("WINEDEBUG=-all");
        entries.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
        return entries;
    }

  private:
    explicit Wine(int dpi) {
        const char* given = std::getenv("QUILLMOOR_WINE");
        loader_ = given && *given ? given : "/usr/lib/wine/wine64";
        // The prefix is made before any program is timed: the first start of
        // wine in a new prefix takes far longer than any program's.
        ready_ = runToEnd({loader_, "wineboot", "--init"});
        if (ready_ && dpi != 96)
            ready_ = runToEnd({loader_, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v",
                               "LogPixels", "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"});
    }

    bool runToEnd(const std::vector<std::string>& argv) {
        Program program(argv, environment({}), prefix_.path() / "setup.txt");
        return program.pid() > 0 && program.waitExit(kPatience * 2) == 0;
    }

    TempDir prefix_;
    std::string loader_;
    bool ready_ = false;
};

// The program started under wine with its arguments; its standard error goes
// to a file of the store's folder. Its audio goes to SDL's silent driver
// unless the environment given says otherwise.
class WindowsProgram {
  public:
    WindowsProgram(const fs::path& store, std::vector<std::string> arguments, int dpi = 96,
                   std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy"})
        : errors_(store / "stderr.txt") {
        const Wine& wine = Wine::instance(dpi);
        std::vector<std::string> argv = {wine.loader(),
                                         (gFolder / "quillmoor_engine.exe").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        start(wine, argv, store, std::move(environment));
    }

    // Started as a shortcut set to run it maximised starts it (through
    // tests/windows/window_sizer.cpp, which ends with the program).
    struct Maximised {};
    WindowsProgram(Maximised, const fs::path& store) : errors_(store / "stderr.txt") {
        const Wine& wine = Wine::instance();
        start(wine,
              {wine.loader(), (gChecks / "window_sizer.exe").string(), "start-maximised",
               windowsPath(gFolder / "quillmoor_engine.exe")},
              store, {"SDL_AUDIODRIVER=dummy"});
    }

    Program& process() { return *program_; }
    std::string said() const { return "the program said:\n" + fileText(errors_); }

  private:
    void start(const Wine& wine, const std::vector<std::string>& argv, const fs::path& store,
               std::vector<std::string> environment) {
        environment.push_back("QUILLMOOR_STORE_DIR=" + windowsPath(store));
        program_ =
            std::make_unique<Program>(argv, wine.environment(std::move(environment)), errors_);
    }

    fs::path errors_;
    std::unique_ptr<Program> program_;
};

class WineSmoke : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run";
        ASSERT_FALSE(gFolder.empty()) << "usage: wine_smoke_tests <folder of quillmoor_engine.exe>";
        ASSERT_TRUE(fs::exists(gFolder / "quillmoor_engine.exe"));
        ASSERT_TRUE(Wine::instance().ready()) << "wine could not make its prefix";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        writeSettings(store_.path());
        writeSettings(headlessStore_.path());
    }
    void TearDown() override {
        if (!display_) return;
        // A program a failed test left behind (one started through another
        // program outlives it) is closed, so that the next test finds no
        // window of its.
        if (std::optional<Window> left = findWindow(display_, kTitle)) {
            closeWindow(display_, *left);
            waitGone(kTitle);
        }
        XCloseDisplay(display_);
    }

    // The headless screen, laid out at the window's size.
    HeadlessPlay headlessAtSizeOf(Window window) {
        const WindowSize size = windowSize(display_, window);
        return HeadlessPlay(gFolder / "data" / "bundle", headlessStore_.path(),
                            {.width = size.width, .height = size.height});
    }

    // The window shows the title screen as the headless screen paints it;
    // what names the picture kept when it does not.
    bool showsTitle(WindowsProgram& program, Window window, HeadlessPlay& headless,
                    const std::string& what) {
        return waitToShow(display_, window, headless, headless.pictures(), what, gFolder,
                          program.said(), titleSceneToSkip(headless));
    }

    // The window once it is shown; hiddenFirst tells whether it was seen
    // made and not shown before that.
    std::optional<Window> waitForWindow(WindowsProgram& program, bool* hiddenFirst = nullptr) {
        const auto start = Clock::now();
        while (Clock::now() < start + kPatience && !program.process().waitExit(0ms)) {
            if (std::optional<Window> shown = findWindow(display_, kTitle)) return shown;
            if (hiddenFirst && findWindow(display_, kTitle, false)) *hiddenFirst = true;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Without a window manager wine's X window is the client area: inside the
    // window's rectangle, with a frame as wide on the left, right and bottom,
    // and the title bar above.
    static void expectWindowAt(const XWindowAttributes& client, int x, int y, int width,
                               int height) {
        const int border = client.x - x;
        EXPECT_GT(border, 0);
        EXPECT_EQ(x + width - (client.x + client.width), border);
        EXPECT_EQ(y + height - (client.y + client.height), border);
        EXPECT_GT(client.y - y, border);
    }

    XWindowAttributes attributes(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return attributes;
    }

    void pressKeys(Window window, const std::vector<std::string>& keys) {
        const XWindowAttributes place = attributes(window);
        XWarpPointer(display_, 0, window, 0, 0, 0, 0, place.width / 2, place.height / 2);
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        for (const std::string& key : keys) {
            int status = -1;
            for (int attempt = 0; attempt < 3 && status != 0; ++attempt) {
                if (attempt > 0) std::this_thread::sleep_for(200ms);
                status = run({"xdotool", "key", key});
            }
            ASSERT_EQ(status, 0) << "xdotool could not press " << key;
        }
    }

    // Types the text into the window as keys.
    void typeText(Window window, const std::string& text) {
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        ASSERT_EQ(run({"xdotool", "type", "--delay", "20", text}), 0)
            << "xdotool could not type " << text;
    }

    // A window of the program's that is not the program's window, such as a
    // chooser, once it is shown; none when it is not within the time.
    std::optional<Window> waitForDialog(WindowsProgram& program, const std::string& title) {
        const auto start = Clock::now();
        while (Clock::now() < start + kPatience && !program.process().waitExit(0ms)) {
            if (std::optional<Window> shown = findWindow(display_, title)) return shown;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    bool waitGone(const std::string& title) {
        for (const auto start = Clock::now(); Clock::now() < start + kPatience;) {
            if (!findWindow(display_, title)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The window as it looks, to $QUILLMOOR_SMOKE_SHOTS/smoke_<what>.png when
    // that is set.
    void keepShot(Window window, const std::string& what) {
        const char* folder = std::getenv("QUILLMOOR_SMOKE_SHOTS");
        if (!folder || !*folder) return;
        const Screenshot shot = screenshot(display_, window);
        toolkit::Image image(shot.width, shot.height);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const std::uint32_t v = shot.at(x, y);
                image.setColor(x, y,
                               toolkit::Color::rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                                                   std::uint8_t(v)));
            }
        if (auto bytes = toolkit::encodePng(image)) {
            std::ofstream out(fs::path(folder) / ("smoke_" + what + ".png"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        }
    }

    // The module the store remembers as the last one opened; an empty record
    // when there is none.
    static nlohmann::json lastModule(const fs::path& store) {
        auto main = std::make_shared<toolkit::ManualMainThread>();
        Preferences preferences(store, main);
        const std::optional<std::string> last = PrefsModuleStore::open(preferences)->read("last");
        nlohmann::json choice =
            last ? nlohmann::json::parse(*last, nullptr, false) : nlohmann::json();
        return choice.is_object() ? choice : nlohmann::json::object();
    }

    // N and a character made by keys as the player makes one, in the program
    // and headless alike: the intro pages, a typed name, the sex, the
    // questionnaire's three answers, Y, and Esc through the introduction
    // scene. The screens are compared on the way, named after what.
    void beginNewGame(WindowsProgram& program, Window window, HeadlessPlay& headless,
                      const std::string& what) {
        headless.screen()->send(CharInput{"n"});
        const Game& made = headless.screen()->runningGame();
        ASSERT_TRUE(made.creation) << "N does not start character creation";
        std::vector<std::string> keys = {"n"};
        while (made.creation && made.creation->step() == CreationStep::intro) {
            headless.screen()->send(kConfirmInput);
            keys.push_back("Return");
        }
        pressKeys(window, keys);
        ASSERT_TRUE(waitToShow(display_, window, headless, headless.pictures(), what + "_name",
                               gFolder, program.said()));
        typeText(window, "Tamsin");
        for (const char* letter : {"T", "a", "m", "s", "i", "n"})
            headless.screen()->send(CharInput{letter});
        ASSERT_TRUE(waitToShow(display_, window, headless, headless.pictures(), what + "_named",
                               gFolder, program.said()));
        keys = {"Return", "f", "a", "b", "c", "y"};
        headless.screen()->send(kConfirmInput);
        for (const char* key : {"f", "a", "b", "c", "y"})
            headless.screen()->send(CharInput{key});
        ASSERT_FALSE(made.creation) << "the character was not made";
        for (int i = 0; i < 10 && made.cutscene; ++i) {
            headless.screen()->send(kCancelInput);
            keys.push_back("Escape");
        }
        ASSERT_FALSE(made.cutscene);
        pressKeys(window, keys);
        ASSERT_EQ(made.party.members.front().name, "Tamsin");
    }

    // tests/windows/window_sizer.cpp does to the window what a user does: its
    // exit code.
    int sizeWindow(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {Wine::instance().loader(),
                                         (gChecks / "window_sizer.exe").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Program sizer(argv, Wine::instance().environment({}), store_.path() / "sizer.txt");
        return sizer.waitExit(kPatience).value_or(-1);
    }

    // The window's state, its client area and its view's size as Windows
    // tells them (tests/windows/window_sizer.cpp): "maximised 1920x1065 view
    // 1920x1065".
    std::string windowState() {
        const fs::path said = store_.path() / "state.txt";
        Program sizer({"/bin/sh", "-c",
                       "\"$0\" \"$1\" state >\"$2\"", Wine::instance().loader(),
                       (gChecks / "window_sizer.exe").string(), said.string()},
                      Wine::instance().environment({}), store_.path() / "sizer.txt");
        sizer.waitExit(kPatience);
        std::string state = fileText(said);
        while (!state.empty() && std::isspace(static_cast<unsigned char>(state.back())))
            state.pop_back();
        return state;
    }

    // Windows says the window is in the state and its view fills its client
    // area.
    void expectViewFills(const std::string& state) {
        const std::string said = windowState();
        const std::size_t view = said.find(" view ");
        ASSERT_NE(view, std::string::npos) << said;
        EXPECT_EQ(said.substr(0, said.find(' ')), state) << said;
        EXPECT_EQ(said.substr(said.find(' ') + 1, view - said.find(' ') - 1),
                  said.substr(view + 6))
            << said;
    }

    // The window's client area once it has changed from before; the headless
    // screen is laid out for it and the window must show its picture.
    std::optional<WindowSize> expectFollows(WindowsProgram& program, Window window,
                                            HeadlessPlay& headless, WindowSize before,
                                            const std::string& what) {
        const std::optional<WindowSize> now = waitForNewSize(display_, window, before);
        EXPECT_TRUE(now) << what << ": the window keeps its size";
        if (!now) return now;
        headless.screen()->resize({.width = now->width, .height = now->height});
        EXPECT_TRUE(showsTitle(program, window, headless, what))
            << "the X window is " << now->width << "x" << now->height << "; Windows says "
            << windowState();
        expectViewFills("normal");
        return now;
    }

    // Closes the window; the process must then end with 0.
    void closeAndExpectExit0(WindowsProgram& program, Window window) {
        closeWindow(display_, window);
        const std::optional<int> code = program.process().waitExit(60s);
        ASSERT_TRUE(code) << "the program did not end after its window was closed";
        EXPECT_EQ(*code, 0) << program.said();
    }

    Display* display_ = nullptr;
    TempDir store_, headlessStore_;
};

TEST_F(WineSmoke, StartsOnBrinehollowShownAfterItsFirstFrameMovesAndClosesWith0) {
    WindowsProgram program(store_.path(), {});
    ASSERT_GT(program.process().pid(), 0);
    bool hiddenFirst = false;
    const std::optional<Window> window = waitForWindow(program, &hiddenFirst);
    ASSERT_TRUE(window) << "no window; " << program.said();
    // The window existed, titled and hidden, before the engine drew into it.
    EXPECT_TRUE(hiddenFirst);

    // At 96 DPI the window is 1280 by 720 at (10, 10).
    expectWindowAt(attributes(*window), 10, 10, 1280, 720);

    HeadlessPlay headless = headlessAtSizeOf(*window);
    ASSERT_NE(headless.screen(), nullptr);
    EXPECT_EQ(headless.screen()->game().module->info.id, "brinehollow");
    ASSERT_TRUE(showsTitle(program, *window, headless, "wine_title"));

    // N: a new game, then a step east and one south.
    ASSERT_NO_FATAL_FAILURE(beginNewGame(program, *window, headless, "wine_new_game"));
    ASSERT_TRUE(waitToShow(display_, *window, headless, headless.pictures(), "wine_new_game",
                           gFolder, program.said()));
    pressKeys(*window, {"Right", "Down"});
    headless.screen()->send(DirectionInput{Direction::east});
    headless.screen()->send(DirectionInput{Direction::south});
    ASSERT_TRUE(waitToShow(display_, *window, headless, headless.pictures(), "wine_after_arrows",
                           gFolder, program.said()));

    closeAndExpectExit0(program, *window);
    // ICU took its data from data/icudtl.dat.
    EXPECT_EQ(program.said().find("ICU data unavailable"), std::string::npos) << program.said();
}

// A module in a folder "a b" and a folder "é" below it, whose cutscene is
// named x"y: the scene plays only when all three arrive whole and in UTF-8.
TEST_F(WineSmoke, ArgumentsArriveAsUtf8ThroughWindowsSplitting) {
    const fs::path module = store_.path() / "a b" / fs::path(u8"\u00e9");
    fs::create_directories(module);
    fs::copy(fs::path(QUILLMOOR_FIXTURES_DIR) / "modules" / "emberford", module,
             fs::copy_options::recursive);
    for (const char* file : {"cutscenes.json", "maps/emberford.json"}) {
        std::string text = fileText(module / file);
        for (std::size_t at; (at = text.find("\"ember_tale\"")) != std::string::npos;)
            text.replace(at, 12, R"("x\"y")");
        std::ofstream(module / file, std::ios::binary | std::ios::trunc) << text;
    }

    WindowsProgram program(store_.path(), {"--cutscene", "x\"y", windowsPath(module)});
    ASSERT_GT(program.process().pid(), 0);
    const std::optional<Window> window = waitForWindow(program);
    ASSERT_TRUE(window) << "no window; " << program.said();

    const XWindowAttributes place = attributes(*window);
    HeadlessPlay headless(gFolder / "data" / "bundle", headlessStore_.path(),
                          {.width = place.width, .height = place.height},
                          LaunchArguments{module.string(), "x\"y"});
    ASSERT_NE(headless.screen(), nullptr);
    ASSERT_TRUE(headless.screen()->game().cutscene) << "the scene does not play headless";
    EXPECT_EQ(headless.screen()->game().cutscene->def->id, "x\"y");
    EXPECT_TRUE(waitToShow(display_, *window, headless, headless.pictures(), "wine_arguments",
                           gFolder, program.said()));
    closeAndExpectExit0(program, *window);

    // The folder opened is remembered under the name the program was given,
    // and the store had it on disk before the process ended.
    const nlohmann::json choice = lastModule(store_.path());
    EXPECT_EQ(choice.value("location", ""), windowsPath(module)) << choice.dump();
}

// The quit-save dialogue's save, and the window closed at once: the program
// ends only once the save is in the store file.
TEST_F(WineSmoke, ASaveJustBeforeClosingIsInTheStoreWhenTheProcessEnds) {
    WindowsProgram program(store_.path(), {});
    const std::optional<Window> window = waitForWindow(program);
    ASSERT_TRUE(window) << "no window; " << program.said();
    HeadlessPlay headless = headlessAtSizeOf(*window);
    ASSERT_NE(headless.screen(), nullptr);
    ASSERT_TRUE(showsTitle(program, *window, headless, "wine_before_save"));

    // A new game, saved at once in slot 2.
    ASSERT_NO_FATAL_FAILURE(beginNewGame(program, *window, headless, "wine_save"));
    ASSERT_TRUE(waitToShow(display_, *window, headless, headless.pictures(), "wine_save_playing",
                           gFolder, program.said()));
    pressKeys(*window, {"q", "2"});
    closeAndExpectExit0(program, *window);
    auto main = std::make_shared<toolkit::ManualMainThread>();
    const std::optional<std::string> saved =
        KeyValueStore::open(store_.path(), main)->get("save.brinehollow.1");
    ASSERT_TRUE(saved) << program.said();
    const nlohmann::json document = nlohmann::json::parse(*saved, nullptr, false);
    EXPECT_EQ(document.value("format", 0), 1) << *saved;
}

// The module's music in each format the program plays, through the mixer
// into SDL's disk driver: the file fills with the tone, not with silence.
// The effects are turned down, so that only the music can sound.
TEST_F(WineSmoke, PlaysAModulesMusicInOggAndMp3) {
    for (const std::string format : {"ogg", "mp3"}) {
        SCOPED_TRACE(format);
        TempDir store;
        writeSettings(store.path(), Settings{.sfx = 0, .idle = 0});
        const fs::path module = store.path() / "module";
        fs::copy(fs::path(QUILLMOOR_FIXTURES_DIR) / "modules" / "emberford", module,
                 fs::copy_options::recursive);
        fs::create_directories(module / "audio" / "music");
        fs::copy_file(fs::path(QUILLMOOR_FIXTURES_DIR) / "audio" / ("tone." + format),
                      module / "audio" / "music" / ("tone." + format));
        nlohmann::ordered_json info =
            nlohmann::ordered_json::parse(fileText(module / "module.json"), nullptr, false);
        info["music"] = {{"title", "tone"}, {"world", "tone"}, {"town", "tone"}};
        std::ofstream(module / "module.json", std::ios::binary | std::ios::trunc) << info.dump(2);

        const fs::path output = store.path() / "audio.raw";
        WindowsProgram program(
            store.path(), {windowsPath(module)}, 96,
            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + windowsPath(output)});
        const std::optional<Window> window = waitForWindow(program);
        ASSERT_TRUE(window) << "no window; " << program.said();
        // The first key the program takes starts the audio; one shown before
        // wine gave the window the focus is pressed again.
        bool sounded = false;
        for (const auto start = Clock::now(); !sounded && Clock::now() < start + kPatience;) {
            pressKeys(*window, {"Right"});
            for (int wait = 0; wait < 30 && !sounded; ++wait) {
                const std::string samples = fileText(output);
                sounded =
                    std::any_of(samples.begin(), samples.end(), [](char c) { return c != 0; });
                if (!sounded) std::this_thread::sleep_for(100ms);
            }
        }
        EXPECT_TRUE(sounded) << program.said();
        closeAndExpectExit0(program, *window);
        // The audio service's complaints (init, a missing or unreadable file)
        // each begin a line with "Audio ".
        EXPECT_EQ(program.said().find("\nAudio "), std::string::npos) << program.said();
    }
}

// The modules page's choosers are the shell's common item dialogs, titled as
// the page asks. The ZIP file's, closed with Escape, changes nothing: the page
// is as it was and takes keys. In the folder's, a typed path and Enter open
// that module, which is then remembered under the path Windows gave.
TEST_F(WineSmoke, TheModulesPagesChoosersOpenAFolderOrCloseWithoutAChoice) {
    const fs::path module = store_.path() / "chosen module";
    fs::copy(fs::path(QUILLMOOR_FIXTURES_DIR) / "modules" / "emberford", module,
             fs::copy_options::recursive);

    WindowsProgram program(store_.path(), {});
    const std::optional<Window> window = waitForWindow(program);
    ASSERT_TRUE(window) << "no window; " << program.said();
    const toolkit::ViewMetrics size{.width = attributes(*window).width,
                                    .height = attributes(*window).height};
    HeadlessPlay headless(gFolder / "data" / "bundle", headlessStore_.path(), size);
    ASSERT_NE(headless.screen(), nullptr);
    ASSERT_TRUE(showsTitle(program, *window, headless, "wine_chooser_title"));

    // M: the modules page.
    pressKeys(*window, {"m"});
    headless.screen()->send(CharInput{"m"});
    const std::vector<toolkit::Image> modulesPage = headless.pictures();
    ASSERT_TRUE(waitToShow(display_, *window, headless, modulesPage, "wine_modules_page", gFolder,
                           program.said()));

    // F: the ZIP file's chooser, closed with Escape.
    pressKeys(*window, {"f"});
    const std::optional<Window> files = waitForDialog(program, "Open a game module");
    ASSERT_TRUE(files) << "no file chooser; " << program.said();
    std::this_thread::sleep_for(500ms);
    keepShot(*files, "wine_file_chooser");
    pressKeys(*files, {"Escape"});
    ASSERT_TRUE(waitGone("Open a game module")) << "the file chooser stays open";
    ASSERT_TRUE(waitToShow(display_, *window, headless, modulesPage, "wine_file_chooser_closed",
                           gFolder, program.said()));
    pressKeys(*window, {"u"});
    headless.screen()->send(CharInput{"u"});
    ASSERT_TRUE(waitToShow(display_, *window, headless, headless.pictures(), "wine_after_chooser",
                           gFolder, program.said()));
    pressKeys(*window, {"Escape"});
    headless.screen()->send(CancelInput{});
    ASSERT_TRUE(waitToShow(display_, *window, headless, modulesPage, "wine_modules_page_again",
                           gFolder, program.said()));

    // D: the folder's chooser; the module's path typed, and Enter.
    pressKeys(*window, {"d"});
    const std::optional<Window> folders = waitForDialog(program, "Open a game module folder");
    ASSERT_TRUE(folders) << "no folder chooser; " << program.said();
    std::this_thread::sleep_for(500ms);
    keepShot(*folders, "wine_folder_chooser");
    typeText(*folders, windowsPath(module));
    keepShot(*folders, "wine_folder_chooser_typed");
    pressKeys(*folders, {"Return"});
    ASSERT_TRUE(waitGone("Open a game module folder")) << "the folder chooser stays open";

    TempDir moduleStore;
    writeSettings(moduleStore.path());
    HeadlessPlay opened(gFolder / "data" / "bundle", moduleStore.path(), size,
                        LaunchArguments{module.string()});
    ASSERT_NE(opened.screen(), nullptr);
    ASSERT_EQ(opened.screen()->game().module->info.id, "emberford");
    ASSERT_TRUE(waitToShow(display_, *window, opened, opened.pictures(), "wine_folder_opened",
                           gFolder, program.said(), titleSceneToSkip(opened)));
    closeAndExpectExit0(program, *window);

    const nlohmann::json choice = lastModule(store_.path());
    EXPECT_EQ(choice.value("kind", ""), "folder") << choice.dump();
    EXPECT_EQ(choice.value("location", ""), windowsPath(module)) << choice.dump();
}

// An open chooser, told by the application's exit to stop, ends at once,
// though the quitting thread owns its window and waits without answering
// messages (tests/windows/chooser_stop_check.cpp, a Windows program).
TEST_F(WineSmoke, AnOpenChooserEndsAtOnceWhenTheApplicationQuits) {
    ASSERT_FALSE(gChecks.empty()) << "usage: wine_smoke_tests <program folder> <checks folder>";
    const fs::path check = gChecks / "chooser_stop_check.exe";
    ASSERT_TRUE(fs::exists(check)) << check;
    const fs::path said = store_.path() / "check.txt";
    Program program({Wine::instance().loader(), check.string()}, Wine::instance().environment({}),
                    said);
    ASSERT_GT(program.pid(), 0);
    const std::optional<int> code = program.waitExit(kPatience);
    ASSERT_TRUE(code) << "the check did not end;\n" << fileText(said);
    EXPECT_EQ(*code, 0) << fileText(said);
    EXPECT_EQ(fileText(said).find("FAILED"), std::string::npos) << fileText(said);
}

// At 120 DPI the window is made at (12, 12), 1600 by 900, and shows what the
// same code paints headless at its size.
TEST_F(WineSmoke, TheWindowScalesByTheMonitorsDpi) {
    ASSERT_TRUE(Wine::instance(120).ready()) << "wine could not make its prefix";
    WindowsProgram program(store_.path(), {}, 120);
    const std::optional<Window> window = waitForWindow(program);
    ASSERT_TRUE(window) << "no window; " << program.said();
    expectWindowAt(attributes(*window), 12, 12, 1600, 900);
    HeadlessPlay headless = headlessAtSizeOf(*window);
    ASSERT_NE(headless.screen(), nullptr);
    EXPECT_TRUE(showsTitle(program, *window, headless, "wine_dpi_120"));
    closeAndExpectExit0(program, *window);
}

// The window's frame dragged to another size, then to one taller than wide
// (which brings the control pad), minimised and restored: the view fills the
// client area at every size and shows what the same code paints headless at
// that size. Maximised, the view fills the client area.
TEST_F(WineSmoke, TheViewFillsTheWindowResizedMaximisedAndRestored) {
    ASSERT_FALSE(gChecks.empty()) << "usage: wine_smoke_tests <program folder> <checks folder>";
    WindowsProgram program(store_.path(), {});
    const std::optional<Window> window = waitForWindow(program);
    ASSERT_TRUE(window) << "no window; " << program.said();
    const WindowSize first = windowSize(display_, *window);
    HeadlessPlay headless = headlessAtSizeOf(*window);
    ASSERT_NE(headless.screen(), nullptr);
    ASSERT_TRUE(showsTitle(program, *window, headless, "wine_size_first"));

    ASSERT_EQ(sizeWindow({"size", "1000", "640"}), 0);
    const std::optional<WindowSize> resized =
        expectFollows(program, *window, headless, first, "wine_size_resized");
    ASSERT_TRUE(resized);
    EXPECT_LT(resized->width, first.width);

    ASSERT_EQ(sizeWindow({"size", "700", "860"}), 0);
    const std::optional<WindowSize> portrait =
        expectFollows(program, *window, headless, *resized, "wine_size_portrait");
    ASSERT_TRUE(portrait);
    EXPECT_TRUE(headless.screen()->padShown());

    // Minimised, the client area is empty; restored, the window is as it was.
    ASSERT_EQ(sizeWindow({"minimise"}), 0);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(sizeWindow({"restore"}), 0);
    EXPECT_TRUE(showsTitle(program, *window, headless, "wine_size_restored"));

    // Maximised, the client area (which wine, with a stand-in window
    // manager, no longer lays exactly over its X window) is filled by the
    // view, as Windows tells.
    maximiseAsWindowManager(display_, *window);
    ASSERT_TRUE(waitForNewSize(display_, *window, *portrait)) << "the window keeps its size";
    expectViewFills("maximised");
    closeAndExpectExit0(program, *window);
}

// Started from a shortcut set to run it maximised: the window shows
// maximised, its view filling its client area.
TEST_F(WineSmoke, StartedMaximisedTheViewFillsTheWindow) {
    ASSERT_FALSE(gChecks.empty()) << "usage: wine_smoke_tests <program folder> <checks folder>";
    WindowsProgram program(WindowsProgram::Maximised{}, store_.path());
    const std::optional<Window> window = waitForWindow(program);
    ASSERT_TRUE(window) << "no window; " << program.said();
    // Shown maximised, the view fills the client area, as Windows tells.
    for (const auto start = Clock::now();
         windowState().rfind("maximised", 0) != 0 && Clock::now() < start + kPatience;)
        std::this_thread::sleep_for(200ms);
    expectViewFills("maximised");
    closeAndExpectExit0(program, *window);
}

TEST_F(WineSmoke, WithoutItsApplicationTheProgramSaysSoAndExitsWith1) {
    const fs::path copy = store_.path() / "program";
    fs::copy(gFolder, copy, fs::copy_options::recursive);
    fs::remove(copy / "data" / "app.so");
    const fs::path errors = store_.path() / "errors.txt";
    Program program(
        {Wine::instance().loader(), (copy / "quillmoor_engine.exe").string()},
        Wine::instance().environment({"QUILLMOOR_STORE_DIR=" + windowsPath(store_.path())}),
        errors);
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(program.waitExit(kPatience), 1);
    // Standard error is a text stream: its lines end in CR LF.
    const std::string said = fileText(errors);
    EXPECT_EQ(said.substr(0, said.find('\r')), "Failed to create view controller.") << said;
    EXPECT_FALSE(findWindow(display_, kTitle));
}

}  // namespace
}  // namespace quillmoor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) quillmoor::gFolder = argv[1];
    if (argc > 2) quillmoor::gChecks = argv[2];
    return RUN_ALL_TESTS();
}
