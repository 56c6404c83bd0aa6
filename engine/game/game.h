#pragma once

// Game: the whole state of one running module and the only door through which
// player input enters the engine. The play screen sends every input to
// handle, drains the queued events with takeEvents and reads the fields below
// to paint. One Game exists per started game; a return to the title or another
// module makes a new one.
//
// Every part of the rules (commands, prompts, turns, movement, doors, people,
// talk, shops, the party, status, fights, dungeons, magic, cutscenes, the
// title pages, help, saving) is a part of this class, kept in a source file of
// its own concern (game_<concern>.cpp), and reads and writes these fields
// directly: the field list is the contract they share.
//
// Everything runs on the application's one thread; no operation waits, and an
// input is fully handled (with the turn it may take) before handle returns.
// Inputs and commands never throw.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/game_module.h"
#include "data/values.h"
#include "engine/core/direction.h"
#include "engine/core/expr.h"
#include "engine/core/game_event.h"
#include "engine/core/game_input.h"
#include "engine/core/linked_map.h"
#include "engine/core/message_log.h"
#include "engine/core/rng.h"
#include "engine/core/settings.h"
#include "engine/game/game_help.h"
#include "engine/game/game_title.h"
#include "engine/model/combat.h"
#include "engine/model/dungeon_state.h"
#include "engine/model/dungeon_view.h"
#include "engine/model/map_instance.h"
#include "engine/model/monster.h"
#include "engine/model/npc.h"
#include "engine/model/party.h"
#include "engine/model/path_search.h"
#include "engine/model/variable_store.h"
#include "engine/model/vehicle.h"
#include "engine/game/pending.h"
#include "engine/systems/character_creation.h"
#include "engine/systems/cutscene_player.h"
#include "engine/systems/inventory.h"
#include "engine/systems/module_menu.h"
#include "engine/systems/reader.h"
#include "engine/systems/save_store.h"

namespace quillmoor {

class Conversation;
class ShopCatalog;

// The one construction failure: the module's start map is missing. A module
// that loaded without errors never meets it.
class GameStateError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Named arguments of the constructor.
struct GameOptions {
    bool canQuit = false;  // the title menu offers quitting the application
    // Start on the title page, from which a new party is created; used only
    // together with title.
    bool create = false;
    std::shared_ptr<ModuleMenu> moduleMenu;  // the title's modules page; none: no page
    std::shared_ptr<SaveStore> saves;        // none: the game cannot be saved
    bool title = false;                      // the game has a title menu
};

// Named arguments of Game::_runEvents; by default the party's cell and no item.
struct RunEventsOptions {
    std::optional<std::int64_t> atX;
    std::optional<std::int64_t> atY;
    std::optional<std::string> item;
};

// Named arguments of Game::_beginCombat.
struct BeginCombatOptions {
    std::optional<std::string> name;
    Npc* npc = nullptr;
    Monster* roamer = nullptr;
    std::optional<std::string> sprite;
};

// Named arguments of Game::_enterDungeon; by default the dungeon's start, the
// first open side and level 0.
struct EnterDungeonOptions {
    std::optional<GridPoint> at;
    std::optional<Direction> facing;
    std::int64_t level = 0;
};

// Named arguments of Game::_spend: the direction or the member the spell
// asked for, when it asked.
struct SpendOptions {
    std::optional<Direction> dir;
    std::optional<std::int64_t> who;
};

// A square view of Game.viewSize cells a side, row by row; none: nothing there.
using ViewGrid = std::vector<std::optional<std::string>>;

class Game : public ExprContext {
  public:
    // Throws GameStateError when the module's start map is missing.
    Game(std::shared_ptr<const GameModule> module, std::int64_t seed, Settings& settings,
         GameOptions options = {});

    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    ~Game();

    // ==================================================================
    // The play screen's entry points (game.cpp)

    // The single entry for a player input: routes it to whatever is active,
    // then lets a cutscene go on that waited on its window, starts a queued
    // cutscene and refreshes the chest cells.
    void handle(const GameInput& input);
    // The queued events in the order queued; the queue is emptied.
    std::vector<GameEvent> takeEvents();
    // The outcome of a module request: none when the module opened, else the
    // failure text for the title's modules page.
    void moduleResult(const std::optional<std::string>& message);
    // The screen's cutscene timer: a scene waiting only on its delay steps on.
    void cutsceneTick();
    // The application shell's scene test: queues any id and starts it at once.
    void startCutscene(const std::string& id);

    // ==================================================================
    // Services of event actions and the cutscene player (game.cpp)

    // The text with its tokens filled, as one entry of the log.
    void message(const std::string& text);
    // Queues a cutscene of the module; an unknown id is ignored.
    void playCutscene(const std::string& id);
    // A fight against count of the monster (count below 1: the monster's
    // group roll); an unknown monster does nothing.
    void startCombat(const std::string& monsterId, std::int64_t count);
    // Requests the ending "victory" or "defeat" once; any other id, or a
    // second request, is ignored. A fight running then ends unwon
    // (_abandonFight): play is over.
    void endGame(const std::string& endingId);
    // Speech of a scene: with a speaker "<speaker> says:" and the filled text
    // as speech, else the filled text; then a gap.
    void sceneSay(const std::string& speaker, const std::string& text);
    // A scene's text window: a reader of the text's paragraphs (a text or a
    // list of texts).
    void sceneWindow(const std::string& title, const Json& text,
                     const std::optional<std::string>& image);

    // ==================================================================
    // Output routines of every part (game.cpp)

    // One entry of the log, wrapped.
    void _say(const std::string& text);
    // Each line token-filled, in capitals when the module speaks so, one entry
    // each.
    void _speak(const std::vector<std::string>& lines);
    // Queues a sound.
    void _sfx(const std::string& soundId);
    // A command that cannot be done: the text, the sound "error", then _done.
    void _fail(const std::string& text);
    // Opens a member's Ztats page (-1: the first inventory page); an index
    // without a member does nothing.
    void _showSheet(int index);
    // Play begins: the map's "enter" events, then the command prompt.
    void _begin();

    // ==================================================================
    // Prompts (game_prompts.cpp)

    // A direction; its label is appended to the open line before onAnswer.
    void _askDirection(std::function<void(Direction)> onAnswer);
    // A member's index; a party of one answers 0 at once without a prompt.
    void _askPlayer(std::function<void(int)> onAnswer, AskPlayerOptions options = {});
    // Up to 15 characters, trimmed; the line is closed before onAnswer.
    void _askText(std::function<void(const std::string&)> onAnswer,
                  std::function<void()> onCancel = {});
    // One key, in capitals; Enter answers the empty text.
    void _askKey(std::function<void(const std::string&)> onAnswer, std::function<void()> onCancel,
                 bool digits = false);
    // Up to three digits; the arrows step the number within 0 and max.
    void _askNumber(std::int64_t max, std::function<void(std::int64_t)> onAnswer,
                    std::function<void()> onCancel);
    // One input of the open prompt.
    void _answer(const GameInput& input);
    // The end of every command: a gap, then the combat prompt in a fight, else
    // a queued shop, else the command prompt. An acting member who can no
    // longer act has its turn passed on first.
    void _done();

