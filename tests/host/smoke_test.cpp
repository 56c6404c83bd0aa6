// The real program in a real window: starts quillmoor_engine on the X server
// of xvfb-run (a fixed screen at 96 DPI), waits until the window shows the
// frame that the same code paints headless, sends arrow keys, waits for the
// frame after them, closes the window and expects exit code 0.
//
// Run by CTest as: xvfb-run -a -s "-screen 0 1600x900x24 -dpi 96" smoke_tests
// <program>. Without a display it is skipped.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/host/window_test_support.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using namespace quillmoor::testing;
using Clock = std::chrono::steady_clock;

std::string gProgram;  // the program under test, from the command line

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
    auto errorText = [&] { return fileText(errors); };

    const auto started = Clock::now();
    Program program({gProgram}, {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()}, errors);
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
    auto waitFor = [&](const std::vector<toolkit::Image>& pictures, const std::string& what) {
        return waitToShow(display, *window, headless, pictures, what,
                          std::filesystem::path(gProgram).parent_path(),
                          "the program said:\n" + errorText());
    };

    ASSERT_TRUE(waitFor(headless.pictures(), "first_frame"));
    std::printf(
        "first frame after %lld ms\n",
        (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
            .count());

    // The keys go to the window the pointer is in and that has the focus.
    XWarpPointer(display, None, *window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
    XSetInputFocus(display, *window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    // One key a call: a call that fails (it could not reach the server) has
    // sent nothing and is tried again.
    for (const char* key : {"Right", "Down"}) {
        int status = -1;
        for (int attempt = 0; attempt < 3 && status != 0; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(200ms);
            status = run({"xdotool", "key", key});
        }
        ASSERT_EQ(status, 0) << "xdotool could not press " << key;
    }
    headless.screen()->send(DirectionInput{Direction::east});
    headless.screen()->send(DirectionInput{Direction::south});
    ASSERT_TRUE(waitFor(headless.pictures(), "after_arrows"));

    const long kb = program.residentKb();
    std::printf("resident memory while playing: %.1f MB\n", kb / 1024.0);

    closeWindow(display, *window);
    const std::optional<int> code = program.waitExit(30s);
    ASSERT_TRUE(code) << "the program did not end after its window was closed";
    EXPECT_EQ(*code, 0) << errorText();
    XCloseDisplay(display);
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
    Program program({gProgram}, {"QUILLMOOR_STORE_DIR=" + store.str(), noLeakCheck()}, errors);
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
    EXPECT_EQ(program.waitExit(30s), 0);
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
