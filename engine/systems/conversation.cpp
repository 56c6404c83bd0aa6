/*
 * Answers a typed word for one person. The text is cut to a short key, compared with the person's
 * topics in list order, and only then with the built-in words. The result carries the lines, the
 * actions and perhaps an open question; the caller reads the player's reply with yesNo and hands
 * it to answer. No action runs here. The set of used topics is held by reference, so it must
 * outlive the conversation.
 */
#include "engine/systems/conversation.h"

#include <stdexcept>
#include <utility>

#include "data/text.h"
#include "data/text_case.h"

namespace quillmoor {
namespace {

// Only this much of a word counts: LOOKING gives LOOK, but BYEBYE gives BYEB, which is not the
// built-in BYE.
constexpr std::size_t kKeyLength = 4;

// The text's first character (a whole code point) in capitals, the rest as
// it stands.
std::string capitalised(std::string_view text) {
    const std::u16string units = toUtf16(text);
    if (units.empty()) return std::string(text);
    // A high surrogate followed by a low one is a single character, and cutting between them would
    // leave two broken halves. A lone surrogate counts as one unit.
    const bool pair = units.size() > 1 && units[0] >= 0xD800 && units[0] <= 0xDBFF &&
                      units[1] >= 0xDC00 && units[1] <= 0xDFFF;
    const std::size_t first = pair ? 2 : 1;
    return toUpperCase(fromUtf16(std::u16string_view(units).substr(0, first))) +
           fromUtf16(std::u16string_view(units).substr(first));
}

// An empty text gives no line at all, not one blank line.
std::vector<std::string> oneLine(const std::string& text) {
    if (text.empty()) return {};
    return {text};
}

}  // namespace

const DialogResult& DialogResult::empty() {
    static const DialogResult kEmpty;
    return kEmpty;
}

Conversation::Conversation(std::shared_ptr<const NpcDef> npc, ConditionTester test,
                           LinkedSet<std::string>& firedOnce)
    : npc_(std::move(npc)), test_(std::move(test)), firedOnce_(firedOnce) {
    if (!npc_) throw std::invalid_argument("a conversation needs a person");
    // Calling an empty std::function throws, so without a tester every condition counts as true.
    if (!test_) test_ = [](const std::optional<std::string>&) { return true; };
}

std::vector<std::string> Conversation::meet() const {
    std::vector<std::string> lines;
    lines.push_back("You meet " + (npc_->look.empty() ? npc_->name : npc_->look) + ".");
    if (!npc_->greeting.empty()) lines.push_back(npc_->greeting);
    return lines;
}

std::string Conversation::turnAway() const {
    return subject("turn") + " away!";
}

DialogResult Conversation::reply(std::string_view text) {
    const NpcDef& npc = *npc_;
    const std::string wanted = key(text);
    // Tested ahead of the topics, so no topic can catch blank input. A typed BYE, by contrast,
    // reaches the topics first.
    if (wanted.empty()) return DialogResult{.lines = {npc.bye}, .ended = true};

    for (std::size_t index = 0; index < npc.topics.size(); ++index) {
        const Topic& topic = npc.topics[index];
        bool named = false;
        for (const std::string& word : topic.words) {
            if (key(word) == wanted) {
                named = true;
                break;
            }
        }
        if (!named) continue;
        std::string once;
        if (topic.once) {
            once = onceKey(npc.id, index, topic.id);
            // A used topic does not end the search: a later topic with the same word may still
            // answer, and after it the built-in words.
            if (firedOnce_.contains(once)) continue;
        }
        // A failing condition leaves a once topic unmarked, so it can still answer later in the
        // talk.
        if (!test_(topic.condition)) continue;
        // Marked before any of its actions runs, so that an action that asks
        // about it already sees it used.
        if (topic.once) firedOnce_.insert(once);
        return DialogResult{.lines = oneLine(topic.text),
                            .actions = topic.actions,
                            .question = topic.yes || topic.no ? &topic : nullptr};
    }

    if (wanted == kName)
        return DialogResult{.lines = {subject("say") + ": I am " + npc.name + "."}};
    // With an empty job text the word falls through to the unknown reply, as LOOK does with an
    // empty look.
    if (wanted == kJob && !npc.job.empty()) return DialogResult{.lines = {npc.job}};
    // Asked after health too: every word that begins with heal.
    if (wanted == kHeal) return DialogResult{.lines = {npc.health}};
    if (wanted == kLook && !npc.look.empty())
        return DialogResult{.lines = {"You see " + npc.look + "."}};
    if (wanted == kBye) return DialogResult{.lines = {npc.bye}, .ended = true};
    return DialogResult{.lines = {npc.unknown}};
}

DialogResult Conversation::answer(const Topic& topic, bool yes) const {
    const std::optional<DialogReply>& reply = yes ? topic.yes : topic.no;
    if (!reply) return DialogResult::empty();
    return DialogResult{.lines = oneLine(reply->text), .actions = reply->actions};
}

std::optional<bool> Conversation::yesNo(std::string_view text) {
    // The first letter alone decides, so "yeah" is yes and "north" is no.
    const std::string answer = toUpperCase(trimAsciiBlanks(text));
    if (answer.starts_with('Y')) return true;
    if (answer.starts_with('N')) return false;
    return std::nullopt;
}

std::string Conversation::onceKey(const std::string& npcId, std::size_t topicIndex,
                                  const std::optional<std::string>& topicId) {
    // The @ keeps ids apart from indexes: the third topic of guard gives talk:guard#2, a topic
    // with the id 2 gives talk:guard#@2. A key without an id follows the topic's position, so
    // reordering the topics changes which one it marks.
    return "talk:" + npcId + "#" + (topicId ? "@" + *topicId : std::to_string(topicIndex));
}

std::string Conversation::key(std::string_view text) {
    // Trimmed before the cut, so that leading blanks take up none of the places.
    return utf16Slice(toUpperCase(trimAsciiBlanks(text)), 0, kKeyLength);
}

std::string Conversation::subject(std::string_view verb) const {
    std::string pronoun(trimAsciiBlanks(npc_->pronoun));
    if (pronoun.empty()) pronoun = "they";
    const bool plural = toLowerCase(pronoun) == "they";
    return capitalised(pronoun) + " " + (plural ? std::string(verb) : third(verb));
}

std::string Conversation::third(std::string_view verb) {
    if (verb == "say") return "says";
    if (verb == "turn") return "turns";
    return std::string(verb) + "s";
}

}  // namespace quillmoor
