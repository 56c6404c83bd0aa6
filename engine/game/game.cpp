// The game object itself: construction, the routing of inputs, the events,
// the services of actions and cutscenes, and the output routines.

#include "engine/game/game.h"

#include <exception>
#include <iostream>
#include <utility>

#include "data/int_math.h"
#include "data/text_case.h"
#include "engine/core/overloaded.h"

namespace quillmoor {
namespace {

std::shared_ptr<const VariableStore::Defs> variableDefs(
    const std::shared_ptr<const GameModule>& module) {
    return std::shared_ptr<const VariableStore::Defs>(module, &module->variables);
}

const std::shared_ptr<const GameModule>& required(const std::shared_ptr<const GameModule>& module) {
    if (!module) throw std::invalid_argument("a game needs a module");
    return module;
}

bool isIdlePass(const GameInput& input) {
    const auto* pass = std::get_if<PassInput>(&input);
    return pass != nullptr && pass->idle;
}

// What went wrong, in a few words for standard error.
std::string failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
        return "an unknown failure";
    }
}

}  // namespace

// The rules never throw by design, but running out of memory, or a store or
// a callback that throws, can still end a piece of work half done. Whatever
// happens underneath, the play screen's call returns: the failure goes to
// standard error, and when play stands with no question open the prompt
// comes back, so that the next key finds a game that answers.
void Game::_guarded(const char* what, const std::function<void()>& work) {
    try {
        work();
        return;
    } catch (...) {
        std::cerr << what << " failed, play goes on: " << failureText(std::current_exception())
                  << '\n';
    }
    try {
        if (begun && !gameOver && !pending && !cutscene && !menuPage && !help && !creation) _done();
        _refreshChests();
    } catch (...) {
        // Said once already; the next input tries afresh.
    }
}

Game::Game(std::shared_ptr<const GameModule> moduleArg, std::int64_t seed, Settings& settingsArg,
           GameOptions options)
    : saves(std::move(options.saves)),
      moduleMenu(std::move(options.moduleMenu)),
      canQuit(options.canQuit),
      clock([] { return std::chrono::system_clock::now(); }),
      settings(settingsArg),
      title(options.title),
      module(required(moduleArg)),
      // Only the seed's low 32 bits count; Rng replaces a zero state itself.
      rng(static_cast<std::uint64_t>(seed) & 0xFFFFFFFFu),
      // With character creation the party waits for the member it makes.
      party(Party::start(*module, !options.create)),
      vars(variableDefs(module)),
      log(16) {
    const std::string& startMap = module->info.startMap;
    if (!module->maps.contains(startMap))
        throw GameStateError("start map \"" + startMap + "\" not loaded");
    _goTo(startMap, module->info.startAt.x, module->info.startAt.y);
    // The first number a new game draws: a given seed always blows the same way.
    wind = directionAt(rng.nextInt(4));
    if (options.create) {
        menuPage = MenuPage::title;
        // The title's menu offers what the slots hold now, and a player
        // whose saves end with the program hears of it, once.
        if (saves) {
            saves->refresh();
            if (saves->firstWarning()) titleNote = "Saves last only until the program ends.";
        }
    } else {
        _begin();
    }
    _refreshChests();
}

Game::~Game() = default;

// ----------------------------------------------------------------------
// Entry points of the play screen

void Game::handle(const GameInput& input) {
    // A save waits for its store: nothing may change the game it wrote, and
    // the dialogue's next question waits for the answer.
    if (savingSlot) return;
    _guarded("input", [&] {
        sceneStarts = 0;
        _handle(input);
        _resumeScene();
        _startQueuedScene();
        _refreshChests();
    });
}

bool Game::_unseenPage() const {
    const auto unseen = static_cast<std::int64_t>(log.lines().size()) - log.seen();
    return log.paged() && unseen > log.rows();
}

void Game::_handle(const GameInput& input) {
    const bool pageOpen = menuPage.has_value() || help.has_value() || ending.has_value();

    // A text window in front of play takes everything.
    if (!readers.empty() && !pageOpen) {
        _readerInput(input);
        return;
    }

    if (const auto* scroll = std::get_if<ScrollInput>(&input)) {
        if (sheet && !pageOpen) {
            _sheetInput(input);
        } else if (menuPage == MenuPage::modules && !help && !ending) {
            _menuInput(input);
        } else if (creation && !pageOpen) {
            creation->handle(input);  // a long list of options goes by pages
        } else if (!pageOpen) {
            log.scroll(scroll->up);
        }
        return;
    }

    const bool idle = isIdlePass(input);
    if (!idle) log.scrollToEnd();

    if (_unseenPage() && !pageOpen && !creation) {
        if (!idle) log.nextPage();
        return;
    }
    log.markSeen();

    if (cutscene && !pageOpen) {
        _sceneInput(input);
        return;
    }
    if (help) {
        _helpInput(input);
        return;
    }
    if (pendingEnding) {
        _endingInput(input);
        return;
    }
    if (menuPage) {
        _menuInput(input);
        return;
    }
    if (creation) {
        const bool firstScreen = creation->stepIndex == 0 && creation->introPage == 0;
        if (std::holds_alternative<CancelInput>(input) && firstScreen && (title || _anySave())) {
            creation.reset();
            menuPage = MenuPage::title;
            return;
        }
        creation->handle(input);
        if (creation && creation->member) {
            PartyMember member = std::move(*creation->member);
            creation.reset();
            party.members.insert(party.members.begin(), std::move(member));
            _begin();
            if (module->info.intro) sceneQueue.push_back(*module->info.intro);
        }
        return;
    }
    if (gameOver) return;
    if (sheet) {
        _sheetInput(input);
        return;
    }
    if (peer) {
        peer.reset();
        return;
    }
    if (pending) {
        _answer(input);
        return;
    }

    std::visit(Overloaded{
                   [&](const DirectionInput& in) {
                       if (combat) {
                           _combatMove(in.direction);
                       } else if (!dungeon) {
                           _move(in.direction);
                       } else {
                           _dungeonMove(in.direction);
                       }
                   },
                   [&](const PassInput&) {
                       log.append("Pass");
                       if (combat) {
                           _memberDone();
                       } else {
                           _endTurn();
                           _done();
                       }
                   },
                   [&](const CharInput& in) {
                       if (in.text == "?") {
                           _openHelp(true);
                       } else {
                           _command(toUpperCase(in.text));
                       }
                   },
                   [&](const CommandInput& in) { _command(toUpperCase(in.letter)); },
                   [&](const SelectInput& in) { _showSheet(in.index); },
                   [](const ConfirmInput&) {},
                   [](const CancelInput&) {},
                   [](const BackspaceInput&) {},
                   [](const TextInput&) {},
                   [](const ScrollInput&) {},
               },
               input);
}

