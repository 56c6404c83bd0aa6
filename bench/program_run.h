// The real program, run by a benchmark: started with a few variables of its
// own environment, watched through /proc (its processor time), and ended by
// a signal as a desktop session ends it. Also a virtual X server for the runs
// that want a real window when the bench has no display of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quillmoor::bench {

using namespace std::chrono_literals;

// A folder of its own under the system's temporary folder, removed with it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class Process {
  public:
    // Starts the program with the arguments; the given variables ("NAME=value")
    // replace inherited ones of the same name. Standard error goes to the
    // file when one is given, else nowhere.
    Process(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& variables, const std::string& errors = "/dev/null") {
        auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> env = variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (std::none_of(variables.begin(), variables.end(),
                             [&](const std::string& given) { return name(given) == name(entry); }))
                env.push_back(entry);
        }
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args, envp;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
        }
        return !exited_;
    }
    void signal(int number) const {
        if (pid_ > 0 && !exited_) ::kill(pid_, number);
    }
    // Waits for the end, at most patience; true when it ended.
    bool waitExit(std::chrono::milliseconds patience) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (running()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return pid_ > 0;
    }
    // Processor time used so far by all its threads, in seconds; -1 once gone.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat;
        if (!std::getline(in, stat)) return -1;
        // Fields after the command's closing parenthesis: state is field 3,
        // utime 14 and stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::stod(field);
        return ticks / double(::sysconf(_SC_CLK_TCK));
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// A display for a real window: the bench's own DISPLAY, else a virtual X
// server started for the run (Xvfb tells its display number through a pipe).
class Display {
  public:
    Display() {
        if (const char* own = std::getenv("DISPLAY"); own && *own) {
            name_ = own;
            return;
        }
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string fd = std::to_string(pipe[1]);
        std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", "1600x900x24",
                                         "-nolisten", "tcp"};
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&server_, "Xvfb", &actions, nullptr, args.data(), environ) != 0)
            server_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        std::string number;
        char c = 0;
        while (server_ > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~Display() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Empty when there is none.
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    pid_t server_ = -1;
};

}  // namespace quillmoor::bench
