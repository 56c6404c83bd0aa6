// The one-key commands A to Z.

#include <string_view>

#include "data/int_math.h"
#include "data/text_case.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// The only commands a fight allows.
constexpr std::string_view kCombatCommands = "ACRVWZ";
// The commands that make no sense inside a dungeon.
constexpr std::string_view kNotInDungeons = "BEFJLOTX";

// A's answer. In a fight the acting member strikes; in a dungeon the pressed
// direction counts from the party's facing; on a map a monster, else a
// person, on the next cell is fought.
void attack(Game& game, Direction pressed) {
    // The fight is tested before the dungeon because both can be set at once: a fight in a dungeon
    // room keeps the dungeon state under it. Tested the other way round, a blow in such a room
    // would look for roaming monsters on the level instead.
    if (game.combat) {
        game._combatAttack(pressed);
        return;
    }
    if (game.dungeon) {
        DungeonState& state = *game.dungeon;
        const Direction actual = relativeTo(state.facing, pressed);
        Monster* monster = state.instance->monsterAt(
            state.level, saturatingAdd(state.x, dx(actual)), saturatingAdd(state.y, dy(actual)));
        if (monster == nullptr) {
            game._fail("Nothing to attack!");
            return;
        }
        // The turn still ends after the fight has been set up, so the level's monsters get their
        // part with combat already set; _dungeonTurn allows for exactly this case.
        game._startFight(*monster);
        game._endTurn();
        game._done();
        return;
    }
    const std::int64_t targetX = saturatingAdd(game.x, dx(pressed));
    const std::int64_t targetY = saturatingAdd(game.y, dy(pressed));
    if (Monster* monster = game.monsterAt(targetX, targetY)) {
        game._startFight(*monster);
    } else if (Npc* npc = game.npcAt(targetX, targetY)) {
        // The alarm goes up for a person who was still peaceful; someone already hostile is fought
        // without a new one.
        if (!npc->hostile) game._raiseAlarm(*npc);
        npc->attacked = true;
        game._fightNpc(*npc);
    } else {
        // A swing at empty air is no error: no sound, no turn.
        game._say("Nothing to attack!");
        game._done();
        return;
    }
    game._endTurn();
    game._done();
}

}  // namespace

void Game::_command(const std::string& letter) {
    // Anything but a single capital letter is dropped here, with no log line and no _done.
    // Lower-case input must therefore be raised by the caller.
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') return;
    const char key = letter[0];
    const std::string termKey = "cmd." + letter;
    const TermDef* builtin = Terms::byKey(termKey);
    if (builtin == nullptr) return;
    // The module may rename a command; only the built-in label decides
    // whether its line stays open for what follows.
    const std::string label = module->info.terms(termKey);

    // A fight's list wins over the dungeon's: in a room fight only ACRVWZ counts, so T is refused
    // there by the first list and the second is not read. Outside a fight, B is refused in a
    // dungeon but goes through on a map.
    const bool refused = combat ? kCombatCommands.find(key) == std::string_view::npos
                                : dungeon && kNotInDungeons.find(key) != std::string_view::npos;
    if (refused) {
        log.append(label);
        _fail("Not here!");
        return;
    }
    // The hyphen test reads the built-in text, so a module's label without a hyphen still keeps
    // its line open. E is kept open whatever its built-in text ends with.
    log.append(label, builtin->text.ends_with('-') || key == 'E');

    switch (key) {
        case 'A':
            // The command goes on inside the callback once a direction is given, so each path of
            // the called function has to reach _done itself.
            _askDirection([this](Direction direction) { attack(*this, direction); });
            break;
        case 'B':
            _board();
            break;
        case 'C':
            _cast();
            break;
        case 'D':
            // D, G, K and S have a dungeon form of their own, chosen by whether a dungeon is set;
            // the map forms work on mapInstance and the party's map position.
            if (dungeon) {
                _dungeonDescend();
            } else {
                _descend();
            }
            break;
        case 'E':
            _enter();
            break;
        case 'F':
            _fire();
            break;
        case 'G':
            if (dungeon) {
                _dungeonChest();
            } else {
                _getChest();
            }
            break;
        // H answers and finishes without _endTurn, so it costs no turn.
        case 'H':
            _say("Not yet!");
            _done();
            break;
        case 'I':
            _ignite();
            break;
        case 'J':
            _askDirection([this](Direction direction) { _jimmy(direction); });
            break;
        case 'K':
            if (dungeon) {
                _dungeonKlimb();
            } else {
                _klimb();
            }
            break;
        case 'L':
            _askDirection([this](Direction direction) { _look(direction); });
            break;
        case 'M':
            _mix();
            break;
        case 'N':
            _newOrder();
            break;
        case 'O':
            _askDirection([this](Direction direction) { _open(direction); });
            break;
        case 'P':
            _peerGem();
            break;
        case 'Q':
            _quitSave();
            break;
        case 'R':
            // R and W share _equip; the flag alone tells them apart, true for R and false for W.
            _askPlayer([this](int member) { _equip(member, true); });
            break;
        case 'S':
            if (dungeon) {
                _dungeonSearch();
            } else {
                _search();
            }
            break;
        case 'T':
            _askDirection([this](Direction direction) { _talk(direction); });
            break;
        case 'U':
            _use();
            break;
        case 'V':
            // The setting is flipped first, so both the message and _settingsChanged see the new
            // value. No turn is spent, in a fight or out of one.
            settings.sound = !settings.sound;
            _say(settings.sound ? "Sound on" : "Sound off");
            _settingsChanged();
            _done();
            break;
        case 'W':
            _askPlayer([this](int member) { _equip(member, false); });
            break;
        case 'X':
            _exitVehicle();
            break;
        case 'Y':
            _askText([this](const std::string& text) {
                // An empty answer prints nothing but still has to finish the command through
                // _done.
                if (!text.empty()) _say(toUpperCase(text));
                _done();
            });
            break;
        case 'Z':
            _askPlayer([this](int member) { _showSheet(member); }, {.inventory = true});
            break;
        default:
            break;
    }
}

}  // namespace quillmoor
