// Cutscenes in the game: scenes play one at a time from the queue, take every
// input while they play, hold the log while they wait for a key, run their
// closing actions and give back the prompt that was open when they began, and
// own the map view, sprites and location line meanwhile.

#include <algorithm>
#include <iostream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "data/int_math.h"
#include "data/json_node.h"
#include "engine/game/action_runner.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// More scenes than this starting within one input or timer step can only be
// scenes that end at once and queue one another for ever.
constexpr int kMaxScenesInARow = 100;

// The game as a scene sees it.
class SceneHost final : public CutsceneHost {
  public:
    explicit SceneHost(Game& game) : game_(game) {}

    bool holds(const std::string& condition) override {
        return ActionRunner::test(condition, game_);
    }
    void sound(const std::string& soundId) override { game_._sfx(soundId); }
    void sceneSay(const std::string& speaker, const std::string& text) override {
        game_.sceneSay(speaker, text);
    }
    void sceneWindow(const std::string& title, const std::string& text,
                     const std::optional<std::string>& picture) override {
        game_.sceneWindow(title, Json(text), picture);
    }

  private:
    Game& game_;
};

ViewGrid emptyGrid(int n) {
    const std::size_t side = static_cast<std::size_t>(std::max(n, 0));
    return ViewGrid(side * side);
}

// The stage: an arena when one is named (it counts over a map named as
// well), else a map.
const ArenaDef* arenaStage(const GameModule& module, const CutsceneDef& def) {
    return def.stage.arena ? module.arenas.find(*def.stage.arena) : nullptr;
}

const MapDef* mapStage(const GameModule& module, const CutsceneDef& def) {
    if (def.stage.arena || !def.stage.map) return nullptr;
    return module.maps.find(*def.stage.map);
}

// The member number a party actor plays: n for member n (from 1); none for
// anything but a whole number from 1.
std::optional<std::size_t> memberNumber(const Json& party) {
    if (!party.is_number_integer()) return std::nullopt;
    const std::optional<std::int64_t> number = jsonToInt64(party, false);
    if (!number || *number < 1) return std::nullopt;
    return static_cast<std::size_t>(*number);
}

// Every person's definition in the order a person is looked for by id: the
// current map's people (present or not), then every map's list in the
// module's map order. Stops when visit gives false.
template <typename Visit>
void eachNpcDef(const std::vector<Npc>& here, const GameModule& module, Visit&& visit) {
    for (const Npc& npc : here) {
        if (!visit(*npc.def)) return;
    }
    for (const auto& [mapId, map] : module.maps) {
        for (const NpcDef& def : map.npcs) {
            if (!visit(def)) return;
        }
    }
}

}  // namespace

// ----------------------------------------------------------------------
// The cast

const NpcDef* Game::_npcDef(const std::string& npcId) const {
    const NpcDef* found = nullptr;
    eachNpcDef(npcs, *module, [&](const NpcDef& def) {
        if (def.id == npcId) found = &def;
        return found == nullptr;
    });
    return found;
}

std::vector<SceneActor> Game::_castOf(const CutsceneDef& def) const {
    std::vector<SceneActor> cast;
    cast.reserve(def.actors.size());
    // The people by id, the first found of each id, made at the first actor
    // that plays one: a cast of thousands finds each in one step.
    std::unordered_map<std::string_view, const NpcDef*> people;
    bool peopleIndexed = false;
    auto person = [&](const std::string& npcId) -> const NpcDef* {
        if (!peopleIndexed) {
            peopleIndexed = true;
            eachNpcDef(npcs, *module, [&](const NpcDef& npc) {
                people.emplace(npc.id, &npc);
                return true;
            });
        }
        auto found = people.find(npcId);
        return found == people.end() ? nullptr : found->second;
    };
    for (const CutsceneActor& actor : def.actors) {
        std::optional<std::string> sprite;
        std::optional<std::string> name;
        if (actor.sprite) {
            sprite = actor.sprite;
        } else if (actor.npc) {
            if (const NpcDef* npc = person(*actor.npc)) {
                sprite = npc->sprite;
                name = npc->name;
            }
        } else if (actor.monster) {
            if (const MonsterDef* monster = module->monsters.find(*actor.monster)) {
                sprite = monster->sprite;
                name = monster->name;
            }
        } else if (actor.party && *actor.party == "leader") {
            // The leader plays even for an empty party, under the actor's name.
            sprite = "party";
            if (const PartyMember* leader = party.leader()) name = leader->name;
        } else if (actor.party) {
            const std::optional<std::size_t> number = memberNumber(*actor.party);
            // A member the party does not have is left out of the scene.
            if (!number || *number > party.members.size()) continue;
            const PartyMember& member = party.members[*number - 1];
            const ClassDef* cls = module->classes.find(member.classId);
            sprite = cls != nullptr ? cls->sprite : "party";
            name = member.name;
        }
        if (actor.name) name = actor.name;
        cast.push_back(SceneActor{.id = actor.id,
                                  .sprite = sprite.value_or("party"),
                                  .name = name.value_or(actor.id),
                                  .portrait = actor.portrait,
                                  .x = actor.at.x,
                                  .y = actor.at.y,
                                  .visible = !actor.hidden});
    }
    return cast;
}

