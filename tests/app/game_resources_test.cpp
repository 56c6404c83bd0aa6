/*
 * Loads GameResources from modules held in memory and checks what each ends up with: layout, font,
 * save slots, menu, warnings, and the reason when it cannot be played. A builder starts from a
 * working fixture module, and a test changes just the header key or file it is about. The test
 * fixture then sets up a new platform and application, with theme or font files added where
 * needed, and loads the module over them. The application stays at hand because its own layout and
 * font are the fallbacks to compare with. Trouble with themes, overlays and fonts is expected as
 * warnings, broken module data as errors that stop play.
 */
#include "app/game_resources.h"

#include <gtest/gtest.h>

#include "persistence/prefs_save_store.h"
#include "tests/app/app_support.h"
#include "tests/persistence/store_support.h"
#include "tests/support/module_files.h"
#include "toolkit/png.h"

namespace quillmoor {
namespace {

using testing::AssetFiles;
using testing::baseAssets;
using testing::bundledFile;
using testing::bytesOf;
using testing::DebugLines;
using testing::TestPlatform;

// A fixture module's files, to be changed by the test, as a source in memory.
class ModuleBuilder {
  public:
    ModuleBuilder() : files_(testing::fixtureModuleFiles("emberford")) {}

    // Changes module.json: the key set to the JSON value.
    ModuleBuilder& header(const std::string& key, const Json& value) {
        // The text is parsed and written back at each call, so chained calls add up. It must be
        // the fixture's own: once file() has replaced module.json, there is no text left here to
        // parse.
        Json json = Json::parse(files_["module.json"]);
        json[key] = value;
        files_["module.json"] = json.dump();
        return *this;
    }
    // Adds a file, or replaces one of the fixture's.
    ModuleBuilder& file(const std::string& path, std::string content) {
        // Without this the path would be in both maps, and source() would list the file twice,
        // with the old and the new content.
        files_.erase(path);
        binary_[path] = std::move(content);
        return *this;
    }
    // The bytes are copied, so the source does not change with the builder and may outlive it, as
    // it does when a test passes a temporary. The location is only a name: nothing is read from
    // the disk.
    std::shared_ptr<const ModuleSource> source() const {
        std::vector<std::pair<std::string, SharedBytes>> contents;
        for (const auto& [path, text] : files_)
            contents.emplace_back(path, std::make_shared<const Bytes>(text.begin(), text.end()));
        for (const auto& [path, text] : binary_)
            contents.emplace_back(path, std::make_shared<const Bytes>(text.begin(), text.end()));
        return std::make_shared<MemoryModuleSource>(std::move(contents), ModuleSourceKind::folder,
                                                    "/modules/emberford");
    }

  private:
    testing::ModuleFiles files_;
    std::map<std::string, std::string> binary_;
};

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The bytes of a PNG of the given size, inked all over.
std::string pngOf(int width, int height) {
    // White everywhere means that no glyph cell is empty, so a test that uses this sheet turns on
    // its size alone.
    toolkit::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setColor(x, y, toolkit::Color::rgb(255, 255, 255));
    return text(*toolkit::encodePng(image));
}

// A source whose listed file cannot be read (a disk error, a file gone since
// the folder was listed).
class UnreadableFile final : public ModuleSource {
  public:
    // files_ is filled through source_, not through the parameter, which has been moved from by
    // then. This relies on source_ being declared before files_, since members are initialised in
    // the order of their declaration.
    UnreadableFile(std::shared_ptr<const ModuleSource> source, std::string path)
        : source_(std::move(source)), path_(std::move(path)), files_(source_->files()) {
        files_.push_back(path_);
    }
    ModuleSourceKind kind() const override { return source_->kind(); }
    const std::string& location() const override { return source_->location(); }
    const std::vector<std::string>& files() const override { return files_; }
    bool hasFile(const std::string& path) const override {
        return path == path_ || source_->hasFile(path);
    }
    Future<SharedBytes> readBytes(const std::string& path) const override {
        // A null result stands for the failed read. files() and hasFile() still name the path, so
        // the loader takes the file to be there and gets as far as reading it.
        if (path == path_) return readyFuture<SharedBytes>(nullptr);
        return source_->readBytes(path);
    }

