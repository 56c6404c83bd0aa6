// The frame of the validator, its shared checks, and the checks of the module
// header, the rules and the list files.

#include "data/module_validator.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "data/builtin_tables.h"
#include "data/module_validator_text.h"
#include "data/text.h"

namespace quillmoor {

using validator_text::inQuotes;

// Checks a loaded module for parts that do not fit together, such as ids that name nothing in
// another table, cells outside their map and settings that need each other. run() goes through the
// module one section after another, and a problem found in one section does not stop the next.
// Each check builds a Path to the value it looks at and hands it to _err or _warn, which turn it
// into text and add a line to the report given here. The module is only read, so the only things
// that change during a run are the report and the NPC sets, which are filled on first use.
ModuleValidator::ModuleValidator(const GameModule& module, ValidationReport& report,
                                 const ModuleLanguage& language)
    : module_(module), report_(report), language_(language) {}

// The order of these calls is the order of the lines in the report. It also decides which problems
// keep their text: once the report is full, later sections only add to the count.
void ModuleValidator::run() {
    _module();
    _rules();
    _classes();
    _tiles();
    _items();
    _spells();
    _monsters();
    _arenas();
    _variables();
    for (const auto& [id, map] : module_.maps)
        _map(id, map);
    for (const auto& [id, dungeon] : module_.dungeons)
        _dungeon(id, dungeon);
    _shops();
    _cutscenes();
}

// ---------------------------------------------------------------- shared checks

void ModuleValidator::Path::append(std::string& out) const {
    // A path is a chain from the innermost step outwards, so the parent is written first to get
    // the text in reading order. Root "creation.questions", then index 2, then key "options" comes
    // out as "creation.questions[2].options". Every parent must still be alive when this runs,
    // which is why callers keep the outer paths in named variables.
    if (parent_ != nullptr) parent_->append(out);
    switch (link_) {
        case Link::root:
            out += text_;
            return;
        case Link::key:
            // The dot only separates: a key below an empty root gives "stats", not ".stats".
            if (!out.empty()) out += '.';
            out += text_;
            return;
        case Link::index:
            out += '[';
            out += std::to_string(index_);
            out += ']';
            return;
        case Link::id:
            out += '[';
            out += text_;
            out += ']';
            return;
    }
}

std::string ModuleValidator::Path::str() const {
    std::string out;
    append(out);
    return out;
}

// A report that only counts any more never reads a line's text: the path is
// not spelt out for it.
void ModuleValidator::_err(const std::string& file, const Path& path, const std::string& message) {
    if (report_.errorsFull()) {
        // The call is still made, with empty strings, because returning without it would lose this
        // error from the total.
        report_.error({}, {}, {});
        return;
    }
    report_.error(file, path.str(), message);
}

void ModuleValidator::_warn(const std::string& file, const Path& path, const std::string& message) {
    // Warnings are tested against their own limit, so errors can still be spelt out when the
    // warnings are full, and the other way round.
    if (report_.warningsFull()) {
        report_.warn({}, {}, {});
        return;
    }
    report_.warn(file, path.str(), message);
}

// Tells the caller whether the cell can be used for a further lookup, besides reporting one that
// cannot. Cells count from 0, so in an 11x11 area (10,10) passes and (11,0) is reported. With a
// width or height of 0 no cell passes.
bool ModuleValidator::_pos(const std::string& file, const Path& path, GridPoint cell, int64_t width,
                           int64_t height) {
    if (cell.x >= 0 && cell.x < width && cell.y >= 0 && cell.y < height) return true;
    _err(file, path,
         "position (" + std::to_string(cell.x) + "," + std::to_string(cell.y) + ") outside " +
             std::to_string(width) + "x" + std::to_string(height));
    return false;
}

// Looks at the legend alone: each character's tile id must be in the tile table. The character
// becomes the last step of the path, as in "arenas[cave].legend.g".
void ModuleValidator::_grid(const std::string& file, const Path& path, const Grid& grid) {
    const Path legend = path.key("legend");
    for (const auto& [character, tile] : grid.legend())
        _ref(file, legend.key(character), tile, module_.tiles, "tile");
}

// The first holder of an id passes and each later one is reported. The set keeps views, not
// copies, so the strings behind the pointers must stay unchanged during the call.
void ModuleValidator::_uniqueIds(const std::string& file, const Path& path,
                                 const std::vector<const std::string*>& ids) {
    // Blanks around an id make it blank, not a different id: "a" and "a "
    // are two ids, but " " is none.
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A null entry has no id to compare, but it still uses up its index, so the paths keep the
        // positions of the caller's list: for "a", null, "a" the duplicate is reported at [2].
        if (ids[i] == nullptr) continue;
        const Path at = path.at(i);
        if (trimAsciiBlanks(*ids[i]).empty()) {
            _err(file, at.key("id"), "id must not be empty");
        } else if (!seen.insert(*ids[i]).second) {
            _err(file, at.key("id"), "duplicate id " + inQuotes(*ids[i]));
        }
    }
}

