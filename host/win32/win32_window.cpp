#include "host/win32/win32_window.h"

#include <string_view>

#include "embedder/win32_embedding.h"
#include "host/core/window_place.h"
#include "host/win32/host_win32.h"

namespace quillmoor::host {

namespace {

constexpr wchar_t kWindowClass[] = L"QuillmoorEngineWindow";
constexpr int kIconResource = 101;

// The process's living Win32Window objects, and whether the class they
// share is registered: it goes with the last of them.
int gWindowCount = 0;
bool gClassRegistered = false;

// Windows 10 (1607) scales the title bar and frame of a window for its DPI
// when asked at its creation; older systems lack the call.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    using Enable = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<Enable>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
}

}  // namespace

Win32Window::Win32Window() {
    ++gWindowCount;
}

Win32Window::~Win32Window() {
    --gWindowCount;
    Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
    Destroy();

    if (!gClassRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WndProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
        // No background brush: the view paints every pixel of the client area.
        windowClass.lpszClassName = kWindowClass;
        gClassRegistered = RegisterClassW(&windowClass) != 0;
    }

    const POINT target{origin.x, origin.y};
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const int dpi = int(embedder::win32::dpiForMonitor(monitor));
    const WindowPlace place = scaledPlace({origin.x, origin.y, size.width, size.height}, dpi);

    const HWND window = CreateWindowW(kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, place.x,
                                      place.y, place.width, place.height, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), this);
    if (!window) return false;
    ApplyDarkTitleBar(window);
    return OnCreate();
}

void Win32Window::Show() {
    // Maximised or minimised when the program was started so (a shortcut set
    // to run it maximised), else in the normal state. Read here rather than
    // left to the first ShowWindow of the process, which may be the view's.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    int show = SW_SHOWNORMAL;
    if (startup.dwFlags & STARTF_USESHOWWINDOW) {
        switch (startup.wShowWindow) {
            case SW_SHOWMAXIMIZED:
                show = SW_SHOWMAXIMIZED;
                break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
                show = SW_SHOWMINNOACTIVE;
                break;
            default:
                break;
        }
    }
    ShowWindow(windowHandle_, show);
}

void Win32Window::Destroy() {
    OnDestroy();
    if (windowHandle_) {
        DestroyWindow(windowHandle_);
        windowHandle_ = nullptr;
    }
    if (gWindowCount == 0 && gClassRegistered) {
        UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
        gClassRegistered = false;
    }
}

void Win32Window::SetChildContent(HWND content) {
    childContent_ = content;
    SetParent(content, windowHandle_);
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(childContent_);
}

RECT Win32Window::GetClientArea() const {
    RECT frame{};
    GetClientRect(windowHandle_, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        enableNonClientDpiScaling(window);
        static_cast<Win32Window*>(create->lpCreateParams)->windowHandle_ = window;
    } else if (auto* that = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return that->MessageHandler(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            windowHandle_ = nullptr;
            Destroy();
            if (quitOnClose_) PostQuitMessage(0);
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            // Minimised, the client area is empty: the child keeps its size
            // for the restore.
            if (childContent_ && wparam != SIZE_MINIMIZED) {
                const RECT frame = GetClientArea();
                MoveWindow(childContent_, frame.left, frame.top, frame.right - frame.left,
                           frame.bottom - frame.top, TRUE);
            }
            return 0;
        case WM_ACTIVATE:
            if (childContent_) SetFocus(childContent_);
            return 0;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplyDarkTitleBar(window);
            return 0;
        case WM_SETTINGCHANGE:
            // Switching between light and dark apps announces itself so; the
            // message goes on to the default procedure as before.
            if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) ==
                              L"ImmersiveColorSet")
                ApplyDarkTitleBar(window);
            return DefWindowProcW(windowHandle_, message, wparam, lparam);
        default:
            return DefWindowProcW(windowHandle_, message, wparam, lparam);
    }
}

}  // namespace quillmoor::host
