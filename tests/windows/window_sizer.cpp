// A Windows program that does to the program's window what a user does on
// Windows, run under wine by tests/host/wine_smoke_test.cpp (where no window
// manager gives the window a frame to drag or buttons to press):
//
//   window_sizer size WIDTH HEIGHT   the window dragged to that outer size
//   window_sizer maximise            its maximise button
//   window_sizer minimise            its minimise button
//   window_sizer restore             its button in the task bar
//   window_sizer state               prints "maximised", "minimised" or
//                                    "normal", the client area's size and
//                                    "view" and the client area's size of
//                                    its child, the view:
//                                    "normal 1272x693 view 1272x693"
//   window_sizer start-maximised PROGRAM
//                                    PROGRAM started as a shortcut set to
//                                    "Maximized" starts it, and waited for:
//                                    its exit code is this program's
//
// The first four act on the window titled "Quillmoor Engine" and exit with 0,
// or with 2 and a line on standard error when there is no such window.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HWND programWindow() {
    return FindWindowW(L"QuillmoorEngineWindow", L"Quillmoor Engine");
}

int startMaximised(const wchar_t* program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_SHOWMAXIMIZED;
    // What the program says goes where this one's goes.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "window_sizer: %ls cannot be started (error %lu)\n", program,
                     GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"start-maximised" && argc == 3) return startMaximised(argv[2]);

    const HWND window = programWindow();
    if (!window) {
        std::fputs("window_sizer: no window titled Quillmoor Engine\n", stderr);
        return 2;
    }
    if (command == L"size" && argc == 4) {
        const int width = _wtoi(argv[2]), height = _wtoi(argv[3]);
        // As the end of a drag of its frame: one move of the window, its
        // place kept.
        return SetWindowPos(window, nullptr, 0, 0, width, height,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 0
                   : 2;
    }
    if (command == L"state") {
        RECT client{}, view{};
        GetClientRect(window, &client);
        // The view's own client area: the part it draws in, which SDL could
        // keep smaller than the window the host gives it.
        if (const HWND child = GetWindow(window, GW_CHILD)) GetClientRect(child, &view);
        std::printf("%s %ldx%ld view %ldx%ld\n",
                    IsZoomed(window) ? "maximised" : IsIconic(window) ? "minimised" : "normal",
                    client.right - client.left, client.bottom - client.top,
                    view.right - view.left, view.bottom - view.top);
        return 0;
    }
    // The buttons of the title bar and the task bar send these.
    WPARAM button = 0;
    if (command == L"maximise") button = SC_MAXIMIZE;
    if (command == L"minimise") button = SC_MINIMIZE;
    if (command == L"restore") button = SC_RESTORE;
    if (button) return PostMessageW(window, WM_SYSCOMMAND, button, 0) ? 0 : 2;

    std::fputs("usage: window_sizer size WIDTH HEIGHT | maximise | minimise | restore | state | "
                "start-maximised PROGRAM\n",
                stderr);
    return 2;
}