// ----------------------------------------------------------------------
// Starting, advancing and ending

// One loop both starts the queued scenes and ends those that finish at once,
// so a chain of such scenes never deepens the stack.
void Game::_startQueuedScene() {
    while (!cutscene && !sceneQueue.empty()) {
        const std::string id = std::move(sceneQueue.front());
        sceneQueue.pop_front();
        const CutsceneDef* def = module->cutscenes.find(id);
        if (def == nullptr) continue;
        if (sceneStarts >= kMaxScenesInARow) {
            sceneQueue.clear();
            std::cerr << "cutscene \"" << id << "\" not started: " << kMaxScenesInARow
                      << " scenes already started in a row; their end actions queue one "
                         "another for ever\n";
            return;
        }
        ++sceneStarts;

        sceneOpenLine = log.takeOpenLine();
        log.gap();
        // The view reads the stage map's instance on every repaint; it is made
        // here, with the map's own vehicles parked, so that reading stays a read.
        if (const MapDef* stage = mapStage(*module, *def)) _instance(stage->id);
        const GridPoint camera =
            def->stage.arena ? GridPoint{} : def->stage.at.value_or(GridPoint{});
        cutscene = std::make_unique<CutscenePlayer>(std::shared_ptr<const CutsceneDef>(module, def),
                                                    _castOf(*def), camera);
        cutscene->music = def->music;

        log.setHold(false);
        SceneHost host(*this);
        cutscene->advance(host);
        if (cutscene->waitingKey) log.setHold(true);
        if (cutscene->finished) _closeScene();
    }
}

void Game::_advanceScene() {
    if (!cutscene) return;
    log.setHold(false);
    SceneHost host(*this);
    cutscene->advance(host);
    if (cutscene->waitingKey) log.setHold(true);
    if (cutscene->finished) _endScene();
}

void Game::_resumeScene() {
    if (cutscene && cutscene->windowOpen && readers.empty()) _advanceScene();
}

void Game::_sceneInput(const GameInput& input) {
    if (!cutscene) return;
    if (const auto* pass = std::get_if<PassInput>(&input); pass != nullptr && pass->idle) return;
    // A scene that may not be skipped takes Cancel as any other key.
    const bool skippable = !cutscene->def || cutscene->def->skippable;
    if (std::holds_alternative<CancelInput>(input) && skippable) {
        _endScene();
        return;
    }
    if (cutscene->waitingKey) _advanceScene();
}

void Game::_endScene() {
    if (!cutscene) return;
    _closeScene();
    _startQueuedScene();
}

void Game::_closeScene() {
    if (!cutscene) return;
    const std::shared_ptr<const CutsceneDef> def = cutscene->def;
    cutscene.reset();
    log.setHold(false);
    log.gap();
    if (def) ActionRunner::run(def->then, *this);

    const std::optional<std::string> openLine = std::exchange(sceneOpenLine, std::nullopt);
    if (!openLine) return;
    if (*openLine == MessageLog::kPromptGlyph) {
        // The command line comes back as the state now wants it: a fight's
        // prompt, a queued shop or the command prompt.
        _done();
    } else {
        // A question still waiting for its answer is asked again as it stood.
        log.gap();
        log.prompt(*openLine);
    }
}

// ----------------------------------------------------------------------
// The view while a scene plays

