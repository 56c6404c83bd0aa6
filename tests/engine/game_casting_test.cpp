// Casting: the dialogue and its refusals, where each effect may be cast, the
// cost and the turn, and the effects on the party and on a fight as a whole.

#include <gtest/gtest.h>

#include <set>

#include "tests/engine/magic_fixture.h"

namespace quillmoor::testing {
namespace {

// Checks casting from the keys a player presses down to what changes in the party, a fight or a
// dungeon. Casting builds a module whose spells ask for a member, a direction or nothing, and
// FightCasting and DungeonCasting add foes and a two-level crypt to it. The dialogue tests start a
// module, hand out mixtures with ready, clear the log and send keys, so that log, sounds, costs
// and turn can be compared as a whole. The effect tests fill in a SpellDef by hand and call the
// game's _spellEffect, which goes past prompts, cost and turn. In both, start comes first, because
// the helpers write into the running game.
class Casting : public MagicTest {
  protected:
    // A town of grass (the party at 2, 2), a world map of grass, a dungeon,
    // and spells: Heal (H, on a member, 2 MP), Mend (M, heal_all), Bolt (B,
    // damage along a direction), Glow (L, light), Wind (W, wind along a
    // direction) and Gust (G, wind that asks nothing).
    static TestModule castModule() {
        // Each spell needs a letter of its own, because the dialogue finds a spell by the key
        // pressed. Wind and Gust share one effect and differ in the target, which decides whether
        // a direction is asked.
        TestModule m = magicModule();
        m.map("world", {".....", ".....", ".....", ".....", "....."}, json(R"({"kind": "world"})"));
        m.dungeon("crypt", {"...", "...", "..."});
        spell(m, "heal", "H", "heal", json(R"({"target": "player", "mp": 2, "power": 5})"));
        spell(m, "mend", "M", "heal_all");
        spell(m, "bolt", "B", "damage", json(R"({"target": "direction"})"));
        spell(m, "glow", "L", "light");
        spell(m, "wind", "W", "wind", json(R"({"target": "direction"})"));
        spell(m, "gust", "G", "wind");
        return m;
    }
    // Works on the running game, so it goes after start. The maximum is set along with the hit
    // points because healing stops there; the status is left alone, so a dead or sleeping member
    // needs that set too.
    void hurt(std::size_t index, std::int64_t hp, std::int64_t maxHp = 10) {
        member(index).hp = hp;
        member(index).maxHp = maxHp;
    }
};

// ----------------------------------------------------------------------
// The dialogue

TEST_F(Casting, AMemberCastsOnAnotherAndTheTurnPasses) {
    // Member keys count from 1 while member() counts from 0, so "C2H1" has member(1) heal
    // member(0). Heal has power 5 and costs 2: hit points go from 3 to 8, the caster's magic from
    // 5 to 3, and the mixtures from 2 to 1.
    start(castModule());
    ready("heal", 2, 5);
    hurt(0, 3);
    freshLog();
    keys("C2H1");
    EXPECT_EQ(logText(), "¢Cast|Player:2|Spell:H|Heal|Who:1|Healed!||¢");
    EXPECT_EQ(sounds(), (std::vector<std::string>{"spell", "heal"}));
    EXPECT_EQ(member(0).hp, 8);
    EXPECT_EQ(member(1).mp, 3) << "the caster pays";
    EXPECT_EQ(member(0).mp, 5);
    EXPECT_EQ(counts(game->party.mixtures), (CountMap{{"heal", 1}}));
    EXPECT_EQ(game->turn, 1);
    EXPECT_FALSE(game->showMixtures);

    // The last mixture goes with its entry.
    keys("C1H1");
    // A count that reaches zero must leave the map altogether. An entry kept at 0 would still make
    // the map non-empty and fail here.
    EXPECT_TRUE(game->party.mixtures.empty());
    EXPECT_EQ(game->turn, 2);
}

// With one member both the caster and the one to heal are settled without a key, so "CH" is the
// whole dialogue. "Player:" is then left out of the log, while "Who:" is still printed with
// nothing after it.
TEST_F(Casting, APartyOfOneIsNeverAskedWho) {
    TestModule m = castModule();
    m.info["party"]["members"] = Json::array({Json{{"name", "Ayla"}, {"class", "fighter"}}});
    start(m);
    ready("heal", 1);
    hurt(0, 3);
    freshLog();
    keys("CH");
    EXPECT_EQ(logText(), "¢Cast|Spell:H|Heal|Who:|Healed!||¢");
    EXPECT_EQ(member(0).hp, 8);
}

// The panel is tied to the spell prompt and not to the whole cast: after "H" the cast still waits
// for the member to heal, yet the mixtures are hidden already. Esc at that later prompt keeps all
// three mixtures.
TEST_F(Casting, TheSpellPromptShowsTheMixturesUntilItIsAnswered) {
    start(castModule());
    ready("heal", 3);
    keys("C1");
    EXPECT_TRUE(game->showMixtures);
    EXPECT_EQ(game->panelTitle(), "MIXTURES");
    keys("H");
    EXPECT_FALSE(game->showMixtures);
    keys("\x1b");
    EXPECT_EQ(counts(game->party.mixtures), (CountMap{{"heal", 3}}));
}

// A cast that ends before its effect leaves mixtures, magic, turn and random state as they were. A
// refusal sounds "error"; a cancel by Esc is silent. The cases also fix how far the dialogue gets,
// as a caster who is not able is turned away before the spell prompt opens.
TEST_F(Casting, RefusalsAndCancelsCostNothing) {
    struct Case {
        const char* what;
        std::string keys;
        std::function<void(Game&)> set;
        std::string log;
        bool error;
    } const cases[] = {
        {"dead caster", "C2", [](Game& g) { g.party.members[1].status = "D"; },
         "¢Cast|Player:2|Not able!||¢", true},
        {"sleeping caster", "C2", [](Game& g) { g.party.members[1].status = "S"; },
         "¢Cast|Player:2|Not able!||¢", true},
        {"Enter at the spell prompt", "C2\n", {}, "¢Cast|Player:2|Spell:|None!||¢", true},
        {"no such spell", "C2Q", {}, "¢Cast|Player:2|Spell:Q|No such spell!||¢", true},
        {"a fight's spell in a town", "C2B", {}, "¢Cast|Player:2|Spell:B|Bolt|Not here!||¢", true},
        {"light outside a dungeon", "C2L", {}, "¢Cast|Player:2|Spell:L|Glow|Not here!||¢", true},
        {"none mixed", "C2M", {}, "¢Cast|Player:2|Spell:M|Mend|None mixed!||¢", true},
        {"not enough magic", "C2H", [](Game& g) { g.party.members[1].mp = 1; },
         "¢Cast|Player:2|Spell:H|Heal|Not enough MP!||¢", true},
        {"Esc at the member prompt", "C\x1b", {}, "¢Cast|Player:||¢", false},
        {"Esc at the spell prompt", "C2\x1b", {}, "¢Cast|Player:2|Spell:||¢", false},
        {"Esc at the member to heal", "C2H\x1b", {}, "¢Cast|Player:2|Spell:H|Heal|Who:||¢", false},
        {"Esc at the direction", "C2W\x1b", {}, "¢Cast|Player:2|Spell:W|Wind|Dir:||¢", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each case, so that a status or magic value set by one case does not reach
        // the next and the turn counts from 0.
        start(castModule());
        // Mend gets no mixture, which is what lets "C2M" reach "None mixed!". Bolt and Glow do get
        // one, so their "Not here!" can come from the place alone.
        for (const char* id : {"heal", "bolt", "glow", "wind"})
            ready(id, 1, 5);
        // Runs after ready, which hands out the magic points: the case with 1 MP would otherwise
        // be raised to 5 again and the cast of 2 MP would go through.
        if (c.set) c.set(*game);
        // Taken after the case's own changes, so the comparisons below measure the keys and not
        // the setup.
        const CountMap mixtures = counts(game->party.mixtures);
        const std::int64_t mp = member(1).mp;
        const std::uint32_t rng = game->rng.state();
        freshLog();
        keys(c.keys);
        EXPECT_EQ(logText(), c.log);
        EXPECT_EQ(sounds(),
                  c.error ? std::vector<std::string>{"error"} : std::vector<std::string>{});
        EXPECT_EQ(counts(game->party.mixtures), mixtures);
        EXPECT_EQ(member(1).mp, mp);
        EXPECT_EQ(game->turn, 0);
        // An equal generator state shows that nothing was drawn. A stray draw on a refused cast
        // would shift each later roll of a seeded game.
        EXPECT_EQ(game->rng.state(), rng);
        EXPECT_FALSE(game->showMixtures);
        EXPECT_FALSE(game->pending.has_value());
    }
}

TEST_F(Casting, TheModulesWordsTakeThePromptAndMessages) {
    // Words given under "terms" replace the built-in ones by key. "Cast" and "Player:" have no
    // entry here and keep their usual text in the log below.
    TestModule m = castModule();
    m.info["terms"] = json(R"({"prompt.spell": "Zauber:", "msg.noneMixed": "Nichts!",
                               "msg.notEnoughMp": "Zu schwach!"})");
    start(m);
    ready("heal", 1, 0);
    // The first cast now lacks both the mixture and the magic, and the log shows that the missing
    // mixture is reported first. ready then restores the mixture with magic still at 0, so the
    // second cast gets as far as the magic check.
    game->party.mixtures.clear();
    freshLog();
    keys("C1H");
    ready("heal", 1, 0);
    keys("C1H");
    EXPECT_EQ(logText(),
              "¢Cast|Player:1|Zauber:H|Heal|Nichts!||¢Cast|Player:1|Zauber:H|Heal|Zu schwach!||¢");
}

// ----------------------------------------------------------------------
// Where a spell may be cast

TEST_F(Casting, WhereEachEffectMayBeCast) {
    // Each row lists effects with the places that allow them, and each effect is tried in all four
    // places, so a place that wrongly allows a spell fails as surely as one that wrongly refuses
    // it.
    TestModule m = castModule();
    start(m);
    enum Place { world, town, dungeon, combat };
    const std::vector<std::pair<std::vector<std::string>, std::set<Place>>> table = {
        {{"heal", "heal_all", "cure", "awaken", "resurrect", "dispel"},
         {world, town, dungeon, combat}},
        {{"view", "open"}, {world, town, dungeon}},
        {{"light", "ascend", "descend", "xit"}, {dungeon}},
        {{"blink", "gate", "wind"}, {world, town}},
        {{"damage", "damage_all", "sleep_all", "kill", "negate", "protect", "quick",
          "repel_undead"},
         {combat}},
    };
    // Clears the fight and the dungeon before moving, because a fight left over from the previous
    // place would still count as "combat". A dungeon or a fight is then laid over the town map.
    auto goTo = [&](Place place) {
        game->combat.reset();
        game->dungeon.reset();
        game->_goTo(place == world ? "world" : "town", 2, 2);
        if (place == dungeon) putInDungeon("crypt");
        if (place == combat) handFight();
    };
    // Counts the effects of the table, 6 + 2 + 4 + 3 + 8 = 23, so that a name dropped from a row
    // is noticed. A new effect needs both a row entry and a higher number below.
    std::size_t effects = 0;
    for (const auto& [names, allowed] : table) {
        for (const std::string& effect : names) {
            ++effects;
            // No places are set on this spell, and an empty list does not restrict it: the answer
            // rests on the effect alone.
            SpellDef spell;
            spell.effect = effect;
            for (const Place place : {world, town, dungeon, combat}) {
                goTo(place);
                EXPECT_EQ(game->_castableHere(spell), allowed.contains(place))
                    << effect << " at " << game->_place();
            }
        }
    }
    EXPECT_EQ(effects, 23u);

    // A fight inside a dungeon is a fight.
    goTo(dungeon);
    // The dungeon is still set when the fight is added, so both are present and the fight has to
    // win.
    handFight();
    EXPECT_EQ(game->_place(), "combat");

    // The spell's places only narrow what its effect allows.
    struct Narrow {
        // The expected places are those found both in the effect's row above and in the spell's
        // own list. Wind is allowed on the world and in a town; with the list world and dungeon,
        // the world alone remains. Light belongs to dungeons, so a list of world and town leaves
        // no place at all.
        const char* effect;
        std::vector<std::string> where;
        std::set<Place> allowed;
    } const narrowed[] = {
        {"heal", {"town"}, {town}},
        {"heal", {"town", "combat"}, {town, combat}},
        {"damage", {"combat"}, {combat}},
        {"light", {"world", "town"}, {}},
        {"wind", {"world", "dungeon"}, {world}},
    };
    for (const Narrow& n : narrowed) {
        SpellDef spell;
        spell.effect = n.effect;
        spell.where = FlagSet(n.where);
        for (const Place place : {world, town, dungeon, combat}) {
            goTo(place);
            EXPECT_EQ(game->_castableHere(spell), n.allowed.contains(place))
                << n.effect << " at " << game->_place();
        }
    }
}

TEST_F(Casting, ASpellOfTheTownIsRefusedOnTheWorld) {
    TestModule m = castModule();
    // The cure effect is allowed in all four places, so the refusal can come only from the spell's
    // own "where". The party must start on the world for that to show.
    spell(m, "calm", "K", "cure", json(R"({"where": ["town"]})"));
    m.start("world", 1, 1);
    start(m);
    ready("calm", 1);
    freshLog();
    keys("C1K");
    EXPECT_EQ(logText(), "¢Cast|Player:1|Spell:K|Calm|Not here!||¢");
    EXPECT_EQ(counts(game->party.mixtures), (CountMap{{"calm", 1}}));
}

// ----------------------------------------------------------------------
// Paying and the turn

TEST_F(Casting, AFailedEffectStillCostsItsMixtureMagicAndTurn) {
    // An effect that fails is not a refusal. Once the member has been chosen the cast is paid for:
    // one of two mixtures, 2 of 5 MP and a turn, although the dead cannot be healed. The "spell"
    // sound is heard, but no "heal" follows it.
    start(castModule());
    ready("heal", 2, 5);
    member(0).status = "D";
    member(0).hp = 0;
    freshLog();
    keys("C2H1");
    EXPECT_EQ(logText(), "¢Cast|Player:2|Spell:H|Heal|Who:1|Failed!||¢");
    EXPECT_EQ(sounds(), std::vector<std::string>{"spell"});
    EXPECT_EQ(counts(game->party.mixtures), (CountMap{{"heal", 1}}));
    EXPECT_EQ(member(1).mp, 3);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Casting, ADirectionEffectThatAsksNoDirectionHasNoEffect) {
    // Gust has the wind effect but no direction target, so the effect runs without a direction. It
    // changes nothing, and the mixture and the turn are spent all the same.
    TestModule m = castModule();
    m.start("world", 1, 1);
    start(m);
    ready("gust", 1);
    const Direction wind = game->wind;
    freshLog();
    keys("C1G");
    EXPECT_EQ(logText(), "¢Cast|Player:1|Spell:G|Gust|No effect!||¢");
    EXPECT_EQ(game->wind, wind);
    EXPECT_TRUE(game->party.mixtures.empty());
    EXPECT_EQ(game->turn, 1);

    // Asked, the wind turns to the direction given.
    ready("wind", 1);
    // The opposite of the current wind is sure to differ from it, so the check cannot pass by the
    // wind having pointed that way already. The log was not cleared since Gust, hence the search
    // for a part of it instead of a comparison of the whole.
    keys("C1W");
    press(DirectionInput{reverse(wind)});
    EXPECT_EQ(game->wind, reverse(wind));
    EXPECT_NE(logText().find("Dir:" + std::string(label(reverse(wind))) + "|The wind turns!"),
              std::string::npos)
        << logText();
}

// ----------------------------------------------------------------------
// Effects on members

TEST_F(Casting, HealingByPower) {
    // Power 0 fills to the maximum; a positive power adds that much and stops at the maximum, so 5
    // at 8 of 10 gives 10 and not 13. Only resurrect acts on the dead: it sets hit points to the
    // power, held between 1 and the maximum, with 1 winning when the maximum is 0. Healing keeps
    // the status, so a poisoned member healed from 3 to 8 is still poisoned.
    struct Case {
        const char* what;
        const char* effect;
        std::int64_t power;
        std::vector<std::tuple<std::int64_t, std::int64_t, const char*>> before;  // hp, max, status
        std::vector<std::pair<std::int64_t, const char*>> after;                  // hp, status
        const char* line;
        std::vector<std::string> sounds;
    } const cases[] = {
        {"heal without power fills", "heal", 0, {{3, 10, "G"}}, {{10, "G"}}, "Healed!", {"heal"}},
        {"heal 5 at 8 of 10", "heal", 5, {{8, 10, "G"}}, {{10, "G"}}, "Healed!", {"heal"}},
        {"heal 5 at 3 of 10", "heal", 5, {{3, 10, "P"}}, {{8, "P"}}, "Healed!", {"heal"}},
        {"heal of the dead", "heal", 5, {{0, 10, "D"}}, {{0, "D"}}, "Failed!", {}},
        {"heal_all passes the dead",
         "heal_all",
         5,
         {{3, 10, "G"}, {0, 10, "D"}, {9, 20, "S"}},
         {{8, "G"}, {0, "D"}, {14, "S"}},
         "Healed!",
         {"heal"}},
        {"heal_all of the dead",
         "heal_all",
         0,
         {{0, 10, "D"}, {0, 10, "D"}, {0, 9, "D"}},
         {{0, "D"}, {0, "D"}, {0, "D"}},
         "Failed!",
         {}},
        {"cure", "cure", 0, {{5, 10, "P"}}, {{5, "G"}}, "Cured!", {"heal"}},
        {"cure of the sleeping", "cure", 0, {{5, 10, "S"}}, {{5, "S"}}, "No effect!", {}},
        {"awaken", "awaken", 0, {{5, 10, "S"}}, {{5, "G"}}, "Awakened!", {}},
        {"awaken of the poisoned", "awaken", 0, {{5, 10, "P"}}, {{5, "P"}}, "No effect!", {}},
        {"resurrect without power",
         "resurrect",
         0,
         {{0, 10, "D"}},
         {{10, "G"}},
         "Ayla lives!",
         {"heal"}},
        {"resurrect with power 1",
         "resurrect",
         1,
         {{0, 10, "D"}},
         {{1, "G"}},
         "Ayla lives!",
         {"heal"}},
        {"resurrect past the maximum",
         "resurrect",
         50,
         {{0, 10, "D"}},
         {{10, "G"}},
         "Ayla lives!",
         {"heal"}},
        {"resurrect with a maximum below 1 gives 1",
         "resurrect",
         3,
         {{0, 0, "D"}},
         {{1, "G"}},
         "Ayla lives!",
         {"heal"}},
        {"resurrect of the living", "resurrect", 0, {{4, 10, "P"}}, {{4, "P"}}, "No effect!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(castModule());
        // before and after start at Ayla, and members past the end of the list keep what the
        // module gave them. Ayla is the target, so a single-target case needs one entry, while
        // heal_all lists the whole party.
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            const auto& [hp, maxHp, status] = c.before[i];
            hurt(i, hp, maxHp);
            member(i).status = status;
        }
        SpellDef spell;
        spell.effect = c.effect;
        spell.power = c.power;
        freshLog();
        // The caster is member 1 and the target member 0. No "spell" sound is expected in the
        // cases, as that belongs to the dialogue; what is heard here comes from the effect.
        EXPECT_FALSE(game->_spellEffect(spell, 1, std::nullopt, 0));
        EXPECT_EQ(lastLine(), c.line);
        EXPECT_EQ(sounds(), c.sounds);
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(member(i).hp, c.after[i].first) << i;
            EXPECT_EQ(member(i).status, c.after[i].second) << i;
        }
    }
}

// With neither a direction nor a target given, the effect falls back to the caster: Bran goes from
// 2 to his full 10, since the spell has no power of its own.
TEST_F(Casting, TheCasterIsTheTargetWhenNoneWasAsked) {
    start(castModule());
    hurt(1, 2);
    SpellDef spell;
    spell.effect = "heal";
    game->_spellEffect(spell, 1, std::nullopt, std::nullopt);
    EXPECT_EQ(member(1).hp, 10);
}

// Light is raised to the spell's amount, not added to, and a stronger light already burning is
// kept: power 50 turns 10 into 50 but leaves 100 alone. Without power the amount is twice
// torchTurns, so 7 gives 14, and 200 applies when the constant is not set.
TEST_F(Casting, LightByPower) {
    struct Case {
        std::int64_t power;
        Json constants;
        std::int64_t before;
        std::int64_t after;
    } const cases[] = {
        {0, Json::object(), 0, 200},          {0, Json::object(), 300, 300},
        {0, Json{{"torchTurns", 7}}, 10, 14}, {50, Json::object(), 10, 50},
        {50, Json::object(), 100, 100},
    };
    for (const Case& c : cases) {
        TestModule m = castModule();
        m.rules["constants"] = c.constants;
        start(m);
        game->party.light = c.before;
        SpellDef spell;
        spell.effect = "light";
        spell.power = c.power;
        freshLog();
        // Called directly, the cast passes no turn, so the full amount is still there to compare.
        game->_spellEffect(spell, 0, std::nullopt, std::nullopt);
        EXPECT_EQ(game->party.light, c.after) << c.power << " from " << c.before;
        EXPECT_EQ(lastLine(), "Light!");
    }
}

// With no power set the roll runs from 8 to 16. Collecting 400 rolls in a set checks both ends of
// the range and every value between: one too low, too high or missing changes the set.
TEST_F(Casting, ADamageRollIsHalfThePowerToThePower) {
    start(castModule());
    SpellDef spell;
    spell.effect = "damage";
    std::set<std::int64_t> seen;
    for (int i = 0; i < 400; ++i)
        seen.insert(game->_spellDamage(spell));
    EXPECT_EQ(seen, (std::set<std::int64_t>{8, 9, 10, 11, 12, 13, 14, 15, 16}));

    // Half of an odd power is rounded down: 7 gives 3 to 7.
    spell.power = 7;
    seen.clear();
    for (int i = 0; i < 200; ++i)
        seen.insert(game->_spellDamage(spell));
    EXPECT_EQ(seen, (std::set<std::int64_t>{3, 4, 5, 6, 7}));

    // Power 1 is exactly 1, with nothing drawn.
    spell.power = 1;
    // Half of 1 rounds down to 0, but the lower end is held at 1. The range is then a single
    // value, which needs no draw; tests that want a fixed damage use power 1 for this reason.
    const std::uint32_t rng = game->rng.state();
    EXPECT_EQ(game->_spellDamage(spell), 1);
    EXPECT_EQ(game->rng.state(), rng);
}

// ----------------------------------------------------------------------
// In a fight

class FightCasting : public Casting {
  protected:
    // Ayla at (5, 9) acts; Bran waits at (0, 10).
    void readyFight() {
        // handFight must come first, since the positions and the actor belong to the fight it
        // creates. Cid gets no cell, so he is not on the arena until a test puts him there.
        handFight();
        place(0, 5, 9);
        place(1, 0, 10);
        fight().actor = 0;
    }
    // Imp is the plain foe, Zombie adds undead and Lich adds undead and boss, which are the flags
    // that sleep and repel look at. The different xp values show from the pool which foe was
    // counted as killed.
    static TestModule foesModule() {
        TestModule m = castModule();
        TestModule::add(m.monsters, json(R"({"id": "imp", "name": "Imp", "xp": 7,
                                             "flags": ["peaceful", "immobile"]})"));
        TestModule::add(m.monsters, json(R"({"id": "zombie", "name": "Zombie", "xp": 9,
                                             "flags": ["undead", "peaceful", "immobile"]})"));
        TestModule::add(m.monsters, json(R"({"id": "lich", "name": "Lich", "xp": 50,
                                             "flags": ["undead", "boss", "peaceful",
                                                       "immobile"]})"));
        return m;
    }
    // Applies an effect as Ayla without the dialogue: no mixture or magic is needed, no place is
    // checked and the actor stays the same, so a test can cast several times in a row. Effects on
    // members or directions need more arguments than this passes.
    bool cast(const std::string& effect, std::int64_t power = 0) {
        SpellDef spell;
        spell.effect = effect;
        spell.power = power;
        return game->_spellEffect(spell, 0, std::nullopt, std::nullopt);
    }
};

TEST_F(FightCasting, TheActingMemberCastsAndTheTurnPassesOn) {
    // In a fight the actor is the caster, so "CM" names no member. Bran stands next in line and
    // gets the combat prompt as soon as the effect is done.
    start(foesModule());
    readyFight();
    addFoe("imp", 10, 0);
    ready("mend", 1);
    hurt(1, 1);
    freshLog();
    keys("CM");
    EXPECT_EQ(logText(), "¢Cast|Spell:M|Mend|Healed!||Bran|W:Hands|¢");
    EXPECT_EQ(fight().actor, 1);
    EXPECT_EQ(member(1).hp, 10);
    EXPECT_EQ(game->turn, 0) << "a fight's round is no turn of the world";
}

// No mixture was readied, so the cast is refused. Unlike a failed effect, this does not use up the
// member's action: Ayla stays the actor and may choose something else.
TEST_F(FightCasting, ARefusalGivesTheSameMemberTheCombatPromptAgain) {
    start(foesModule());
    readyFight();
    addFoe("imp", 10, 0);
    freshLog();
    keys("CM");
    EXPECT_EQ(logText(), "¢Cast|Spell:M|Mend|None mixed!||Ayla|W:Hands|¢");
    EXPECT_EQ(fight().actor, 0);
}

TEST_F(FightCasting, AnActorWhoCannotActPassesTheTurnOn) {
    start(foesModule());
    readyFight();
    addFoe("imp", 10, 0);
    ready("mend", 1);
    // Set once the fight is ready, so Ayla is already the actor when she falls asleep. The "C"
    // alone hands the turn to Bran, before a spell is asked for and without touching the mixture.
    member(0).status = "S";
    freshLog();
    keys("C");
    EXPECT_EQ(fight().actor, 1);
    EXPECT_FALSE(game->pending.has_value());
    EXPECT_EQ(counts(game->party.mixtures), (CountMap{{"mend", 1}}));
}

TEST_F(FightCasting, AReviverPlacesTheRevivedNearTheCaster) {
    TestModule m = castModule();
    std::vector<std::string> rows = openRows();
    // Walls fill (4, 8), (5, 8), (6, 8), (4, 9) and (6, 9) around the caster at (5, 9). Of the
    // cells next to her, (5, 10) is the one left open, so Cid has to appear there.
    rows[8] = "....###....";
    rows[9] = "....#.#....";
    m.arenas = Json::array({arenaJson("field", rows, {{5, 9}}, {{5, 1}})});
    start(m);
    readyFight();
    member(2).status = "D";
    member(2).hp = 0;
    member(2).maxHp = 12;
    SpellDef spell;
    spell.effect = "resurrect";
    freshLog();
    game->_spellEffect(spell, 0, std::nullopt, 2);
    EXPECT_EQ(lastLine(), "Cid lives!");
    EXPECT_EQ(member(2).hp, 12);
    // Walls on three sides: the nearest free walkable cell below, then the
    // first in row order.
    EXPECT_EQ(memberCells(), (std::vector<std::string>{"0@5,9", "1@0,10", "2@5,10"}));

    // A caster off the arena is measured from the middle.
    fight().positions.erase(0);
    // Cid leaves the arena and is marked dead again, as a living target would give "No effect!"
    // and no placing. Without a caster's cell the search starts at the middle of the 11 by 11
    // arena, (5, 5), which is free and is taken at once.
    fight().positions.erase(2);
    member(2).status = "D";
    game->_spellEffect(spell, 0, std::nullopt, 2);
    EXPECT_EQ(memberCells(), (std::vector<std::string>{"1@0,10", "2@5,5"}));
}

// Power 1 makes each blow exactly 1 without a draw. The imp with 1 hit point falls, while the two
// foes with 20 are left at 19.
TEST_F(FightCasting, DamageAllShowsEveryFoeStruckBeforeAnyFalls) {
    start(foesModule());
    readyFight();
    const std::uint64_t first = addFoe("imp", 2, 1, 1);
    addFoe("imp", 5, 1, 20);
    addFoe("zombie", 8, 3, 20);
    freshLog();
    EXPECT_FALSE(cast("damage_all", 1));
    EXPECT_EQ(logFrom(1), "Imp killed!|Imp hit!|Zombie hit!");
    const std::vector<GameEvent> events = game->takeEvents();
    ASSERT_EQ(events.size(), 4u);
    // The effect has to be the first event, ahead of what the single hits queue. Its sprites are
    // stored row by row, so the cell (2, 1) is at 1 * 11 + 2 = 13, and the imp must still be there
    // although the fight has already removed it.
    const auto* effect = std::get_if<EffectEvent>(&events[0]);
    ASSERT_NE(effect, nullptr);
    std::string frames;
    for (const EffectFrame& frame : effect->frames)
        frames += frame.toString() + " ";
    EXPECT_EQ(frames, "fx_magic@2,1! fx_magic@5,1! fx_magic@8,3! ");
    // The picture still shows the foe that falls.
    EXPECT_EQ(effect->sprites.at(1 * 11 + 2), std::optional<std::string>("monster_imp"));
    // The serial no longer finds the fallen imp, and its 7 xp alone are in the pool. The other two
    // keep their order in the list.
    EXPECT_EQ(fight().foe(first), nullptr);
    EXPECT_EQ(fight().xpPool, 7);
    EXPECT_EQ(foeCells(), (std::vector<std::string>{"5,1", "8,3"}));
    EXPECT_EQ(fight().foes[0].hp, 19);

    // One roll per foe, in their order.
    const std::uint32_t before = game->rng.state();
    // Without a set power the blow is rolled, 16 at the most, so both foes with 19 survive and the
    // two draws are the damage rolls alone.
    cast("damage_all");
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 2);

