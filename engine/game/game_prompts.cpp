// Prompts: the questions commands ask before they act, and the end of every
// command.

#include <string_view>
#include <utility>

#include "data/int_math.h"
#include "data/text.h"
#include "data/text_case.h"
#include "engine/core/overloaded.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// Keeps the open question in pending and feeds player input to it. The _ask methods store a kind,
// callbacks and any limits there; _answer reads each input according to that kind, edits the
// shared typed buffer for texts and numbers, and empties pending before it runs a callback. The
// answer travels as a variant, so the alternative settled for a kind must be the one its callback
// unpacks, or std::get throws. _done closes a command by moving on to the combat prompt, a queued
// shop or the ordinary command prompt.
constexpr std::size_t kTextMax = 15;
constexpr std::size_t kNumberDigits = 3;

bool allDigits(std::string_view text) {
    // Without this test the loop would have nothing to reject and empty text would count as a
    // number.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The text without its last character (a whole code point, so that no half
// of a character is left behind).
std::string withoutLastCharacter(const std::string& text) {
    if (text.empty()) return text;
    std::size_t end = text.size() - 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so this steps back to the lead byte:
    // for "aé" (61 C3 A9) end goes from 2 to 1 and "a" is left.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The text a character or pad-letter input carries; none for other inputs.
const std::string* keyText(const GameInput& input) {
    if (const auto* c = std::get_if<CharInput>(&input)) return &c->text;
    if (const auto* c = std::get_if<CommandInput>(&input)) return &c->letter;
    return nullptr;
}

// Text that does not parse counts as 0, which gives the arrow steps of the number prompt a value
// to start from.
std::int64_t numberValue(const std::string& typed) {
    return parseDecimalInt64(typed).value_or(0);
}

}  // namespace

// ----------------------------------------------------------------------
// Asking

void Game::_askDirection(std::function<void(Direction)> onAnswer) {
    // No onCancel is set, so cancelling this question goes straight to _done.
    pending = Pending{
        .kind = PromptKind::direction,
        .onAnswer =
            [this, onAnswer = std::move(onAnswer)](const PromptAnswer& answer) {
                const Direction d = std::get<Direction>(answer);
                log.append(std::string(label(d)));
                onAnswer(d);
            },
    };
}

void Game::_askPlayer(std::function<void(int)> onAnswer, AskPlayerOptions options) {
    // With one member there is nothing to choose: the callback runs before this call returns, and
    // pending is left as it was.
    if (party.members.size() == 1) {
        onAnswer(0);
        return;
    }
    pending = Pending{
        .kind = PromptKind::player,
        .onAnswer =
            [onAnswer = std::move(onAnswer)](const PromptAnswer& answer) {
                onAnswer(static_cast<int>(std::get<std::int64_t>(answer)));
            },
        .onCancel = std::move(options.onCancel),
        .inventory = options.inventory,
    };
}

void Game::_askText(std::function<void(const std::string&)> onAnswer,
                    std::function<void()> onCancel) {
    // The buffer is shared with the number prompt, so leftovers of an earlier question would
    // otherwise stand in front of the new answer.
    typed.clear();
    pending = Pending{
        .kind = PromptKind::text,
        .onAnswer =
            [this, onAnswer = std::move(onAnswer)](const PromptAnswer& answer) {
                log.append("");
                onAnswer(std::get<std::string>(answer));
            },
        .onCancel = std::move(onCancel),
        .prior = log.openEntry(),
    };
}

// A single key settles this prompt without passing through typed. Letters reach the callback in
// upper case and Enter as an empty string, so callbacks must compare with capitals.
void Game::_askKey(std::function<void(const std::string&)> onAnswer, std::function<void()> onCancel,
                   bool digits) {
    pending = Pending{
        .kind = PromptKind::key,
        .onAnswer = [onAnswer = std::move(onAnswer)](
                        const PromptAnswer& answer) { onAnswer(std::get<std::string>(answer)); },
        .onCancel = std::move(onCancel),
        .digits = digits,
    };
}

void Game::_askNumber(std::int64_t max, std::function<void(std::int64_t)> onAnswer,
                      std::function<void()> onCancel) {
    typed.clear();
    pending = Pending{
        .kind = PromptKind::number,
        .onAnswer = [onAnswer = std::move(onAnswer)](
                        const PromptAnswer& answer) { onAnswer(std::get<std::int64_t>(answer)); },
        .onCancel = std::move(onCancel),
        .max = max,
        .prior = log.openEntry(),
    };
}

// ----------------------------------------------------------------------
// Answering

void Game::_answer(const GameInput& input) {
    if (!pending) return;

    // The prompt is closed before any callback runs, so that a callback can
    // open the next one; the callbacks live on in this frame meanwhile.
    auto settle = [this](PromptAnswer answer) {
        // Once the callback has run, pending may already hold a different question, so code after
        // a settle must not rely on the old one.
        Pending closed = std::move(*pending);
        pending.reset();
        closed.onAnswer(answer);
    };

    if (std::holds_alternative<CancelInput>(input)) {
        Pending closed = std::move(*pending);
        pending.reset();
        // A prompt without its own cancel callback just ends the command. Where there is one,
        // _done is not called here, so the callback has to bring the command to its end.
        if (!closed.onCancel) {
            _done();
            return;
        }
        if (closed.kind == PromptKind::text || closed.kind == PromptKind::key ||
            closed.kind == PromptKind::number) {
            log.append("");
        }
        closed.onCancel();
        return;
    }

    switch (pending->kind) {
        case PromptKind::direction:
            if (const auto* d = std::get_if<DirectionInput>(&input)) settle(d->direction);
            return;

        case PromptKind::player: {
            const std::string* text = keyText(input);
            // Only an inventory prompt accepts "0", answered as -1. It has to be caught before the
            // range check below, which drops negative candidates.
            if (pending->inventory && text != nullptr && *text == "0") {
                settle(std::int64_t{-1});
                return;
            }
            std::int64_t candidate = -1;
            if (const auto* select = std::get_if<SelectInput>(&input)) {
                candidate = select->index;
            } else if (text != nullptr) {
                // Members are typed from 1 but indexed from 0, so "3" becomes 2. A letter does not
                // parse, becomes 0 and then -1, and is ignored with the prompt still open.
                candidate = saturatingSub(parseDecimalInt64(*text).value_or(0), 1);
            }
            if (candidate >= 0 && candidate < static_cast<std::int64_t>(party.members.size()))
                settle(candidate);
            return;
        }

        case PromptKind::text: {
            // The open entry is drawn again whole from its question and what
            // has been typed, however many lines the two have wrapped onto,
            // so that Backspace takes back exactly the last character typed.
            auto showTyped = [this] {
                if (log.keepOpen() && !log.lines().empty()) {
                    log.rewriteOpenEntry(pending->prior, typed);
                } else {
                    log.append(typed, true);
                }
            };
            // Counted in UTF-16 units rather than bytes, so "é" uses one of the 15 places although
            // it takes two bytes in typed.
            const std::size_t length = utf16Length(typed);
            if (std::holds_alternative<PassInput>(input)) {
                if (length < kTextMax) {
                    typed += ' ';
                    showTyped();
                }
            } else if (const std::string* text = keyText(input)) {
                if (length < kTextMax) {
                    typed += *text;
                    showTyped();
                }
            } else if (std::holds_alternative<BackspaceInput>(input)) {
                if (!typed.empty()) {
                    typed = withoutLastCharacter(typed);
                    showTyped();
                }
            } else if (const auto* paste = std::get_if<TextInput>(&input)) {
                // With 12 units typed, 3 more are taken from the paste. The comparison guards the
                // unsigned subtraction, which would wrap to a huge room if length were above the
                // limit.
                const std::size_t room = length < kTextMax ? kTextMax - length : 0;
                typed += utf16Slice(paste->text, 0, room);
                showTyped();
                // A paste answers at once, without waiting for Enter. Blanks are trimmed from the
                // answer only, not from what was shown.
                settle(std::string(trimAsciiBlanks(typed)));
            } else if (std::holds_alternative<ConfirmInput>(input)) {
                settle(std::string(trimAsciiBlanks(typed)));
            }
            return;
        }

        case PromptKind::key:
            if (std::holds_alternative<ConfirmInput>(input)) {
                log.append("");
                settle(std::string());
            } else if (const std::string* text = keyText(input)) {
                std::string key = toUpperCase(*text);
                log.append(key);
                settle(std::move(key));
            }
            return;

        case PromptKind::number: {
            if (std::holds_alternative<ConfirmInput>(input)) {
                log.append("");
                settle(numberValue(typed));
                // Falling through to the redraw would read pending after settle has emptied it or
                // the callback has put another question there.
                return;
            }
            if (const std::string* text = keyText(input)) {
                // A lone zero is replaced, not extended: "0" then "5" gives "5", not "05". Once
                // three digits stand, further ones are ignored.
                if (allDigits(*text) && typed.size() < kNumberDigits)
                    typed = typed == "0" ? *text : typed + *text;
            } else if (std::holds_alternative<BackspaceInput>(input)) {
                // Dropping one byte is enough here, since this prompt puts only ASCII characters
                // into typed.
                if (!typed.empty()) typed.pop_back();
            } else if (const auto* d = std::get_if<DirectionInput>(&input)) {
                // Indexed by directionIndex, so the order of the steps must match the numbering of
                // that function.
                static constexpr std::int64_t kSteps[] = {1, 10, -1, -10};
                const std::int64_t step = kSteps[directionIndex(d->direction)];
                // From "5" a step of -10 gives -5 and is held at 0; with a max of 60, 55 plus 10
                // stops at 60. The result replaces typed, so later digits and Backspace work on
                // it.
                const std::int64_t value =
                    clampInt(saturatingAdd(numberValue(typed), step), 0, pending->max);
                typed = std::to_string(value);
            }
            log.rewriteOpenEntry(pending->prior, typed);
            return;
        }
    }
}

// ----------------------------------------------------------------------
// The end of a command

void Game::_done() {
    // An actor who died or fell asleep outside its own turn (in the turn that
    // began the fight, or by an event's action) is not prompted: its turn
    // passes on as though it had ended it.
    if (const std::shared_ptr<Combat> fight = combat;
        fight && !pending && fight->actor >= 0 && !_canAct(*fight, fight->actor))
        _passTurn(*fight);
    log.gap();
    // Looks at the members again instead of the local fight, so that whatever passing the turn
    // changed is taken into account.
    if (combat && !pending) {
        _combatPrompt(*combat);
    } else if (queuedShop && !pending && !shop) {
        // The queue is emptied before the shop starts, so a later _done does not open the same
        // shop again.
        const std::string shopId = std::exchange(queuedShop, std::nullopt).value();
        _startShop(shopId, nullptr);
    } else {
        log.commandPrompt();
    }
}

}  // namespace quillmoor
