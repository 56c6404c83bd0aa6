#include "host/win32/host_win32.h"

#include <dwmapi.h>
#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <ios>
#include <optional>

#include "embedder/win32_embedding.h"
#include "host/core/dark_title_bar.h"

namespace quillmoor::host {

namespace {

// The window manager's immersive dark mode attribute (Windows 10 20H1 and
// later; older systems ignore it).
constexpr DWORD kImmersiveDarkMode = 20;

// Standard output (1) or error (2) on the console; when that stream cannot be
// reopened, a copy of standard output's descriptor takes its place.
void reopenOnConsole(FILE* stream, int descriptor) {
    if (!std::freopen("CONOUT$", "w", stream)) _dup2(_fileno(stdout), descriptor);
}

// The streams follow the descriptors again, here and in the embedder.
void resyncStreams() {
    std::ios::sync_with_stdio();
    embedder::win32::resyncOutputStreams();
}

bool leadsNowhere(FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return true;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2 || handle == 0;
}

}  // namespace

void AttachDebugConsole() {
    if (!AllocConsole()) return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    resyncStreams();
}

void UseParentConsole() {
    bool changed = false;
    if (leadsNowhere(stdout)) {
        reopenOnConsole(stdout, 1);
        changed = true;
    }
    if (leadsNowhere(stderr)) {
        reopenOnConsole(stderr, 2);
        changed = true;
    }
    if (changed) resyncStreams();
}

std::vector<std::string> ArgumentsAsUtf8() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return {};
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i)
        utf8.push_back(ToUtf8(arguments[i]));
    LocalFree(arguments);
    return utf8;
}

void ApplyDarkTitleBar(HWND window) {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    const std::optional<bool> dark =
        darkTitleBar(read == ERROR_SUCCESS ? std::optional<std::uint32_t>(value) : std::nullopt);
    if (!dark) return;
    const BOOL enable = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkMode, &enable, sizeof enable);
}

}  // namespace quillmoor::host
