// The turn loop, map events and the rules' constants.

#include "data/int_math.h"
#include "engine/game/action_runner.h"
#include "engine/game/event_area.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

constexpr int kMaxEventDepth = 4;
constexpr std::int64_t kFoodMax = 9999;

// Lowers the nesting depth however a run ends.
class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    int& depth_;
};

}  // namespace

void Game::_endTurn() {
    // Play is over once an ending is asked for: nothing may happen under the
    // ending's scenes (a meal, a poisoning, a monster's attack).
    if (pendingEnding) return;
    turn = saturatingAdd(turn, 1);

    // A meal every foodMovesPerUnit turns, one unit per living member. A party
    // whose food runs out at a meal starves only at the next one.
    const std::int64_t movesPerUnit = module->rules.foodMovesPerUnit;
    if (movesPerUnit > 0) {
        foodMoves = saturatingAdd(foodMoves, 1);
        // At or past the count: a restored game may carry a larger number.
        if (foodMoves >= movesPerUnit) {
            foodMoves = 0;
            const std::int64_t eaters = party.aliveCount();
            if (party.food > 0) {
                party.food = clampInt(saturatingSub(party.food, eaters), 0, kFoodMax);
            } else if (eaters > 0) {
                _starve();
            }
        }
    }

    _statusTick();
    _checkDefeat();

    auto windRoll = [this] {
        if (rng.chance(module->rules.windChangePct)) wind = directionAt(rng.nextInt(4));
    };

    if (dungeon) {
        _dungeonTurn(*dungeon);
        windRoll();
        return;
    }

    _updatePresence();
    _moveNpcs();
    lastPartyPos = GridPoint{x, y};
    _moveMonsters();
    _spawnMonster();
    _tickDoors();
    windRoll();
    if (party.transport == Transport::balloon && party.aloft) _drift();
    _runEvents("turn");
}

bool Game::_runEvents(const std::string& trigger, const RunEventsOptions& options) {
    if (eventDepth >= kMaxEventDepth || dungeon || !mapInstance) return false;
    const DepthGuard depth(eventDepth);

    const std::int64_t cellX = options.atX.value_or(x);
    const std::int64_t cellY = options.atY.value_or(y);
    // Held here: an action may change the current map while this run walks
    // the events of the map it began on.
    const std::shared_ptr<MapInstance> map = mapInstance;
    const MapDef& def = *map->def;

    bool ran = false;
    for (std::size_t index = 0; index < def.events.size(); ++index) {
        const EventDef& event = def.events[index];
        if (event.trigger != trigger) continue;
        if (!eventCovers(event, cellX, cellY)) continue;
        if (options.item && event.item != options.item) continue;
        std::string key;
        if (event.once) {
            key = eventOnceKey(def.id, event, index);
            if (firedOnce.contains(key)) continue;
        }
        if (!ActionRunner::test(event.condition, *this)) continue;

        if (event.once) firedOnce.insert(key);
        ActionRunner::run(event.actions, *this);
        ran = true;
        if (mapInstance != map || dungeon) break;
    }
    return ran;
}

std::int64_t Game::_rule(std::string_view name, std::int64_t def) const {
    return module->rules.kInt(name, def);
}

}  // namespace quillmoor