    // ==================================================================
    // Movement and map changes (game_movement.cpp)

    // The map's instance, made on first use with the map's own vehicles
    // parked; none when the module has no such map.
    std::shared_ptr<MapInstance> _instance(const std::string& mapId);
    // Puts the party on the map at the cell, as given. A real map change
    // clears the music override, starts a town afresh, rebuilds its people and
    // runs its "enter" events once play has begun.
    void _goTo(const std::string& mapId, std::int64_t x, std::int64_t y);
    // One step of the party on a map (a ship facing elsewhere only turns):
    // edges, tiles for the transport, people and monsters in the way, slow
    // ground; a step or a slow roll ends the turn, a refusal does not.
    void _move(Direction direction);

    // ==================================================================
    // Turns, map events and rules (game_turn.cpp)

    // The world's turn: the counter, food, status, the defeat test, then the
    // dungeon's turn or the map's people, monsters and doors, then the wind,
    // a balloon's drift and the map's "turn" events. The order of the steps is
    // the order of the random draws. None passes once an ending is asked for.
    void _endTurn();
    // The current map's events of a trigger at the cell (the party's by
    // default), in file order; true when any ran. Refused (false) four runs
    // deep and inside a dungeon; stops once an event's actions take the party
    // off this map.
    bool _runEvents(const std::string& trigger, const RunEventsOptions& options = {});
    // The rules.json constant, cut toward zero, or the default.
    std::int64_t _rule(std::string_view name, std::int64_t def) const;

    // ==================================================================
    // Movement, vehicles and map changes (game_movement.cpp)

    // The module's tile definition of an id; none for none or an id the
    // module does not define.
    const TileDef* tileDef(const std::optional<std::string>& tileId) const;
    // The top of the return stack (where leaving over an edge leads), or none.
    const ReturnPoint* returnTo() const;
    // To a map of the module (a world map empties the return stack), or into
    // a dungeon at the cell; any other id does nothing. Ends a fight (as every
    // move of the party to a map or into or out of a dungeon does); no turn.
    void teleport(const std::string& mapId, std::int64_t x, std::int64_t y);
    // E: through the last entrance on the party's cell, on foot or horse.
    void _enter();
    // Remembers the current map and cell; the oldest of more than 8 goes.
    void _pushReturn();
    // The text padded on the left to stand in the middle of the log's width.
    std::string _center(const std::string& text) const;
    // Over the edge: to the map's exit, else the top of the return stack;
    // false when neither leads to a map of the module.
    bool _leaveMap();
    // Whether the transport may stand on the tile (walk, sail or fly).
    static bool _canEnter(const TileDef* tile, Transport transport);
    // The slow-progress roll of a step in that direction onto the tile.
    bool _isSlow(const TileDef* tile, Direction direction);
    // "Blocked!" without a turn.
    void _blocked();
    // B and X.
    void _board();
    void _exitVehicle();
    // The first vehicle parked on the current map at exactly the cell.
    Vehicle* _vehicleAt(std::int64_t atX, std::int64_t atY);
    Vehicle* _vehicleHere();
    // Parks a new horse, ship or balloon on the first free cell of the rings
    // around the cell (radius 0 to 4); nothing when none is free.
    void placeVehicle(const std::string& kindName, const std::string& mapId, std::int64_t atX,
                      std::int64_t atY, const std::optional<std::string>& facingName);
    // K and D on a map: the balloon up or down, else klimb or descend events.
    void _klimb();
    void _descend();
    bool _stairs(const std::string& trigger);
    // The balloon aloft moves one cell with the wind.
    void _drift();
    // F: the ship's broadside.
    void _fire();

    // ==================================================================
    // Members of other parts that the commands and the turn loop call
    // (people in game_npcs.cpp, doors and chests in game_chests.cpp, talk in
    // game_talk.cpp, using items and the party's commands in their own files)

    // The first present person, or roaming monster, on the cell (normalised
    // on the current map); none off the map.
    Npc* npcAt(std::int64_t atX, std::int64_t atY);
    Monster* monsterAt(std::int64_t atX, std::int64_t atY);
    // People step; the party attacked a peaceful person.
    void _moveNpcs();
    void _raiseAlarm(Npc& npc);
    // Doors, chests, looking and searching.
    void _open(Direction direction);
    void _jimmy(Direction direction);
    void _tickDoors();
    void _getChest();
    void _look(Direction direction);
    void _search();
    // Talk, using items, the party's commands.
    void _talk(Direction direction);
    void _use();
    void _newOrder();
    void _equip(int member, bool weapon);
    // Status rules of the turn.
    void _statusTick();
    void _checkDefeat();
    void _starve();

    // ==================================================================
    // A lookup of the inventory's concern that the Ignite, Peer and Jimmy
    // commands need (game_inventory.cpp)

    // The first carried item, in the pack's order, with a count above 0 and
    // the given effect ("light", "view", "unlock"); none when there is none.
    std::optional<std::string> _ownedWithEffect(const std::string& effect) const;

    // ==================================================================
    // Members of several parts of the world engine, each in its concern's file

    // A command letter in capitals (game_commands.cpp): its label from the
    // module's words on the command line, the refusals of fights and
    // dungeons, then the command.
    void _command(const std::string& letter);
    // Queues a reader of the title and paragraphs (game_reader.cpp).
    void read(const std::string& title, const std::vector<std::string>& paragraphs,
              const std::optional<std::string>& image);
    // One input of the first reader (game_reader.cpp).
    void _readerInput(const GameInput& input);
    // One input of the open Ztats page (game_sheet.cpp).
    void _sheetInput(const GameInput& input);
    // Rebuilds chestCells (game_chests.cpp).
    void _refreshChests();
    // Recomputes who of the map's people is present (game_npcs.cpp).
    void _updatePresence();
    // An author's text with its tokens filled for the party (game_text.cpp).
    std::string _fillName(const std::string& text);

    // ==================================================================
    // Talk (game_talk.cpp). A whole talk passes one turn, when it ends; the
    // conversation and the person live only in the callbacks of the open
    // prompt.

