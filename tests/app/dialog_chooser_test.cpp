/*
 * Runs the desktop file choosers as child processes, with shell scripts in the tools' place, and
 * checks the arguments they get and what becomes of their output and exit status. The first
 * fixture points PATH at a temporary directory; environment variables carry the scripted answer to
 * the script and name the file where it records its arguments. So a test installs a script, sets
 * an answer, calls the chooser and then reads the record. The second fixture puts the same chooser
 * behind a running Boot, to follow a choice up to the loaded module.
 */
#include "app/dialog_chooser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "app/boot.h"
#include "tests/app/app_support.h"
#include "tests/persistence/store_support.h"
#include "tests/support/module_files.h"
#include "tests/support/temp_dir.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Stand-ins for zenity and kdialog, alone on the PATH: each writes its
// arguments to a file, one a line, and answers as the test has told it.
class DialogChooserTest : public ::testing::Test {
  protected:
    // The environment belongs to the whole process, so PATH is saved here and put back in
    // TearDown. With bin() as its only entry, a tool installed on the machine is not found through
    // it, and a test that installs nothing has no chooser at all.
    void SetUp() override {
        if (const char* path = std::getenv("PATH")) savedPath = path;
        std::filesystem::create_directories(bin());
        ::setenv("PATH", bin().c_str(), 1);
        ::setenv("CHOOSER_RECORD", (dir.path() / "arguments").c_str(), 1);
        answer("", 1);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        // CHOOSER_PIDFILE is set by single tests, not by SetUp, but has to go too: left behind, it
        // would make the script of a later test in this process sleep instead of answer.
        for (const char* name : {"CHOOSER_RECORD", "CHOOSER_OUT", "CHOOSER_ERR", "CHOOSER_STATUS",
                                 "CHOOSER_PIDFILE"})
            ::unsetenv(name);
    }

    std::filesystem::path bin() const { return dir.path() / "bin"; }

