// Save games: the save document, the restore, the slots and the quit-save
// dialogue.

#include <algorithm>
#include <ctime>
#include <exception>
#include <iostream>
#include <utility>

#include "data/int_math.h"
#include "data/json_node.h"
#include "data/rules.h"
#include "data/text.h"
#include "engine/game/game.h"
#include "engine/model/save_json.h"

namespace quillmoor {
namespace {

namespace sj = save_json;

constexpr int kMaxSlots = 8;

// The set as a list sorted by character code (byte order of UTF-8 is code
// point order).
Json sortedList(const LinkedSet<std::string>& set) {
    std::vector<std::string> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    return Json(std::move(sorted));
}

std::tm localTime(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

const Json* member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A key that may be missing or null; otherwise it must hold a list.
const Json* optionalList(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || value->is_null()) return nullptr;
    if (!value->is_array()) throw SaveFormatError(std::string(key) + ": expected a list");
    return value;
}

LinkedSet<std::string> textSet(const Json& value, std::string_view what) {
    if (!value.is_array()) throw SaveFormatError(std::string(what) + ": expected a list");
    LinkedSet<std::string> out;
    for (const Json& element : value) {
        if (!element.is_string())
            throw SaveFormatError(std::string(what) + ": expected a list of texts");
        out.insert(element.get<std::string>());
    }
    return out;
}

// What a save document holds, read into fresh objects: nothing of the
// running game is touched until all of it has been read.
struct SavedGame {
    struct DungeonPlace {
        std::string id;
        std::int64_t level = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        Direction facing = Direction::north;
    };