    // The next word: "Your interest:" and a text prompt; Esc says farewell.
    void _interest(std::shared_ptr<Conversation> talk, std::uint64_t arrival);
    // The answer to a topic's question: "Your answer:" and a text prompt.
    void _yesNo(std::shared_ptr<Conversation> talk, std::uint64_t arrival, const Topic& topic);
    // The farewell, then the end of the talk.
    void _bye(const std::shared_ptr<Conversation>& talk);
    // After what was said: the talk goes on while the person is still here
    // and no fight has begun and no ending was asked for.
    bool _talkGoesOn(const Conversation& talk, std::uint64_t arrival);
    // The end of the turn, then the next prompt.
    void _endTalk();
    // Runs the actions, when there are any.
    void _sayActions(const Actions& actions);
    // Whether a condition of a topic holds (a missing or blank one does).
    bool _holds(const std::optional<std::string>& condition);

    // ==================================================================
    // Shops and their services (game_shops.cpp). A shop visit is a chain of
    // prompts, one open at every moment, and passes one turn, when the shop
    // is left.

    // Queues a shop of the module, opened by the next _done; an unknown id
    // does nothing.
    void openShop(const std::string& shopId);
    // Opens the shop, with the person whose shop it is (none when an action
    // opened it); "Closed!" without a turn when the module has no such shop.
    void _startShop(const std::string& shopId, std::shared_ptr<const NpcDef> keeper);
    // The shop's first question by its kind.
    void _shopMenu();
    // "Come again!", the shop closes, the turn ends.
    void _leaveShop();
    // The three prompts every shop uses; Esc at any of them leaves the shop.
    // A key in capitals (Enter: the empty text).
    void _shopKey(const std::string& text, std::function<void(const std::string&)> onAnswer);
    // Y is yes, N and Enter no; any other key asks again.
    void _shopYesNo(const std::string& text, std::function<void(bool)> onAnswer);
    // Typed digits may pass the maximum: every answer is checked again.
    void _shopNumber(const std::string& text, std::int64_t max,
                     std::function<void(std::int64_t)> onAnswer);
    // Takes the amount from the gold (a negative amount is paid as 0); false,
    // with "You cannot afford that!", when the gold does not reach it.
    bool _pay(std::int64_t amount);
    // How many at the price the gold buys, at most 99.
    std::int64_t _affordable(std::int64_t price) const;
    // "Anything else?": yes goes back to the first question, no leaves.
    void _anythingElse();
    void _buyList();
    void _sellList();
    // The prompt text, in capitals when the module's people speak so.
    std::string _up(const std::string& text) const;
    // The services.
    void _buyFood();
    void _inn();
    void _healer();
    void _tavern(bool showKeys = true);
    // The meal key and the ale key.
    std::pair<std::string, std::string> _tavernKeys() const;
    void _meals(std::int64_t price);
    void _ale(std::int64_t tip);
    void _stable();

    // ==================================================================
    // Fights (game_fight.cpp)
    //
    // A fight lives in `combat` from its start to _endCombat, or to
    // _abandonFight when the party is moved or revived elsewhere or play
    // ends. Routines that run a fight hold the shared pointer while they
    // work: a room's events or a scene may end it under them, which they see
    // as `combat` no longer being their fight.

    // Setting a fight up. _beginCombat places the living members on the
    // arena's party cells and up to count foes of the definition on its
    // monster cells, then sets `combat` and its first actor (the foes act
    // first while nobody can). False, with only the generator moved, when a
    // fight runs, no arena fits the monster, or no member or no foe finds a
    // cell. It prints nothing; the caller's _done shows the combat prompt.
    bool _beginCombat(const MonsterDef& def, std::int64_t count,
                      const BeginCombatOptions& options = {});
    // A fight with a roaming map or dungeon monster, its group rolled; a
    // monster that cannot be fought is taken off its map or level.
    void _startFight(Monster& monster);
    void _fightNpc(Npc& npc);
    // The first arena that has a cell the monster can stand on: the
    // dungeon's, else the arena of the tile under the party, then under the
    // roamer, then every arena of the module in order. None: no fight.
    std::shared_ptr<const ArenaDef> _arenaFor(const MonsterDef& def, const Monster* roamer) const;
    // The free cell nearest the wanted one (the first in row order on a tie)
    // whose tile passes the test, among the keys of `within` when given; a
    // cell with a foe or a placed member is not free.
    std::optional<GridPoint> _freeCell(const Combat& fight, GridPoint wanted,
                                       const std::function<bool(const TileDef*)>& test,
                                       const std::set<std::int64_t>* within = nullptr) const;
    // Where member i would stand: its cell of the arena's party cells, else
    // the last of them, else the fallback.
    static GridPoint _wantedMemberCell(const std::vector<GridPoint>& partyCells,
                                       std::size_t member, GridPoint fallback);
    // A foe of the definition on the cell, its hit points drawn now.
    Foe _rolledFoe(std::shared_ptr<const MonsterDef> def, std::string name, std::string sprite,
                   GridPoint cell);
    // Makes the set-up fight the running one and gives its first actor the
    // turn; when no placed member can act, the foes open the fight.
    void _openRounds(const std::shared_ptr<Combat>& fight);
    // The tile definition of an arena cell through the fight's own tiles.
    const TileDef* _arenaTile(const Combat& fight, std::int64_t atX, std::int64_t atY) const;
    // The acting member's name and weapon, then the command prompt.
    void _combatPrompt(Combat& fight);
    // The arena in the square map view, centred ((viewSize - 11) / 2,
    // truncated toward zero); what falls outside the view is not shown.
    ViewGrid _arenaTiles(const Combat& fight) const;
    ViewGrid _arenaSprites(const Combat& fight) const;

    // Rounds. The party acts member by member in party order, then the foes
    // one by one in their order. An actor who cannot act (asleep, dead, off
    // the arena, or a member renumbered by someone leaving the party) is
    // never indexed: the commands of a fight pass the turn on with
    // _memberDone instead.
    bool _canAct(const Combat& fight, std::int64_t member) const;
    // The first member after the index (-1: from the start) who can act.
    std::optional<std::int64_t> _nextActor(const Combat& fight, std::int64_t after) const;
    // Ends the acting member's turn (_passTurn), then _done.
    void _memberDone();
    // The end-of-fight test, then the next member, a free round of quickness
    // or the foes' round.
    void _passTurn(Combat& fight);
    void _foesTurn(Combat& fight);
    // Foes' rounds while no member can act, at most combatMaxIdleRounds;
    // then every placed sleeper wakes. Also when no foe is left (a cleared
    // room) but sleepers stand on the arena, so that somebody can act.
    void _foesUntilSomeoneActs(Combat& fight);
    void _foeAct(Combat& fight, Foe& foe);
    // The member nearest the foe (lowest index on a tie) and its cell.
    std::optional<std::pair<std::int64_t, GridPoint>> _nearestMember(const Combat& fight,
                                                                     const Foe& foe) const;
    // A member in a straight line from the foe, unblocked, and the cells
    // between them; the shortest line wins, north first on a tie.
    std::optional<std::pair<std::int64_t, std::vector<GridPoint>>> _lineTarget(
        const Combat& fight, const Foe& foe) const;
    bool _foeTeleport(Combat& fight, Foe& foe);
    void _foeFlee(Combat& fight, Foe& foe);
    // One step toward a target (dx, dy: the target's cell minus the foe's).
    void _foeApproach(Combat& fight, Foe& foe, std::int64_t towardX, std::int64_t towardY);
    bool _foeCanEnter(const Combat& fight, const Foe& foe, std::int64_t atX,
                      std::int64_t atY) const;

