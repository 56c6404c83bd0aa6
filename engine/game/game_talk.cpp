// Talking to the people of a map: whom the Talk command reaches, the
// meeting, and the prompts that carry a conversation from one word to the
// next. The choice of each reply is Conversation's; a whole talk passes one
// turn, when it ends.

#include <memory>
#include <utility>

#include "data/int_math.h"
#include "engine/game/action_runner.h"
#include "engine/game/game.h"
#include "engine/systems/conversation.h"

namespace quillmoor {

void Game::_talk(Direction direction) {
    const std::int64_t nearX = saturatingAdd(x, dx(direction));
    const std::int64_t nearY = saturatingAdd(y, dy(direction));
    Npc* npc = npcAt(nearX, nearY);
    if (npc == nullptr) {
        // A shopkeeper is spoken to across the counter.
        const TileDef* between = tileDef(mapInstance->tileAt(nearX, nearY));
        if (between != nullptr && between->special == "counter")
            npc = npcAt(saturatingAdd(nearX, dx(direction)), saturatingAdd(nearY, dy(direction)));
    }
    if (npc == nullptr) {
        _fail("No one is there.");
        return;
    }

    const std::shared_ptr<const NpcDef> def = npc->def;
    if (npc->hostile || (def->topics.empty() && def->job.empty() && !def->shop)) {
        _say("No response!");
        _endTurn();
        _done();
        return;
    }
    if (def->shop) {
        _startShop(*def->shop, def);
        return;
    }

    auto talk = std::make_shared<Conversation>(
        def, [this](const std::optional<std::string>& condition) { return _holds(condition); },
        firedOnce);
    _speak(talk->meet());
    if (rng.chance(def->turnAway)) {
        _speak({talk->turnAway()});
        _endTurn();
        _done();
        return;
    }
    _interest(std::move(talk), arrivals);
}

void Game::_interest(std::shared_ptr<Conversation> talk, std::uint64_t arrival) {
    log.gap();
    _say("Your interest:");
    log.prompt("?");
    _askText(
        [this, talk, arrival](const std::string& text) {
            log.gap();
            const DialogResult result = talk->reply(text);
            _speak(result.lines);
            _sayActions(result.actions);
            // The talk goes on only with the same person still standing here,
            // and no fight begun and no ending asked for by what was said.
            if (!result.ended && _talkGoesOn(*talk, arrival)) {
                if (result.question != nullptr) {
                    _yesNo(talk, arrival, *result.question);
                } else {
                    _interest(talk, arrival);
                }
            } else {
                _endTalk();
            }
        },
        [this, talk] { _bye(talk); });
}

void Game::_yesNo(std::shared_ptr<Conversation> talk, std::uint64_t arrival, const Topic& topic) {
    log.gap();
    _say("Your answer:");
    log.prompt("?");
    // The topic lives in the person's definition, which the conversation holds.
    const Topic* asked = &topic;
    _askText(
        [this, talk, arrival, asked](const std::string& text) {
            log.gap();
            const std::optional<bool> yes = Conversation::yesNo(text);
            if (!yes) {
                _speak({"Yes or no?"});
                _yesNo(talk, arrival, *asked);
                return;
            }
            const DialogResult result = talk->answer(*asked, *yes);
            _speak(result.lines);
            _sayActions(result.actions);
            if (_talkGoesOn(*talk, arrival)) {
                _interest(talk, arrival);
            } else {
                _endTalk();
            }
        },
        [this, talk, arrival, asked] {
            // A question asked once cannot be left unanswered.
            if (asked->once) {
                log.gap();
                _speak({"Yes or no?"});
                _yesNo(talk, arrival, *asked);
            } else {
                _bye(talk);
            }
        });
}

void Game::_bye(const std::shared_ptr<Conversation>& talk) {
    log.gap();
    // A topic that answers BYE is spoken instead of the farewell, but its
    // actions do not run and its question is not asked.
    _speak(talk->reply("bye").lines);
    _endTalk();
}

bool Game::_talkGoesOn(const Conversation& talk, std::uint64_t arrival) {
    return !combat && !pendingEnding && _stillHere(talk.npc(), arrival);
}

void Game::_endTalk() {
    _endTurn();
    _done();
}

void Game::_sayActions(const Actions& actions) {
    if (!actions.empty()) ActionRunner::run(actions, *this);
}

bool Game::_holds(const std::optional<std::string>& condition) {
    return ActionRunner::test(condition, *this);
}

}  // namespace quillmoor
