/*
 * Builds a party in two ways, from a module's starting data or from saved JSON, and writes it back
 * as JSON. Party::start makes each member through PartyMember::create, which derives stats, hit
 * points, experience and magic points from the class and the rules; fromJson derives nothing and
 * keeps what was stored. Party's toJson and fromJson hand each member to the PartyMember pair, so
 * a key written on one side must keep its name and type on the other. replaceWith moves a finished
 * party into an existing object.
 */
#include "engine/model/party.h"

#include <cmath>
#include <limits>
#include <utility>

#include "data/int_math.h"
#include "engine/model/save_json.h"

namespace quillmoor {
namespace {

// A real number rounded down to an integer, saturating beyond the range.
std::int64_t floorToInt(double value) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    const double floored = std::floor(value);
    // As a double this limit rounds up to 2^63, the first value that no longer fits, so >= is
    // needed: 2^63 itself must saturate rather than be cast.
    if (floored >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (floored <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(floored);
}

Json nullable(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json countsJson(const Counts& counts) {
    // Starting from an object makes empty counts save as {}; a null would be refused by intMap on
    // loading.
    Json out = Json::object();
    for (const auto& [id, count] : counts)
        out[id] = count;
    return out;
}

}  // namespace

PartyMember PartyMember::create(const GameModule& module, const std::string& classId,
                                std::string name, std::string sex, const MemberOptions& options) {
    const ClassDef* cls = module.classes.find(classId);
    const Rules& rules = module.rules;

    PartyMember m;
    m.name = std::move(name);
    m.classId = classId;
    m.sex = std::move(sex);
    m.npc = options.npcId;
    for (const StatDef& stat : rules.stats) {
        const int64_t* base = cls != nullptr ? cls->stats.find(stat.id) : nullptr;
        const int64_t* bonus = options.bonus.find(stat.id);
        // The sum is made before clamping: 17 plus a bonus of 5 under a cap of 20 gives 20, and a
        // stat found in neither table is 0, raised to 1.
        const std::int64_t value = saturatingAdd(base ? *base : 0, bonus ? *bonus : 0);
        m.stats.put(stat.id, clampInt(value, 1, stat.cap));
    }
    m.level = cls != nullptr ? cls->startLevel : 1;
    m.maxHp = saturatingMul(m.level, rules.hpPerLevel);
    m.hp = m.maxHp;
    // A module may give an empty table; the member then starts with none.
    if (!rules.xp.empty()) {
        const auto last = static_cast<std::int64_t>(rules.xp.size()) - 1;
        // Row 0 belongs to level 1. A level past the table takes its last row: with 8 rows, level
        // 10 asks for index 9 and gets 7.
        m.xp = rules.xp[static_cast<std::size_t>(clampInt(saturatingSub(m.level, 1), 0, last))];
    }
    if (cls != nullptr) {
        m.weapon = cls->startWeapon;
        m.armour = cls->startArmour;
    }
    m.status = "G";
    // Needs classId and stats, which maxMp reads, to be set already.
    m.mp = m.maxMp(module);
    return m;
}

std::int64_t PartyMember::stat(const std::string& id) const {
    const std::int64_t* value = stats.find(id);
    return value ? *value : 0;
}

std::int64_t PartyMember::maxMp(const GameModule& module) const {
    const ClassDef* cls = module.classes.find(classId);
    if (cls == nullptr) return 0;
    // Rounded toward minus infinity: a stat of 15 times 0.5 is 7.5 and gives 7.
    return floorToInt(static_cast<double>(stat(cls->mpStat)) * cls->mpMult);
}

Json PartyMember::toJson() const {
    Json out = Json::object();
    out["name"] = name;
    out["class"] = classId;
    out["sex"] = sex;
    out["hp"] = hp;
    out["maxHp"] = maxHp;
    out["level"] = level;
    out["status"] = status;
    out["stats"] = countsJson(stats);
    out["mp"] = mp;
    out["xp"] = xp;
    out["weapon"] = nullable(weapon);
    out["armour"] = nullable(armour);
    out["npc"] = nullable(npc);
    return out;
}

PartyMember PartyMember::fromJson(const Json& value) {
    namespace sj = save_json;
    const Json& object = sj::object(value, "member");
    PartyMember m;
    m.name = sj::requiredString(object, "name");
    m.classId = sj::requiredString(object, "class");
    m.sex = sj::requiredString(object, "sex");
    m.status = sj::requiredString(object, "status");
    m.hp = sj::requiredInt(object, "hp");
    m.maxHp = sj::requiredInt(object, "maxHp");
    m.level = sj::requiredInt(object, "level");
    m.mp = sj::requiredInt(object, "mp");
    m.xp = sj::requiredInt(object, "xp");
    m.stats = sj::intMap(sj::required(object, "stats"), "stats");
    // Unlike the keys above, these three may be absent as well as null; both mean none.
    m.weapon = sj::nullableString(object, "weapon");
    m.armour = sj::nullableString(object, "armour");
    m.npc = sj::nullableString(object, "npc");
    return m;
}

Party Party::start(const GameModule& module, bool allowDefaultMember) {
    const ModuleInfo& info = module.info;
    Counts items;
    // The pack never holds an entry below 1: it would show, and be saved, as
    // an item the party does not have.
    for (const auto& [id, count] : info.partyItems) {
        if (count >= 1) items.put(id, count);
    }
    Party party(info.partyGold, info.partyFood, std::move(items));
    for (const StartMember& member : info.partyMembers)
        party.members.push_back(
            PartyMember::create(module, member.classId, member.name, member.sex));
    if (party.members.empty() && allowDefaultMember) {
        // Stays only when the module names no class at all; create then finds none by this id and
        // gives level 1, stats of 1, no gear and no magic points.
        std::string classId = "fighter";
        if (!info.creation.classes.empty()) {
            classId = info.creation.classes.front();
        } else if (!module.classes.empty()) {
            classId = module.classes[0].first;
        }
        party.members.push_back(PartyMember::create(module, classId, "Wanderer", "male"));
    }
    return party;
}

int Party::aliveCount() const {
    int count = 0;
    for (const PartyMember& m : members) {
        if (m.alive()) ++count;
    }
    return count;
}

Json Party::toJson() const {
    Json out = Json::object();
    out["gold"] = gold;
    out["food"] = food;
    out["items"] = countsJson(items);
    out["transport"] = transportName(transport);
    out["facing"] = directionName(facing);
    out["aloft"] = aloft;
    out["mixtures"] = countsJson(mixtures);
    out["light"] = light;
    Json list = Json::array();
    for (const PartyMember& m : members)
        list.push_back(m.toJson());
    out["members"] = std::move(list);
    return out;
}

Party Party::fromJson(const Json& value) {
    namespace sj = save_json;
    const Json& object = sj::object(value, "party");
    Party p;
    p.gold = sj::requiredInt(object, "gold");
    p.food = sj::requiredInt(object, "food");
    p.items = sj::intMap(sj::required(object, "items"), "items");
    const Json& transport = sj::required(object, "transport");
    // The type is tested first because get_ref throws the library's own exception on a non-string;
    // this way both faults end as SaveFormatError.
    std::optional<Transport> kind = transport.is_string()
                                        ? transportFromName(transport.get_ref<const std::string&>())
                                        : std::nullopt;
    if (!kind) throw SaveFormatError("transport: unknown transport");
    p.transport = *kind;
    p.facing = sj::direction(sj::required(object, "facing"), "facing");
    p.aloft = sj::requiredBool(object, "aloft");
    p.light = sj::optionalInt(object, "light", 0);
    auto mixtures = object.find("mixtures");
    if (mixtures != object.end() && !mixtures->is_null())
        p.mixtures = sj::intMap(*mixtures, "mixtures");
    const Json& members = sj::required(object, "members");
    if (!members.is_array()) throw SaveFormatError("members: expected a list");
    for (const Json& member : members)
        p.members.push_back(PartyMember::fromJson(member));
    return p;
}

// Fields are moved one by one, so a field added to Party must be added here or it keeps its old
// value. Pointers from leader() are no longer valid afterwards.
void Party::replaceWith(Party other) {
    gold = other.gold;
    food = other.food;
    transport = other.transport;
    facing = other.facing;
    aloft = other.aloft;
    light = other.light;
    items = std::move(other.items);
    mixtures = std::move(other.mixtures);
    members = std::move(other.members);
}

}  // namespace quillmoor