    // Attacks, damage and the end of a fight.
    void _combatAttack(Direction direction);
    void _combatMove(Direction direction);
    // One hit test: a draw modulo 100 below the chance, whatever the chance.
    bool _hitTest(std::int64_t chance);
    bool _foeHits(const Combat& fight, const Foe& foe, std::int64_t member);
    void _foeMelee(Combat& fight, Foe& foe, std::int64_t member);
    void _foeShoot(Combat& fight, Foe& foe, std::int64_t member,
                   const std::vector<GridPoint>& path);
    // Whether negation stops the foe's shot.
    static bool _magicShot(const Foe& foe);
    void _hurtMember(Combat& fight, std::int64_t member, std::int64_t amount);
    // A good living member falls asleep ("S") or is poisoned ("P").
    void _afflict(std::int64_t member, const std::string& letter);
    // The field under a placed member acts on it.
    void _fieldEffect(Combat& fight, std::int64_t member);
    // Hurts and wakes the foe; at 0 it leaves the fight and its experience
    // joins the pool. The foe's record is gone afterwards when it died.
    void _damageFoe(Combat& fight, Foe& foe, std::int64_t amount);
    // Queues the frames over the arena's sprites as they stand now; nothing
    // for no frames. Queued before the damage they show.
    void _effect(const Combat& fight, std::vector<EffectFrame> frames);
    // A frame on the view cell of an arena cell.
    EffectFrame _fx(GridPoint cell, const std::string& sprite, bool flash = false) const;
    // Ends the fight when one side is gone from the arena (a room fight runs
    // on while members walk its cleared ground, unless none of them can reach
    // an edge). True when it ended.
    bool _combatEnded(Combat& fight);
    void _endCombat(Combat& fight, bool won);
    // The party was moved off the fight's ground, or fell and is revived, or
    // an ending was asked for: the running fight, if any, ends unwon,
    // without spoils, without leaving a room and without the defeat test.
    void _abandonFight();
    // A fight outside rooms is over: its roaming monster leaves the list of
    // the place fought on, with the spoils of a win when the party stands
    // there; a person fought is marked.
    void _foesGone(const Combat& fight, bool won);
    void _shareXp(const Combat& fight);
    // The gold, or the ship, a beaten roaming monster leaves on the map.
    void _leaveSpoils(const Monster& monster);

    // Roaming monsters and the cannon (game_monsters.cpp)

    // The end of a map turn: monsters vanish far away, attack from beside
    // the party, or move.
    void _moveMonsters();
    // The end of a map turn: perhaps one new monster on the ring around the
    // party.
    void _spawnMonster();
    std::vector<std::shared_ptr<const MonsterDef>> _encounterPool() const;
    void _stepMonster(Monster& monster, Direction direction);
    // One step toward the party (dx, dy: the monster's offset from it).
    void _approach(Monster& monster, std::int64_t offX, std::int64_t offY);
    bool _monsterCanEnter(const MonsterDef& def, std::int64_t atX, std::int64_t atY);
    // The cell's offset from the party, the shorter way round on a wrapping
    // map.
    std::pair<std::int64_t, std::int64_t> _offset(std::int64_t atX, std::int64_t atY) const;
    void _fireCannon(Direction direction);

    // Dungeons (game_dungeons.cpp)
    //
    // The party's place is `dungeon`; its map cell (mapInstance, x, y) stays
    // where it entered. Anything that may end a fight or the party's life
    // (a room's events, a fight's opening rounds, a revival elsewhere) may
    // also take the party out of the dungeon, so routines that call such
    // things look at `dungeon` again afterwards rather than holding on to
    // the state they were given.

    // Into the dungeon of the module (every caller checks the id): a new
    // visit of its instance, a ridden horse parked on the map, the party on
    // foot at the cell (the dungeon's start by default), facing the first
    // open side unless told. No line, no sound, no turn.
    void _enterDungeon(const std::string& dungeonId, const EnterDungeonOptions& options = {});
    // The dungeon's instance, made on first use.
    std::shared_ptr<DungeonInstance> _dungeonInstance(const std::string& dungeonId);
    // Of east, south, west and north, the first side of the party's cell
    // that is neither a wall nor an energy field; east when all are.
    Direction _openFacing(const DungeonState& state) const;
    // A direction input: north advances, south retreats, east and west turn.
    void _dungeonMove(Direction direction);
    // One step, then what the cell does, then the turn.
    void _dungeonStep(DungeonState& state, Direction direction);
    // K, D, S and G inside a dungeon.
    void _dungeonKlimb();
    void _dungeonDescend();
    void _dungeonSearch();
    void _dungeonChest();
    // Back to the map cell the party entered from: "Leaving..." and the
    // ladder's sound; the caller ends the turn.
    void _leaveDungeon();
    // The dungeon's part of the turn: the light burns, the level's monsters
    // attack from beside the party or move, then perhaps one more appears.
    void _dungeonTurn(DungeonState& state);
    // The offset of a monster's coordinate from the party's, the short way
    // round the level (size 8: -3 to 4).
    std::int64_t _dOffset(const DungeonState& state, std::int64_t monster,
                          std::int64_t partyAt) const;
    void _dSpawn(DungeonState& state, std::vector<Monster>& level);
    // One step toward the party (dx, dy: the monster's offset from it); a
    // peaceful monster tries one drawn direction instead. No side steps.
    void _dApproach(DungeonState& state, Monster& monster, std::int64_t offX,
                    std::int64_t offY);
    bool _dMonsterCanEnter(const DungeonState& state, std::int64_t atX, std::int64_t atY) const;

