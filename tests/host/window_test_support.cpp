// GoogleTest before the header: Xlib's macros, which it brings, break it.
#include <gtest/gtest.h>

#include "tests/host/window_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "audio/recording_audio_service.h"
#include "persistence/prefs_stores.h"
#include "toolkit/png.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

// Drives a real program in a real window and decides from the window's pixels whether it shows
// what it should. A test stores settings, starts the program as a child process, polls the X
// server for its window, and compares screenshots with pictures that the same screen code paints
// in this process on a hand-driven clock. The headless screen's viewport, letterbox and layout say
// where each logical pixel should lie in the window, so it must be laid out at the window's size
// before a comparison. Waiting is done by polling against a steady clock, and most helpers report
// failure through an empty, zero or -1 result.
extern char** environ;

namespace quillmoor::testing {

using Clock = std::chrono::steady_clock;

// A flush that fails is a fatal failure, but ASSERT_TRUE leaves only this function: the calling
// test runs on unless it checks for that itself.
void writeSettings(const std::filesystem::path& folder, Settings settings) {
    auto main = std::make_shared<toolkit::ManualMainThread>();
    Preferences preferences(folder, main);
    PrefsSettingsStore::open(preferences)->write(settings.encode());
    ASSERT_TRUE(preferences.flush(10s));
}

// Boots the application on the manual main thread and builds the screen from what it loaded.
// Without resources screen_ stays null, so callers check screen() before using it.
HeadlessPlay::HeadlessPlay(const std::filesystem::path& bundle, const std::filesystem::path& store,
                           toolkit::ViewMetrics view, LaunchArguments arguments) {
    AppEnvironment environment;
    environment.assets = std::make_shared<toolkit::DirectoryAssetBundle>(bundle);
    environment.mainThread = main_;
    environment.preferences = std::make_shared<Preferences>(store, main_);
    environment.audio = std::make_shared<RecordingAudioService>();
    boot_ = std::make_unique<Boot>(environment, std::move(arguments), [] {});
    boot_->start();
    // An error ends the wait as well as success does, so a failed boot does not use up the 60
    // seconds; it shows as a null screen() and not as a failure here.
    EXPECT_TRUE(main_->runUntil([&] { return boot_->resources() || boot_->error(); }, 60s));
    if (!boot_->resources()) return;
    // The lambda keeps this, so the object must stay where it was built. Its unique_ptr members
    // and declared destructor leave it neither copyable nor movable.
    screen_ = std::make_unique<GameScreen>(
        boot_->resources(), [this] { return boot_->createGame(); },
        [](const ModuleRequest&, std::function<void(std::optional<std::string>)>) {},
        boot_->screenStartMessage(),
        ScreenServices{scheduler_, std::make_shared<toolkit::MemoryClipboard>(main_),
                       std::make_shared<toolkit::RecordingExitControl>()},
        view);
}

HeadlessPlay::~HeadlessPlay() {
    // The screen goes first because its callback calls into boot_.
    screen_.reset();
    if (boot_) boot_->dispose();
}

// Steps the manual clock and collects the distinct pictures in the order they first appear. The
// clock is not set back, so a second call goes on from where the first ended.
std::vector<toolkit::Image> HeadlessPlay::pictures() {
    std::vector<toolkit::Image> seen;
    std::uint64_t version = 0;
    for (int step = 0; step < 400; ++step) {  // 20 s of frames
        scheduler_->advance(50ms);
        scheduler_->frame();
        const toolkit::Frame frame = screen_->frame();
        // An unchanged version saves comparing whole pictures. The first step is exempt because
        // its frame may carry version 0, the value this variable starts with.
        if (step > 0 && frame.version == version) continue;
        version = frame.version;
        // A new version can bring back an earlier picture, as a blinking cursor does, so pictures
        // are compared by their content.
        if (std::find(seen.begin(), seen.end(), *frame.picture) == seen.end())
            seen.push_back(*frame.picture);
    }
    return seen;
}

std::string noLeakCheck() {
    std::string options = "ASAN_OPTIONS=";
    // The caller's own options are kept in front, since the last setting of an option wins:
    // abort_on_error=1 becomes ASAN_OPTIONS=abort_on_error=1:detect_leaks=0.
    if (const char* own = std::getenv("ASAN_OPTIONS")) options += std::string(own) + ":";
    return options + "detect_leaks=0";
}

Program::Program(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::filesystem::path& errors) {
    // An entry's name is the part before the first '='. With SDL_AUDIODRIVER=dummy given, an
    // inherited SDL_AUDIODRIVER=pulse is left out below.
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& given) { return name(given) == name(entry); }))
            env.push_back(entry);
    }
    // The pointers are taken only once env is complete: a push_back that reallocates would move
    // the strings and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    // Both arrays must end in a null pointer, which is how the spawn call finds their length.
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // This opens the file as descriptor 2 in the child only. An old file is emptied, but its
    // folder must already exist.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // There is no PATH search here, so argv[0] must be a path. Failure comes back as a nonzero
    // return value, and pid_ is then -1, which callers can test through pid().
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program() {
    // A process already reaped by waitExit is left alone, since the system may have given its
    // number to another. Otherwise the kill is followed by a wait, so that no zombie remains.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Polls without blocking and looks at least once, so a patience of 0ms asks whether the program
// has ended by now. The call that sees the end also reaps the process, so the status is handed out
// once and the caller must keep it.
std::optional<int> Program::waitExit(std::chrono::milliseconds patience) {
    const auto end = Clock::now() + patience;
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // Death by a signal is told as shells tell it: SIGKILL, number 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (patience > 0ms) std::this_thread::sleep_for(20ms);
    } while (Clock::now() < end);
    return std::nullopt;
}

