/*
 * Asks zenity or kdialog for a file or folder by running it as a child process and reading its
 * answer from a pipe. A request goes through _choose, which finds the tool, builds its argument
 * vector, hands it to runChild and turns the outcome into a path, an empty optional or an
 * exception. runChild watches the child's two output pipes, a wake pipe written by the stop
 * signal's watch, and the child's exit status in a single poll loop. Descriptors and spawn
 * settings have small owners whose destructors release them, on exceptions too.
 */
#include "app/dialog_chooser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace quillmoor {

namespace {

// Owns one file descriptor; -1 stands for none. A move leaves -1 in the source, so two owners do
// not close the same number, which the system may by then have given to another file.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// Reads errno, so it has to follow the failed call directly, before anything else can change the
// value.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Both ends close on exec: the child gets only what it is handed on purpose.
std::pair<Fd, Fd> makePipe(int readFlags) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throwErrno("pipe");
    // The ends get their owners before fcntl can fail, so a throw there closes both.
    Fd read(ends[0]), write(ends[1]);
    // The flags go to the read end alone. The write end stays blocking, so a child that inherits
    // it writes as to an ordinary pipe.
    if (readFlags && ::fcntl(read.get(), F_SETFL, readFlags) != 0) throwErrno("fcntl");
    return {std::move(read), std::move(write)};
}

