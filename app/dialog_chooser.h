#pragma once

// The desktop's file and folder choosers: zenity, else kdialog, found on the
// PATH when a chooser is asked for.
//
// The tool is started straight from an argument vector, never through a
// shell, so a title or a path is passed as it is, whatever it holds. It
// answers on its standard output: exit status 0 and the chosen path, 1 when
// the player closed it without choosing; anything else is a failure whose
// text names the tool and what it said.

#include <optional>
#include <string>
#include <vector>

#include "app/module_opener.h"
#include "app/stop_signal.h"

namespace quillmoor {

class DialogModuleChooser final : public ModuleChooser {
  public:
    std::optional<std::string> chooseFolder(const std::string& title, StopSignal* stop) override;
    std::optional<std::string> chooseFile(const std::string& title, const std::string& extension,
                                          StopSignal* stop) override;

  private:
    std::optional<std::string> _choose(const std::string& title, const std::string* extension,
                                       StopSignal* stop);
};

// What a child process left behind.
struct ChildOutcome {
    bool exited = false;  // ended by itself; else by the signal
    int status = 0;       // the exit status, or the signal's number
    std::string out;      // its standard output, at most kMaxChildOutput bytes
    std::string err;      // its standard error, likewise
    bool overflow = false;  // it wrote more than that
};

inline constexpr std::size_t kMaxChildOutput = 64 * 1024;

// Runs the program (a path) with the arguments (the first is its name, as
// argv[0]), its standard input empty, and waits for it to end. A stop signal
// ends it (SIGTERM, then SIGKILL when it lingers) and reaps it before
// WorkStopped is thrown. Throws std::system_error when it cannot be started.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      StopSignal* stop = nullptr);

// The first executable file of that name in a folder of the PATH.
std::optional<std::string> findOnPath(const std::string& name);

}  // namespace quillmoor
