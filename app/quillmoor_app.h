#pragma once

// The application as the embedder sees it: the boot screen. It starts the
// boot logic (app/boot.h) and shows, on black, what that logic holds: nothing
// while loading, the failure text in red when start-up failed for good, else
// the play screen of the module being played, made anew whenever another
// module is activated.
//
// It answers the embedder's calls (toolkit/app_public.h): events go to the play
// screen when there is one, and an exit request is allowed once the boot logic
// has flushed the stores and shut the audio down.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/game_screen.h"
#include "toolkit/app_public.h"

namespace quillmoor {

// How the application is made beyond the embedder's imports; by default the
// program's own (the preferences in their folder, the mixer's audio, the
// desktop's choosers).
struct AppOptions {
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<AudioService> audio;
    std::shared_ptr<ModuleChooser> chooser;
    std::shared_ptr<const toolkit::AssetBundle> assets;  // none: the bundle folder's
    BootOptions boot;
};

class QuillmoorApp final : public toolkit::App {
  public:
    static constexpr toolkit::Color kErrorColor = toolkit::Color::rgb(255, 96, 96);
    // The failure text's size in device-independent pixels.
    static constexpr double kErrorFontSize = 14;

    QuillmoorApp(const toolkit::AppImports& imports, AppOptions options = {});
    ~QuillmoorApp() override;

    // Starts loading; the first frames are black until it is done.
    void start();

    void resize(const toolkit::ViewMetrics& view) override;
    bool key(const toolkit::KeyEvent& event) override;
    void pointerDown(const toolkit::PointerEvent& event) override;
    void scroll(const toolkit::ScrollEvent& event) override;
    toolkit::Frame frame() override;
    bool exitRequested() override;

    Boot& boot() { return *boot_; }
    // The play screen, once a module plays.
    GameScreen* screen() { return screen_.get(); }
    // The whole number the failure text's glyphs are enlarged by.
    int errorScale() const;

  private:
    // The boot logic's state changed: show what it now holds.
    void _rebuild();

    toolkit::AppImports imports_;
    toolkit::ViewMetrics view_;
    std::unique_ptr<Boot> boot_;
    std::unique_ptr<GameScreen> screen_;
    int screenGeneration_ = 0;
    std::optional<std::string> shownError_;
    toolkit::Image errorPicture_;
    std::uint64_t frameVersion_ = 1;
    std::array<std::uint64_t, 5> lastShown_{};  // what the last frame showed, and where
    bool exited_ = false;
};

}  // namespace quillmoor
