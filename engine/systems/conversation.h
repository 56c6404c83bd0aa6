#pragma once

// One talk with one person of a map: how a typed word is answered from the
// person's topics and the five built-in words (NAME, JOB, HEAL, LOOK, BYE),
// the answers to a topic's yes/no question, and the lines of meeting and of
// turning away. The prompts and the flow from one question to the next are
// the talk part of Game; the same rules answer the tavern's ale and talk.
//
// A Conversation lives only as long as the prompts that carry it. It shares
// the game's once-set, so a topic used once is saved with the game and seen
// by map events too.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/map_records.h"
#include "engine/core/linked_map.h"

namespace quillmoor {

// What one step of a talk gives back.
struct DialogResult {
    std::vector<std::string> lines;  // what the person says
    Actions actions;                 // run after the lines
    // The topic whose yes/no question is now open; it lives in the person's
    // definition, which the conversation holds.
    const Topic* question = nullptr;
    bool ended = false;  // the talk ends with this step

    bool operator==(const DialogResult&) const = default;

    // No lines, no actions, no question, not ended.
    static const DialogResult& empty();
};

class Conversation {
  public:
    // Whether a topic's condition holds; a missing or blank one does.
    using ConditionTester = std::function<bool(const std::optional<std::string>&)>;

    // The built-in words, as word keys.
    static constexpr std::string_view kName = "NAME";
    static constexpr std::string_view kJob = "JOB";
    static constexpr std::string_view kHeal = "HEAL";
    static constexpr std::string_view kLook = "LOOK";
    static constexpr std::string_view kBye = "BYE";

    Conversation(std::shared_ptr<const NpcDef> npc, ConditionTester test,
                 LinkedSet<std::string>& firedOnce);

    const NpcDef& npc() const { return *npc_; }

    // "You meet " and the look (else the name) and "."; then the greeting
    // when there is one.
    std::vector<std::string> meet() const;
    // "She turns away!", "They turn away!" ...
    std::string turnAway() const;
    // The answer to a typed word: the first topic whose word shares its key,
    // that is not used up and whose condition holds; else a built-in word;
    // else the person's unknown text. A once topic is marked used as it is
    // chosen, before its actions run. An empty word ends the talk.
    DialogResult reply(std::string_view text);
    // The topic's yes or no reply: its text as the one line (none when
    // empty) and its actions, never a further question; the empty result
    // when the topic has no such reply.
    DialogResult answer(const Topic& topic, bool yes) const;

    // Y... is yes, N... is no (trimmed, any case); anything else, the empty
    // text included, is undecided.
    static std::optional<bool> yesNo(std::string_view text);
    // "talk:<npc>#<index>", or "talk:<npc>#@<id>" for a topic with an id.
    static std::string onceKey(const std::string& npcId, std::size_t topicIndex,
                               const std::optional<std::string>& topicId);
    // The word key: trimmed, in capitals, cut to its first four characters.
    static std::string key(std::string_view text);
    // The subject phrase for the verb: "She says", "They say", "It turns".
    std::string subject(std::string_view verb) const;
    // The verb's third-person form: says, turns, otherwise an "s" appended.
    static std::string third(std::string_view verb);

  private:
    std::shared_ptr<const NpcDef> npc_;  // never null
    ConditionTester test_;
    LinkedSet<std::string>& firedOnce_;  // the game's own
};

}  // namespace quillmoor