// Gives the objects of a JSON array and drops every other element; a null pointer or a value that
// is no array gives an empty list. The pointers lead into the given value and last only as long as
// it stays unchanged. Positions may shift: for [1, {}] the object is at 0 in the result.
std::vector<const Json*> ModuleValidator::_list(const Json* value) {
    std::vector<const Json*> objects;
    if (value == nullptr || !value->is_array()) return objects;
    for (const Json& element : *value) {
        if (element.is_object()) objects.push_back(&element);
    }
    return objects;
}

bool ModuleValidator::_isPlace(const std::string& id) const {
    return module_.maps.contains(id) || module_.dungeons.contains(id);
}

// With no stats in the rules this is false for every name, so the error from _rules then comes
// together with "unknown stat" lines from the classes.
bool ModuleValidator::_isStat(const std::string& id) const {
    return std::any_of(module_.rules.stats.begin(), module_.rules.stats.end(),
                       [&](const StatDef& stat) { return stat.id == id; });
}

// Knows only the module's own variables. A built-in name is not found here unless the module
// declares it, which _variables reports.
bool ModuleValidator::_isDeclared(const std::string& id) const {
    return module_.variables.contains(id);
}

// Runs its loop once, however often the two getters below are called. An id used by NPCs on
// several maps is kept once, and counts as joinable as soon as one of them has a joinClass.
void ModuleValidator::_collectNpcs() {
    if (npcsCollected_) return;
    npcsCollected_ = true;
    for (const auto& [mapId, map] : module_.maps) {
        for (const NpcDef& npc : map.npcs) {
            npcIds_.insert(npc.id);
            if (npc.joinClass) joinable_.insert(npc.id);
        }
    }
}

const std::unordered_set<std::string>& ModuleValidator::_npcIds() {
    _collectNpcs();
    return npcIds_;
}

const std::unordered_set<std::string>& ModuleValidator::_joinable() {
    _collectNpcs();
    return joinable_;
}

// ---------------------------------------------------------------- module.json

