/*
 * Hosts the engine's view as the child content of a top-level window. Creation builds the
 * controller and attaches its view; the next frame then shows the window. Messages go to the
 * controller first and reach the base class only if it leaves them unanswered.
 */
#include "host/win32/engine_window.h"

#include <cstdio>
#include <string>

namespace quillmoor::host {

EngineWindow::~EngineWindow() {
    // The base destructor's Destroy() runs the base OnDestroy, not this class's override, so the
    // controller goes here first.
    controller_.reset();
}

bool EngineWindow::OnCreate() {
    if (!Win32Window::OnCreate()) return false;

    const RECT frame = GetClientArea();
    std::string why;
    controller_ = embedder::win32::ViewController::create(
        frame.right - frame.left, frame.bottom - frame.top, project_, &why);
    if (!controller_) {
        std::fputs("Failed to create view controller.\n", stderr);
        if (!why.empty()) std::fprintf(stderr, "(%s)\n", why.c_str());
    }
    if (!controller_ || !controller_->engine() || !controller_->view()) return false;
    // The engine has no plug-ins to register.
    SetChildContent(controller_->view()->nativeWindow());
    controller_->engine()->setNextFrameCallback([this] { Show(); });
    // A frame now, so that the window does not wait for the first change.
    controller_->forceRedraw();
    return true;
}

void EngineWindow::OnDestroy() {
    // reset() clears the pointer before deleting, so a message arriving during the teardown finds
    // no controller.
    controller_.reset();
    Win32Window::OnDestroy();
}

LRESULT EngineWindow::MessageHandler(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
    // Messages also arrive while the window is being created, before there is a controller.
    if (controller_) {
        if (std::optional<LRESULT> result =
                controller_->handleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && controller_) controller_->engine()->reloadSystemFonts();
    return Win32Window::MessageHandler(window, message, wparam, lparam);
}

}  // namespace quillmoor::host
