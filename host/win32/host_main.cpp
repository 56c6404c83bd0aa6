// quillmoor_engine on Windows: prepares the process, opens the window with the
// engine's view in it, runs the message loop and ends the process.

#include <objbase.h>
#include <windows.h>

#include <filesystem>
#include <memory>

#include "embedder/engine_project.h"
#include "host/core/watchdog.h"
#include "host/win32/engine_window.h"
#include "host/win32/host_win32.h"

namespace quillmoor::host {

int HostMain() {
    // A console only where there is one to use: the parent's (started from a
    // command prompt), or one of its own under a debugger.
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        UseParentConsole();
    else if (IsDebuggerPresent())
        AttachDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const std::filesystem::path data = "data";
    embedder::EngineProject project = embedder::EngineProject::fromDataFolder(data, {});
    project.icuDataFile = data / "icudtl.dat";
    project.arguments = ArgumentsAsUtf8();

    auto window = std::make_unique<EngineWindow>(project);
    if (!window->Create(L"Quillmoor Engine", {10, 10}, {1280, 720})) {
        window.reset();
        return 1;
    }
    window->SetQuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // Whatever shutdown still waits for has its grace; then the process ends
    // regardless of what holds it, locks and loader included.
    startShutdownWatchdog(kShutdownGrace, [](int code) {
        TerminateProcess(GetCurrentProcess(), UINT(code));
    });
    CoUninitialize();
    window.reset();
    return 0;
}

}  // namespace quillmoor::host

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    return quillmoor::host::HostMain();
}
