#pragma once

// The game's fixed words and short messages, looked up by dotted key
// ("cmd.A", "msg.noTorches", "page.weapons") so that a module can rename,
// respell or translate any of them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/ordered_map.h"

namespace quillmoor {

// One built-in word. Only key and text matter to the engine; group and note
// are there for module authors.
struct TermDef {
    std::string_view key;
    std::string_view text;
    std::string_view group;
    std::string_view note;
};

// The defaults keep the American spellings under British keys ("page.armour"
// is "ARMOR"): modules that want the other spelling override them.
inline constexpr std::array<TermDef, 81> kBuiltinTerms = {{
    {"cmd.A", "Attack-", "Commands", ""},
    {"cmd.B", "Board", "Commands", ""},
    {"cmd.C", "Cast", "Commands", ""},
    {"cmd.D", "Descend", "Commands", ""},
    {"cmd.E", "Enter", "Commands",
     "followed by the place kind, so that the line reads Enter town!"},
    {"cmd.F", "Fire-", "Commands", ""},
    {"cmd.G", "Get chest", "Commands", ""},
    {"cmd.H", "Hole up", "Commands", ""},
    {"cmd.I", "Ignite torch", "Commands", ""},
    {"cmd.J", "Jimmy-", "Commands", ""},
    {"cmd.K", "Klimb", "Commands", ""},
    {"cmd.L", "Look-", "Commands", ""},
    {"cmd.M", "Mix", "Commands", ""},
    {"cmd.N", "New order", "Commands", ""},
    {"cmd.O", "Open-", "Commands", ""},
    {"cmd.P", "Peer", "Commands", ""},
    {"cmd.Q", "Quit & save", "Commands", ""},
    {"cmd.R", "Ready for-", "Commands", ""},
    {"cmd.S", "Search", "Commands", ""},
    {"cmd.T", "Talk-", "Commands", ""},
    {"cmd.U", "Use", "Commands", ""},
    {"cmd.V", "Volume", "Commands", ""},
    {"cmd.W", "Wear for-", "Commands", ""},
    {"cmd.X", "X-it", "Commands", ""},
    {"cmd.Y", "Yell-", "Commands", ""},
    {"cmd.Z", "Ztats for-", "Commands", ""},
    {"vehicle.ship", "Ship", "Vehicles",
     "sails and fires broadsides; its sprites are ship_ followed by the direction"},
    {"vehicle.horse", "Horse", "Vehicles", "fast on land; sprites horse_east and horse_west"},
    {"vehicle.balloon", "Balloon", "Vehicles", "flies and drifts with the wind; sprite balloon"},
    {"place.town", "town", "Places", "the place kind after the Enter label: Enter town!"},
    {"place.dungeon", "dungeon", "Places", "likewise: Enter dungeon!"},
    {"word.gold", "gold", "Places", "the money word in shops and chests (costs 20 gold)"},
    {"page.weapons", "WEAPONS", "Pages", ""},
    {"page.armour", "ARMOR", "Pages", ""},
    {"page.equipment", "EQUIPMENT", "Pages", ""},
    {"page.items", "ITEMS", "Pages", ""},
    {"page.reagents", "REAGENTS", "Pages", ""},
    {"page.mixtures", "MIXTURES", "Pages", ""},
    {"msg.boardWhat", "Board what?", "Travel", ""},
    {"msg.exitFirst", "X-it first!", "Travel", ""},
    {"msg.exitWhat", "X-it what?", "Travel", ""},
    {"msg.landFirst", "Land first!", "Travel", ""},
    {"msg.alreadyAloft", "Already aloft!", "Travel", ""},
    {"msg.upWeGo", "Up we go!", "Travel", ""},
    {"msg.landed", "Landed.", "Travel", ""},
    {"msg.klimbWhat", "Klimb what?", "Travel", ""},
    {"msg.klimbFirst", "Klimb first!", "Travel", ""},
    {"msg.driftOnly", "Drift only!", "Travel", ""},
    {"msg.descendWhat", "Descend what?", "Travel", ""},
    {"msg.broadsides", "Broadsides only!", "Travel", ""},
    {"msg.windTurns", "The wind turns!", "Travel", ""},
    {"msg.mounted", "You are already mounted.", "Travel", ""},
    {"msg.horseBought", "She is yours. Ride well!", "Travel", ""},
    {"msg.noTorches", "No torches!", "Gear", ""},
    {"msg.lightFades", "The light fades.", "Gear", ""},
    {"msg.lightOut", "Your light goes out!", "Gear", ""},
    {"msg.noGems", "No gems!", "Gear", ""},
    {"msg.noKeys", "No keys!", "Gear", ""},
    {"msg.nothingToJimmy", "Nothing to jimmy!", "Gear", ""},
    {"msg.chestHolds", "The chest holds:", "Gear", ""},
    {"msg.chestEmpty", "It is empty.", "Gear", ""},
    {"msg.magicOrb", "{name} touches a magic orb!", "Gear", "name: the member"},
    {"msg.starving", "Starving!!!", "Gear", ""},
    {"msg.foodOrAle", "Food or ale?", "Gear", "the tavern's question"},
    {"word.meal", "food", "Gear",
     "a tavern option; its first letter is the answer key (shown as F-food)"},
    {"word.ale", "ale", "Gear",
     "a tavern option; its first letter is the answer key (shown as A-ale)"},
    {"prompt.armour", "Armor:", "Gear", "the Wear prompt"},
    {"msg.armourRemoved", "Armor removed.", "Gear", "Wear answered with Enter"},
    {"prompt.forSpell", "For spell:", "Magic", ""},
    {"prompt.reagent", "Reagent:", "Magic", ""},
    {"prompt.spell", "Spell:", "Magic", ""},
    {"msg.notReagent", "Not a reagent!", "Magic", ""},
    {"msg.noSuchSpell", "No such spell!", "Magic", ""},
    {"msg.noneMixed", "None mixed!", "Magic", ""},
    {"msg.notEnoughMp", "Not enough MP!", "Magic", ""},
    {"msg.magicNegated", "Magic negated!", "Magic", ""},
    {"create.name", "What is your name?", "Creation", ""},
    {"create.sex", "{name}, are you male or female?", "Creation",
     "name: the name typed; the answer keys (M/F) follow"},
    {"create.pickClass", "Choose your calling:", "Creation", "the pick mode's question"},
    {"create.confirm", "{name}, you shall be a {sex} {class}.", "Creation",
     "sex: male or female; class: the class's name; the statistics follow"},
    {"create.begin", "Begin your journey (Y/N)?", "Creation", ""},
}};

// One placeholder value: text, or an integer written in decimal.
struct TermArg {
    TermArg(std::string_view name, std::string_view value) : name(name), value(value) {}
    TermArg(std::string_view name, int64_t value) : name(name), value(std::to_string(value)) {}

    std::string name;
    std::string value;
};

class Terms {
  public:
    Terms() = default;
    explicit Terms(OrderedMap<std::string> overrides) : overrides_(std::move(overrides)) {}

    // The module's own texts by key, in the order of module.json.
    const OrderedMap<std::string>& overrides() const { return overrides_; }

    // The module's text for the key (an empty override counts), else the
    // built-in default, else the key itself, so that a missing word shows on
    // screen as its key. Then each placeholder "{name}" is filled, one argument
    // after the other over the whole text, so a value may carry a placeholder
    // that a later argument fills. Placeholders without an argument stay.
    std::string call(std::string_view key, const std::vector<TermArg>& args = {}) const;
    std::string operator()(std::string_view key, const std::vector<TermArg>& args = {}) const {
        return call(key, args);
    }

    // The built-in row of a key, or null when the key is not a term.
    static const TermDef* byKey(std::string_view key);

    bool operator==(const Terms&) const = default;

  private:
    OrderedMap<std::string> overrides_;
};

}  // namespace quillmoor
