/*
 * Builds the application's shared state at start-up and keeps the remembered modules in step with
 * their store. The load function gathers the required assets first, since a missing layout or font
 * ends the start, and then the stores, whose failure only leaves that state in memory for the run.
 * Later changes to the history read the store again before writing, so that entries saved by
 * another copy of the program are kept. Clearing works the other way round: memory changes only
 * after the store confirms.
 */
#include "app/app_base.h"

#include <algorithm>

#include "audio/mixer_audio_service.h"
#include "audio/sdl_mixer_engine.h"
#include "data/json.h"
#include "data/text.h"
#include "toolkit/debug_console.h"
#include "toolkit/png.h"

namespace quillmoor {

namespace {

ScreenLayout loadLayout(const toolkit::AssetBundle& assets) {
    const std::string name(AppBase::kLayoutAsset);
    std::optional<std::string> text = assets.readText(name);
    if (!text) throw AppLoadError(name + " not found");
    LayoutParseResult parsed = ScreenLayout::parse(*text);
    if (!parsed.layout) throw AppLoadError(name + ": " + parsed.error);
    // Every screen reads the base layout; one that would fail them stops here.
    std::vector<std::string> problems = parsed.layout->check();
    // Only the first problem reaches the message, so fixing a layout with several takes several
    // runs.
    if (!problems.empty()) throw AppLoadError(name + ": " + problems.front());
    return *parsed.layout;
}

std::shared_ptr<BitmapFont> loadFont(const toolkit::AssetBundle& assets) {
    const std::string name(AppBase::kFontAsset);
    toolkit::AssetBytes bytes = assets.read(name);
    if (!bytes) throw AppLoadError(name + " not found");
    toolkit::PngDecodeResult decoded = toolkit::decodePng(*bytes);
    if (!decoded.image) throw AppLoadError(name + ": " + decoded.error);
    return std::make_shared<BitmapFont>(std::move(*decoded.image));
}

std::string lastSegment(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::shared_ptr<AppBase> AppBase::load(const AppEnvironment& environment) {
    // Shared ownership matters beyond this function: clearHistory takes weak_from_this, which
    // would be empty for an AppBase not held by a shared_ptr, and its callbacks would then return
    // without calling done.
    auto app = std::make_shared<AppBase>();
    app->assets = environment.assets;
    if (!app->assets) throw AppLoadError("no packaged assets");
    app->mainThread = environment.mainThread;
    app->layout = loadLayout(*app->assets);
    app->font = loadFont(*app->assets);
    app->audio = environment.audio;
    if (!app->audio) {
        app->audio = std::make_shared<MixerAudioService>(
            std::make_shared<SdlMixerEngine>(app->assets, environment.mainThread), app->assets);
    }
    app->preferences = environment.preferences;
    if (!app->preferences)
        app->preferences = std::make_shared<Preferences>(std::nullopt, environment.mainThread);
    // The opener takes the asset bundle, so it is made after the check that there is one.
    app->opener = std::make_shared<const ModuleOpener>(
        app->assets,
        OpenerOptions{environment.chooser, environment.downloads, environment.quitting});

    // A throw here leaves settingsStore null, which the decoding below and saveSettings both test
    // for.
    try {
        app->settingsStore = PrefsSettingsStore::open(*app->preferences);
    } catch (const std::exception& error) {
        toolkit::debugLine(std::string("settings storage unavailable: ") + error.what());
    }
    // The layout must be loaded by now, because its uppercase value goes into the decoding of the
    // settings.
    app->settings = Settings::decode(
        app->settingsStore ? app->settingsStore->read() : std::nullopt, app->layout.uppercase());

    try {
        app->moduleStore = PrefsModuleStore::open(*app->preferences);
    } catch (const std::exception& error) {
        toolkit::debugLine(std::string("module list storage unavailable: ") + error.what());
    }
    if (app->moduleStore) app->_readHistory();

    app->bundled = _bundled(*app->assets);
    return app;
}

std::vector<ModuleChoice> AppBase::_bundled(const toolkit::AssetBundle& assets) {
    constexpr std::string_view kPrefix = "assets/modules/";
    constexpr std::string_view kSuffix = "/module.json";
    std::vector<std::string> folders;
    for (const std::string& name : assets.names()) {
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
        // Prefix and suffix can share a slash: "assets/modules/module.json" has 26 characters and
        // passes both tests, though 15 + 12 = 27. Exactly 27 would mean an empty id. Both are
        // skipped, which also keeps the search below within the folder name.
        if (name.size() <= kPrefix.size() + kSuffix.size()) continue;
        std::string folder = name.substr(0, name.size() - kSuffix.size());
        // The search starts just after the prefix, so a deeper folder such as "assets/modules/a/b"
        // is not taken for a module.
        if (folder.find('/', kPrefix.size()) != std::string::npos) continue;
        if (folder == kHiddenModule) continue;
        folders.push_back(std::move(folder));
    }
    // The built-in module sorts before every other name. Two equal names fall through to the plain
    // comparison and give false, as std::sort requires.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        const bool aFirst = a == kBuiltinModule;
        const bool bFirst = b == kBuiltinModule;
        if (aFirst != bFirst) return aFirst;
        return a < b;
    });
    // std::unique drops only neighbouring duplicates, so it relies on the sort above.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