    fight().foes.clear();
    freshLog();
    cast("damage_all");
    EXPECT_EQ(lastLine(), "No effect!");
    EXPECT_EQ(sounds(), std::vector<std::string>{});
}

TEST_F(FightCasting, SleepAll) {
    // Undead, bosses and foes already asleep are passed over without a draw, and the message
    // counts those newly put to sleep: of imp asleep, lich, imp and imp, two are counted although
    // three sleep in the end. A chance of 100 or 0 is settled without the generator; at 50 there
    // is one draw for each imp and none for the zombie.
    struct Case {
        const char* what;
        std::vector<const char*> foes;
        bool firstAsleep;
        std::int64_t pct;
        const char* line;
        std::vector<bool> asleep;
        int draws;
    } const cases[] = {
        {"two undead", {"zombie", "zombie"}, false, 100, "No effect!", {false, false}, 0},
        {"one ordinary foe", {"imp"}, false, 100, "1 foe sleeps!", {true}, 0},
        {"three of which a boss and a sleeper",
         {"imp", "lich", "imp", "imp"},
         true,
         100,
         "2 foes sleep!",
         {true, false, true, true},
         0},
        {"never below 1", {"imp", "imp"}, false, 0, "No effect!", {false, false}, 0},
        {"one draw per foe tried", {"imp", "zombie", "imp"}, false, 50, nullptr, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = foesModule();
        m.rules["constants"] = Json{{"sleepSpellPct", c.pct}};
        start(m);
        readyFight();
        std::int64_t column = 0;
        for (const char* id : c.foes)
            addFoe(id, column++, 1);
        // Written for the first foe in all cases, so the list of foes must not be empty.
        fight().foes[0].asleep = c.firstAsleep;
        freshLog();
        const std::uint32_t before = game->rng.state();
        cast("sleep_all");
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        // At 50 percent the outcome depends on the rolls, so that case has no line to compare and
        // ends with its count of draws.
        if (c.line == nullptr) continue;
        EXPECT_EQ(lastLine(), c.line);
        for (std::size_t i = 0; i < c.asleep.size(); ++i)
            EXPECT_EQ(fight().foes[i].asleep, c.asleep[i]) << i;
    }
}

TEST_F(FightCasting, RepelUndeadDrivesThemOffWithoutExperience) {
    TestModule m = foesModule();
    // At 100 percent no foe it can affect withstands it. Both zombies leave; the imp is not undead
    // and the lich, though undead, is a boss, so these two stay and a second cast finds nobody to
    // drive off.
    m.rules["constants"] = Json{{"repelUndeadPct", 100}};
    start(m);
    readyFight();
    addFoe("zombie", 1, 1);
    addFoe("imp", 2, 1);
    addFoe("lich", 3, 1);
    addFoe("zombie", 4, 1);
    freshLog();
    cast("repel_undead");
    EXPECT_EQ(logFrom(1), "Zombie flees!|Zombie flees!");
    EXPECT_EQ(foeCells(), (std::vector<std::string>{"2,1", "3,1"}));
    // A foe driven off is removed like a killed one but adds nothing to the pool; two zombies
    // killed would have made it 18.
    EXPECT_EQ(fight().xpPool, 0);

    freshLog();
    cast("repel_undead");
    EXPECT_EQ(lastLine(), "No effect!");
}

TEST_F(FightCasting, NegateProtectAndQuick) {
    start(foesModule());
    readyFight();
    freshLog();
    cast("negate");
    EXPECT_TRUE(fight().negated);
    // Repeated casts add to what is left instead of starting over. Protect without power gives 2,
    // so two casts make 4 and power 5 makes 9; quick gives 6, and power 3 brings it to 9.
    cast("protect");
    cast("protect");
    EXPECT_EQ(fight().protect, 4);
    cast("protect", 5);
    EXPECT_EQ(fight().protect, 9);
    cast("quick");
    EXPECT_EQ(fight().quick, 6);
    cast("quick", 3);
    EXPECT_EQ(fight().quick, 9);
    EXPECT_EQ(logFrom(1), "Magic negated!|Protected!|Protected!|Protected!|Quickness!|Quickness!");
    EXPECT_EQ(sounds(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillmoor::testing

namespace quillmoor::testing {
namespace {

// ----------------------------------------------------------------------
// In dungeons

class DungeonCasting : public Casting {
  protected:
    // The crypt: two levels of 3 by 3; a fire field in the middle of the
    // first and a wall in the middle of the second.
    static TestModule cryptModule() {
        // The fire field of level 0 and the wall of level 1 share the cell (1, 1), so going up or
        // down there meets one or the other. The reference points into m, so the legend entry and
        // the second level become part of the module that is returned.
        TestModule m = castModule();
        Json& crypt = m.dungeon("crypt", {"...", ".f.", "..."});
        crypt["legend"]["f"] = "field_fire";
        crypt["levels"].push_back(Json{{"rows", {"...", ".#.", "..."}}});
        spell(m, "dispel", "X", "dispel", json(R"({"target": "direction"})"));
        spell(m, "peer", "V", "view");
        spell(m, "up", "U", "ascend");
        spell(m, "down", "D", "descend");
        spell(m, "out", "O", "xit");
        return m;
    }
    // Does not clear the log, so a test that compares the log from its start calls freshLog
    // afterwards.
    void enter(std::int64_t atX, std::int64_t atY, Direction facing, std::int64_t level = 0) {
        game->_enterDungeon("crypt", {.at = GridPoint{atX, atY}, .facing = facing, .level = level});
    }
};

TEST_F(DungeonCasting, ADirectionCountsFromTheFacing) {
    start(cryptModule());
    enter(1, 2, Direction::east);
    ready("dispel", 2);
    freshLog();
    // Facing east, west is the party's left: north, where the field burns.
    keys("C1X");
    // The key is read relative to the party, but the log prints the direction as pressed. From (1,
    // 2) facing east, "West" reaches (1, 1); "North" in the second cast means ahead, the plain
    // floor at (2, 2).
    press(DirectionInput{Direction::west});
    EXPECT_EQ(logText(), "¢Cast|Player:1|Spell:X|Dispel|Dir:West|Dispelled!||¢");
    EXPECT_EQ(game->dungeon->instance->cellAt(0, 1, 1), "floor");

    // Nothing more to dispel ahead (east).
    keys("C1X");
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logFrom(lines().size() - 3), "No effect!||" + kPrompt);
    // Both casts took a turn, the one without effect included.
    EXPECT_EQ(game->turn, 2);
}

TEST_F(DungeonCasting, DispelWrapsOverTheLevelsEdge) {
    start(cryptModule());
    enter(1, 0, Direction::north);
    // North of the top row is the bottom row, and the field is not there;
    // from the bottom row south it is the top row.
    EXPECT_FALSE(game->_dispel(Direction::north));
    // The cell (1, 2) is two rows south of the party at (1, 0), so clearing it by a dispel to the
    // north is possible only by wrapping. A sleep field is dispelled just as fire is.
    game->dungeon->instance->setCell(0, 1, 2, "field_sleep");
    EXPECT_TRUE(game->_dispel(Direction::north));
    EXPECT_EQ(game->dungeon->instance->cellAt(0, 1, 2), "floor");
}

TEST_F(DungeonCasting, LightAscendDescendAndXit) {
    start(cryptModule());
    enter(0, 0, Direction::east);
    ready("glow", 1);
    freshLog();
    keys("C1L");
    EXPECT_EQ(logFrom(3), "Glow|Light!||" + kPrompt);
    EXPECT_EQ(game->party.light, 199) << "the cast's own turn burns one";

    ready("down", 2);
    // From (0, 0) the cell below is open floor, so the party arrives at the same x and y one level
    // down. The sounds cover both casts since the log was cleared: "portal" belongs to the change
    // of level, not to Glow.
    keys("C1D");
    EXPECT_EQ(game->dungeon->level, 1);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"spell", "spell", "portal"}));
    // Up from level 1 in the middle, under the field: a field is no wall.
    game->dungeon->x = 1;
    // The party is put by hand onto the wall cell of level 1, because only the target cell
    // matters: the way up leads to (1, 1) on level 0. This also sets up the next cast, whose
    // target is that same wall.
    game->dungeon->y = 1;
    ready("up", 2);
    keys("C1U");
    EXPECT_EQ(game->dungeon->level, 0);
    // Down again onto the wall of level 1 fails.
    keys("C1D");
    EXPECT_EQ(game->dungeon->level, 0);
    EXPECT_EQ(logFrom(lines().size() - 3), "Failed!||" + kPrompt);

    ready("out", 1);
    // Leaving clears the dungeon state, so nothing may be read through game->dungeon after this;
    // the party is back on the town map.
    keys("C1O");
    EXPECT_FALSE(game->dungeon.has_value());
    EXPECT_EQ(game->mapInstance->def->id, "town");
    EXPECT_NE(logText().find("Out|Leaving...||"), std::string::npos) << logText();
}

TEST_F(DungeonCasting, TheViewNeedsNoGem) {
    TestModule m = cryptModule();
    // The rule asks for an item when peering, and the party is given none here. Both casts must
    // open a view all the same, paid with the mixture.
    m.rules["peerNeedsItem"] = true;
    start(m);
    ready("peer", 2);
    keys("C1V");
    ASSERT_NE(game->peer, nullptr);
    EXPECT_EQ(game->peer->kind, "tiles");
    EXPECT_EQ(game->turn, 1);
    press(kPassInput);  // closes the view
    EXPECT_EQ(game->peer, nullptr);

    // The same spell picks its picture by place: map tiles in the town, the level in the crypt.
    // The second cast takes the last mixture.
    enter(0, 0, Direction::east);
    keys("C1V");
    ASSERT_NE(game->peer, nullptr);
    EXPECT_EQ(game->peer->kind, "dungeon");
    EXPECT_TRUE(game->party.mixtures.empty());
}

}  // namespace
}  // namespace quillmoor::testing