  private:
    std::shared_ptr<const ModuleSource> source_;
    std::string path_;
    std::vector<std::string> files_;
};

class GameResourcesTest : public ::testing::Test {
  protected:
    // Each call replaces platform and app, so a comparison with app has to come before the next
    // load. Files in extra are there before the application loads, and can therefore hold themes,
    // fonts or further modules.
    std::shared_ptr<GameResources> load(const ModuleBuilder& module, AssetFiles extra = {}) {
        AssetFiles files = baseAssets();
        files.merge(extra);
        platform = std::make_unique<TestPlatform>(std::move(files));
        app = AppBase::load(platform->environment());
        return GameResources::load(app, module.source());
    }

    std::unique_ptr<TestPlatform> platform;
    std::shared_ptr<AppBase> app;
};

TEST_F(GameResourcesTest, APlayableModuleGetsPicturesSlotsAndTheApplicationsLayoutAndFont) {
    auto resources = load(ModuleBuilder());
    ASSERT_TRUE(resources->playable()) << resources->report.toString();
    EXPECT_TRUE(resources->report.warnings.empty()) << resources->report.toString();
    EXPECT_EQ(resources->layout.json(), app->layout.json());
    // Fonts are compared as pointers: with no font of its own the module shares the application's
    // object. The layout is compared by its JSON content instead.
    EXPECT_EQ(resources->font, app->font);
    EXPECT_EQ(resources->saves->slotCount(), 8);
    EXPECT_EQ(resources->saves->read(0), std::nullopt);
    EXPECT_EQ(resources->images->get("tiles", "grass").width(),
              resources->layout.tileArtSize());  // nothing drawn: the fallback
    EXPECT_EQ(resources->app, app);
    EXPECT_EQ(resources->source->location(), "/modules/emberford");
}

TEST_F(GameResourcesTest, TheSaveSlotsAreTheModulesKeysOfThePreferencesElseKeptInMemory) {
    auto resources = load(ModuleBuilder());
    // The result only shows the general store, so the cast is how the test learns which kind was
    // chosen.
    auto prefs = std::dynamic_pointer_cast<PrefsSaveStore>(resources->saves);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->moduleId(), "emberford");
    resources->saves->write(2, "saved");
    EXPECT_EQ(app->preferences->open()->get("save.emberford.2"), "saved");

    // A module without module.json keeps its slots under "none".
    auto none = load(ModuleBuilder().file("module.json", "not json"));
    ASSERT_FALSE(none->module);
    EXPECT_EQ(std::dynamic_pointer_cast<PrefsSaveStore>(none->saves)->moduleId(), "none");

