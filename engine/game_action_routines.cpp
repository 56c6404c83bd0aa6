// Routines of other parts of the rules that event actions call. Each belongs
// to its own part (movement, chests, people, shops, the party, status) and is
// kept here until that part's work takes it over; the short ones already
// behave as their parts describe.

#include <algorithm>

#include "data/int_math.h"
#include "engine/game.h"

namespace quillmoor {
namespace {

constexpr std::int64_t kMostXp = 9999;

}  // namespace

// ----------------------------------------------------------------------
// Shops

void Game::openShop(const std::string& shopId) {
    if (module->shops.contains(shopId)) queuedShop = shopId;
}

// ----------------------------------------------------------------------
// The party

// Filled by the party work (the new member, its level, "Your party is
// full!", the joining line and sound). Until then nobody joins, as for an
// unknown NPC.
void Game::_join(const std::string& /*npcId*/, const Value& /*level*/) {}

// Filled by the party work (the member leaves with its gear returned). Until
// then nobody leaves, as when no member joined as that NPC.
void Game::_leave(const std::string& /*npcId*/) {}

bool Game::_inParty(const std::string& npcId) const {
    return std::any_of(party.members.begin(), party.members.end(),
                       [&](const PartyMember& member) { return member.npc == npcId; });
}

std::int64_t Game::_memberValue(const PartyMember& member, const std::string& key) const {
    if (key == "hp") return member.hp;
    if (key == "maxhp") return member.maxHp;
    if (key == "mp") return member.mp;
    if (key == "level") return member.level;
    if (key == "xp") return member.xp;
    return member.stat(key);
}

// ----------------------------------------------------------------------
// Status and levels

// Filled by the status work (levels the experience allows, their messages
// and sound). Until then nobody rises, as when nobody has the experience.
void Game::_levelUp() {}

void Game::heal(const Value& amount) {
    const std::int64_t* points = std::get_if<std::int64_t>(&amount);
    for (PartyMember& member : party.members) {
        if (!member.alive()) continue;
        member.hp =
            points ? clampInt(saturatingAdd(member.hp, *points), 0, member.maxHp) : member.maxHp;
    }
}

void Game::_cure(const Value& target) {
    const std::int64_t* number = std::get_if<std::int64_t>(&target);
    for (std::size_t i = 0; i < party.members.size(); ++i) {
        if (number && static_cast<std::int64_t>(i) + 1 != *number) continue;
        PartyMember& member = party.members[i];
        if (member.status == "P" || member.status == "S") member.status = "G";
    }
}

void Game::gainXp(std::int64_t amount, std::optional<std::int64_t> who) {
    if (who) {
        _gainXp(amount, saturatingSub(*who, 1));
    } else {
        _gainXp(amount, std::nullopt);
    }
}

void Game::_gainXp(std::int64_t amount, std::optional<std::int64_t> index) {
    for (std::size_t i = 0; i < party.members.size(); ++i) {
        PartyMember& member = party.members[i];
        if (index ? static_cast<std::int64_t>(i) != *index : !member.alive()) continue;
        member.xp = clampInt(saturatingAdd(member.xp, amount), 0, kMostXp);
    }
}

}  // namespace quillmoor
