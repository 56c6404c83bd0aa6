#pragma once

// What the whole application shares, loaded once at start-up: the base screen
// layout, the application font, the audio service, the player's settings and
// the remembered modules with their stores, and the list of built-in modules.
// One AppBase lives for the whole run.
//
// load reads files and opens the preferences, so the boot screen runs it off
// the application thread. Everything after that (the settings, the history,
// their stores, the audio service) is used on the application thread only;
// the layout, the asset bundle and the built-in list never change and may be
// read from anywhere.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/module_opener.h"
#include "audio/audio_service.h"
#include "engine/core/module_request.h"
#include "engine/core/settings.h"
#include "engine/systems/module_history.h"
#include "persistence/key_value_store.h"
#include "persistence/prefs_stores.h"
#include "render/bitmap_font.h"
#include "render/screen_layout.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/main_thread.h"

namespace quillmoor {

// The platform services the application is started with.
struct AppEnvironment {
    // The packaged assets (data/bundle/ beside the program).
    std::shared_ptr<const toolkit::AssetBundle> assets;
    // Where background work hands its results back.
    std::shared_ptr<toolkit::MainThread> mainThread;
    // The preferences store; none: one in defaultStoreFolder().
    std::shared_ptr<Preferences> preferences;
    // The audio service; none: the mixer's, over SDL2_mixer.
    std::shared_ptr<AudioService> audio;
    // The platform's file and folder choosers; none: every choice is closed.
    std::shared_ptr<ModuleChooser> chooser;
    // The time limits of downloads.
    DownloadLimits downloads;
    // Raised when the application quits, to end downloads and choosers at
    // once; none: they run to their end.
    std::shared_ptr<StopSignal> quitting;
};

// Start-up cannot go on: the base layout or the application font is missing or
// unusable. The message names the asset and the fault.
class AppLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct AppBase : std::enable_shared_from_this<AppBase> {
    static constexpr std::string_view kLayoutAsset = "assets/ui/layout.json";
    static constexpr std::string_view kFontAsset = "assets/fonts/font_8x8.png";
    static constexpr std::string_view kBuiltinModule = "assets/modules/brinehollow";
    // A module that is never listed and never reopened at start.
    static constexpr std::string_view kHiddenModule = "assets/modules/ashen_strand";

    ScreenLayout layout;                          // the base layout
    std::shared_ptr<BitmapFont> font;             // the application font
    std::shared_ptr<AudioService> audio;          // one for the whole run
    Settings settings;                            // handed by reference to every game
    std::shared_ptr<PrefsSettingsStore> settingsStore;  // none: settings live for the run
    std::vector<ModuleChoice> bundled;            // the built-in modules, brinehollow first
    ModuleHistory history;                        // the recent modules and the last one
    std::shared_ptr<PrefsModuleStore> moduleStore;  // none: the history lives for the run

    std::shared_ptr<const toolkit::AssetBundle> assets;
    std::shared_ptr<Preferences> preferences;  // none only when no folder could be told
    std::shared_ptr<toolkit::MainThread> mainThread;
    std::shared_ptr<const ModuleOpener> opener;

    // Reads the base layout and font and opens the stores (an unavailable
    // store prints one line and the values live for the run). Throws
    // AppLoadError when the layout or the font cannot be used. Blocks: run it
    // off the application thread.
    static std::shared_ptr<AppBase> load(const AppEnvironment& environment);

    // The built-in modules among the assets: every assets/modules/<id> with a
    // module.json but the hidden one, brinehollow first and the others by
    // name, each titled from its module.json (else its id).
    static std::vector<ModuleChoice> _bundled(const toolkit::AssetBundle& assets);

    // The history becomes what the store holds now: another copy of the
    // program may have opened or forgotten modules since. Without a store
    // it stays as it is.
    void refreshHistory();
    // Remembers the opened module and stores the history (the stored one
    // with this module added).
    void opened(const ModuleSource& source, const std::string& title);
    // Forgets the remembered modules (those another copy of the program
    // stored too) in the store, then here: done is called
    // on the application thread with none once the store holds the cleared
    // list, else with why not, and the list here stays as it was. Without a
    // store the list is cleared for the run at once.
    void clearHistory(std::function<void(std::optional<std::string>)> done);
    // Stores the settings.
    void saveSettings();
    // Waits for the stores' writes, at most timeout; true when none is left.
    bool flushStores(std::chrono::milliseconds timeout);

    // Decodes the history from the module store, which is there.
    void _readHistory();
};

}  // namespace quillmoor
