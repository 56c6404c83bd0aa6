#include "app/game_resources.h"

#include <cctype>
#include <string_view>

#include "data/builtin_tables.h"
#include "data/engine_version.h"
#include "data/json.h"
#include "data/module_loader.h"
#include "data/text.h"
#include "engine/core/module_language.h"
#include "persistence/prefs_save_store.h"
#include "toolkit/debug_console.h"
#include "toolkit/png.h"

namespace quillmoor {

namespace {

// A font sheet: 16 glyphs of 8 by 8 pixels a row; the printable glyphs (codes
// up to 127) fill 8 rows, the screen's own pieces (frame, prompt mark,
// arrows) 12.
constexpr int kFontSheetWidth = 128;
constexpr int kFontTextRows = 8;
constexpr int kFontSheetRows = 12;

bool anyAssetUnder(const toolkit::AssetBundle& assets, const std::string& prefix) {
    for (const std::string& name : assets.names())
        if (name.starts_with(prefix)) return true;
    return false;
}

// Lays an overlay's text over the layout. A text that is no JSON object, or
// whose merge would leave a layout that the screen cannot use, is not applied;
// the report says why.
void applyOverlay(ScreenLayout& layout, const std::optional<std::string>& text,
                  const std::string& label, ValidationReport& report) {
    if (!text) return;
    JsonParseResult parsed = parseJson(*text);
    if (!parsed.value) {
        report.warn(label, "", "layout overlay not read: " + parsed.error);
        return;
    }
    if (!parsed.value->is_object()) {
        report.warn(label, "", "layout overlay must be a JSON object");
        return;
    }
    ScreenLayout merged = layout.overlay(*parsed.value);
    std::vector<std::string> problems = merged.check();
    if (!problems.empty()) {
        report.warn(label, "", "layout overlay not applied: " + problems.front());
        return;
    }
    layout = std::move(merged);
}

// The font the module asks for: its own sheet, else a built-in font by id
// (classic being the application's own), else its theme's; null for the
// application font.
std::shared_ptr<BitmapFont> chooseFont(const AppBase& app, const ModuleSource& source,
                                       const GameModule* module,
                                       const std::optional<std::string>& theme,
                                       ValidationReport& report) {
    constexpr std::string_view kOwn = "fonts/font_8x8.png";
    std::optional<SharedBytes> bytes;  // none: no font asked for
    std::string failure;
    if (source.hasFile(std::string(kOwn))) {
        bytes = source.readBytes(std::string(kOwn)).get();
        failure = "cannot read fonts/font_8x8.png";
    } else if (const BuiltinFont* builtin =
                   module && module->info.font ? BuiltinFonts::byId(*module->info.font) : nullptr) {
        if (builtin->id == "classic") return nullptr;
        bytes = app.assets->read(builtin->asset());
        failure = builtin->asset() + " not found";
    } else if (theme) {
        const std::string name = "assets/themes/" + *theme + "/fonts/font_8x8.png";
        if (app.assets->contains(name)) {
            bytes = app.assets->read(name);
            failure = "cannot read " + name;
        }
    }
    if (!bytes) return nullptr;
    if (!*bytes) {
        report.warn(kOwn, "", "font not read, app font used: " + failure);
        return nullptr;
    }
    toolkit::PngDecodeResult decoded = toolkit::decodePng(**bytes);
    if (!decoded.image) {
        report.warn(kOwn, "", "font not read, app font used: " + decoded.error);
        return nullptr;
    }
    // A sheet too small for the printable glyphs would draw every text as
    // nothing (or as question marks it does not hold either).
    const int width = decoded.image->width(), height = decoded.image->height();
    const std::string size = std::to_string(width) + " by " + std::to_string(height) + " pixels";
    if (width < kFontSheetWidth || height < kFontTextRows * 8) {
        report.warn(kOwn, "",
                    "font not read, app font used: the sheet is " + size + ", less than the " +
                        std::to_string(kFontSheetWidth) + " by " +
                        std::to_string(kFontTextRows * 8) + " that the printable glyphs fill");
        return nullptr;
    }
    if (height < kFontSheetRows * 8) {
        report.warn(kOwn, "",
                    "font sheet of " + size + " lacks the frame, prompt and arrow glyphs (" +
                        std::to_string(kFontSheetWidth) + " by " +
                        std::to_string(kFontSheetRows * 8) +
                        "); question marks are drawn in their place");
    }
    return std::make_shared<BitmapFont>(std::move(*decoded.image));
}

}  // namespace

std::shared_ptr<GameResources> GameResources::load(std::shared_ptr<AppBase> app,
                                                   std::shared_ptr<const ModuleSource> source) {
    auto resources = std::make_shared<GameResources>();
    ModuleLoadResult loaded = source->loader(engineModuleLanguage()).load();
    resources->module = loaded.module;
    resources->report = std::move(loaded.report);
    ValidationReport& report = resources->report;
    const std::optional<std::string> theme = resources->theme();
    const toolkit::AssetBundle& assets = *app->assets;

    if (theme && !anyAssetUnder(assets, "assets/themes/" + *theme + "/"))
        report.warn("module.json", "theme",
                    "theme \"" + *theme + "\" is not installed (default art used)");

    resources->layout = app->layout;
    if (theme) {
        const std::string name = "assets/themes/" + *theme + "/ui/layout.json";
        if (assets.contains(name))
            applyOverlay(resources->layout, assets.readText(name),
                         "theme " + *theme + " ui/layout.json", report);
    }
    if (source->hasFile("ui/layout.json")) {
        // The size is checked on the bytes, before they are decoded or parsed:
        // a package may hold hundreds of megabytes under this name.
        SharedBytes bytes = source->readBytes("ui/layout.json").get();
        if (bytes && bytes->size() > kMaxOverlayBytes) {
            report.warn("ui/layout.json", "",
                        "layout overlay not read: file too large (at most " +
                            std::to_string(kMaxOverlayBytes / 1024) + " KiB)");
        } else if (bytes) {
            applyOverlay(resources->layout,
                         decodeUtf8Text(std::string_view(
                             reinterpret_cast<const char*>(bytes->data()), bytes->size())),
                         "ui/layout.json", report);
        } else {
            report.warn("ui/layout.json", "", "layout overlay not read: cannot read ui/layout.json");
        }
    }

    resources->font = chooseFont(*app, *source, resources->module.get(), theme, report);
    if (!resources->font) resources->font = app->font;

    resources->images = std::make_shared<ImageStore>(resources->layout.tileArtSize(), source,
                                                     theme, app->assets);
    if (resources->module && report.errorCount() == 0) {
        resources->images->init();
        resources->images->preloadAll();
    }

    const std::string moduleId = resources->module ? resources->module->info.id : "none";
    try {
        if (!app->preferences) throw StoreError("no preferences store");
        resources->saves = PrefsSaveStore::open(*app->preferences, moduleId);
    } catch (const std::exception& error) {
        // The slots live for the run only; play goes on.
        toolkit::debugLine(std::string("save storage unavailable: ") + error.what());
        resources->saves = std::make_shared<MemorySaveStore>(8);
    }
    resources->app = std::move(app);
    resources->source = std::move(source);
    return resources;
}

std::optional<std::string> GameResources::theme() const {
    return module ? module->info.theme : std::nullopt;
}

// A report counts errors past its caps without keeping their lines: the count
// decides, and the first kept line, if any, is shown.
bool GameResources::playable() const {
    return module && report.errorCount() == 0;
}

std::string GameResources::problem() const {
    if (!module && report.errorCount() == 0) return "This is not a game module.";
    if (module && module->info.minEngineVersion) {
        const std::string& version = *module->info.minEngineVersion;
        if (EngineVersion::isValid(version) && !EngineVersion::supports(version)) {
            std::string text = tooNewMessage(version);
            if (!text.empty())
                text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            return text + ". Please update the engine.";
        }
    }
    const std::size_t count = report.errorCount();
    if (count == 0) return {};
    return "The module has " + std::to_string(count) + " error" + (count == 1 ? "" : "s") + ": " +
           (report.errors.empty() ? std::string() : report.errors.front());
}

std::shared_ptr<ModuleMenu> GameResources::moduleMenu() const {
    auto menu = std::make_shared<ModuleMenu>();
    menu->current.title = module ? module->info.title : std::string();
    menu->current.kind = source->kind();
    menu->current.location = source->location();
    menu->choices = app->bundled;
    for (const ModuleChoice& recent : app->history.recent) {
        const bool listed =
            std::any_of(menu->choices.begin(), menu->choices.end(),
                        [&](const ModuleChoice& choice) { return choice.sameAs(recent); });
        if (!listed) menu->choices.push_back(recent);
    }
    menu->allowFolder = true;
    return menu;
}

}  // namespace quillmoor