    // The same script serves under either name. With CHOOSER_PIDFILE set it writes its process id
    // and then becomes sleep through exec, which keeps the id, so the id in the file is that of
    // the process a quit has to end. sleep needs its full path because PATH holds nothing but
    // bin().
    void install(const std::string& tool) {
        const auto script = dir.write("bin/" + tool,
                                      "#!/bin/sh\n"
                                      "printf '%s\\n' \"$@\" > \"$CHOOSER_RECORD\"\n"
                                      "printf '%s' \"$CHOOSER_ERR\" >&2\n"
                                      "if [ -n \"$CHOOSER_PIDFILE\" ]; then\n"
                                      "  echo $$ > \"$CHOOSER_PIDFILE\"\n"
                                      "  exec /bin/sleep 30\n"
                                      "fi\n"
                                      "printf '%s' \"$CHOOSER_OUT\"\n"
                                      "exit \"$CHOOSER_STATUS\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The child inherits these values when it starts, so an answer must be set before the chooser
    // is called. It holds for later calls until it is replaced, and leaving out err clears an
    // earlier error text.
    void answer(const std::string& out, int status, const std::string& err = "") {
        ::setenv("CHOOSER_OUT", out.c_str(), 1);
        ::setenv("CHOOSER_STATUS", std::to_string(status).c_str(), 1);
        ::setenv("CHOOSER_ERR", err.c_str(), 1);
    }

    // Each run of the script overwrites the record, so these are the arguments of the latest run.
    // If no script has run, the result is empty.
    std::vector<std::string> recorded() const {
        std::ifstream in(dir.path() / "arguments");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The stand-in's process, once it has started and waits (CHOOSER_PIDFILE).
    static pid_t waitForPid(const std::filesystem::path& pidFile) {
        pid_t pid = 0;
        // At most 500 rounds of 10 ms, about five seconds, then the result is 0. The script
        // creates the file a moment before the id is in it; such a read leaves pid at 0 and the
        // loop goes on.
        for (int i = 0; i < 500 && pid == 0; ++i) {
            std::this_thread::sleep_for(10ms);
            std::ifstream in(pidFile);
            in >> pid;
        }
        return pid;
    }

    // Gives the message of the exception, so that a test can compare it word for word. A call that
    // throws nothing gives a text that matches none of the expected messages.
    std::string failure(const std::function<void()>& choose) {
        try {
            choose();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no failure";
    }

    TempDir dir;
    std::string savedPath;
    DialogModuleChooser chooser;
};

TEST_F(DialogChooserTest, ZenityGivesThePathOrNothing) {
    install("zenity");
    install("kdialog");  // zenity comes first

    // The leading space, the inner spaces and the brackets must all come back unchanged.
    const std::string chosen = " /home/player/My Modules/Old Keep (v2).zip";
    answer(chosen + "\n", 0);
    EXPECT_EQ(chooser.chooseFile("Open a game module", "zip", nullptr), chosen);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"--file-selection", "--title=Open a game module",
                                                    "--file-filter=Game modules (zip) | *.[zZ][iI][pP]"}));

    // Only the last line break is the tool's: a name may end in a carriage return.
    answer("/home/player/odd.zip\r\n", 0);
    EXPECT_EQ(chooser.chooseFile("Open a game module", "zip", nullptr), "/home/player/odd.zip\r");

    answer("/home/player/modules/keep\n", 0);
    EXPECT_EQ(chooser.chooseFolder("Open a game module folder", nullptr),
              "/home/player/modules/keep");
    EXPECT_EQ(recorded(), (std::vector<std::string>{"--file-selection",
                                                    "--title=Open a game module folder",
                                                    "--directory"}));

    answer("", 1);  // closed without a choice
    EXPECT_EQ(chooser.chooseFile("Open a game module", "zip", nullptr), std::nullopt);
    EXPECT_EQ(chooser.chooseFolder("Open a game module folder", nullptr), std::nullopt);

    // The line breaks around the tool's error text are dropped before it joins the message. Status
    // 255 below comes without such a text, and then the message ends after the status, with no
    // colon.
    answer("", 5, "\n(zenity:4242): Gtk-WARNING **: cannot open display: :9\n");
    EXPECT_EQ(failure([&] { chooser.chooseFile("Open a game module", "zip", nullptr); }),
              "zenity failed (exit status 5): (zenity:4242): Gtk-WARNING **: cannot open display: :9");
    answer("", 255);
    EXPECT_EQ(failure([&] { chooser.chooseFolder("Open a game module folder", nullptr); }),
              "zenity failed (exit status 255)");
}

TEST_F(DialogChooserTest, KdialogWhenThereIsNoZenity) {
    install("kdialog");
    // kdialog is given a directory to start in, and the expected one is worked out here: HOME if
    // it is set and not empty, else the current directory.
    const char* home = std::getenv("HOME");
    const std::string start = home && *home ? home : ".";
    answer("/tmp/a b.ZIP\n", 0);
    EXPECT_EQ(chooser.chooseFile("Open a game module", "zip", nullptr), "/tmp/a b.ZIP");
    EXPECT_EQ(recorded(), (std::vector<std::string>{"--title", "Open a game module",
                                                    "--getopenfilename", start,
                                                    "*.[zZ][iI][pP]|Game modules (zip)"}));
    answer("", 1);
    EXPECT_EQ(chooser.chooseFolder("Open a game module folder", nullptr), std::nullopt);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"--title", "Open a game module folder",
                                                    "--getexistingdirectory", start}));
}