void ModuleValidator::_module() {
    const std::string file = "module.json";
    const ModuleInfo& info = module_.info;

    // The start: its map, then its cell on that map, then the ground there.
    if (const MapDef* start = module_.maps.find(info.startMap)) {
        if (_pos(file, "start", info.startAt, start->width(), start->height())) {
            // Asked only after _pos has accepted the cell. A cell without a tile id, or with an id
            // not in the tile table, adds no line here.
            const std::string* tileId = start->grid.idAt(info.startAt.x, info.startAt.y);
            const TileDef* tile = tileId ? module_.tiles.find(*tileId) : nullptr;
            if (tile && !tile->walk())
                _err(file, "start", "start tile " + inQuotes(tile->id) + " is not walkable");
        }
    } else {
        _ref(file, "start.map", info.startMap, module_.maps, "map");
    }

    for (const auto& [itemId, count] : info.partyItems)
        _ref(file, "party.items", itemId, module_.items, "item");
    for (const StartMember& member : info.partyMembers)
        _ref(file, "party.members", member.classId, module_.classes, "class");

    const CreationSpec& creation = info.creation;
    if (creation.mode == "questionnaire" && creation.questions.empty())
        _err(file, "creation.questions", "questionnaire mode needs questions");
    // The questions are checked in every creation mode, so wrong ids show up even while the
    // questionnaire is switched off. Only the limit on the number of options depends on the mode.
    for (std::size_t k = 0; k < creation.questions.size(); ++k) {
        const Path questions("creation.questions");
        const Path path = questions.at(k);
        const std::vector<CreationQuestionOption>& options = creation.questions[k].options;
        for (const CreationQuestionOption& option : options) {
            // All options of a question share the question's path; the id in the message tells
            // them apart.
            _ref(file, path, option.classId, module_.classes, "class");
            for (const auto& [stat, bonus] : option.stats) {
                if (!_isStat(stat)) _err(file, path, "unknown stat " + inQuotes(stat));
            }
        }
        if (creation.mode == "questionnaire" && options.size() > kCreationOptionLetters)
            _warn(file, path.key("options"),
                  std::to_string(options.size()) + " options, but only the first " +
                      std::to_string(kCreationOptionLetters) + " can be picked (A to Z)");
    }
    for (const std::string& classId : creation.classes)
        _ref(file, "creation.classes", classId, module_.classes, "class");

    // Belongs here because the loop in _classes has nothing to visit when the table is empty.
    if (module_.classes.empty()) _err("classes.json", Path(), "no classes defined");

    // A title screen that names no map shows the start map.
    if (info.titleScreen) {
        // value_or returns a new string, and binding it to a const reference keeps it alive to the
        // end of the block. When the start map is used and does not exist, it is looked up and
        // handed to _ref a second time, now as "titleScreen.map".
        const std::string& mapId = info.titleScreen->map.value_or(info.startMap);
        if (const MapDef* map = module_.maps.find(mapId)) {
            if (info.titleScreen->at)
                _pos(file, "titleScreen", *info.titleScreen->at, map->width(), map->height());
        } else {
            _ref(file, "titleScreen.map", mapId, module_.maps, "map");
        }
    }

    _ref(file, "intro", info.intro, module_.cutscenes, "cutscene");

    for (const auto& [key, ending] : info.endings) {
        const Path endings("endings");
        const Path path = endings.key(key);
        // A wrong key does not end the checks of this ending; its cutscene and text are still
        // looked at.
        if (key != "victory" && key != "defeat")
            _err(file, path, "ending must be one of victory/defeat");
        _ref(file, path.key("cutscene"), ending.cutscene, module_.cutscenes, "cutscene");
        if (ending.text.empty()) _warn(file, path.key("text"), "ending has no text");
    }

    // Tests only how the id is written, not whether such a theme exists.
    if (info.theme && !matchesIdPattern(*info.theme))
        _err(file, "theme", "theme id must be lower case letters, digits or _");
    if (info.font && BuiltinFonts::byId(*info.font) == nullptr) {
        std::string ids;
        for (const std::string& id : BuiltinFonts::ids())
            ids += (ids.empty() ? "" : "/") + id;
        _warn(file, "font",
              "unknown font " + inQuotes(*info.font) + " (classic used); one of " + ids);
    }

    _terms();
}

// ---------------------------------------------------------------- rules.json

void ModuleValidator::_rules() {
    const std::string file = "rules.json";
    const DeathRule& death = module_.rules.death;
    // Only a party that wakes again needs a place to wake in.
    if (death.mode == "resurrect" && death.map) {
        // The cell can be measured only against a map that exists, so with an unknown map only the
        // map id is looked into.
        if (const MapDef* map = module_.maps.find(*death.map)) {
            if (death.at) _pos(file, "death", *death.at, map->width(), map->height());
        } else {
            _ref(file, "death.map", *death.map, module_.maps, "map");
        }
    }
    if (module_.rules.stats.empty()) _err(file, "stats", "at least one stat is required");
}

// ---------------------------------------------------------------- list files

