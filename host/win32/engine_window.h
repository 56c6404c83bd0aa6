#pragma once

// The program's window: a Win32Window whose client area is the engine's view.

#include <memory>

#include "embedder/engine_project.h"
#include "embedder/win32_embedding.h"
#include "host/win32/win32_window.h"

namespace quillmoor::host {

class EngineWindow : public Win32Window {
  public:
    explicit EngineWindow(const embedder::EngineProject& project) : project_(project) {}
    ~EngineWindow() override;

  protected:
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam) noexcept override;
    // Makes the engine and its view in the client area; the window shows
    // once the engine's first frame is drawn.
    bool OnCreate() override;
    // The view and the engine go with the window.
    void OnDestroy() override;

  private:
    embedder::EngineProject project_;
    std::unique_ptr<embedder::win32::ViewController> controller_;
};

}  // namespace quillmoor::host