TEST_F(DialogChooserTest, NoShellStandsBetweenTheTitleAndTheTool) {
    install("zenity");
    const std::string marker = (dir.path() / "ran").string();
    // Quotes, two forms of command substitution, a separator, a wildcard and a variable: a shell
    // that read this title would split or expand it, and the recorded argument would no longer
    // equal it.
    const std::string title = "It's \"quoted\" $(touch " + marker + ") `touch " + marker + "` ; * $HOME";
    answer("", 1);
    EXPECT_EQ(chooser.chooseFolder(title, nullptr), std::nullopt);
    ASSERT_EQ(recorded().size(), 3u);
    EXPECT_EQ(recorded()[1], "--title=" + title);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(DialogChooserTest, WithoutEitherToolTheFailureSaysSo) {
    EXPECT_EQ(failure([&] { chooser.chooseFile("Open a game module", "zip", nullptr); }),
              "no file chooser found (zenity or kdialog is needed)");
    // A file of that name that cannot be run is no tool either.
    dir.write("bin/zenity", "not a program");
    // The file is written without install(), which would have made it executable.
    EXPECT_EQ(failure([&] { chooser.chooseFolder("Open a game module folder", nullptr); }),
              "no file chooser found (zenity or kdialog is needed)");
}

TEST_F(DialogChooserTest, QuittingEndsAndReapsAnOpenChooser) {
    install("zenity");
    const std::filesystem::path pidFile = dir.path() / "pid";
    ::setenv("CHOOSER_PIDFILE", pidFile.c_str(), 1);
    StopSignal quitting;
    // chooseFile blocks until the tool ends, so it runs on a thread of its own while this one asks
    // it to stop. The lambda turns both outcomes into words that the future can hand over.
    auto open = std::async(std::launch::async, [&] {
        try {
            chooser.chooseFile("Open a game module", "zip", &quitting);
            return std::string("answered");
        } catch (const WorkStopped&) {
            return std::string("stopped");
        }
    });
    const pid_t pid = waitForPid(pidFile);
    // The test must not go on with 0: kill would take that as its own process group and find it
    // alive.
    ASSERT_GT(pid, 0);
    const auto asked = std::chrono::steady_clock::now();
    quitting.stop();
    EXPECT_TRUE(quitting.waitIdle(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(open.get(), "stopped");
    // Gone and reaped: not even a zombie is left.
    EXPECT_EQ(::kill(pid, 0), -1);
    // Signal 0 delivers nothing and only looks for the process. An ended child that nobody has
    // waited for would still be found, so ESRCH shows that the wait was done too.
    EXPECT_EQ(errno, ESRCH);
}

TEST(RunChild, TheChildBlocksNoSignalWhateverItsStarterBlocks) {
    // A chooser that inherited a worker's blocked SIGTERM would outlive the
    // polite ending of a quit. grep reports the mask it was started with
    // (a shell would clear it first).
    auto run = std::async(std::launch::async, [] {
        // A signal mask belongs to a thread, and a child inherits that of the thread that starts
        // it. Blocking on a separate thread leaves the mask of the test's own thread as it was.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        return runChild("/bin/grep", {"grep", "^SigBlk", "/proc/self/status"});
    });
    const ChildOutcome outcome = run.get();
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    // The mask is in hexadecimal, with signal n at bit n - 1. Inherited, SIGHUP (1) and SIGTERM
    // (15) would show as 0000000000004001.
    EXPECT_EQ(outcome.out, "SigBlk:\t0000000000000000\n");
}

// The real adapter behind the boot screen's module requests.
class ChooserBootTest : public DialogChooserTest {
  protected:
    void SetUp() override {
        DialogChooserTest::SetUp();
        testing::AssetFiles assets = testing::baseAssets();
        testing::addFixtureModule(assets, "assets/modules/brinehollow", "emberford");
        platform = std::make_unique<testing::TestPlatform>(std::move(assets));
        AppEnvironment environment = platform->environment();
        environment.chooser = std::make_shared<DialogModuleChooser>();
        boot = std::make_unique<Boot>(environment, LaunchArguments{}, [&] { ++changes; },
                                      BootOptions{.seed = [] { return std::int64_t{42}; }});
        boot->start();
        // The first module is loaded through the application thread, which has to be run here
        // until Boot reports its first change; only then is there something to replace.
        ASSERT_TRUE(platform->main->runUntil([&] { return changes > 0; }));
    }
    void TearDown() override {
        boot.reset();
        DialogChooserTest::TearDown();
    }

    // Serves the request and runs the application thread until it is answered.
    std::optional<std::string> request(const ModuleRequest& request) {
        return testing::requestModule(*boot, *platform->main, request);
    }

    std::unique_ptr<testing::TestPlatform> platform;
    std::unique_ptr<Boot> boot;
    // Boot's callback holds a reference to this counter, which is declared after boot and so is
    // destroyed before it. The reset in TearDown ends Boot while the counter still lives.
    int changes = 0;
};

TEST_F(ChooserBootTest, TheBootScreenOpensWhatWasChosenOrSaysWhyNot) {

    install("zenity");
    const Bytes zip = testing::zipFixtureModule("emberford");
    const std::string package =
        dir.write("My Modules/ember ford.zip", std::string(zip.begin(), zip.end())).string();
    answer(package + "\n", 0);
    EXPECT_EQ(request(PickModuleFile{}), std::nullopt);
    // The module loaded at the start is generation 1, and each module opened adds one. The checks
    // further down use this to show that a closed or failed chooser has replaced nothing.
    EXPECT_EQ(boot->generation(), 2);
    EXPECT_EQ(boot->resources()->source->kind(), ModuleSourceKind::file);
    EXPECT_EQ(boot->resources()->source->location(), package);

    // A file whose name ends in a carriage return opens like any other.
    const std::string odd = dir.write("odd.zip\r", std::string(zip.begin(), zip.end())).string();
    answer(odd + "\n", 0);
    EXPECT_EQ(request(PickModuleFile{}), std::nullopt);
    EXPECT_EQ(boot->generation(), 3);
    EXPECT_EQ(boot->resources()->source->location(), odd);

    const std::string folder = testing::fixtureModulePath("emberford");
    answer(folder + "\n", 0);
    EXPECT_EQ(request(PickModuleFolder{}), std::nullopt);
    EXPECT_EQ(boot->generation(), 4);
    EXPECT_EQ(boot->resources()->source->kind(), ModuleSourceKind::folder);
    EXPECT_EQ(boot->resources()->source->location(), folder);

    // Closed without a choice: nothing to say, the game goes on.
    answer("", 1);
    // No message comes back from a success and from a closed chooser alike; the unchanged
    // generation tells them apart.
    EXPECT_EQ(request(PickModuleFile{}), std::nullopt);
    EXPECT_EQ(boot->generation(), 4);

    answer("", 2, "zenity: no such option\n");
    EXPECT_EQ(request(PickModuleFolder{}),
              "Could not open the module: zenity failed (exit status 2): zenity: no such option");
    // The tool is looked for again at each request, so removing it between two of them shows at
    // once.
    std::filesystem::remove(bin() / "zenity");
    EXPECT_EQ(request(PickModuleFile{}),
              "Could not open the module: no file chooser found (zenity or kdialog is needed)");
    EXPECT_EQ(boot->generation(), 4);
    EXPECT_TRUE(boot->app()->flushStores(10s));
}

TEST_F(ChooserBootTest, AnOpenChooserHoldsNothingUpAndQuittingEndsIt) {
    install("zenity");
    const std::filesystem::path pidFile = dir.path() / "pid";
    ::setenv("CHOOSER_PIDFILE", pidFile.c_str(), 1);
    testing::ModuleAnswer answer;
    // request() would run the application thread until the answer came, and this chooser stays
    // open; so openModule is called directly and the answer collected on the side.
    boot->openModule(PickModuleFile{}, answer.taker());
    const pid_t pid = waitForPid(pidFile);
    ASSERT_GT(pid, 0);

    // The chooser is open and the game goes on: the request came back at once.
    std::unique_ptr<Game> game = boot->createGame();
    game->handle(CharInput{"n"});  // from the title into play
    testing::makeCharacter(*game, [&](const GameInput& input) { game->handle(input); });
    const std::int64_t turn = game->turn;
    game->handle(kPassInput);
    EXPECT_EQ(game->turn, turn + 1);
    platform->main->runPending();
    EXPECT_FALSE(answer.answered);

    // Quitting closes the chooser's window and reaps its process, quietly.
    testing::DebugLines lines;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(boot->exitRequested());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(lines.lines(), std::vector<std::string>{});
    // The answer is delivered on the application thread, so its queue must run once more. Ending
    // the chooser counts as no choice: there is no message, and the module stays at generation 1.
    platform->main->runPending();
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.message, std::nullopt);
    EXPECT_EQ(boot->generation(), 1);
}

}  // namespace
}  // namespace quillmoor