    // Cells, features and rooms.
    // What the cell the party stepped onto does: fields, traps and orbs.
    void _cellEffect(DungeonState& state, const std::string& type);
    // The drink prompt of a fountain; ends the turn itself.
    void _fountain(const std::string& type);
    // The dungeon side of the spells xit, ascend and descend (the magic part
    // casts them only inside a dungeon): xit and ascend from level 0 leave
    // the dungeon; ascend and descend otherwise change the level when the
    // cell above or below does not block, else say "Failed!". Always false:
    // the cast ends the turn.
    bool _dungeonSpell(const std::string& effect);
    // The party, already on the room's cell, comes in from the side opposite
    // the step: its members and the room's foes (none in a room cleared this
    // visit) are placed on the room's ground and the fight is set. False
    // when a fight runs already or nobody could be placed.
    bool _enterRoom(DungeonState& state, const DungeonRoom& room, Direction step,
                    GridPoint from);
    // The walkable cells of the fight's ground reachable from its edge on
    // the side (any edge for none), as cell keys.
    std::set<std::int64_t> _roomReach(const Combat& fight, std::optional<Direction> side) const;
    // The dungeon side of fights: a member's step on a room's arena runs the
    // room's step events for the cell; a room fight that ends while a member
    // lives takes the party out of the room; a beaten dungeon monster,
    // already off its level, leaves its gold in a chest.
    void _roomEvents(Combat& fight, std::int64_t atX, std::int64_t atY);
    void _leaveRoom(Combat& fight);
    void _dungeonSpoils(DungeonState& state, const Monster& monster);

    // The views.
    // The first-person view from the party's cell; reads the level's
    // monsters without making a list.
    DungeonView _view(const DungeonState& state) const;
    // The overhead view of the map around the party, or of the whole
    // dungeon level, into `peer`.
    void _peer();
    // The overhead picture of a dungeon cell type.
    static std::string _peerCell(std::string_view type);

    // Magic and light (game_magic.cpp, game_spells.cpp)
    //
    // Spells are cast from mixtures, never from raw reagents: M mixes a
    // spell's reagents into mixtures, C spends one mixture and the caster's
    // magic points on the spell's effect. Mixing never takes a turn.
    void _cast();
    void _mix();
    void _ignite();
    void _peerGem();

    // Mixing. The first spell of the module's table with the letter; none for
    // any other key, the empty one included.
    const SpellDef* _spellByLetter(const std::string& key) const;
    void _pickReagents(const SpellDef& spell, std::vector<std::string> chosen);
    // Judges the reagents chosen and, for the spell's own set, asks how many.
    void _mixDone(const SpellDef& spell, const std::vector<std::string>& chosen);
    // Closes the dialogue and both of its side panels.
    void _endMix();

    // Casting. The caster is a party index; the dialogue from "Spell:" on.
    void _castBy(std::int64_t caster);
    // "combat", "dungeon", else the current map's kind ("world" or "town").
    std::string _place() const;
    // Whether the spell's places and its effect allow it here.
    bool _castableHere(const SpellDef& spell) const;
    // Pays the mixture and the magic points, runs the effect, then ends the
    // member's turn in the fight it was cast in, else the turn (unless a gate
    // ended it).
    void _spend(const SpellDef& spell, std::int64_t caster, const SpendOptions& options = {});
    // True only when the effect ended the turn itself (a gate that moved the
    // party).
    bool _spellEffect(const SpellDef& spell, std::int64_t caster, std::optional<Direction> dir,
                      std::optional<std::int64_t> who);
    // The spell's power, or the effect's own default when it has none.
    static std::int64_t _power(const SpellDef& spell, std::int64_t def);
    // A damage roll: half the power (at least 1) to the power, 16 by default.
    std::int64_t _spellDamage(const SpellDef& spell);

    // Effects with a path or a place of their own (game_spells.cpp).
    void _boltSpell(Combat& fight, const SpellDef& spell, std::int64_t caster,
                    Direction direction);
    // True when a field was taken away.
    bool _dispel(Direction direction);
    // A tile of the module that has a damage kind.
    bool _isField(const std::optional<std::string>& tileId) const;
    // The tile that takes a dispelled field's place: the plain tile most of
    // the four neighbours show (the first counted, north to west, on a tie),
    // else the module's first tile that can be walked and does no harm.
    std::string _plainTile(
        const std::function<std::optional<std::string>(std::int64_t, std::int64_t)>& lookup,
        std::int64_t atX, std::int64_t atY) const;
    void _openSpell(Direction direction);
    void _blink(const SpellDef& spell, Direction direction);
    // True when the party was moved; the turn has then been ended.
    bool _gate(const SpellDef& spell);

    // Cutscenes (game_scenes.cpp)
    void _sceneInput(const GameInput& input);
    void _resumeScene();
    void _startQueuedScene();
    void _advanceScene();
    // The scene's actors as they play now: a party member the party lacks is
    // left out; a missing sprite is "party", a missing name the actor's id.
    std::vector<SceneActor> _castOf(const CutsceneDef& def) const;
    // The person of that id: the current map's first, then every map's in
    // module order; none when no map has one.
    const NpcDef* _npcDef(const std::string& npcId) const;
    ViewGrid _sceneTiles(const CutscenePlayer& player) const;
    ViewGrid _sceneSprites(const CutscenePlayer& player) const;
    std::string _sceneLocation(const CutscenePlayer& player) const;

    // Title menu and endings (game_title.cpp)
    //
    // Every input that reaches a menu page clears the title's note first;
    // keys the page does not offer do nothing and say nothing.
    void _menuInput(const GameInput& input);
    // The title page's keys: N, C and L (with a save), M (with a module
    // menu), I, A, O, Q (when the game may quit) and the unlisted "?".
    void _titleKey(const std::string& key);
    // N: character creation of the module; play begins once it has made
    // the leader.
    void _newGame();
    // The key's text in capitals for a typed character or a pad letter;
    // none for every other input.
    static std::optional<std::string> _key(const GameInput& input);
    // The load page's keys: the number of a slot that has a summary; an
    // unreadable slot's number says it cannot be loaded.
    void _loadKey(const std::string& key);
    // Restores the slot and plays it; a save that is refused leaves the game
    // as it was, on its page, with "That game cannot be loaded." under it.
    void _loadSlot(int slot);
    // The slot to continue: the save written last (the greatest stamp, and
    // within a minute the greatest savedAtMs), the lower slot when even those
    // are equal; none without a readable summary.
    std::optional<int> _newestSlot() const;
    // The load page: one line for an empty or unreadable slot, two for a
    // saved game (who, then where and when), the note or "Esc) Back" at the
    // foot.
    std::vector<std::string> _loadLines(int cols) const;
    // A letter of the options page changes one setting and queues one
    // SettingsEvent; any other key changes and queues nothing.
    void _optionKey(const std::optional<std::string>& key);
    std::vector<std::string> _optionLines() const;
    // The auto-pass seconds in force: the player's, else the module's.
    std::int64_t _autoPassSeconds() const;
    void _endingInput(const GameInput& input);
    void _settingsChanged();
    const EndingSpec* _endingSpec() const;
    std::vector<std::string> _endingLines(int cols, int rows);
    std::string _endingTitle() const;
    std::optional<std::vector<std::string>> _menuLines(int cols, int rows);
    TitleView _titleView() const;
    const MapDef* _titleMap() const;

