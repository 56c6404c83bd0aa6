#pragma once

// Helpers for tests of magic: the fight module with three reagents, spells
// added in a line, keys typed as text, and the party's counts as plain maps.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/engine/fight_fixture.h"

namespace quillmoor::testing {

using CountMap = std::map<std::string, std::int64_t>;

class MagicTest : public FightTest {
  protected:
    // The fight module (town of grass, open arena "field", three fighters)
    // with the reagents Sulfurous Ash (letter A), Blood Moss (B) and Black
    // Pearl (C).
    static TestModule magicModule() {
        TestModule m = fightModule();
        TestModule::add(m.items, json(R"({"id": "ash", "name": "Sulfurous Ash",
                                          "kind": "reagent"})"));
        TestModule::add(m.items, json(R"({"id": "moss", "name": "Blood Moss",
                                          "kind": "reagent"})"));
        TestModule::add(m.items, json(R"({"id": "pearl", "name": "Black Pearl",
                                          "kind": "reagent"})"));
        return m;
    }

    // Adds a spell; keys of `extra` (target, power, mp, where, to, reagents)
    // are added to it.
    static void spell(TestModule& m, const std::string& id, const std::string& letter,
                      const std::string& effect, const Json& extra = Json::object()) {
        Json record = Json{
            {"id", id},
            {"name", id.empty()
                         ? id
                         : std::string(1, static_cast<char>(std::toupper(id[0]))) + id.substr(1)},
            {"letter", letter},
            {"mp", 0},
            {"effect", effect},
            {"reagents", Json::array({"ash"})}};
        for (const auto& [key, value] : extra.items())
            record[key] = value;
        TestModule::add(m.spells, record);
    }

    // Letters and digits as typed characters, '\n' as Enter, '\x1b' as Esc.
    void keys(const std::string& text) {
        for (char c : text) {
            if (c == '\n') {
                press(kConfirmInput);
            } else if (c == '\x1b') {
                press(kCancelInput);
            } else {
                press(CharInput{std::string(1, c)});
            }
        }
    }

    static CountMap counts(const Counts& entries) {
        CountMap out;
        for (const auto& [id, count] : entries)
            out[id] = count;
        return out;
    }

    // Mixtures of the spell ready, and magic points for every member.
    void ready(const std::string& spellId, std::int64_t mixtures, std::int64_t mp = 20) {
        game->party.mixtures.put(spellId, mixtures);
        for (PartyMember& m : game->party.members)
            m.mp = mp;
    }

    const SpellDef& spellDef(const std::string& id) const {
        const SpellDef* found = game->module->spells.find(id);
        EXPECT_NE(found, nullptr) << id;
        static const SpellDef none;
        return found != nullptr ? *found : none;
    }
};

}  // namespace quillmoor::testing
