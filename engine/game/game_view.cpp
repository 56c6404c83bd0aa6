// The view model: the ready-made values the play screen paints. The screen
// never looks into the game's records itself; it asks for these after every
// input and while painting.

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "data/int_math.h"
#include "data/text.h"
#include "data/text_case.h"
#include "engine/core/visibility.h"
#include "engine/game/game.h"
#include "engine/systems/shop_catalog.h"

namespace quillmoor {
namespace {

constexpr int kSheetLines = 8;

// Glyphs of the font: arrows by the direction they point, and the sexes.
constexpr std::string_view kArrowNorth = "\xC2\xB0";  // 176
constexpr std::string_view kArrowSouth = "\xC2\xB1";  // 177
constexpr std::string_view kArrowWest = "\xC2\xB2";   // 178
constexpr std::string_view kArrowEast = "\xC2\xB3";   // 179
constexpr std::string_view kMale = "\xC2\xB4";        // 180
constexpr std::string_view kFemale = "\xC2\xB5";      // 181

// The title word of the inventory page of each kind.
struct KindTitle {
    std::string_view kind;
    std::string_view title;
};
constexpr std::array<KindTitle, 6> kPageTitles = {{
    {"weapon", "page.weapons"},
    {"armour", "page.armour"},
    {"consumable", "page.equipment"},
    {"special", "page.items"},
    {"reagent", "page.reagents"},
    {"mixture", "page.mixtures"},
}};

// A square grid of n by n cells, row after row, each holding none. A side below 0 gives an empty
// grid.
ViewGrid emptyGrid(int n) {
    const std::size_t side = static_cast<std::size_t>(std::max(n, 0));
    return ViewGrid(side * side);
}

std::string padLeft(const std::string& text, std::size_t width) {
    const std::size_t length = utf16Length(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    const std::size_t length = utf16Length(text);
    return length >= width ? text : text + std::string(width - length, ' ');
}

// Centred in cols: padded on the left to (cols + length) / 2, then on the
// right to cols; a longer text stays whole.
std::string centred(const std::string& text, std::size_t cols) {
    // The odd blank goes to the right: "Ann" in 8 columns is padded to (8 + 3) / 2 = 5, two blanks
    // before it, then to 8 with three after.
    return padRight(padLeft(text, (cols + utf16Length(text)) / 2), cols);
}

// The value held within 0 and hi, written with at least `width` digits.
std::string digits(std::int64_t value, std::int64_t hi, std::size_t width) {
    // With hi = 99 and width = 2, 7 gives "07", -4 gives "00" and 150 gives "99".
    std::string text = std::to_string(clampInt(value, 0, hi));
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// The module's music entry of a situation: none when the module names no
// entry for it (the choice goes on to the next rule); an entry it gave as
// null or as a number is kept as the empty text and means silence there, in
// every situation alike (the choice stops at it).
struct MusicEntry {
    bool given = false;
    std::optional<std::string> cue;  // none: silence
};

MusicEntry musicOf(const GameModule& module, std::string_view situation) {
    const std::string* id = module.info.music.find(std::string(situation));
    if (id == nullptr) return {};
    if (id->empty()) return {.given = true};
    return {.given = true, .cue = *id};
}

// An empty text counts as no choice here and passes on to the next rule, unlike an empty entry in
// musicOf, which means silence.
std::optional<std::string> given(const std::optional<std::string>& music) {
    if (!music || music->empty()) return std::nullopt;
    return music;
}

}  // namespace

// ----------------------------------------------------------------------
// The map view

ViewGrid Game::viewTiles() const {
    const int n = viewSize;
    // A scene covers a fight and a fight covers the map; viewSprites asks in the same order, so
    // tiles and sprites belong together.
    if (cutscene) return _sceneTiles(*cutscene);
    if (combat) return _arenaTiles(*combat);
    ViewGrid tiles = emptyGrid(n);
    if (dungeon || !mapInstance || n < 1) return tiles;
    const MapInstance& map = *mapInstance;

    std::vector<bool> visible;
    if (party.aloft || !map.def->lineOfSight) {
        visible.assign(tiles.size(), true);
    } else {
        visible = Visibility::compute(n, [&](int offX, int offY) {
            return _opaque(map.tileAt(saturatingAdd(x, offX), saturatingAdd(y, offY)));
        });
    }

    // Chests and drops look the same, so both go into one set of cell indices. It is a copy, as
    // chestCells itself must not gain the drops.
    std::set<std::int64_t> chests = chestCells;
    for (const auto& [index, gold] : map.drops)
        chests.insert(index);

    // The party stands in the middle: with n = 11, half is 5 and column 0 shows x - 5.
    const int half = n / 2;
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            const std::size_t at = static_cast<std::size_t>(row * n + column);
            // An unseen cell stays none, and viewSprites relies on that to hide what stands there.
            if (!visible[at]) continue;
            const std::int64_t cellX = saturatingAdd(x, column - half);
            const std::int64_t cellY = saturatingAdd(y, row - half);
            const std::optional<GridPoint> cell = map.normalize(cellX, cellY);
            // normalize can give none, and such a place holds no chest; elsewhere a chest hides
            // the tile below it.
            if (cell && chests.contains(map.cellIndex(*cell))) {
                tiles[at] = "chest";
            } else {
                tiles[at] = map.tileAt(cellX, cellY);
            }
        }
    }
    return tiles;
}

// Takes the grid that viewTiles made for the same moment, because map sprites other than the
// party's are placed only where that grid holds a tile.
ViewGrid Game::viewSprites(const ViewGrid& tiles) const {
    if (cutscene) return _sceneSprites(*cutscene);
    if (combat) return _arenaSprites(*combat);
    const int n = viewSize;
    ViewGrid sprites = emptyGrid(n);
    if (dungeon || !mapInstance || n < 1) return sprites;
    const MapInstance& map = *mapInstance;
    const bool wrap = map.def->wrap;

    // A thing shows only where its cell is seen, and on a wrapping map
    // narrower than the view at every place it repeats.
    auto place = [&](std::int64_t cellX, std::int64_t cellY, const std::string& sprite) {
        const std::vector<int> rows = viewCells(cellY, y, map.height(), wrap, n);
        const std::vector<int> columns = viewCells(cellX, x, map.width(), wrap, n);
        for (const int row : rows) {
            for (const int column : columns) {
                const std::size_t at = static_cast<std::size_t>(row * n + column);
                if (at < tiles.size() && tiles[at]) sprites[at] = sprite;
            }
        }
    };

    // From the lowest priority to the highest: a later one covers an earlier.
    for (const Vehicle& vehicle : vehicles) {
        // Vehicles of different maps share one list, unlike the monsters, which belong to the map
        // instance.
        if (vehicle.map == map.def->id)
            place(vehicle.x, vehicle.y, Vehicle::spriteFor(vehicle.kind, vehicle.facing));
    }
    for (const Npc& npc : npcs) {
        if (npc.present) place(npc.x, npc.y, npc.def->sprite);
    }
    for (const Monster& monster : map.monsters)
        place(monster.x, monster.y, monster.def->sprite);
    const int half = n / 2;
    // Placed last and without a test of visibility, so the party is on top of whatever shares its
    // cell.
    sprites[static_cast<std::size_t>(half * n + half)] =
        Vehicle::spriteFor(party.transport, party.facing);
    return sprites;
}

// Gives the rows or columns of the view at which a map coordinate appears, in rising order.
// Without wrap that is at most one: n = 11, centre 20 and coordinate 22 give 22 + 5 - 20 = 7.
std::vector<int> Game::viewCells(std::int64_t coordinate, std::int64_t centre, std::int64_t period,
                                 bool wrap, int n) {
    std::vector<int> cells;
    if (n < 1) return cells;
    std::int64_t d = saturatingSub(saturatingAdd(coordinate, n / 2), centre);
    if (wrap && period > 0) {
        // floorMod brings d to its first place at or after 0, even from below 0, and each further
        // period is a repeat. For period 4, n = 11, centre 1 and coordinate 3, d is 7, becomes 3,
        // and the result is 3 and 7.
        for (d = floorMod(d, period); d < n; d += period)
            cells.push_back(static_cast<int>(d));
    } else if (d >= 0 && d < n) {
        cells.push_back(static_cast<int>(d));
    }
    return cells;
}

// A cell without a tile, or with an unknown one, does not block the sight.
bool Game::_opaque(const std::optional<std::string>& tileId) const {
    const TileDef* tile = tileDef(tileId);
    return tile != nullptr && tile->flags.has("opaque");
}

// ----------------------------------------------------------------------
// Music, taps and the dungeon view

std::optional<std::string> Game::musicCue() const {
    // Walks the situations from the strongest to the weakest and stops at the first that settles
    // the music; none means silence.
    const GameModule& m = *module;
    if (ending) {
        if (const EndingSpec* spec = _endingSpec(); spec != nullptr && given(spec->music))
            return spec->music;
        if (const MusicEntry entry = musicOf(m, *ending); entry.given) return entry.cue;
        return musicOf(m, "title").cue;
    }
    if (creation || menuPage) return musicOf(m, "title").cue;

    if (cutscene && given(cutscene->music)) return cutscene->music;
    // A room whose foes are all gone plays the dungeon again.
    if (combat && !(combat->room != nullptr && combat->foes.empty())) {
        // Without a combat entry the fight keeps the music of the map or dungeon around it.
        if (const MusicEntry entry = musicOf(m, "combat"); entry.given) return entry.cue;
    }
    if (!dungeon) {
        if (!mapInstance) return std::nullopt;
        const MapDef& map = *mapInstance->def;
        const bool world = map.kind == "world";
        if (world && party.transport == Transport::ship) {
            if (const MusicEntry entry = musicOf(m, "sailing"); entry.given) return entry.cue;
        }
        // The game's own music value goes before the map's, but is asked only after scene, fight
        // and sailing have left the choice open.
        if (given(music)) return music;
        if (given(map.music)) return map.music;
        return musicOf(m, world ? "world" : "town").cue;
    }
    if (given(music)) return music;
    if (given(dungeon->instance->def->music)) return dungeon->instance->def->music;
    return musicOf(m, "dungeon").cue;
}

// The arena lies shifted within the view, so the actor's arena cell gets the same shift to become
// a place in the view. An actor without a position gives none.
std::optional<GridPoint> Game::tapCenter() const {
    if (!combat || cutscene) return std::nullopt;
    const GridPoint* at = combat->positions.find(combat->actor);
    if (at == nullptr) return std::nullopt;
    const std::int64_t offset = arenaViewOffset(viewSize);
    return GridPoint{saturatingAdd(at->x, offset), saturatingAdd(at->y, offset)};
}

std::optional<DungeonView> Game::dungeonView() const {
    // A fight in a dungeon is painted as an arena by viewTiles, and the dungeon view gives way to
    // it.
    if (!dungeon || combat || cutscene) return std::nullopt;
    return _view(*dungeon);
}

// ----------------------------------------------------------------------
// Texts of the frame

std::string Game::levelText() const {
    if (cutscene) return {};
    // Levels count from 0 inside, so level 0 reads "L1".
    if (dungeon) return "L" + std::to_string(saturatingAdd(dungeon->level, 1));
    // An arrow appears only on a world map, and only if the rules let the wind change. The value
    // of wind is turned round for it: north shows the south arrow.
    if (mapInstance && mapInstance->def->kind == "world" && module->rules.windChangePct > 0) {
        // The arrow points where the wind blows to.
        switch (reverse(wind)) {
            case Direction::north:
                return std::string(kArrowNorth);
            case Direction::east:
                return std::string(kArrowEast);
            case Direction::south:
                return std::string(kArrowSouth);
            case Direction::west:
                return std::string(kArrowWest);
        }
    }
    return {};
}

std::string Game::coordXText() const {
    if (cutscene) return {};
    return std::to_string(dungeon ? dungeon->x : x);
}

std::string Game::coordYText() const {
    if (cutscene) return {};
    return std::to_string(dungeon ? dungeon->y : y);
}

std::string Game::locationText() const {
    if (cutscene) return _sceneLocation(*cutscene);
    if (dungeon) return "DIR: " + padLeft(toUpperCase(directionName(dungeon->facing)), 5);
    return mapInstance ? mapInstance->def->displayName : std::string();
}

// The tests stand for things that must not have time pass behind them. A new page or prompt needs
// its own test here, or idle passes would be accepted while it is open.
bool Game::acceptsIdlePass() const {
    if (cutscene || !sceneQueue.empty()) return false;
    if (pending || sheet || peer || !readers.empty()) return false;
    if (creation || menuPage || help) return false;
    // A log scrolled back, or one showing its "[MORE]" marker, waits for the
    // player.
    if (log.scrollBack() > 0 || _unseenPage()) return false;
    return !pendingEnding && !gameOver && !savingSlot;
}

// ----------------------------------------------------------------------
// Full-screen pages

std::optional<std::vector<std::string>> Game::pageLines(int cols, int rows) {
    // An ending covers help, help covers the menu, and the menu covers character creation.
    // pageTitle must keep the same order.
    if (ending) return _endingLines(cols, rows);
    if (help) {
        // Recorded even for an overlay: the help pages are laid out for it.
        pageCols = cols;
        pageRows = rows;
        return _helpPage().lines;
    }
    if (menuPage) return _menuLines(cols, rows);
    if (creation) return creation->lines(cols, rows);
    return std::nullopt;
}

std::string Game::pageTitle() const {
    if (ending) return _endingTitle();
    if (help) return help->about ? "About" : "How to play";
    return module->info.title;
}

std::optional<TitleView> Game::titleView() const {
    if (menuPage != MenuPage::title || help) return std::nullopt;
    return _titleView();
}

ViewGrid Game::titleScene(int cols, int rows, std::int64_t scroll) const {
    const std::size_t width = static_cast<std::size_t>(std::max(cols, 0));
    const std::size_t height = static_cast<std::size_t>(std::max(rows, 0));
    ViewGrid scene(width * height);
    const MapDef* map = _titleMap();
    if (map == nullptr) return scene;

    const ModuleInfo& info = module->info;
    // The map cell shown in the middle: the title screen's place, else the module's start if this
    // is the start map, else the map's own start.
    GridPoint focus = map->start;
    if (info.titleScreen && info.titleScreen->at) {
        focus = *info.titleScreen->at;
    } else if (map->id == info.startMap) {
        focus = info.startAt;
    }
    const std::int64_t mapWidth = map->width();
    const std::int64_t mapHeight = map->height();

    for (std::size_t i = 0; i < height; ++i) {
        for (std::size_t j = 0; j < width; ++j) {
            std::int64_t cellX = saturatingAdd(focus.x, static_cast<std::int64_t>(j) - cols / 2);
            std::int64_t cellY = saturatingAdd(focus.y, static_cast<std::int64_t>(i) - rows / 2);
            if (map->wrap) {
                if (mapWidth <= 0 || mapHeight <= 0) continue;
                // scroll moves the picture sideways only, and only on a wrapping map, the case in
                // which TitleView.pan is set. At width 64, 60 + 10 = 70 shows column 6.
                cellX = floorMod(saturatingAdd(cellX, scroll), mapWidth);
                cellY = floorMod(cellY, mapHeight);
            }
            // Grid reads none outside it; the map as written, not as changed.
            const std::string* tileId = map->grid.idAt(cellX, cellY);
            if (tileId == nullptr) continue;
            const TileDef* tile = module->tiles.find(*tileId);
            scene[i * width + j] = tile != nullptr ? tile->image : *tileId;
        }
    }
    return scene;
}

const Reader* Game::reader() const {
    return readers.empty() ? nullptr : &readers.front();
}

// The help page is laid out for the size that pageLines recorded, so pageLines has to run first
// after a change of size.
std::optional<HelpOverlay> Game::helpOverlay() {
    if (!help) return std::nullopt;
    return _helpPage().overlay;
}

// ----------------------------------------------------------------------
// The side panel

std::string Game::panelTitle() {
    // The tests below follow the order of panelLines, so title and lines speak of the same panel;
    // only the speaker of a scene with a portrait comes before them.
    const Terms& words = module->info.terms;
    if (cutscene && cutscene->portrait && !cutscene->speaker.empty()) return cutscene->speaker;
    const auto members = static_cast<int>(party.members.size());
    // sheet counts the members first and the inventory pages after them: with 4 members, 0 to 3
    // are character sheets and 5 is page 1, counted from 0. A number past the last page falls
    // through to the tests below.
    if (sheet && *sheet >= 0) {
        if (*sheet < members) return "PLR-" + std::to_string(*sheet + 1);
        const std::vector<InventoryPage> pages = _inventoryPages();
        const auto page = static_cast<std::size_t>(*sheet - members);
        if (page < pages.size()) return words(pages[page].title);
    }
    if (panelKind) {
        for (const KindTitle& entry : kPageTitles) {
            if (entry.kind == *panelKind) return words(entry.title);
        }
    }
    if (showMixtures) return words("page.mixtures");
    // The load page fills slots too; only without a menu page do they belong to the save panel.
    if (slots && !menuPage) return "SAVE";
    if (shop) return shop->title();
    return {};
}

std::optional<std::vector<std::string>> Game::panelLines(int width) {
    const auto members = static_cast<int>(party.members.size());
    if (sheet && *sheet >= 0) {
        if (*sheet < members) return sheetLines(*sheet, width);
        const std::vector<InventoryPage> pages = _inventoryPages();
        const auto page = static_cast<std::size_t>(*sheet - members);
        if (page < pages.size()) {
            if (pages[page].kind == "mixture")
                return Inventory::mixtureLines(*module, party.mixtures);
            return Inventory::lines(*module, pages[page].kind, party.items, pages[page].lettered);
        }
    }
    if (panelKind) return Inventory::lines(*module, *panelKind, party.items, true);
    if (showMixtures) return Inventory::mixtureLines(*module, party.mixtures);
    if (slots && !menuPage) return _slotPanel(*slots, width);
    if (shop) return shop->panel(party.items);
    return std::nullopt;
}

std::vector<std::string> Game::sheetLines(int member, int cols) const {
    // Eight lines in any case, left blank for a member who is not there, so the indices below
    // exist.
    std::vector<std::string> lines(kSheetLines);
    if (member < 0 || static_cast<std::size_t>(member) >= party.members.size()) return lines;
    const PartyMember& who = party.members[static_cast<std::size_t>(member)];
    // At least 1, since width - 1 below is unsigned and would wrap at 0.
    const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));

    lines[0] = centred(who.name, width);

    const ClassDef* cls = module->classes.find(who.classId);
    const std::string className = centred(cls != nullptr ? cls->name : who.classId, width);
    const std::string_view sex = who.sex == "female" ? kFemale : who.sex == "male" ? kMale : " ";
    // The sign replaces the first column of the centred name, normally a blank, so the name does
    // not move.
    const std::string classLine = std::string(sex) + utf16Slice(className, 1);
    // The status letter stands in the last column.
    lines[1] = utf16Slice(classLine, 0, width - 1) + who.status;

    lines[2] = " MP:" + digits(who.mp, 99, 2) + "  LV:" + std::to_string(who.level);

    const std::vector<StatDef>& stats = module->rules.stats;
    // Six characters in any case, so the column beside it stays in line: a stat named "Dexterity"
    // with 14 gives "Dex:14", and a missing stat gives six blanks.
    auto statColumn = [&](std::size_t k) {
        if (k >= stats.size()) return std::string(6, ' ');
        const std::string name = utf16Slice(padRight(stats[k].name, 3), 0, 3);
        return name + ":" + digits(who.stat(stats[k].id), 99, 2);
    };
    lines[3] = statColumn(0) + "  HP:" + digits(who.hp, 9999, 4);
    lines[4] = statColumn(1) + "  HM:" + digits(who.maxHp, 9999, 4);
    lines[5] = statColumn(2) + "  EX:" + digits(who.xp, 9999, 4);

    // An empty hand or body gets the word passed as none; an id the module does not know is shown
    // as it stands.
    auto shortName = [&](const std::optional<std::string>& itemId, const char* none) {
        if (!itemId) return std::string(none);
        const ItemDef* item = module->items.find(*itemId);
        return item != nullptr ? item->shortName : *itemId;
    };
    lines[6] = "W:" + shortName(who.weapon, "Hands");
    lines[7] = "A:" + shortName(who.armour, "Skin");
    return lines;
}

}  // namespace quillmoor