    // The modules and web-address pages (game_modules.cpp)
    //
    // The modules page takes nothing while a request is under way; the
    // clearing question lasts one input.
    void _modulesInput(const GameInput& input);
    void _urlInput(const GameInput& input);
    // Marks the page busy with its note and queues the request.
    void _requestModule(const ModuleRequest& request);
    // The outcome of the request under way, or the start message: a text
    // opens the modules page with it; a clearing that the store confirmed
    // leaves the built-in modules listed.
    void _moduleResult(const std::optional<std::string>& message);
    // Adds to the address, never past 1024 characters.
    void _typeUrl(std::string_view text);
    // The modules page for cols by rows; stores the list's rows, scroll and
    // first line for the taps.
    std::vector<std::string> _moduleLines(int cols, int rows);
    std::vector<std::string> _urlLines(int cols) const;
    // Two lines about the entry: where it was opened from, or the built-in
    // module's byline and author.
    static std::vector<std::string> _moduleDetails(const ModuleChoice& entry, int cols);
    // The text's last width characters, "..." first when it was longer.
    static std::string _tail(std::string_view text, int width);

    // Help pages (game_help.cpp)
    Help& _openHelp(bool keysOnly, bool about = false);
    void _helpInput(const GameInput& input);
    // The pages of the open help, laid out anew for pageCols by pageRows.
    std::vector<HelpPage> _helpPages();
    HelpPage _helpPage();
    // The six pages of the tour over the play view.
    std::vector<HelpOverlay> _helpOverlays() const;
    // A short made-up log for the tour to show while the game's own is empty.
    std::shared_ptr<MessageLog> _sampleLog() const;
    // The blocks of the page on talking, and of the key guide, each kept
    // together on one page.
    std::vector<std::vector<std::string>> _talkHelp(int cols) const;
    std::vector<std::vector<std::string>> _keyGuide(int cols) const;
    std::vector<std::vector<std::string>> _aboutBlocks(int cols) const;
    // Letter and explanation of each command the guide lists, in order.
    std::vector<std::pair<std::string, std::string>> _commandHelp() const;
    // The module's word for a command without its trailing "-".
    std::string _cmdName(const std::string& letter) const;
    // The text wrapped to width with every line after the first indented.
    static std::vector<std::string> _hanging(const std::string& text, int width, int indent);

    // Saving (game_saves.cpp)
    //
    // A save is one JSON document of the world state below (see "World
    // state"); a restore reads all of it into fresh objects first and only
    // then, when nothing was refused, makes the game hold it.

    // Q: the slot, a replace confirmed, the write, then "Quit to menu". No
    // turn passes. While the store has not confirmed the write, input waits.
    void _quitSave();
    // Whether the store holds a text in any slot, readable or not.
    bool _anySave() const;
    std::vector<std::string> _slotPanel(const std::vector<SaveSlot>& list, int width) const;
    // Each of the store's slots as the file holds it now (another copy of the
    // program may have saved since): empty, unreadable or its summary; empty
    // without a store.
    std::vector<SaveSlot> _readSlots() const;
    // The running game's summary, stamped with the game's clock.
    SaveSummary _summary() const;
    // The save document, keys in their order. Changes nothing and draws no
    // number.
    Json _saveJson() const;
    // Makes the game hold the saved game of a slot's text; false, with the
    // game exactly as it was, when the document is refused (not JSON, another
    // module, a newer format, an unknown map, a value of the wrong kind, a
    // dungeon level the dungeon lacks). Parts the module no longer has are
    // skipped.
    // A party cell off its map is wrapped on a wrapping map; on another the
    // party is put on the map's start cell and restoreNote says so.
    bool _restore(const std::string& text);
    void _notSaved();
    void _writeSlot(int slot);
    // The save did not happen: the debug line, "Save failed!" and the error
    // sound; play goes on.
    void _saveFailed(int slot, const std::string& why);
    // The store's answer to the write the dialogue waits for.
    void _saveWritten(const std::optional<std::string>& error);

    // ==================================================================
    // Variables, items and the condition vocabulary (game_variables.cpp,
    // game_vocabulary.cpp)

    // "gold" and "food": the party's purse or provisions, the integer reading
    // of the value within 0 and 9999; any other name: the module variable,
    // converted to its type (an undeclared one is left alone).
    void setVariable(const std::string& name, const Value& value);
    // setVariable of the name to n plus its current value.
    void addTo(const std::string& name, std::int64_t n);
    // Adds count of the item to the party's pack. A count below 1 gives
    // nothing: the pack never holds an entry below 1, which it would show and
    // save as an item the party does not have. Chests, shops and actions all
    // give through here.
    void giveItem(const std::string& itemId, std::int64_t count);
    // Takes count of the item; the entry goes when fewer than 1 remain. A
    // count below 1 takes (and so gives) nothing.
    void takeItem(const std::string& itemId, std::int64_t count);

    // The identifiers of conditions: gold, food, party_size, turn, level, and
    // map, x and y (of the dungeon while the party is in one), else the
    // module variable of that name (null when none is declared).
    Value variable(const std::string& name) override;
    Value var(const std::string& id) override;
    bool wasVisited(const std::string& placeId) override;
    std::int64_t countItem(const std::string& itemId) override;
    bool inParty(const std::string& npcId) override;
    std::optional<std::string> classOf(std::int64_t member) override;
    std::optional<std::int64_t> stat(std::int64_t member, const std::string& name) override;
    std::optional<std::string> status(std::int64_t member) override;
    // One phase, 0 to 7, per moon of the rules; none inside a dungeon.
    std::vector<std::int64_t> moonPhases() override;
    Rng& generator() override { return rng; }

    // ==================================================================
    // Routines of other parts that event actions call, each in its part's file
    // (chests, people, the party and status)