    platform = std::make_unique<TestPlatform>(baseAssets());
    // A directory that bears the name of the store's file cannot be opened as that file, so the
    // preferences fail to open. It has to be in place before the application loads.
    std::filesystem::create_directories(platform->storeDir.path() / "store" /
                                        KeyValueStore::kFileName);
    // Collects from before the application loads, so the three lines counted below come from both
    // loads, and the one about the save slots is the last.
    DebugLines lines;
    app = AppBase::load(platform->environment());
    auto unavailable = GameResources::load(app, ModuleBuilder().source());
    EXPECT_TRUE(std::dynamic_pointer_cast<MemorySaveStore>(unavailable->saves));
    EXPECT_EQ(unavailable->saves->slotCount(), 8);
    ASSERT_EQ(lines.lines().size(), 3u);
    EXPECT_TRUE(lines.lines()[2].starts_with("save storage unavailable: "));
}

TEST_F(GameResourcesTest, AThemeThatIsNotInstalledIsAWarning) {
    auto resources = load(ModuleBuilder().header("theme", "dusk"));
    EXPECT_TRUE(resources->playable());
    EXPECT_EQ(resources->report.warnings,
              std::vector<std::string>{
                  "module.json: theme: theme \"dusk\" is not installed (default art used)"});
    // The module keeps the name of its theme although the default art is used.
    EXPECT_EQ(resources->theme(), "dusk");
}

TEST_F(GameResourcesTest, OverlaysAreLaidOverTheBaseOrDroppedWithAWarning) {
    AssetFiles theme;
    // The theme sets two colours and the module's overlay changes at most one. "frame" therefore
    // shows whether the theme's value lives on beneath the module's.
    theme["assets/themes/dusk/ui/layout.json"] =
        bytesOf(R"({"colors": {"text": "#102030", "frame": "#405060"}})");
    struct Case {
        std::optional<std::string> overlay;  // the module's ui/layout.json
        std::vector<std::string> warnings;
        std::string text;   // colour "text" afterwards
        std::string frame;  // colour "frame"
    };
    // An overlay is applied whole or not at all. In the last case the colour is good but a cell
    // size of 0 is not, so "text" stays at the theme's #102030 and does not become #80ff00.
    const std::vector<Case> cases = {
        {std::nullopt, {}, "#102030", "#405060"},
        {R"({"colors": {"text": "#80ff00"}})", {}, "#80ff00", "#405060"},
        {"[1, 2]", {"ui/layout.json: layout overlay must be a JSON object"}, "#102030", "#405060"},
        {"{oops", {"ui/layout.json: layout overlay not read: "}, "#102030", "#405060"},
        {R"({"colors": {"text": "#80ff00"}, "map": {"cellSize": 0}})",
         {"ui/layout.json: layout overlay not applied: map.cellSize"},
         "#102030",
         "#405060"},
    };
    // The mask drops the alpha byte, so 0xFF80FF00 becomes "#80ff00". That is seven characters,
    // and the eighth place holds the closing null.
    auto hex = [](toolkit::Color color) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "#%06x", color.argb & 0xFFFFFFu);
        return std::string(buffer);
    };
    for (const Case& c : cases) {
        ModuleBuilder module;
        module.header("theme", "dusk");
        if (c.overlay) module.file("ui/layout.json", *c.overlay);
        auto resources = load(module, theme);
        const std::vector<std::string>& warnings = resources->report.warnings;
        // The loop below indexes the expected warnings with the same i, so a different count must
        // end the test here. Only the beginnings are compared, since details may follow them.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.overlay.value_or("none");
        for (std::size_t i = 0; i < warnings.size(); ++i)
            EXPECT_TRUE(warnings[i].starts_with(c.warnings[i])) << warnings[i];
        EXPECT_EQ(hex(resources->layout.color("text")), c.text);
        EXPECT_EQ(hex(resources->layout.color("frame")), c.frame);
        EXPECT_TRUE(resources->layout.check().empty());
    }
}

TEST_F(GameResourcesTest, AThemeOverlayThatBreaksTheLayoutIsNamedByItsLabel) {
    AssetFiles theme;
    theme["assets/themes/dusk/ui/layout.json"] = bytesOf(R"({"messages": null})");
    auto resources = load(ModuleBuilder().header("theme", "dusk"), theme);
    ASSERT_EQ(resources->report.warnings.size(), 1u);
    // The module's own overlay has the path ui/layout.json as well; the theme's name in front
    // tells the two warnings apart.
    EXPECT_TRUE(resources->report.warnings[0].starts_with(
        "theme dusk ui/layout.json: layout overlay not applied: "))
        << resources->report.warnings[0];
    EXPECT_EQ(resources->layout.json(), app->layout.json());
}

TEST_F(GameResourcesTest, TheFontIsTheModulesOwnThenABuiltInOneThenTheThemesThenTheApps) {
    // Two different sheets, so that the pixels of the font in use tell which source it came from.
    const std::string fantasy = text(bundledFile("assets/fonts/font_fantasy.png"));
    const std::string scifi = text(bundledFile("assets/fonts/font_scifi.png"));
    AssetFiles assets;
    assets["assets/fonts/font_fantasy.png"] = bytesOf(fantasy);
    assets["assets/themes/dusk/fonts/font_8x8.png"] = bytesOf(scifi);
    struct Case {
        std::optional<std::string> ownFile;
        std::optional<std::string> font;
        bool themed;
        std::optional<std::string> sheet;  // none: the application font
        std::optional<std::string> warning;
    };
    // The module's own file wins over the named font, and that over the theme's. "classic" means
    // the application font even under a theme, while the unknown "nosuch" falls through to the
    // theme. A sheet that was chosen but cannot be used does not fall through: "not a png" ends at
    // the application font although the theme has a good one.
    const std::vector<Case> cases = {
        {scifi, "fantasy", false, scifi, std::nullopt},
        {std::nullopt, "fantasy", true, fantasy, std::nullopt},
        {std::nullopt, "classic", true, std::nullopt, std::nullopt},
        {std::nullopt, "nosuch", true, scifi, std::nullopt},
        {std::nullopt, std::nullopt, true, scifi, std::nullopt},
        {std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {std::nullopt, "wasteland", false, std::nullopt,
         "fonts/font_8x8.png: font not read, app font used: assets/fonts/font_wasteland.png"},
        {"not a png", std::nullopt, true, std::nullopt,
         "fonts/font_8x8.png: font not read, app font used: "},
        // A sheet too small for the printable glyphs would blank every text.
        {pngOf(1, 1), std::nullopt, false, std::nullopt,
         "fonts/font_8x8.png: font not read, app font used: the sheet is 1 by 1 pixels, less "
         "than the 128 by 64 that the printable glyphs fill"},
        // One that holds the text but not the screen's own pieces is used.
        {pngOf(128, 64), std::nullopt, false, pngOf(128, 64),
         "fonts/font_8x8.png: font sheet of 128 by 64 pixels lacks the frame, prompt and arrow "
         "glyphs (128 by 96); question marks are drawn in their place"},
    };
    for (const Case& c : cases) {
        ModuleBuilder module;
        // No font is written as null and not just left out, so that a value in the fixture's own
        // module.json cannot take part.
        module.header("font", c.font ? Json(*c.font) : Json(nullptr));
        if (c.themed) module.header("theme", "dusk");
        if (c.ownFile) module.file("fonts/font_8x8.png", *c.ownFile);
        auto resources = load(module, assets);
        if (c.sheet) {
            // The expected PNG goes through the decoder as well, so pixels are compared with
            // pixels and the packing of the file does not matter.
            auto decoded = toolkit::decodePng(bytesOf(*c.sheet));
            ASSERT_TRUE(decoded.image);
            EXPECT_NE(resources->font, app->font);
            EXPECT_TRUE(resources->font->sheet() == *decoded.image) << c.font.value_or("none");
        } else {
            EXPECT_EQ(resources->font, app->font) << c.font.value_or("none");
        }
        bool warned = false;
        for (const std::string& warning : resources->report.warnings)
            if (c.warning && warning.starts_with(*c.warning)) warned = true;
        EXPECT_EQ(warned, c.warning.has_value()) << resources->report.toString();
    }
}

TEST_F(GameResourcesTest, TheProblemSaysWhyAModuleCannotBePlayed) {
    auto resources = load(ModuleBuilder());
    // A copy of good resources is altered by hand, which gives each form of the message without a
    // module that fails in just that way.
    GameResources record = *resources;
    record.report.errors = {"maps/vale.json: rows: bad"};
    EXPECT_EQ(record.problem(), "The module has 1 error: maps/vale.json: rows: bad");
    record.report.errors.push_back("second");
    EXPECT_EQ(record.problem(), "The module has 2 errors: maps/vale.json: rows: bad");
    // With no module and no error to name, the message is the general one. The empty source
    // further down has no module.json either, but there an error was reported, and that is what
    // the player is told.
    record.module.reset();
    record.report.errors.clear();
    EXPECT_EQ(record.problem(), "This is not a game module.");

    auto tooNew = load(ModuleBuilder().header("minEngineVersion", "9.0"));
    EXPECT_FALSE(tooNew->playable());
    EXPECT_EQ(tooNew->problem(),
              "This module needs Quillmoor Engine 9.0 or newer (this is 0.8). Please update the "
              "engine.");

    // A builder always starts from the fixture's files, so the empty source is passed to
    // GameResources directly, with the application of the load before.
    auto none = GameResources::load(
        app, std::make_shared<MemoryModuleSource>(std::vector<std::pair<std::string, SharedBytes>>{},
                                                  ModuleSourceKind::folder, "/empty"));
    EXPECT_FALSE(none->playable());
    EXPECT_EQ(none->problem(), "The module has 1 error: module.json: file not found");
}

TEST_F(GameResourcesTest, ErrorsTheReportOnlyCountedStillStopPlay) {
    // More errors than the report keeps: the count is of all of them.
    std::string items = "[";
    // Builds an array of 3000 zeros, "[0,0,...", none of which is an item.
    for (int i = 0; i < 3000; ++i)
        items += i ? ",0" : "0";
    auto many = load(ModuleBuilder().file("items.json", items + "]"));
    // Without more errors than the report keeps, the rest would prove nothing. The message must
    // then give the full count and not the number of lines kept.
    ASSERT_GT(many->report.errorCount(), ValidationReport::kMaxLines);
    EXPECT_FALSE(many->playable());
    EXPECT_EQ(many->problem(), "The module has " + std::to_string(many->report.errorCount()) +
                                   " errors: " + many->report.errors.front());

    // An error whose line was too long to keep at all.
    GameResources record = *load(ModuleBuilder());
    ASSERT_TRUE(record.playable());
    // One error is counted while the list of lines is empty. playable() has to go by the count,
    // and the message ends after its colon because there is no line to quote.
    record.report.moreErrors = 1;
    EXPECT_FALSE(record.playable());
    EXPECT_EQ(record.problem(), "The module has 1 error: ");
}

TEST_F(GameResourcesTest, AnOverlayLargerThanAnyRealOneIsNotRead) {
    const std::string overlay = R"({"colors": {"text": "#80ff00"}})";
    // Spaces after the closing brace mean nothing in JSON, so this is the same overlay, brought to
    // exactly the largest size allowed. It is still read; the one further space added below takes
    // it over the limit.
    const std::string fits =
        overlay + std::string(GameResources::kMaxOverlayBytes - overlay.size(), ' ');
    auto read = load(ModuleBuilder().file("ui/layout.json", fits));
    EXPECT_TRUE(read->report.warnings.empty()) << read->report.toString();
    EXPECT_EQ(read->layout.color("text").argb & 0xFFFFFFu, 0x80ff00u);

    auto refused = load(ModuleBuilder().file("ui/layout.json", fits + ' '));
    EXPECT_EQ(refused->report.warnings,
              std::vector<std::string>{
                  "ui/layout.json: layout overlay not read: file too large (at most 1024 KiB)"});
    // The refused text was good JSON with a new colour, so an unchanged layout shows that none of
    // it was used.
    EXPECT_EQ(refused->layout.json(), app->layout.json());
    EXPECT_TRUE(refused->playable());
}

TEST_F(GameResourcesTest, AnOverlayThatCannotBeReadIsAWarning) {
    // Called only to set up app; its result is dropped. The wrapped source cannot go through
    // load(), which takes a builder.
    load(ModuleBuilder());
    auto resources = GameResources::load(
        app, std::make_shared<UnreadableFile>(ModuleBuilder().source(), "ui/layout.json"));
    EXPECT_EQ(resources->report.warnings,
              std::vector<std::string>{
                  "ui/layout.json: layout overlay not read: cannot read ui/layout.json"});
    EXPECT_EQ(resources->layout.json(), app->layout.json());
    EXPECT_TRUE(resources->playable());
}

TEST_F(GameResourcesTest, TheModuleMenuListsBuiltInModulesThenRememberedOnes) {
    AssetFiles assets;
    assets["assets/modules/brinehollow/module.json"] = bytesOf(R"({"title": "Brinehollow"})");
    assets["assets/modules/alpha/module.json"] = bytesOf("{}");
    auto resources = load(ModuleBuilder(), assets);
    // Set after the load, which works because the menu is put together when moduleMenu() is
    // called. The second entry points to a module already listed as built in, and must not appear
    // twice.
    app->history.recent = {
        {"B", ModuleSourceKind::folder, {}, {}, "/b"},
        {"Alpha again", ModuleSourceKind::bundled, {}, {}, "assets/modules/alpha"},
        {"C", ModuleSourceKind::file, {}, {}, "/c.zip"},
    };
    std::shared_ptr<ModuleMenu> menu = resources->moduleMenu();
    std::vector<std::string> titles;
    for (const ModuleChoice& choice : menu->choices)
        titles.push_back(choice.title);
    // Five candidates give four choices. "alpha" has no title in its module.json and goes by the
    // name of its folder, and "Alpha again" is left out as the same module.
    EXPECT_EQ(titles, (std::vector<std::string>{"Brinehollow", "alpha", "B", "C"}));
    // The module being played is given apart from the choices: it is neither built in nor
    // remembered, so the list above does not hold it.
    EXPECT_EQ(menu->current,
              (ModuleChoice{"The Embers of Emberford", ModuleSourceKind::folder, {}, {},
                            "/modules/emberford"}));
    EXPECT_TRUE(menu->allowFolder);
    EXPECT_TRUE(menu->hasRecent());
}

}  // namespace
}  // namespace quillmoor
