#pragma once

// The Windows shell's file and folder choosers: the common item dialog
// (IFileOpenDialog), shown on the calling worker thread in a COM apartment of
// its own for as long as it is open.
//
// The dialog is owned by the program's window, which it keeps in front of
// and holds disabled while it is open, as every Windows program's choosers
// do. A stop signal closes it from any thread: the chooser learns the
// dialog's window from its first event and the stop posts it the close
// message, so the wait ends with WorkStopped. As it closes, the dialog asks
// the owner's thread for answers; that thread, waiting for the worker in
// StopSignal::waitIdle, gives them.

#ifdef _WIN32

#include <optional>
#include <string>

#include "app/module_opener.h"
#include "app/stop_signal.h"

namespace quillmoor {

class WindowsModuleChooser final : public ModuleChooser {
  public:
    // view: the window the program draws into (an HWND); the dialog belongs
    // to the top-level window holding it. None, or a window not shown yet:
    // the dialog stands on its own.
    explicit WindowsModuleChooser(void* view = nullptr) : view_(view) {}

    std::optional<std::string> chooseFolder(const std::string& title, StopSignal* stop) override;
    // Offers the files "*." and the extension, which Windows matches in any case.
    std::optional<std::string> chooseFile(const std::string& title, const std::string& extension,
                                          StopSignal* stop) override;

  private:
    std::optional<std::string> _choose(const std::string& title, const std::string* extension,
                                       StopSignal* stop);

    void* view_;
};

}  // namespace quillmoor

#endif