    // A tile changed for good on the map (none: the current map), or on the
    // arena of a fight in a dungeon room.
    void setTile(const std::optional<std::string>& mapId, std::int64_t x, std::int64_t y,
                 const std::string& tileId);
    // Takes every person of that id off the current map; for good with forever.
    void removeNpc(const std::string& npcId, bool forever);
    // The NPC joins the party at the level given (an integer, "leader", or
    // null for its class's own).
    void _join(const std::string& npcId, const Value& level);
    // The member who joined as that NPC leaves.
    void _leave(const std::string& npcId);
    // Every living member rises as far as its experience allows.
    void _levelUp();
    // An integer heals every living member by that much, anything else fully.
    void heal(const Value& amount);
    // Members named by the value (an integer n: member n; anything else: all)
    // wake and lose their poison.
    void _cure(const Value& target);
    // Experience for member who (counted from 1), or for every living member.
    void gainXp(std::int64_t amount, std::optional<std::int64_t> who);
    void _gainXp(std::int64_t amount, std::optional<std::int64_t> index);
    // A member joined as that NPC.
    bool _inParty(const std::string& npcId) const;
    // hp, maxhp, mp, level, xp, else the member's stat of that id.
    std::int64_t _memberValue(const PartyMember& member, const std::string& key) const;

    // ==================================================================
    // Using items, the party's commands and the status rules
    // (game_inventory.cpp, game_party.cpp, game_sheet.cpp, game_status.cpp)

    // The item the typed text names: an exact name or id, or the first four
    // or more letters of a name, in capitals and without blanks or
    // underscores; a carried item wins over one not carried, then module
    // order decides. None when nothing matches.
    std::optional<std::string> matchItem(const std::string& text) const;
    // The inventory pages the Ztats sheet shows after the members' pages.
    std::vector<InventoryPage> _inventoryPages() const;
    // Members' pages plus inventory pages.
    int _sheetPageCount() const;
    // Raises the member to the level (held within 1 and maxLevel) with the
    // stat gains of each level, then sets experience, hit points and magic
    // points for it. Never lowers a level.
    void _raiseTo(PartyMember& member, std::int64_t target);
    // The experience a member of the level needs for the next one; none at
    // the top.
    std::optional<std::int64_t> _nextLevelXp(std::int64_t level) const;
    // The members named by a cure: member n for an integer n (nobody outside
    // the party), everyone for anything else.
    std::vector<PartyMember*> _targets(const Value& target);
    // Lowers a living member's hit points; at 0 the member dies and leaves
    // the running fight's arena.
    void _hurt(PartyMember& member, std::int64_t amount);
    // One level's gain of every stat of the rules, each held within 1 and
    // its cap: the least gain, plus one draw per stat when the most is above
    // it.
    void _gainStats(PartyMember& member, std::int64_t gainMin, std::int64_t gainMax);

    // ==================================================================
    // Doors, chests, traps and searching (game_chests.cpp)

    // Walks the current map's chests still to be found (objects of type
    // "chest", not yet opened, whose condition holds), in object order, and
    // stops at the first for which stopAt gives true: its object index, or
    // none when it never does. Conditions are tested only as far as the walk
    // goes, so a condition that draws a random number draws exactly then.
    std::optional<std::size_t> _chests(
        const std::function<bool(std::size_t index, const MapObject& chest)>& stopAt);
    // G over a gold chest left by a fight.
    void _getDroppedChest();
    // Tells what a chest holds and hands it to the party.
    void _chestContents(std::int64_t gold, const IntMap& items);
    // A trap of a kind (acid, poison, bomb, sleep) goes off on a member.
    void _springTrap(const std::string& kind, int member);
    // One of the four trap kinds at random.
    std::string _randomTrap();

    // ==================================================================
    // People of the current map (game_npcs.cpp)

    // One step along a shortest walkable path to a cell next to the party.
    void _stepToward(Npc& npc);
    // A follower that has stood beside a resting party long enough steps
    // away; true while it spends its turn so.
    bool _giveRoom(Npc& npc);
    // Exactly one step (Manhattan) from the party.
    bool _adjacent(const Npc& npc) const;
    // Whether a person may step onto the cell: on the map without wrapping,
    // walkable, and free of the party, people, parked vehicles and monsters.
    bool _npcCanEnter(std::int64_t atX, std::int64_t atY);
    // Whether the person of this definition, met on the arrival counted by
    // `arrival` (Game.arrivals then), is still among the map's people and,
    // with presence recomputed, present: never after the people were rebuilt
    // by a map change (the same person met again is a new meeting), nor while
    // the party is inside a dungeon. Asked by definition rather than by
    // record: removing a person may have moved the records.
    bool _stillHere(const NpcDef& def, std::uint64_t arrival);
    // Fills the current map's occupancy snapshot (MapInstance) with the
    // present people, the map's parked vehicles and its monsters, and makes it
    // live (by occupied cell on a map without cell tables). The phase that
    // calls it keeps the snapshot in step with its own moves and ends it.
    void _markOccupants();

    // ==================================================================
    // The view model: what the play screen paints (game_view.cpp). None of
    // these changes the game, except that the help page records the page size
    // asked for and the title, ending and help pages hold their page index in
    // range.

    // viewSize by viewSize tile ids, row by row; none where nothing is seen.
    // "chest" stands for a closed chest or a gold drop.
    ViewGrid viewTiles() const;
    // The sprites drawn over those tiles: parked vehicles, people, monsters,
    // then the party, each only where its cell is seen.
    ViewGrid viewSprites(const ViewGrid& tiles) const;
    // The view columns (or rows) at which a map coordinate shows, rising; on
    // a wrapping map narrower than the view a thing shows more than once.
    static std::vector<int> viewCells(std::int64_t coordinate, std::int64_t centre,
                                      std::int64_t period, bool wrap, int n);
    // Whether the tile blocks sight; an unknown or missing tile does not.
    bool _opaque(const std::optional<std::string>& tileId) const;
    // The music id to play now; none for silence.
    std::optional<std::string> musicCue() const;
    // During a fight, the view cell of the acting member, which taps are
    // measured from.
    std::optional<GridPoint> tapCenter() const;
    // The first-person view inside a dungeon, outside fights and scenes.
    std::optional<DungeonView> dungeonView() const;
    // Texts of the frame: level (or the wind's arrow), column, row, place.
    std::string levelText() const;
    std::string coordXText() const;
    std::string coordYText() const;
    std::string locationText() const;
    // Whether the idle timer may pass a turn now.
    bool acceptsIdlePass() const;
    // The full-screen page (ending, help, title-menu page, creation); none
    // when no page is open.
    std::optional<std::vector<std::string>> pageLines(int cols, int rows);
    std::string pageTitle() const;
    // The title menu's first page, while it shows without help.
    std::optional<TitleView> titleView() const;
    // cols by rows picture ids of the title map around its focus cell, row by
    // row; a wrapping map pans by scroll.
    ViewGrid titleScene(int cols, int rows, std::int64_t scroll) const;
    // The first waiting long text.
    const Reader* reader() const;
    // The overlay of the help page shown.
    std::optional<HelpOverlay> helpOverlay();
    // The side panel's title and lines; no lines: the panel shows the roster.
    std::string panelTitle();
    std::optional<std::vector<std::string>> panelLines(int width);
    // The eight lines of a member's sheet page, for a panel cols wide.
    std::vector<std::string> sheetLines(int member, int cols) const;


