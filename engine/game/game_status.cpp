// The status rules: hit points, poison and sleep, experience and levels,
// starving, and what happens when the whole party has fallen. None of these
// takes a turn or ends a command.

#include <algorithm>

#include "data/int_math.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

constexpr std::int64_t kMostXp = 9999;
constexpr std::int64_t kMostGold = 9999;

std::int64_t rule(const Game& game, const RuleConstant& constant) {
    return game._rule(constant.name, constant.def);
}

// A negative maximum (a class with a negative multiplier) counts as none.
std::int64_t fullMp(const PartyMember& member, const GameModule& module) {
    return std::max<std::int64_t>(0, member.maxMp(module));
}

}  // namespace

// ----------------------------------------------------------------------
// Levels and experience

std::optional<std::int64_t> Game::_nextLevelXp(std::int64_t level) const {
    const Rules& rules = module->rules;
    if (level >= rules.maxLevel || level >= static_cast<std::int64_t>(rules.xp.size()))
        return std::nullopt;
    // A level below 0 only comes from a damaged save; it needs the first entry.
    return rules.xp[static_cast<std::size_t>(std::max<std::int64_t>(level, 0))];
}

void Game::_gainStats(PartyMember& member, std::int64_t gainMin, std::int64_t gainMax) {
    for (const StatDef& stat : module->rules.stats) {
        const std::int64_t gain =
            gainMax <= gainMin
                ? gainMin
                : saturatingAdd(gainMin,
                                rng.nextInt(saturatingAdd(saturatingSub(gainMax, gainMin), 1)));
        member.stats.put(stat.id, clampInt(saturatingAdd(member.stat(stat.id), gain), 1, stat.cap));
    }
}

void Game::_levelUp() {
    const std::int64_t gainMin = rule(*this, ruleConstant("levelStatGainMin"));
    const std::int64_t gainMax = rule(*this, ruleConstant("levelStatGainMax"));
    bool anyRose = false;
    for (PartyMember& member : party.members) {
        if (!member.alive()) continue;
        const std::int64_t startLevel = member.level;
        for (std::optional<std::int64_t> next = _nextLevelXp(member.level);
             next && member.xp >= *next; next = _nextLevelXp(member.level)) {
            member.level = saturatingAdd(member.level, 1);
            _gainStats(member, gainMin, gainMax);
        }
        if (member.level != startLevel) {
            anyRose = true;
            member.maxHp = saturatingMul(member.level, module->rules.hpPerLevel);
            member.hp = member.maxHp;
            // Magic points are not refilled by a new level, only held within it.
            member.mp = clampInt(member.mp, 0, fullMp(member, *module));
            _say(member.name + " is now level " + std::to_string(member.level) + "!");
        } else if (const std::optional<std::int64_t> next = _nextLevelXp(member.level)) {
            _say(member.name + " needs " + std::to_string(saturatingSub(*next, member.xp)) +
                 " more experience.");
        } else {
            _say(member.name + " is at the highest level.");
        }
    }
    if (anyRose) _sfx("level_up");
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
        // One member gains whether living or dead; the whole party only its living.
        if (index ? static_cast<std::int64_t>(i) != *index : !member.alive()) continue;
        member.xp = clampInt(saturatingAdd(member.xp, amount), 0, kMostXp);
    }
}

// ----------------------------------------------------------------------
// Hit points and status letters

void Game::heal(const Value& amount) {
    const std::int64_t* points = std::get_if<std::int64_t>(&amount);
    if (points != nullptr && *points < 0) {
        // A negative heal hurts as damage does: a member brought to 0 dies,
        // with its line and sound, and the party may fall.
        const std::int64_t damage = saturatingSub(0, *points);
        for (PartyMember& member : party.members)
            _hurt(member, damage);
        _checkDefeat();
        return;
    }
    for (PartyMember& member : party.members) {
        if (!member.alive()) continue;
        member.hp =
            points ? clampInt(saturatingAdd(member.hp, *points), 0, member.maxHp) : member.maxHp;
    }
}

