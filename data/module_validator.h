#pragma once

// Checks a loaded module as a whole: references between records, cells against
// the grids they lie on, ids that must be unique, the shape of actions and
// cutscene steps, conditions and the tokens of texts, and things that do not
// stop play but are likely not what the author meant (warnings). The record
// readers have already checked every value by itself; this is what needs more
// than one record.
//
// It runs once per load, as the loader's last step, and only appends lines to
// the load's report; it never changes the module. The checks run in a fixed
// order (header, rules, the list files, maps, dungeons, shops, cutscenes) and
// visit records in the order of the module's id tables, so the same module
// always gives the same report.
//
// Lines name a record that has an id by that id (classes[warrior].stats,
// npcs[smith].topics[2].text), entries without one by their position
// (events[3]); a missing reference always reads: unknown, a kind word and the
// id in double quotes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/game_module.h"
#include "data/json.h"
#include "data/module_language.h"
#include "data/ordered_map.h"
#include "data/validation_report.h"
#include "data/values.h"

namespace quillmoor {

class ModuleValidator {
  public:
    // Actions nest through the branches of "if"; a module may nest them no
    // deeper than this (the same bound as conditions and JSON documents), so
    // that no hostile module can exhaust the stack of the check.
    static constexpr int kMaxNesting = kMaxJsonDepth;

    // The module, the report and the language must outlive the validator.
    ModuleValidator(const GameModule& module, ValidationReport& report,
                    const ModuleLanguage& language);

    // Runs every check once, in the fixed order.
    void run();

    // Every action of the list, each at path[i].
    void actions(const std::string& file, const std::string& path, const Actions& list);
    // A condition text: it parses, names only known variables and functions,
    // and its literal arguments name things that exist. None: nothing to check.
    void condition(const std::string& file, const std::string& path,
                   const std::optional<std::string>& text);

  private:
    // Where a value stands inside its file (npcs[smith].topics[2].text), held
    // as a chain of links and spelt out only when a line is written: most
    // values are fine, so most paths are never spelt. A link refers to its
    // parent and to the text it adds, which must both outlive it: a parent is
    // always a named Path, and the text a literal or a record of the module.
    class Path {
      public:
        Path() = default;
        explicit Path(std::string_view root) : text_(root) {}
        // A path written out in the check itself ("start", "party.items").
        Path(const char* root) : text_(root) {}
        // The child under a key: parent.key, or just key at the root.
        Path key(std::string_view key) const& { return Path(this, Link::key, key, 0); }
        // The element at a position: parent[3].
        Path at(std::size_t index) const& { return Path(this, Link::index, {}, index); }
        // A record named by its id: parent[smith].
        Path id(std::string_view id) const& { return Path(this, Link::id, id, 0); }
        // A child of a temporary would outlive its parent: name the parent.
        Path key(std::string_view) const&& = delete;
        Path at(std::size_t) const&& = delete;
        Path id(std::string_view) const&& = delete;
        std::string str() const;

      private:
        enum class Link { root, key, index, id };
        Path(const Path* parent, Link link, std::string_view text, std::size_t index)
            : parent_(parent), link_(link), text_(text), index_(index) {}
        void append(std::string& out) const;

        const Path* parent_ = nullptr;
        Link link_ = Link::root;
        std::string_view text_;
        std::size_t index_ = 0;
    };

    // A cutscene actor's cell as the steps have left it so far.
    using Positions = std::unordered_map<std::string, GridPoint>;
    // A cell of a dungeon level: level, column, row.
    using LevelCell = std::tuple<int64_t, int64_t, int64_t>;

    // --- the frame and the shared checks
    void _err(const std::string& file, const Path& path, const std::string& message);
    void _warn(const std::string& file, const Path& path, const std::string& message);
    // Whether the id names a record of the table; an unknown one is reported.
    // None is an absent reference and is good.
    template <typename Record>
    bool _ref(const std::string& file, const Path& path, const std::string& id,
              const OrderedMap<Record>& table, std::string_view kind);
    template <typename Record>
    bool _ref(const std::string& file, const Path& path, const std::optional<std::string>& id,
              const OrderedMap<Record>& table, std::string_view kind) {
        return !id || _ref(file, path, *id, table, kind);
    }
    // Whether the cell lies on a grid of that size; a cell outside is reported.
    bool _pos(const std::string& file, const Path& path, GridPoint cell, int64_t width,
              int64_t height);
    // Every tile id of the grid's legend names a tile.
    void _grid(const std::string& file, const Path& path, const Grid& grid);
    // Ids of one list: none blank, none repeated. Null entries have no id.
    void _uniqueIds(const std::string& file, const Path& path,
                    const std::vector<const std::string*>& ids);
    // The objects of a list, in order; anything else gives none.
    static std::vector<const Json*> _list(const Json* value);
    bool _isPlace(const std::string& id) const;
    bool _isStat(const std::string& id) const;
    bool _isDeclared(const std::string& id) const;
    const std::unordered_set<std::string>& _npcIds();
    const std::unordered_set<std::string>& _joinable();
    void _collectNpcs();

    // --- header, rules and list files
    void _module();
    void _rules();
    void _classes();
    void _tiles();
    void _items();
    void _spells();
    void _monsters();
    void _arenas();
    void _variables();
    void _terms();

    // --- maps, dungeons and shops
    void _map(const std::string& id, const MapDef& map);
    void _npc(const std::string& file, const MapDef& map, const NpcDef& npc);
    void _events(const std::string& file, const Path& path, const std::vector<EventDef>& events,
                 int64_t width, int64_t height);
    void _shadowedWords(const std::string& file, const Path& path, const NpcDef& npc);
    void _dungeon(const std::string& id, const DungeonDef& dungeon);
    void _shops();

    // --- actions, conditions and texts
    void _actions(const std::string& file, const Path& path, const Actions& list);
    void _action(const std::string& file, const Path& path, const Json& action);
    void _condition(const std::string& file, const Path& path,
                    const std::optional<std::string>& text);
    void _textTokens(const std::string& file, const Path& path, std::string_view text);

    // --- cutscenes
    void _cutscenes();
    void _steps(const std::string& file, const Path& prefix, const std::vector<const Json*>& steps,
                Positions& positions, int64_t width, int64_t height, bool mapStage, bool together);

    const GameModule& module_;
    ValidationReport& report_;
    const ModuleLanguage& language_;

    // Computed on first use, over every map in module order.
    bool npcsCollected_ = false;
    std::unordered_set<std::string> npcIds_;
    std::unordered_set<std::string> joinable_;
    // NPC ids of the maps checked so far, for the ids that repeat over maps.
    std::unordered_set<std::string> earlierNpcIds_;
    // How deep the action now under check is nested inside "if" branches.
    int nesting_ = 0;
};

template <typename Record>
bool ModuleValidator::_ref(const std::string& file, const Path& path, const std::string& id,
                           const OrderedMap<Record>& table, std::string_view kind) {
    if (table.contains(id)) return true;
    _err(file, path, "unknown " + std::string(kind) + " \"" + id + "\"");
    return false;
}

}  // namespace quillmoor