ViewGrid Game::_sceneTiles(const CutscenePlayer& player) const {
    const int n = viewSize;
    ViewGrid tiles = emptyGrid(n);
    if (!player.def || n < 1) return tiles;
    const CutsceneDef& def = *player.def;

    if (const ArenaDef* arena = arenaStage(*module, def)) {
        // The arena centred in the view, the offset truncated toward zero.
        const std::int64_t offset = arenaViewOffset(n);
        for (int row = 0; row < n; ++row) {
            for (int column = 0; column < n; ++column) {
                const std::int64_t arenaX = column - offset;
                const std::int64_t arenaY = row - offset;
                std::optional<std::string> tile = player.tileAt(arenaX, arenaY);
                if (!tile) {
                    if (const std::string* id = arena->grid.idAt(arenaX, arenaY)) tile = *id;
                }
                tiles[static_cast<std::size_t>(row * n + column)] = std::move(tile);
            }
        }
        return tiles;
    }

    const MapDef* stage = mapStage(*module, def);
    if (stage == nullptr) return tiles;
    // Made when the scene started; a fresh one only if something dropped it.
    const std::shared_ptr<MapInstance>* known = maps.find(stage->id);
    std::optional<MapInstance> fresh;
    if (known == nullptr) fresh.emplace(std::shared_ptr<const MapDef>(module, stage));
    const MapInstance& map = known != nullptr ? **known : *fresh;

    const int half = n / 2;
    for (int row = 0; row < n; ++row) {
        for (int column = 0; column < n; ++column) {
            const std::optional<GridPoint> cell =
                map.normalize(saturatingAdd(player.cameraX, column - half),
                              saturatingAdd(player.cameraY, row - half));
            if (!cell) continue;
            std::optional<std::string> tile = player.tileAt(cell->x, cell->y);
            if (!tile) tile = map.tileAt(cell->x, cell->y);
            tiles[static_cast<std::size_t>(row * n + column)] = std::move(tile);
        }
    }
    return tiles;
}

ViewGrid Game::_sceneSprites(const CutscenePlayer& player) const {
    const int n = viewSize;
    ViewGrid sprites = emptyGrid(n);
    if (!player.def || n < 1) return sprites;
    const CutsceneDef& def = *player.def;
    const MapDef* stage = mapStage(*module, def);
    const bool onArena = def.stage.arena.has_value();

    // A stage cell's sprite, at every view cell where the cell shows; on a
    // map only a cell of the map itself, however the map wraps.
    auto place = [&](std::int64_t cellX, std::int64_t cellY, const std::string& sprite) {
        if (onArena) {
            const std::int64_t offset = arenaViewOffset(n);
            const std::int64_t column = saturatingAdd(cellX, offset);
            const std::int64_t row = saturatingAdd(cellY, offset);
            if (column < 0 || row < 0 || column >= n || row >= n) return;
            sprites[static_cast<std::size_t>(row * n + column)] = sprite;
            return;
        }
        if (stage == nullptr) return;
        if (cellX < 0 || cellY < 0 || cellX >= stage->width() || cellY >= stage->height()) return;
        for (const int row : viewCells(cellY, player.cameraY, stage->height(), stage->wrap, n)) {
            for (const int column :
                 viewCells(cellX, player.cameraX, stage->width(), stage->wrap, n))
                sprites[static_cast<std::size_t>(row * n + column)] = sprite;
        }
    };

    // From the lowest layer to the highest: a later one covers an earlier.
    if (!onArena && stage != nullptr) {
        for (const Vehicle& vehicle : vehicles) {
            if (vehicle.map == stage->id)
                place(vehicle.x, vehicle.y, Vehicle::spriteFor(vehicle.kind, vehicle.facing));
        }
        if (def.stage.npcs && mapInstance && mapInstance->def->id == stage->id) {
            for (const Npc& npc : npcs) {
                if (npc.present && !player.playedNpcs.contains(npc.def->id))
                    place(npc.x, npc.y, npc.def->sprite);
            }
        }
    }
    for (const auto& [id, actor] : player.actors) {
        if (actor.visible) place(actor.x, actor.y, actor.sprite);
    }
    return sprites;
}

std::string Game::_sceneLocation(const CutscenePlayer& player) const {
    if (player.def) {
        if (player.def->title && !player.def->title->empty()) return *player.def->title;
        if (const MapDef* stage = mapStage(*module, *player.def)) return stage->displayName;
    }
    if (dungeon) return {};
    return mapInstance ? mapInstance->def->displayName : std::string();
}

}  // namespace quillmoor