std::vector<GameEvent> Game::takeEvents() {
    return std::exchange(events, {});
}

void Game::moduleResult(const std::optional<std::string>& message) {
    _guarded("module result", [&] {
        _moduleResult(message);
        // Without a modules page the log is the only place the player can read
        // why a module did not open: the text goes above the open command line.
        if (message && !moduleMenu) {
            std::optional<std::string> open = log.takeOpenLine();
            log.add(*message);
            log.gap();
            if (open) log.prompt(*open);
        }
        _refreshChests();
    });
}

void Game::cutsceneTick() {
    _guarded("cutscene step", [&] {
        sceneStarts = 0;
        if (!cutscene || cutscene->waitingKey || cutscene->windowOpen || cutscene->finished ||
            !cutscene->delay) {
            return;
        }
        _advanceScene();
        _startQueuedScene();
        _refreshChests();
    });
}

void Game::startCutscene(const std::string& id) {
    _guarded("cutscene start", [&] {
        sceneStarts = 0;
        sceneQueue.push_back(id);
        _startQueuedScene();
        _refreshChests();
    });
}

// ----------------------------------------------------------------------
// Services of actions and cutscenes

void Game::message(const std::string& text) {
    _say(_fillName(text));
}

void Game::playCutscene(const std::string& id) {
    if (module->cutscenes.contains(id)) sceneQueue.push_back(id);
}

void Game::startCombat(const std::string& monsterId, std::int64_t count) {
    const MonsterDef* def = module->monsters.find(monsterId);
    if (def == nullptr) return;
    if (count < 1) count = rng.range(def->group.min, def->group.max);
    _beginCombat(*def, count);
}

void Game::endGame(const std::string& endingId) {
    if (endingId != "victory" && endingId != "defeat") return;
    if (pendingEnding) return;
    pendingEnding = endingId;
    // From here on every input goes to the scenes and the ending, so a fight
    // still running (an ending asked for by a room's event or a scene's end)
    // could never go on: it ends here, lest its prompts and its acting member
    // show under the ending's scenes.
    _abandonFight();
    const EndingSpec* endingRecord = module->info.endings.find(endingId);
    if (endingRecord != nullptr && endingRecord->cutscene)
        sceneQueue.push_back(*endingRecord->cutscene);
}

void Game::sceneSay(const std::string& speaker, const std::string& text) {
    // Filled once here: a name or a filled value that itself holds a token
    // must reach the log as it stands.
    std::string filled = _fillName(text);
    if (!speaker.empty()) {
        _say(speaker + " says:");
        _speakFilled({std::move(filled)});
    } else {
        _say(filled);
    }
    log.gap();
}

void Game::sceneWindow(const std::string& titleText, const Json& text,
                       const std::optional<std::string>& image) {
    read(titleText, Reader::paragraphsOf(text), image);
}

// ----------------------------------------------------------------------
// Output routines

void Game::_say(const std::string& text) {
    log.add(text);
}

void Game::_speak(const std::vector<std::string>& lines) {
    std::vector<std::string> filled;
    filled.reserve(lines.size());
    for (const std::string& line : lines)
        filled.push_back(_fillName(line));
    _speakFilled(filled);
}

void Game::_speakFilled(const std::vector<std::string>& filledLines) {
    for (const std::string& line : filledLines)
        log.add(module->info.npcUppercase ? toUpperCase(line) : line);
}

void Game::_sfx(const std::string& soundId) {
    events.push_back(SoundEvent{soundId});
}

void Game::_fail(const std::string& text) {
    _say(text);
    _sfx("error");
    _done();
}

void Game::_showSheet(int index) {
    const auto members = static_cast<std::int64_t>(party.members.size());
    if (index < -1 || index >= members) return;
    if (log.keepOpen() && !log.lines().empty()) log.append(std::to_string(index + 1));
    sheet = index == -1 ? static_cast<int>(members) : index;
}

void Game::_begin() {
    begun = true;
    _runEvents("enter");
    log.commandPrompt();
}

}  // namespace quillmoor