    // ==================================================================
    // Set from the constructor's arguments

    std::shared_ptr<SaveStore> saves;        // none: the game cannot be saved
    std::shared_ptr<ModuleMenu> moduleMenu;  // the title's modules page
    bool canQuit = false;
    std::function<std::chrono::system_clock::time_point()> clock;  // the game's time source
    Settings& settings;  // the screen's own object: a change here is seen there
    bool title = false;  // the game runs with a title menu
    std::shared_ptr<const GameModule> module;

    // ==================================================================
    // Front-end pages (the title, help, ending, save and creation parts)

    std::optional<MenuPage> menuPage;  // none while playing
    std::optional<Help> help;
    int pageCols = 36;  // the full-screen page last laid out
    int pageRows = 20;
    std::optional<std::string> ending;         // the ending being shown
    std::optional<std::string> pendingEnding;  // requested; the next input shows it
    int endingPage = 0;
    int endingPages = 1;
    bool endingDone = false;  // the last page was passed and a TitleEvent queued
    std::optional<std::string> titleNote;
    std::optional<std::string> modulesNote;
    bool modulesBusy = false;  // a module is being opened; the modules page ignores input
    std::string urlText;
    int moduleCursor = 0;
    int moduleScroll = 0;
    int moduleRows = 1;
    int moduleListRow = -1;  // page line of the first module row; -1: none
    bool confirmClear = false;
    std::optional<ModuleRequest> moduleRequest;  // the request under way
    std::optional<std::string> savedVersion;  // module version of the save last restored
    // What the last restore changed of the saved game, said after "Welcome
    // back!"; none: nothing.
    std::optional<std::string> restoreNote;
    std::optional<std::vector<SaveSlot>> slots;  // while a slot is chosen
    std::optional<int> savingSlot;  // a save waits for its store's confirmation; input waits
    std::unique_ptr<CharacterCreation> creation;

    // ==================================================================
    // World state: everything here goes into a save game (key in brackets)

    Rng rng;                           // [rng] the game's only generator
    Party party;                       // [party]
    VariableStore vars;                // [vars] module variables
    LinkedSet<std::string> firedOnce;  // [firedOnce] once-keys of events and talk topics
    LinkedSet<std::string> visited;    // [visited] maps and dungeons entered
    LinkedMap<std::string, std::shared_ptr<MapInstance>> maps;  // [maps] every map met
    std::shared_ptr<MapInstance> mapInstance;                   // [map] the current map (its id)
    std::int64_t x = 0;                                         // [x] the party's cell
    std::int64_t y = 0;                                         // [y]
    std::vector<ReturnPoint> returnStack;  // [returnStack] at most 8, oldest first
    std::vector<Vehicle> vehicles;         // [vehicles] parked on all maps
    std::int64_t turn = 0;                 // [turn]
    Direction wind = Direction::north;     // [wind] where the wind comes from
    std::int64_t foodMoves = 0;            // [foodMoves] turns since the last meal
    std::optional<DungeonState> dungeon;   // [dungeon] none on maps
    LinkedMap<std::string, std::shared_ptr<DungeonInstance>> dungeons;  // [dungeons]
    LinkedSet<std::string> removedNpcs;  // [removedNpcs] people removed for good

    // ==================================================================
    // Play state that is not saved

    MessageLog log;                         // the screen sets its width, rows, paging and capitals
    std::vector<Npc> npcs;                  // the current map's people, rebuilt on every map change
    bool begun = false;                     // play has begun: map changes run "enter" events
    int eventDepth = 0;                     // nesting of event runs
    std::optional<GridPoint> lastPartyPos;  // the party's cell after the people last moved
    std::optional<Pending> pending;         // the open prompt
    std::string typed;                      // typed so far into a text or number prompt
    std::optional<int> sheet;               // open Ztats page: members, then inventory pages
    std::optional<std::string> panelKind;   // item kind listed while one is chosen
    std::shared_ptr<ShopCatalog> shop;      // the open shop
    // Whose shop is open; none when an action opened it.
    std::shared_ptr<const NpcDef> shopkeeper;
    std::optional<std::string> queuedShop;  // opened by the next _done
    std::deque<Reader> readers;             // texts waiting to be read, the first shown
    std::unique_ptr<CutscenePlayer> cutscene;
    std::deque<std::string> sceneQueue;        // cutscene ids waiting to play
    std::optional<std::string> sceneOpenLine;  // the log's open line, kept while a scene plays
    int sceneStarts = 0;  // scenes started within this input, timer step or scene test
    std::shared_ptr<Combat> combat;
    bool gameOver = false;           // the party has fallen for good: all input is swallowed
    std::unique_ptr<PeerView> peer;  // shown by Peer until the next input
    bool showMixtures = false;
    std::vector<GameEvent> events;      // waiting for takeEvents
    std::set<std::int64_t> chestCells;  // cells of the current map showing a closed chest
    std::optional<std::string> music;   // override of the music action; cleared on a map change
    // Raised each time npcs is rebuilt, so that a talk can tell the person it
    // began with from the same person met again after a map change.
    std::uint64_t arrivals = 0;
    std::optional<PathSearch> pathSearch;  // the people's path search, made on first use

    // ==================================================================
    // Set by the play screen

    // Called when the game has changed outside handle (a save's write was
    // confirmed or failed), so that the screen carries out the queued events
    // and repaints. None: nobody is told.
    std::function<void()> onChange;

    // ==================================================================
    // Sizes the play screen sets from its layout before the first input

    int viewSize = 11;   // tiles per side of the map view
    int peerCells = 44;  // size of the Peer overview in cells

  private:
    void _handle(const GameInput& input);
    // Late answers (a store's confirmation) hold it weakly: expired once the
    // game is gone.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
    std::uint64_t saveWrites_ = 0;  // numbers the writes, so a stale answer is told apart
    bool insideWrite_ = false;      // the store is inside writeConfirmed
    // Runs one entry point's work so that no failure escapes it: a failure is
    // reported on standard error, as `what` failed, and play goes on.
    void _guarded(const char* what, const std::function<void()>& work);
    // The "[MORE]" marker stops input: the log pages and more of its lines
    // wait unseen than fit its rows. A held log (a scene waiting for a key)
    // does not count: the scene must get the key.
    bool _unseenPage() const;
    void _speakFilled(const std::vector<std::string>& filledLines);
    // Ends the playing scene, then starts the next queued one.
    void _endScene();
    // Ends the playing scene: its closing actions, then the prompt it took.
    void _closeScene();
};

}  // namespace quillmoor