    std::optional<std::string> version;
    Party party;
    std::string map;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool movedToStart = false;  // the saved cell lay off a map that does not wrap
    std::uint64_t rng = 0;
    std::int64_t turn = 0;
    std::int64_t foodMoves = 0;
    Direction wind = Direction::north;
    std::vector<ReturnPoint> returnStack;
    LinkedMap<std::string, std::shared_ptr<MapInstance>> maps;
    std::vector<Vehicle> vehicles;
    Json vars;
    LinkedSet<std::string> firedOnce;
    LinkedSet<std::string> visited;
    LinkedSet<std::string> removedNpcs;
    LinkedMap<std::string, std::shared_ptr<DungeonInstance>> dungeons;
    std::optional<DungeonPlace> dungeon;
};

// A map entry's opened chests, gold drops and monsters (world maps save
// them; any map reads them). Monsters past the most that play puts on a map
// are skipped: a turn walks every monster of the map against the others, and
// play itself never makes more.
void readMapExtras(const GameModule& module, const std::shared_ptr<const GameModule>& owner,
                   const Json& entry, MapInstance& instance, std::int64_t mostMonsters) {
    const std::vector<MapObject>& objects = instance.def->objects;
    if (const Json* chests = optionalList(entry, "chests")) {
        for (const Json& element : *chests) {
            std::int64_t index = -1;
            if (element.is_string()) {
                const std::string& id = element.get_ref<const std::string&>();
                for (std::size_t i = 0; i < objects.size(); ++i) {
                    if (objects[i].id == id) {
                        index = static_cast<std::int64_t>(i);
                        break;
                    }
                }
            } else {
                index = sj::integer(element, "chests");
            }
            if (index >= 0 && index < static_cast<std::int64_t>(objects.size()))
                instance.chests.insert(index);
        }
    }
    if (const Json* drops = optionalList(entry, "drops")) {
        for (const Json& element : *drops) {
            const Json& drop = sj::object(element, "drop");
            const std::int64_t dropX = sj::requiredInt(drop, "x");
            const std::int64_t dropY = sj::requiredInt(drop, "y");
            const std::int64_t gold = sj::requiredInt(drop, "gold");
            if (std::optional<GridPoint> cell = instance.normalize(dropX, dropY))
                instance.drops.put(instance.cellIndex(*cell), gold);
        }
    }
    if (const Json* monsters = optionalList(entry, "monsters")) {
        for (const Json& element : *monsters) {
            const Json& saved = sj::object(element, "monster");
            const Json* id = member(saved, "id");
            const MonsterDef* def =
                id != nullptr && id->is_string()
                    ? module.monsters.find(id->get_ref<const std::string&>())
                    : nullptr;
            if (def == nullptr) continue;
            if (static_cast<std::int64_t>(instance.monsters.size()) >= mostMonsters) break;
            Monster monster{.def = std::shared_ptr<const MonsterDef>(owner, def)};
            monster.x = sj::requiredInt(saved, "x");
            monster.y = sj::requiredInt(saved, "y");
            instance.monsters.push_back(std::move(monster));
        }
    }
}

// Phase one of a restore. Throws SaveFormatError (or another exception of the
// JSON library) for a document that must be refused.
SavedGame readSavedGame(const std::shared_ptr<const GameModule>& owner, const Json& document,
                        std::int64_t mostMonsters) {
    const GameModule& module = *owner;
    const Json& doc = sj::object(document, "save");
    SavedGame saved;

    if (sj::requiredString(doc, "module") != module.info.id)
        throw SaveFormatError("module: another module's save");
    if (sj::requiredInt(doc, "format") > 1) throw SaveFormatError("format: newer than this engine");
    if (const Json* version = member(doc, "version"); version && version->is_string())
        saved.version = version->get<std::string>();

    saved.party = Party::fromJson(sj::required(doc, "party"));

    saved.map = sj::requiredString(doc, "map");
    const MapDef* mapDef = module.maps.find(saved.map);
    if (mapDef == nullptr) throw SaveFormatError("map: not a map of the module");
    saved.x = sj::requiredInt(doc, "x");
    saved.y = sj::requiredInt(doc, "y");
    // The map may have changed since the save: a party off its edge could
    // never move again.
    const std::int64_t width = mapDef->grid.width();
    const std::int64_t height = mapDef->grid.height();
    if (mapDef->wrap && width > 0 && height > 0) {
        saved.x = floorMod(saved.x, width);
        saved.y = floorMod(saved.y, height);
    } else if (saved.x < 0 || saved.y < 0 || saved.x >= width || saved.y >= height) {
        saved.x = mapDef->start.x;
        saved.y = mapDef->start.y;
        saved.movedToStart = true;
    }
    saved.rng = static_cast<std::uint64_t>(sj::requiredInt(doc, "rng"));
    saved.turn = sj::requiredInt(doc, "turn");
    saved.foodMoves = sj::requiredInt(doc, "foodMoves");
    saved.wind = sj::direction(sj::required(doc, "wind"), "wind");

    if (const Json* stack = member(doc, "returnStack"); stack && stack->is_array()) {
        for (const Json& point : *stack)
            saved.returnStack.push_back(ReturnPoint::fromJson(point));
    } else if (const Json* top = member(doc, "returnTo"); top && !top->is_null()) {
        saved.returnStack.push_back(ReturnPoint::fromJson(*top));
    }

    const Json& maps = sj::required(doc, "maps");
    if (!maps.is_object()) throw SaveFormatError("maps: expected an object");
    for (const auto& [id, value] : maps.items()) {
        const MapDef* def = module.maps.find(id);
        if (def == nullptr) continue;  // a map the module no longer has
        const Json& entry = sj::object(value, "map entry");
        auto instance = std::make_shared<MapInstance>(
            std::shared_ptr<const MapDef>(owner, def),
            std::shared_ptr<const OrderedMap<TileDef>>(owner, &module.tiles));
        const Json& tiles = sj::required(entry, "tiles");
        if (!tiles.is_object()) throw SaveFormatError("tiles: expected an object");
        instance->loadJson(tiles);
        instance->loadTempJson(entry);
        readMapExtras(module, owner, entry, *instance, mostMonsters);
        saved.maps.put(id, std::move(instance));
    }

    const Json& vehicles = sj::required(doc, "vehicles");
    if (!vehicles.is_array()) throw SaveFormatError("vehicles: expected a list");
    for (const Json& element : vehicles) {
        const Json& vehicle = sj::object(element, "vehicle");
        if (!saved.maps.contains(sj::requiredString(vehicle, "map"))) continue;
        saved.vehicles.push_back(Vehicle::fromJson(vehicle));
    }

    saved.vars = sj::required(doc, "vars");
    if (!saved.vars.is_object()) throw SaveFormatError("vars: expected an object");

    saved.firedOnce = textSet(sj::required(doc, "firedOnce"), "firedOnce");
    saved.visited = textSet(sj::required(doc, "visited"), "visited");
    if (const Json* removed = member(doc, "removedNpcs"); removed && !removed->is_null())
        saved.removedNpcs = textSet(*removed, "removedNpcs");

    if (const Json* dungeons = member(doc, "dungeons"); dungeons && !dungeons->is_null()) {
        if (!dungeons->is_object()) throw SaveFormatError("dungeons: expected an object");
        for (const auto& [id, value] : dungeons->items()) {
            const DungeonDef* def = module.dungeons.find(id);
            if (def == nullptr) continue;
            auto instance =
                std::make_shared<DungeonInstance>(std::shared_ptr<const DungeonDef>(owner, def));
            instance->loadJson(value);
            saved.dungeons.put(id, std::move(instance));
        }
    }

    if (const Json* place = member(doc, "dungeon"); place && !place->is_null()) {
        const Json& object = sj::object(*place, "dungeon");
        const std::string id = sj::requiredString(object, "id");
        // A dungeon the module no longer has: the party stands on the map.
        if (const DungeonDef* def = module.dungeons.find(id)) {
            const std::int64_t level = sj::requiredInt(object, "level");
            if (level < 0 || level >= static_cast<std::int64_t>(def->levels.size()))
                throw SaveFormatError("dungeon.level: not a level of the dungeon");
            saved.dungeon = SavedGame::DungeonPlace{
                .id = id,
                .level = level,
                .x = sj::requiredInt(object, "x"),
                .y = sj::requiredInt(object, "y"),
                .facing = sj::direction(sj::required(object, "facing"), "facing")};
        }
    }
    return saved;
}

}  // namespace

// ----------------------------------------------------------------------
// The save document

SaveSummary Game::_summary() const {
    SaveSummary summary;
    if (const PartyMember* leader = party.leader()) {
        summary.leader = leader->name;
        summary.level = leader->level;
        const ClassDef* def = module->classes.find(leader->classId);
        summary.className = def != nullptr ? def->name : leader->classId;
    }
    if (dungeon) {
        summary.place = dungeon->instance->def->name;
    } else if (mapInstance) {
        summary.place = mapInstance->def->name;
    }
    const std::chrono::system_clock::time_point now = clock();
    summary.savedAt = SaveSummary::stamp(localTime(now));
    summary.savedAtMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return summary;
}

Json Game::_saveJson() const {
    Json doc = Json::object();
    doc["format"] = 1;
    doc["module"] = module->info.id;
    doc["version"] = module->info.version;
    doc["summary"] = _summary().toJson();
    doc["rng"] = rng.state();
    doc["turn"] = turn;
    doc["foodMoves"] = foodMoves;
    doc["wind"] = directionName(wind);
    doc["map"] = mapInstance ? mapInstance->def->id : std::string();
    doc["x"] = x;
    doc["y"] = y;
    const ReturnPoint* top = returnTo();
    doc["returnTo"] = top != nullptr ? top->toJson() : Json(nullptr);
    Json stack = Json::array();
    for (const ReturnPoint& point : returnStack)
        stack.push_back(point.toJson());
    doc["returnStack"] = std::move(stack);
    doc["party"] = party.toJson();
    Json parked = Json::array();
    for (const Vehicle& vehicle : vehicles)
        parked.push_back(vehicle.toJson());
    doc["vehicles"] = std::move(parked);

    Json mapEntries = Json::object();
    for (const auto& [id, instance] : maps) {
        Json entry = Json::object();
        entry["tiles"] = instance->toJson();
        if (instance->def->kind == "world") {
            Json temporary = instance->tempJson();
            for (auto& [key, value] : temporary.items())
                entry[key] = std::move(value);
            if (!instance->chests.empty()) {
                std::vector<std::int64_t> opened(instance->chests.begin(), instance->chests.end());
                std::sort(opened.begin(), opened.end());
                const std::vector<MapObject>& objects = instance->def->objects;
                Json chests = Json::array();
                for (const std::int64_t index : opened) {
                    if (index < 0 || index >= static_cast<std::int64_t>(objects.size())) continue;
                    const MapObject& object = objects[static_cast<std::size_t>(index)];
                    chests.push_back(object.id ? Json(*object.id) : Json(index));
                }
                entry["chests"] = std::move(chests);
            }
            if (!instance->drops.empty()) {
                Json drops = Json::array();
                for (const auto& [index, gold] : instance->drops) {
                    const GridPoint cell = instance->cellOf(index);
                    drops.push_back(Json{{"x", cell.x}, {"y", cell.y}, {"gold", gold}});
                }
                entry["drops"] = std::move(drops);
            }
            if (!instance->monsters.empty()) {
                Json monsters = Json::array();
                for (const Monster& monster : instance->monsters)
                    monsters.push_back(monster.toJson());
                entry["monsters"] = std::move(monsters);
            }
        }
        mapEntries[id] = std::move(entry);
    }
    doc["maps"] = std::move(mapEntries);

    if (dungeon) {
        doc["dungeon"] = Json{{"id", dungeon->id()},
                              {"level", dungeon->level},
                              {"x", dungeon->x},
                              {"y", dungeon->y},
                              {"facing", directionName(dungeon->facing)}};
    } else {
        doc["dungeon"] = nullptr;
    }
    Json dungeonEntries = Json::object();
    for (const auto& [id, instance] : dungeons) {
        Json saved = instance->toJson();
        if (!saved.empty()) dungeonEntries[id] = std::move(saved);
    }
    doc["dungeons"] = std::move(dungeonEntries);

    doc["vars"] = vars.toJson();
    doc["firedOnce"] = sortedList(firedOnce);
    doc["visited"] = sortedList(visited);
    if (!removedNpcs.empty()) doc["removedNpcs"] = sortedList(removedNpcs);
    return doc;
}

bool Game::_restore(const std::string& text) {
    // Longer than any slot holds: not a document this program wrote.
    if (text.size() > SaveStore::kMaxTextBytes) return false;
    std::optional<SavedGame> read;
    try {
        JsonParseResult parsed = parseJson(text);
        if (!parsed.value) return false;
        const RuleConstant& most = ruleConstant("monsterMax");
        read = readSavedGame(module, *parsed.value, _rule(most.name, most.def));
    } catch (const std::exception&) {
        // SaveFormatError, a value of another kind than the reader asked the
        // JSON library for, or a document too large to read: refused, and
        // nothing has changed yet.
        return false;
    }
    SavedGame& saved = *read;

    // From here on nothing refuses: the game takes the saved state whole.
    savedVersion = std::move(saved.version);
    restoreNote.reset();
    if (saved.movedToStart) restoreNote = "The map has changed: you stand at its start.";
    begun = false;
    party.replaceWith(std::move(saved.party));
    rng.setState(saved.rng);
    turn = saved.turn;
    foodMoves = saved.foodMoves;
    wind = saved.wind;
    returnStack = std::move(saved.returnStack);
    vars.reset();
    vars.loadJson(saved.vars);
    firedOnce = std::move(saved.firedOnce);
    visited = std::move(saved.visited);
    removedNpcs = std::move(saved.removedNpcs);
    maps = std::move(saved.maps);
    vehicles = std::move(saved.vehicles);
    dungeons = std::move(saved.dungeons);

    // What belonged to the moment of the game left behind.
    mapInstance.reset();
    dungeon.reset();
    gameOver = false;
    sheet.reset();
    peer.reset();
    readers.clear();
    cutscene.reset();
    sceneQueue.clear();
    sceneOpenLine.reset();
    log.setHold(false);
    combat.reset();
    pending.reset();
    typed.clear();
    panelKind.reset();
    showMixtures = false;
    shop.reset();
    shopkeeper.reset();
    queuedShop.reset();
    slots.reset();

    // A fresh arrival: the map's people are rebuilt (a new meeting for any
    // talk that was going on) and a town starts afresh.
    _goTo(saved.map, saved.x, saved.y);
    if (saved.dungeon) {
        _enterDungeon(saved.dungeon->id,
                      EnterDungeonOptions{.at = GridPoint{saved.dungeon->x, saved.dungeon->y},
                                          .facing = saved.dungeon->facing,
                                          .level = saved.dungeon->level});
    }
    begun = true;
    return true;
}

// ----------------------------------------------------------------------
// Slots and the quit-save dialogue

std::vector<SaveSlot> Game::_readSlots() const {
    std::vector<SaveSlot> list;
    if (!saves) return list;
    saves->refresh();
    const int count = std::clamp(saves->slotCount(), 0, kMaxSlots);
    for (int slot = 0; slot < count; ++slot)
        list.push_back(saves->slot(slot));
    return list;
}

void Game::_quitSave() {
    if (!saves) {
        _fail("Cannot save!");
        return;
    }
    slots = _readSlots();
    log.prompt("Slot (1-" + std::to_string(saves->slotCount()) + "):");
    _askKey(
        [this](const std::string& key) {
            // Only a digit names a slot; anything else, Enter included, is 0.
            const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
            const int slot = (digit ? key[0] - '0' : 0) - 1;
            if (!slots || slot < 0 || slot >= static_cast<int>(slots->size())) {
                _notSaved();
                return;
            }
            // Decided on what the file holds now: another copy of the program
            // may have saved to the slot while this one was asked.
            slots = _readSlots();
            if (slot >= static_cast<int>(slots->size())) {
                _notSaved();
                return;
            }
            // A slot whose text cannot be read is still someone's save.
            if (!(*slots)[static_cast<std::size_t>(slot)].used) {
                _writeSlot(slot);
                return;
            }
            log.prompt("Replace it (Y/N)?");
            _askKey(
                [this, slot](const std::string& answer) {
                    if (answer == "Y") {
                        _writeSlot(slot);
                    } else {
                        _notSaved();
                    }
                },
                [this] { _notSaved(); });
        },
        [this] { _notSaved(); }, true);
}

void Game::_notSaved() {
    slots.reset();
    _say("Not saved.");
    _done();
}

void Game::_writeSlot(int slot) {
    slots.reset();
    std::string text;
    try {
        // Invalid UTF-8 cannot come back from a parse; should any reach a
        // name, it is written replaced rather than failing the save.
        text = _saveJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& error) {
        _saveFailed(slot, error.what());
        return;
    }
    if (text.size() > SaveStore::kMaxTextBytes) {
        _saveFailed(slot, "the game is too large to save (" + std::to_string(text.size()) +
                              " bytes; at most " +
                              std::to_string(SaveStore::kMaxTextBytes / (1024 * 1024)) + " MiB)");
        return;
    }
    const std::uint64_t write = ++saveWrites_;
    savingSlot = slot;
    // Input waits until the store says whether the game is on disk: the
    // player is told "Game saved." only when it is.
    insideWrite_ = true;
    std::optional<std::string> thrown;
    try {
        auto answered = [this, alive = std::weak_ptr<const int>(alive_),
                         write](const std::optional<std::string>& error) {
            if (alive.expired() || !savingSlot || write != saveWrites_) return;
            const bool later = !insideWrite_;
            _saveWritten(error);
            // An answer that comes after the input that asked for it changed
            // the game outside handle: the screen must hear of it. The copy
            // outlives the game should the screen replace it.
            if (later && onChange) {
                const std::function<void()> notify = onChange;
                notify();
            }
        };
        saves->writeConfirmed(slot, text, std::move(answered));
    } catch (const std::exception& error) {
        thrown = error.what();
    } catch (...) {
        thrown = "an unknown failure";
    }
    insideWrite_ = false;
    // The store could not take the write (no thread, no memory): no answer
    // will come, and one that did is not waited for any more.
    if (thrown && savingSlot && write == saveWrites_) {
        ++saveWrites_;
        _saveFailed(slot, *thrown);
    }
}

void Game::_saveFailed(int slot, const std::string& why) {
    savingSlot.reset();
    std::cerr << "save slot " << slot + 1 << " failed: " << why << '\n';
    _fail("Save failed!");
}

void Game::_saveWritten(const std::optional<std::string>& error) {
    savingSlot.reset();
    if (error) {
        _fail("Save failed!");
        return;
    }
    _say("Game saved.");
    if (!saves->lasting()) _say("Kept only until the program ends.");
    log.prompt("Quit to menu (Y/N)?");
    _askKey(
        [this](const std::string& answer) {
            if (answer == "Y") events.push_back(kTitleEvent);
            _done();
        },
        [this] { _done(); });
}

bool Game::_anySave() const {
    if (!saves) return false;
    const int count = std::min(saves->slotCount(), kMaxSlots);
    for (int slot = 0; slot < count; ++slot) {
        if (saves->holds(slot)) return true;
    }
    return false;
}

std::vector<std::string> Game::_slotPanel(const std::vector<SaveSlot>& list, int width) const {
    std::vector<std::string> lines;
    lines.reserve(list.size());
    for (std::size_t slot = 0; slot < list.size(); ++slot) {
        const std::string number = std::to_string(slot + 1);
        const std::optional<SaveSummary>& summary = list[slot].summary;
        if (!summary) {
            lines.push_back(number + (list[slot].used ? " ?" : " -"));
            continue;
        }
        // The name keeps at least one blank before the level.
        std::string line = utf16Slice(number + " " + summary->leader, 0,
                                      static_cast<std::size_t>(std::max(width - 4, 0)));
        const std::size_t padTo = static_cast<std::size_t>(std::max(width - 3, 0));
        if (const std::size_t length = utf16Length(line); length < padTo)
            line.append(padTo - length, ' ');
        std::string level = "L" + std::to_string(summary->level);
        if (level.size() < 3) level.insert(0, 3 - level.size(), ' ');
        lines.push_back(line + level);
    }
    return lines;
}

}  // namespace quillmoor