void ModuleValidator::_classes() {
    const std::string file = "classes.json";
    for (const auto& [id, c] : module_.classes) {
        const Path list("classes");
        const Path r = list.id(id);
        for (const auto& [stat, value] : c.stats) {
            if (!_isStat(stat)) _err(file, r.key("stats"), "unknown stat " + inQuotes(stat));
        }
        // Without a multiplier a class has no magic, whatever its stat says.
        const Path mp = r.key("mp");
        if (c.mpMult > 0 && !_isStat(c.mpStat))
            _err(file, mp.key("stat"), "unknown stat " + inQuotes(c.mpStat));
        for (const std::string& entry : c.weapons) {
            // "*" is not an item id, so it must be skipped before the lookup, which would report
            // it as no weapon.
            if (entry == "*") continue;
            const ItemDef* item = module_.items.find(entry);
            // An unknown id and an item of another kind get the same message.
            if (!item || item->kind != "weapon")
                _err(file, r.key("weapons"), inQuotes(entry) + " is not a weapon");
        }
        for (const std::string& entry : c.armour) {
            if (entry == "*") continue;
            const ItemDef* item = module_.items.find(entry);
            if (!item || item->kind != "armour")
                _err(file, r.key("armour"), inQuotes(entry) + " is not armour");
        }
        // Whether the class may use the item and whether the item exists are separate questions,
        // so one wrong id can lead to a line from each. The flag is true for a weapon and false
        // for armour.
        if (c.startWeapon && !c.canUse(*c.startWeapon, true))
            _err(file, r.key("startWeapon"), "class cannot use " + inQuotes(*c.startWeapon));
        if (c.startArmour && !c.canUse(*c.startArmour, false))
            _err(file, r.key("startArmour"), "class cannot use " + inQuotes(*c.startArmour));
        _ref(file, r.key("startWeapon"), c.startWeapon, module_.items, "item");
        _ref(file, r.key("startArmour"), c.startArmour, module_.items, "item");
    }
}

void ModuleValidator::_tiles() {
    const std::string file = "tiles.json";
    for (const auto& [id, tile] : module_.tiles) {
        const Path list("tiles");
        const Path r = list.id(id);
        _ref(file, r.key("arena"), tile.arena, module_.arenas, "arena");
        _ref(file, r.key("opensTo"), tile.opensTo, module_.tiles, "tile");
        // An opensTo that names an unknown tile counts as set here; the lookup above deals with
        // it.
        if (tile.special == "locked_door" && !tile.opensTo)
            _warn(file, r, "locked_door without \"opensTo\" cannot be jimmied");
    }
}

void ModuleValidator::_items() {
    const std::string file = "items.json";
    const Path items("items");
    for (const auto& [id, item] : module_.items) {
        const Path r = items.id(id);
        // The path goes along with the actions, so their lines start with "items[id].use".
        _actions(file, r.key("use"), item.use);
    }
}

void ModuleValidator::_spells() {
    const std::string file = "spells.json";
    // Letter to the spell that last took it, so a third spell with a letter
    // is told about the second.
    std::unordered_map<std::string, std::string> letters;
    for (const auto& [id, spell] : module_.spells) {
        const Path list("spells");
        const Path r = list.id(id);
        // try_emplace leaves an existing entry alone, so held still names the earlier spell when
        // the letter is taken. If a, b and c share a letter, b is told about a, the entry moves on
        // to b, and c is told about b.
        auto [held, isNew] = letters.try_emplace(spell.letter, id);
        if (!isNew) {
            _err(file, r.key("letter"),
                 "letter " + spell.letter + " also used by " + inQuotes(held->second));
            held->second = id;
        }
        for (const std::string& reagent : spell.reagents) {
            const ItemDef* item = module_.items.find(reagent);
            if (!item || item->kind != "reagent")
                _err(file, r.key("reagents"), inQuotes(reagent) + " is not a reagent item");
        }
        if (spell.reagents.empty())
            _warn(file, r.key("reagents"), "no reagents: the spell cannot be mixed");
        if (spell.effect == "gate" && !spell.to) _err(file, r, "gate needs \"to\" {map, x, y}");
        // A destination is checked whatever the effect is, not only for "gate". Only maps are
        // searched, so a dungeon id does not count as one.
        if (spell.to) {
            const Path to = r.key("to");
            if (const MapDef* map = module_.maps.find(spell.to->map)) {
                _pos(file, to, spell.to->at, map->width(), map->height());
            } else {
                _ref(file, to.key("map"), spell.to->map, module_.maps, "map");
            }
        }
        if (spell.target == "area")
            _warn(file, r.key("target"), "\"area\" is treated like \"none\"");
    }
}