class SpawnActions {
  public:
    SpawnActions() {
        // The posix_spawn family returns its error number instead of setting errno, which is why
        // throwErrno is not used for it.
        if (int error = ::posix_spawn_file_actions_init(&actions_))
            throw std::system_error(error, std::generic_category(), "posix_spawn_file_actions_init");
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// The child starts with no signal blocked and the signals it is ended by at
// their defaults, whatever the thread that starts it has inherited: a chooser
// that ignored SIGTERM would hold the exit up until SIGKILL.
class SpawnAttributes {
  public:
    SpawnAttributes() {
        if (int error = ::posix_spawnattr_init(&attributes_))
            throw std::system_error(error, std::generic_category(), "posix_spawnattr_init");
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        // Exec puts caught signals back to their defaults by itself but leaves ignored ones
        // ignored, so these have to be named.
        for (int signal : {SIGTERM, SIGINT, SIGPIPE, SIGHUP})
            sigaddset(&defaults, signal);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_;
};

// Reads what is there without waiting; false at the end of the stream.
bool drain(int fd, std::string& into, bool& overflow) {
    char buffer[4096];
    // Relies on a non-blocking descriptor: the loop ends at a read that brings no data, and a
    // blocking one would wait there.
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // With 65000 bytes held and 4096 read, room is 536: that many are kept and overflow is
            // set. Reading goes on past the limit with the rest thrown away, so the child does not
            // block on a full pipe.
            const std::size_t room = kMaxChildOutput - std::min(into.size(), kMaxChildOutput);
            if (std::size_t(got) > room) overflow = true;
            into.append(buffer, std::min(std::size_t(got), room));
            continue;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        // EAGAIN: nothing more for now. Any other error ends the stream.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Ends the child: politely, then for good; reaps it either way.
void endChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    int status = 0;
    while (std::chrono::steady_clock::now() < giveUp) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as ECHILD, means that there is no child left to wait
        // for. Returning here also keeps SIGKILL from going to a process number that is no longer
        // the child's.
        if (done == pid || (done < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string lastLine(std::string_view text) {
    // Trailing breaks and blanks go first, or the last line would be the empty one after the final
    // break: "warning\nfailed\n" gives "failed".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    const std::size_t newline = text.find_last_of('\n');
    if (newline != std::string_view::npos) text.remove_prefix(newline + 1);
    constexpr std::size_t kLongest = 200;
    return std::string(text.substr(0, kLongest));
}

// "*.[zZ][iI][pP]": the extension in any case, for both tools' patterns.
std::string anyCasePattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        const char upper = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        // A character without case goes in as it is: "mp3" becomes "*.[mM][pP]3". Case is known
        // for ASCII letters only.
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        }
    }
    return pattern;
}

}  // namespace

std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view folders(path);
    while (true) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty entry in the PATH means the current folder.
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        // A folder can pass the X_OK test too, so the file type is checked as well.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // Without a colon substr took all that was left, so the last folder has been tried by now.
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      StopSignal* stop) {
    auto [outRead, outWrite] = makePipe(O_NONBLOCK);
    auto [errRead, errWrite] = makePipe(O_NONBLOCK);
    auto [wakeRead, wakeWrite] = makePipe(O_NONBLOCK);
    // The write end must not block either: the stop callback writes to it from whatever thread
    // raises the stop.
    if (::fcntl(wakeWrite.get(), F_SETFL, O_NONBLOCK) != 0) throwErrno("fcntl");

    // The copies that dup2 makes on 1 and 2 do not carry close-on-exec, so they stay open in the
    // child while the pipes' own descriptors close.
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), outWrite.get(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), errWrite.get(), 2);
    // The pointers lead into the strings of arguments, which outlive the spawn call; the list has
    // to end with a null.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    SpawnAttributes attributes;
    if (int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(),
                                  argv.data(), environ))
        throw std::system_error(error, std::generic_category(), program);
    // While this process held a write end, the reads would not come to the end of the stream, even
    // with the child gone.
    outWrite.reset();
    errWrite.reset();

    // Declared after the wake pipe and so destroyed before it: the callback holds just the
    // descriptor's number.
    std::optional<StopSignal::Watch> watch;
    if (stop) {
        const int wake = wakeWrite.get();
        watch.emplace(stop->watch([wake] {
            const char byte = 1;
            [[maybe_unused]] ssize_t written = ::write(wake, &byte, 1);
        }));
    }

    ChildOutcome outcome;
    bool outOpen = true, errOpen = true;
    int status = 0;
    for (;;) {
        // Tested before the child's status, so a stop wins over an answer that came in the same
        // round. The wake byte is not read; it serves to end the poll and bring the loop back
        // here.
        if (stop && stop->stopped()) {
            endChild(pid);
            throw WorkStopped();
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // What it wrote before it ended; a child of its own that keeps
            // the pipes open does not hold the answer up.
            if (outOpen) drain(outRead.get(), outcome.out, outcome.overflow);
            if (errOpen) drain(errRead.get(), outcome.err, outcome.overflow);
            break;
        }
        if (done < 0 && errno != EINTR) throwErrno("waitpid");
        // poll skips entries with a negative descriptor, so a stream that has ended keeps its
        // place in the array without being watched.
        pollfd fds[3] = {{wakeRead.get(), POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        if (outOpen) fds[1].fd = outRead.get();
        if (errOpen) fds[2].fd = errRead.get();
        // Closing its streams is not yet ending: the wait for its end is a
        // poll of its status.
        const int timeout = outOpen || errOpen ? 1000 : 20;
        // While a stream is open, the child's end normally shows as a hang-up that wakes the poll.
        // The 1000 ms limit covers a grandchild that holds the pipes open, when waitpid alone can
        // tell.
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) throwErrno("poll");
        if (outOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            outOpen = drain(outRead.get(), outcome.out, outcome.overflow);
        if (errOpen && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            errOpen = drain(errRead.get(), outcome.err, outcome.overflow);
    }
    outcome.exited = WIFEXITED(status);
    outcome.status = outcome.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return outcome;
}

std::optional<std::string> DialogModuleChooser::chooseFolder(const std::string& title,
                                                             StopSignal* stop) {
    return _choose(title, nullptr, stop);
}

std::optional<std::string> DialogModuleChooser::chooseFile(const std::string& title,
                                                           const std::string& extension,
                                                           StopSignal* stop) {
    return _choose(title, &extension, stop);
}

// A null extension asks for a folder, any other for a file with that extension.
std::optional<std::string> DialogModuleChooser::_choose(const std::string& title,
                                                        const std::string* extension,
                                                        StopSignal* stop) {
    std::string tool = "zenity";
    std::optional<std::string> program = findOnPath(tool);
    if (!program) {
        tool = "kdialog";
        program = findOnPath(tool);
    }
    if (!program) throw std::runtime_error("no file chooser found (zenity or kdialog is needed)");

    std::vector<std::string> arguments{tool};
    if (tool == "zenity") {
        arguments.push_back("--file-selection");
        arguments.push_back("--title=" + title);
        if (extension) {
            // zenity takes the filter's name first and the pattern after the bar; kdialog, below,
            // takes them the other way round.
            arguments.push_back("--file-filter=Game modules (" + *extension + ") | " +
                                anyCasePattern(*extension));
        } else {
            arguments.push_back("--directory");
        }
    } else {
        const char* home = std::getenv("HOME");
        const std::string start = home && *home ? home : ".";
        arguments.push_back("--title");
        arguments.push_back(title);
        if (extension) {
            arguments.push_back("--getopenfilename");
            arguments.push_back(start);
            arguments.push_back(anyCasePattern(*extension) + "|Game modules (" + *extension + ")");
        } else {
            arguments.push_back("--getexistingdirectory");
            arguments.push_back(start);
        }
    }

    const ChildOutcome outcome = runChild(*program, arguments, stop);
    // exited has to be tested too: for a child ended by a signal, status is the signal's number,
    // and signal 1 would pass for a closed dialog.
    if (outcome.exited && outcome.status == 1) return std::nullopt;  // closed without a choice
    if (!outcome.exited)
        throw std::runtime_error(tool + " ended by signal " + std::to_string(outcome.status));
    if (outcome.status != 0) {
        std::string text = tool + " failed (exit status " + std::to_string(outcome.status) + ")";
        const std::string said = lastLine(outcome.err);
        if (!said.empty()) text += ": " + said;
        throw std::runtime_error(text);
    }
    // Tested after the exit status, so a tool that failed with a flood of error text is reported
    // with its own last line.
    if (outcome.overflow) throw std::runtime_error(tool + " gave an answer too long for a path");
    // One path and its line break. Whatever comes before that break is the
    // path's own: blanks at its ends, and a carriage return too, which a
    // file's name may hold.
    std::string path = outcome.out;
    // One break is removed, not all blanks: "/a/b \n" gives "/a/b ". Success with nothing printed
    // counts as no choice.
    if (path.ends_with('\n')) path.pop_back();
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace quillmoor