std::vector<PartyMember*> Game::_targets(const Value& target) {
    std::vector<PartyMember*> out;
    if (const std::int64_t* number = std::get_if<std::int64_t>(&target)) {
        if (*number >= 1 && *number <= static_cast<std::int64_t>(party.members.size()))
            out.push_back(&party.members[static_cast<std::size_t>(*number - 1)]);
        return out;
    }
    for (PartyMember& member : party.members)
        out.push_back(&member);
    return out;
}

void Game::_cure(const Value& target) {
    for (PartyMember* member : _targets(target)) {
        if (member->status == "P" || member->status == "S") member->status = "G";
    }
}

void Game::_hurt(PartyMember& member, std::int64_t amount) {
    if (!member.alive()) return;
    member.hp = clampInt(saturatingSub(member.hp, amount), 0, member.maxHp);
    if (member.hp != 0) return;
    member.status = "D";
    _say(member.name + " has died!");
    _sfx("player_death");
    // Whatever killed the member, it leaves the arena at once.
    if (combat) {
        const auto index = &member - party.members.data();
        if (index >= 0 && index < static_cast<std::ptrdiff_t>(party.members.size()))
            combat->positions.erase(static_cast<std::int64_t>(index));
    }
}

// ----------------------------------------------------------------------
// The turn's rules

void Game::_statusTick() {
    const std::int64_t poisonDamage = rule(*this, ruleConstant("poisonDamage"));
    const std::int64_t wakePct = rule(*this, ruleConstant("sleepWakePct"));
    const std::int64_t regenTurns = rule(*this, ruleConstant("mpRegenTurns"));
    const bool regenerates = regenTurns >= 1 && floorMod(turn, regenTurns) == 0;

    for (PartyMember& member : party.members) {
        if (!member.alive()) continue;
        if (member.status == "P") {
            _hurt(member, poisonDamage);
        } else if (member.status == "S" && rng.chance(wakePct)) {
            member.status = "G";
            _say(member.name + " wakes up!");
        }
        if (regenerates && member.alive() && member.mp < member.maxMp(*module))
            member.mp = saturatingAdd(member.mp, 1);
    }
}

void Game::_starve() {
    _say(module->info.terms("msg.starving"));
    _sfx("player_hurt");
    const std::int64_t damage = rule(*this, ruleConstant("starveDamage"));
    for (PartyMember& member : party.members) {
        if (member.alive()) _hurt(member, damage);
    }
}

void Game::_checkDefeat() {
    if (party.members.empty() || party.aliveCount() > 0 || gameOver) return;
    // A fight running still (the party fell outside its rounds) ends here,
    // before anyone is revived: unwon, without spoils.
    _abandonFight();
    _say("The party has fallen.");

    const DeathRule& death = module->rules.death;
    if (death.mode == "game_over") {
        gameOver = true;
        _say("Game over.");
        if (!pendingEnding) pendingEnding = "defeat";
        return;
    }

    const std::int64_t pct = clampInt(death.goldPenaltyPct, 0, 100);
    party.gold =
        clampInt(saturatingSub(party.gold, saturatingMul(party.gold, pct) / 100), 0, kMostGold);

    for (PartyMember& member : party.members) {
        member.status = "G";
        member.hp = member.maxHp;
        member.mp = fullMp(member, *module);
    }

    // The vehicle stays where the party fell; it wakes on foot.
    if (party.transport != Transport::foot && !dungeon && mapInstance) {
        vehicles.push_back(Vehicle{.kind = party.transport,
                                   .map = mapInstance->def->id,
                                   .x = x,
                                   .y = y,
                                   .facing = party.facing});
        party.transport = Transport::foot;
        party.aloft = false;
    }
    returnStack.clear();

    const ModuleInfo& info = module->info;
    const bool deathMap = death.map && module->maps.contains(*death.map);
    const std::string mapId = deathMap ? *death.map : info.startMap;
    const MapDef* map = module->maps.find(mapId);
    if (map == nullptr) return;  // a module always has its start map
    GridPoint cell = map->start;
    if (deathMap && death.at) {
        cell = *death.at;
    } else if (mapId == info.startMap) {
        cell = info.startAt;
    }
    _goTo(mapId, cell.x, cell.y);
    _say("You awaken in " + map->name + ".");
    _sfx("heal");
}

}  // namespace quillmoor