void ModuleValidator::_monsters() {
    const std::string file = "monsters.json";
    constexpr std::string_view kFieldSuffix = "_field";
    constexpr std::array<std::string_view, 5> kRangedEffects{"fire", "cannon", "magic", "sleep",
                                                             "poison"};
    for (const auto& [id, monster] : module_.monsters) {
        const Path list("monsters");
        const Path r = list.id(id);
        for (const std::string& terrain : monster.terrains) {
            // "any" stands for no particular tile and must not be looked up as an id.
            if (terrain != "any") _ref(file, r.key("terrains"), terrain, module_.tiles, "tile");
        }
        // Everything below concerns the ranged effect alone; a check meant for every monster has
        // to go above this line.
        if (!monster.rangedEffect) continue;
        const std::string& effect = *monster.rangedEffect;
        // The suffix is tested first because such names are not in the fixed list and would be
        // reported as unknown. For "fire_field" the last 6 of 10 characters are cut off, leaving
        // "fire" and the tile "field_fire".
        if (effect.ends_with(kFieldSuffix)) {
            // fire_field leaves the tile field_fire behind.
            const std::string tile =
                "field_" + effect.substr(0, effect.size() - kFieldSuffix.size());
            if (!module_.tiles.contains(tile))
                _err(file, r.key("rangedEffect"), "needs a tile " + inQuotes(tile));
        } else if (std::find(kRangedEffects.begin(), kRangedEffects.end(), effect) ==
                   kRangedEffects.end()) {
            _err(file, r.key("rangedEffect"),
                 "unknown " + inQuotes(effect) + " (" + joinWords(kRangedEffects, "/") +
                     " or <kind>_field)");
        }
        if (!monster.flags.has("ranged"))
            _warn(file, r.key("rangedEffect"), "set but the monster is not \"ranged\"");
    }
}

void ModuleValidator::_arenas() {
    const std::string file = "arenas.json";
    for (const auto& [id, arena] : module_.arenas) {
        const Path list("arenas");
        const Path r = list.id(id);
        _grid(file, r, arena.grid);
        // Start cells are measured against a fixed 11x11 area, so x and y run from 0 to 10
        // whatever size the arena's grid has.
        for (const GridPoint& cell : arena.party)
            _pos(file, r, cell, 11, 11);
        for (const GridPoint& cell : arena.monsters)
            _pos(file, r, cell, 11, 11);
        const int64_t partyMax = module_.rules.partyMax;
        // More positions than partyMax are fine, fewer are an error: 6 cells with a partyMax of 8
        // give "needs 8 party start positions". The size is cast to a signed type so that both
        // sides compare as signed numbers.
        if (static_cast<int64_t>(arena.party.size()) < partyMax)
            _err(file, r.key("party"),
                 "needs " + std::to_string(partyMax) + " party start positions");
    }
}

void ModuleValidator::_variables() {
    const std::string file = "variables.json";
    for (const auto& [id, variable] : module_.variables) {
        // A module variable may not share its id with a built-in name. The message lists all
        // built-in names, so one line is enough to choose a free id.
        if (validator_text::isBuiltinIdentifier(id)) {
            const Path variables("variables");
            _err(file, variables.id(id),
                 inQuotes(id) + " is a built-in name (" +
                     joinWords(validator_text::kBuiltinIdentifiers, ", ") + "); choose another id");
        }
    }
}

}  // namespace quillmoor