    std::vector<ModuleChoice> choices;
    for (const std::string& folder : folders) {
        ModuleChoice choice;
        choice.kind = ModuleSourceKind::bundled;
        choice.location = folder;
        // The folder's id stands as the title unless module.json holds a string title; a file that
        // cannot be read or parsed still leaves the module listed.
        choice.title = lastSegment(folder);
        std::optional<std::string> text = assets.readText(folder + std::string(kSuffix));
        std::optional<Json> json = text ? parseJson(*text).value : std::nullopt;
        if (json && json->is_object()) {
            if (auto title = json->find("title"); title != json->end() && title->is_string())
                choice.title = title->get<std::string>();
            if (auto screen = json->find("titleScreen");
                screen != json->end() && screen->is_object()) {
                if (auto byline = screen->find("byline");
                    byline != screen->end() && byline->is_string())
                    choice.byline = byline->get<std::string>();
            }
            if (auto author = json->find("author"); author != json->end() && author->is_string())
                choice.author = author->get<std::string>();
        }
        choices.push_back(std::move(choice));
    }
    return choices;
}

void AppBase::_readHistory() {
    history = ModuleHistory::decode(moduleStore->read("recent"), moduleStore->read("last"));
    // Boot reopens history.last when no launch target is given, so dropping it here keeps the
    // hidden module from starting by itself. The recent list is not filtered here.
    if (history.last && history.last->location == kHiddenModule) history.last.reset();
}

void AppBase::refreshHistory() {
    if (!moduleStore) return;
    moduleStore->refresh();
    _readHistory();
}

void AppBase::opened(const ModuleSource& source, const std::string& title) {
    ModuleChoice choice;
    choice.title = title;
    choice.kind = source.kind();
    choice.location = source.location();
    // This only logs; the choice is remembered all the same.
    if (!choice.textLocation()) {
        toolkit::debugLine("module path is not UTF-8, remembered byte for byte in hexadecimal: " +
                           decodeUtf8Text(choice.location));
    }
    // Must come before the new entry is added: it replaces the whole history with the stored one
    // and would wipe the addition.
    refreshHistory();
    history.opened(choice);
    if (!moduleStore) return;
    moduleStore->write("recent", history.encodeRecent());
    // When there is no last module to encode, the stored value is left as it is.
    if (std::optional<std::string> last = history.encodeLast()) moduleStore->write("last", *last);
}

void AppBase::clearHistory(std::function<void(std::optional<std::string>)> done) {
    refreshHistory();
    // Clearing a copy leaves the visible history untouched until the store has confirmed each
    // part.
    ModuleHistory cleared = history;
    cleared.clear();
    if (!moduleStore) {
        history = std::move(cleared);
        if (done) done(std::nullopt);
        return;
    }
    // The last module goes first: should the list then fail, what the
    // player sees is still what the store holds, and a last module that
    // outlived its list cannot come back at the next start.
    std::weak_ptr<AppBase> self = weak_from_this();
    // The callback holds the store itself, so the second write does not have to reach it through
    // the AppBase.
    std::shared_ptr<PrefsModuleStore> store = moduleStore;
    auto lastStored = [self, store, cleared,
                       done = std::move(done)](const std::optional<std::string>& error) {
        // If the application state is gone by now, the chain ends here: the list is not written
        // and done is not called.
        std::shared_ptr<AppBase> app = self.lock();
        if (!app) return;
        if (error) {
            if (done) done(error);
            return;
        }
        // From here the last module is forgotten even if the write of the list fails; in that case
        // only the recent list stays.
        app->history.last = cleared.last;
        store->writeConfirmed("recent", cleared.encodeRecent(),
                              [self, cleared, done](const std::optional<std::string>& failure) {
                                  std::shared_ptr<AppBase> again = self.lock();
                                  if (!again) return;
                                  if (!failure) again->history.recent = cleared.recent;
                                  if (done) done(failure);
                              });
    };
    // Either way the same callback continues with the list: an encodable last value is written,
    // otherwise the stored one is removed.
    if (std::optional<std::string> last = cleared.encodeLast()) {
        store->writeConfirmed("last", *last, std::move(lastStored));
    } else {
        store->removeConfirmed(std::move(lastStored));
    }
}

void AppBase::saveSettings() {
    if (settingsStore) settingsStore->write(settings.encode());
}

bool AppBase::flushStores(std::chrono::milliseconds timeout) {
    // Without preferences there is nothing to wait for, which counts as success.
    return !preferences || preferences->flush(timeout);
}

}  // namespace quillmoor
