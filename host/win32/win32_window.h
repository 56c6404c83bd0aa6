#pragma once

// A top-level window of the Windows host: created hidden at an origin and a
// size in logical pixels scaled by its monitor's DPI, with a child window
// filling its client area, a title bar that follows the system's dark theme,
// and, when asked, the end of the message loop when it is destroyed.

#include <windows.h>

#include <string>

namespace quillmoor::host {

class Win32Window {
  public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Makes the window, hidden: true when it exists and OnCreate agreed.
    bool Create(const std::wstring& title, const Point& origin, const Size& size);
    // Shows the window in the state the program was started with (as a
    // shortcut set to run it maximised starts it), else in its normal state.
    void Show();
    // OnDestroy, then the window goes; the window class goes with the last
    // Win32Window of the process.
    void Destroy();
    // Makes content a child of this window that fills its client area and has
    // the keyboard focus.
    void SetChildContent(HWND content);
    // Destroying the window ends the message loop.
    void SetQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
    RECT GetClientArea() const;
    HWND GetHandle() const { return windowHandle_; }

  protected:
    // Answers the window's messages once it knows its object.
    virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept;
    // The window exists: false undoes Create.
    virtual bool OnCreate() { return true; }
    virtual void OnDestroy() {}

  private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept;

    bool quitOnClose_ = false;
    HWND windowHandle_ = nullptr;
    HWND childContent_ = nullptr;
};

}  // namespace quillmoor::host
