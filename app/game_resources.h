#pragma once

// One opened module with everything the play screen needs besides the game:
// its source, the loaded module and its report, the effective layout (the base
// with the theme's and the module's overlays), the font in use, the decoded
// pictures and the save slots. A new GameResources is made for every module
// opened and is not changed afterwards.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/app_base.h"
#include "data/game_module.h"
#include "data/module_source.h"
#include "data/validation_report.h"
#include "engine/systems/module_menu.h"
#include "engine/systems/save_store.h"
#include "render/bitmap_font.h"
#include "render/image_store.h"
#include "render/screen_layout.h"

namespace quillmoor {

struct GameResources {
    // A module's ui/layout.json larger than this is not read: a real overlay
    // holds a few kilobytes.
    static constexpr std::size_t kMaxOverlayBytes = 1024 * 1024;

    std::shared_ptr<AppBase> app;
    std::shared_ptr<const ModuleSource> source;
    std::shared_ptr<ImageStore> images;
    std::shared_ptr<const GameModule> module;  // none when module.json cannot be read
    ValidationReport report;                   // the load's, with this loader's warnings
    // The module's PrefsSaveStore; a MemorySaveStore when the preferences
    // cannot be opened.
    std::shared_ptr<SaveStore> saves;
    ScreenLayout layout;                // effective
    std::shared_ptr<BitmapFont> font;  // in use

    // Loads the module with its theme, overlays, font, pictures (only for a
    // module without errors) and save slots. Never fails for a bad module: the
    // problems are in report. Blocks: run it off the application thread.
    static std::shared_ptr<GameResources> load(std::shared_ptr<AppBase> app,
                                               std::shared_ptr<const ModuleSource> source);

    // The module's theme id, or none.
    std::optional<std::string> theme() const;
    // There is a module and no error.
    bool playable() const;
    // Why the module cannot be played, in the player's words.
    std::string problem() const;
    // A new list for the title's modules page: the built-in modules, then the
    // remembered ones not already listed; the open module marked current.
    // Reads the history: application thread only.
    std::shared_ptr<ModuleMenu> moduleMenu() const;
};

}  // namespace quillmoor