// Reads Linux's /proc. In a line such as "VmRSS:    5120 kB" the number starts after the six
// characters of the label, and strtol skips the blanks and stops at the unit. The result is -1
// when there is no such line, as for a process that has ended.
long Program::residentKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Waits with no time limit, and the command shares this process's environment and output. A
// command ended by a signal also gives -1.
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

// Looks only at the root's direct children, where windows lie when no window manager puts them in
// frames, and wants the exact title. The error handler it installs holds for the whole process and
// stays, so later requests about a vanished window return failure too.
std::optional<Window> findWindow(Display* display, const std::string& title, bool mappedOnly) {
    // A window listed can be gone when it is asked about (wine makes and drops
    // windows of its own): Xlib's default would end the test for that.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            XWindowAttributes attributes;
            // The title is compared first, so attributes are requested only for windows that
            // match. IsViewable means that the window and all its ancestors are mapped.
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                (!mappedOnly || attributes.map_state == IsViewable))
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// Gives 0 by 0 when the window cannot be asked.
WindowSize windowSize(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    return {attributes.width, attributes.height};
}

// Each change restarts the 500 ms of stillness. From 1280x720, a step to 1000x720 and then to
// 1000x640 returns only the latter, and a window that goes back to its old size counts as
// unchanged.
std::optional<WindowSize> waitForNewSize(Display* display, Window window, WindowSize before) {
    constexpr auto kStill = 500ms;
    WindowSize seen = before;
    auto seenSince = Clock::now();
    for (const auto start = Clock::now(); Clock::now() < start + kPatience;) {
        const WindowSize now = windowSize(display, window);
        if (!(now == seen)) {
            seen = now;
            seenSince = Clock::now();
        } else if (!(seen == before) && Clock::now() >= seenSince + kStill) {
            return seen;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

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
            // Scales a channel of any depth to 0..255, taking the mask's bits to be contiguous.
            // For the mask 0xF800 the shift is 11 and the maximum 31, so 31 becomes 255 and 16
            // becomes 131. An empty mask returns early, as the search for its lowest bit would not
            // end.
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

bool shows(const Screenshot& shot, const QuillmoorViewport& viewport, const toolkit::Image& picture,
           toolkit::Color letterbox, const std::optional<toolkit::Rect>& skip) {
    const int s = viewport.scale();
    const int left = viewport.left(), top = viewport.top();
    // at() checks no bounds, so a shot too small for the whole picture is turned away before any
    // pixel is read.
    if (shot.width < left + picture.width() * s || shot.height < top + picture.height() * s)
        return false;
    for (int ly = 0; ly < picture.height(); ++ly)
        for (int lx = 0; lx < picture.width(); ++lx) {
            // The right and bottom edges are exclusive: a skip from x 16 with width 8 leaves out
            // 16 to 23.
            if (skip && lx >= skip->x && lx < skip->right() && ly >= skip->y &&
                ly < skip->bottom())
                continue;
            const toolkit::Color c = picture.colorAt(lx, ly);
            const std::uint32_t want =
                std::uint32_t(c.r()) << 16 | std::uint32_t(c.g()) << 8 | c.b();
            // At scale 3 and left 10, logical column 2 covers window columns 16 to 18, and all
            // nine pixels of its block must match exactly.
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx)
                    if (shot.at(left + lx * s + dx, top + ly * s + dy) != want) return false;
        }
    const std::uint32_t box =
        std::uint32_t(letterbox.r()) << 16 | std::uint32_t(letterbox.g()) << 8 | letterbox.b();
    // The letterbox is sampled at every seventh pixel each way, not compared in full.
    for (int y = 0; y < shot.height; y += 7)
        for (int x = 0; x < shot.width; x += 7) {
            const bool inside = x >= left && x < left + picture.width() * s && y >= top &&
                                y < top + picture.height() * s;
            if (!inside && shot.at(x, y) != box) return false;
        }
    return true;
}

void writeLogical(const Screenshot& shot, const QuillmoorViewport& viewport, int width, int height,
                  const std::filesystem::path& file) {
    toolkit::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At scale 2 and left 40, logical x 5 is read from window x 50. Places beyond the shot
            // keep the new image's initial colour.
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

// Needs a headless screen that exists and at least one picture, since the failure path writes out
// with the first one's size.
bool waitToShow(Display* display, Window window, HeadlessPlay& headless,
                const std::vector<toolkit::Image>& pictures, const std::string& what,
                const std::filesystem::path& failures, const std::string& why,
                const std::optional<toolkit::Rect>& skip) {
    const QuillmoorViewport& viewport = headless.screen()->viewport();
    const toolkit::Color letterbox = headless.screen()->layout().color("letterbox");
    Screenshot shot;
    const auto start = Clock::now();
    while (Clock::now() < start + kPatience) {
        shot = screenshot(display, window);
        // The program's animation runs on its own clock, so any one of the pictures counts as a
        // match for this shot.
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
    // Nothing read is not a blank window: a picture of it would look like one.
    if (shot.width == 0) {
        ADD_FAILURE() << "the window could not be read while waiting for " << what
                      << " (X gives no pixels of a window that lies partly off its screen); "
                      << why;
        return false;
    }
    const auto file = failures / ("smoke_" + what + ".png");
    writeLogical(shot, viewport, pictures.front().width(), pictures.front().height(), file);
    ADD_FAILURE() << "the window never showed " << what << " (its picture is in " << file
                  << "); " << why;
    return false;
}

// Turns the scene's area from cells of 8 logical pixels into a rectangle: with origin 16, column 2
// starts at 32. A screen without a title is a test failure and also returns none.
std::optional<toolkit::Rect> titleSceneToSkip(HeadlessPlay& headless) {
    const std::optional<TitleView> title = headless.screen()->titleView();
    EXPECT_TRUE(title) << "the game does not open on its title";
    if (!title || !title->pan) return std::nullopt;
    const ScreenLayout& layout = headless.screen()->layout();
    const CellRect area = layout.titleScene();
    return toolkit::Rect{layout.originX() + 8.0 * area.col, layout.originY() + 8.0 * area.row,
                         8.0 * area.cols, 8.0 * area.rows};
}

// Asks the program to close instead of killing it, so its own shutdown runs. The call does not
// wait for that; waitExit does.
void closeWindow(Display* display, Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &close);
    XSync(display, False);
}

void maximiseAsWindowManager(Display* display, Window window) {
    // For format 32 Xlib reads an array of longs, even where a long has 64 bits; Atom is an
    // unsigned long, so the array can be passed as it is.
    const Atom state[] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                          XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    // Set before the resize, so that the state is already in place when the program learns of its
    // new size. Replacing drops any other state the window had.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(state), 2);
    const Screen* screen = DefaultScreenOfDisplay(display);
    XMoveResizeWindow(display, window, 0, 0, unsigned(WidthOfScreen(screen)),
                      unsigned(HeightOfScreen(screen)));
    XSync(display, False);
}

// Reads what is in the file at this moment, so it can be polled while another process is still
// writing. An empty file and an unreadable one give the same result.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quillmoor::testing
