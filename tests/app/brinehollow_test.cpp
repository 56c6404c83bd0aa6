// The built-in module as it ships: it loads cleanly, uses every feature of
// the engine, draws every thing it shows with its own or the base art, plays
// music of its own in every situation, and its first steps look the same
// whatever the game's seed (the smoke test
// compares the real program's frames with frames painted apart from it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "audio/mixer_audio_service.h"
#include "audio/sdl_mixer_engine.h"
#include "data/dungeon_records.h"
#include "data/list_records.h"
#include "data/text.h"
#include "engine/game/game.h"
#include "engine/systems/conversation.h"
#include "engine/systems/inventory.h"
#include "engine/systems/shop_catalog.h"
#include "render/hud_painter.h"
#include "tests/app/builtin_module.h"
#include "toolkit/debug_console.h"
#include "toolkit/main_thread.h"

namespace quillmoor {
namespace {

using testing::BuiltinModule;

TEST(Brinehollow, LoadsWithoutAnErrorOrWarningAndIsListedFirst) {
    BuiltinModule builtin;
    EXPECT_TRUE(builtin.resources->playable());
    EXPECT_TRUE(builtin.resources->report.errors.empty()) << builtin.resources->report.toString();
    EXPECT_TRUE(builtin.resources->report.warnings.empty()) << builtin.resources->report.toString();
    ASSERT_FALSE(builtin.app->bundled.empty());
    EXPECT_EQ(builtin.app->bundled.front().location, AppBase::kBuiltinModule);
    EXPECT_EQ(builtin.app->bundled.front().title, "Brinehollow");
    EXPECT_EQ(builtin.app->bundled.front().byline, "A tale of the salt coast");
}

// --- Every action list of the module, with where it stands ---------------

void eachActionList(const GameModule& module,
                    const std::function<void(const std::string&, const Actions&)>& visit) {
    for (const auto& [id, item] : module.items)
        visit("items[" + id + "].use", item.use);
    for (const auto& [mapId, map] : module.maps) {
        for (const EventDef& event : map.events)
            visit("maps/" + mapId + " event", event.actions);
        for (const NpcDef& npc : map.npcs) {
            for (const Topic& topic : npc.topics) {
                visit("npcs[" + npc.id + "]", topic.actions);
                if (topic.yes) visit("npcs[" + npc.id + "] yes", topic.yes->actions);
                if (topic.no) visit("npcs[" + npc.id + "] no", topic.no->actions);
            }
        }
    }
    for (const auto& [dungeonId, dungeon] : module.dungeons) {
        for (const DungeonRoom& room : dungeon.rooms) {
            for (const EventDef& event : room.events)
                visit("rooms[" + room.id + "] event", event.actions);
        }
    }
    for (const auto& [sceneId, scene] : module.cutscenes)
        visit("cutscenes[" + sceneId + "].then", scene.then);
}

// Every action of the lists, the branches of "if" included.
void eachAction(const GameModule& module, const std::function<void(const Json&)>& visit) {
    std::function<void(const Json&)> walk = [&](const Json& action) {
        if (!action.is_object()) return;
        visit(action);
        for (const char* branch : {"then", "else"}) {
            if (action.contains("if") && action.contains(branch) && action[branch].is_array()) {
                for (const Json& inner : action[branch])
                    walk(inner);
            }
        }
    };
    eachActionList(module, [&](const std::string&, const Actions& actions) {
        for (const Json& action : actions)
            walk(action);
    });
}

// What the module must use, so that an edit cannot drop a feature unseen;
// each feature the module leaves out stands in the exceptions with its reason.
TEST(Brinehollow, UsesEveryFeatureOfTheEngine) {
    BuiltinModule builtin;
    const GameModule& module = *builtin.resources->module;

    // Feature by feature, why the module leaves it out (none does now).
    const std::map<std::string, std::string> exceptions = {};
    std::set<std::string> found;
    std::set<std::string> wanted;
    auto want = [&](const std::string& group, auto&& names) {
        for (const auto& name : names)
            wanted.insert(group + " " + std::string(name));
    };

    // Tile specials: on a tile that some map draws.
    want("special", kTileSpecials);
    for (const auto& [mapId, map] : module.maps) {
        for (const auto& [key, tileId] : map.grid.legend()) {
            const TileDef* tile = module.tiles.find(tileId);
            if (tile != nullptr && tile->special) found.insert("special " + *tile->special);
        }
    }

    // Shops that someone keeps or an action opens, their kinds and services.
    want("shop", kShopKinds);
    want("service", std::vector<std::string>{"per25", "room", "cure", "heal", "resurrect", "meal",
                                             "tip", "horse"});
    std::set<std::string> openedShops;
    for (const auto& [mapId, map] : module.maps) {
        for (const NpcDef& npc : map.npcs) {
            if (npc.shop) openedShops.insert(*npc.shop);
        }
    }
    eachAction(module, [&](const Json& action) {
        if (action.contains("shop") && action["shop"].is_string())
            openedShops.insert(action["shop"].get<std::string>());
    });
    for (const std::string& shopId : openedShops) {
        const ShopDef* shop = module.shops.find(shopId);
        ASSERT_NE(shop, nullptr) << shopId;
        found.insert("shop " + shop->kind);
        for (const auto& [key, price] : shop->prices)
            found.insert("service " + key);
    }

    // Vehicles: parked on a map, placed by an action, or sold by a stable.
    want("transport", std::vector<std::string>{"horse", "ship", "balloon"});
    for (const auto& [mapId, map] : module.maps) {
        for (const MapObject& object : map.objects) {
            if (object.type != "chest") found.insert("transport " + object.type);
        }
    }
    if (found.contains("shop stable")) found.insert("transport horse");

    // Action verbs, "if" among them.
    want("verb", std::vector<std::string>{"set", "add", "give", "take", "message", "sound", "music",
                                          "teleport", "join", "level_up", "heal", "cure", "xp",
                                          "combat", "set_tile", "end_game", "shop", "remove_npc",
                                          "vehicle", "read", "cutscene", "leave", "if"});
    eachAction(module, [&](const Json& action) {
        for (const auto& [key, value] : action.items()) {
            if (wanted.contains("verb " + key)) found.insert("verb " + key);
        }
        if (action.contains("vehicle") && action["vehicle"].contains("kind"))
            found.insert("transport " + action["vehicle"]["kind"].get<std::string>());
    });

    // Spell effects, each of a spell that can be mixed.
    want("effect", kSpellEffects);
    for (const auto& [spellId, spell] : module.spells) {
        EXPECT_FALSE(spell.reagents.empty()) << spellId;
        found.insert("effect " + spell.effect);
    }

    // Dungeon cells: drawn on some level.
    want("cell", kDungeonCellTypes);
    for (const auto& [dungeonId, dungeon] : module.dungeons) {
        for (const Grid& level : dungeon.levels) {
            for (std::int64_t y = 0; y < level.height(); ++y) {
                for (std::int64_t x = 0; x < level.width(); ++x) {
                    if (const std::string* type = level.idAt(x, y)) found.insert("cell " + *type);
                }
            }
        }
    }

    for (const std::string& feature : wanted) {
        if (exceptions.contains(feature)) {
            EXPECT_FALSE(found.contains(feature))
                << feature << " is used now: take it off the exceptions";
        } else {
            EXPECT_TRUE(found.contains(feature)) << feature << " is not used by the module";
        }
    }
    for (const auto& [feature, reason] : exceptions) {
        EXPECT_TRUE(wanted.contains(feature)) << feature << " is no feature";
        EXPECT_FALSE(reason.empty());
    }
}

TEST(Brinehollow, EveryThingItShowsHasItsOwnPicture) {
    BuiltinModule builtin;
    const GameModule& module = *builtin.resources->module;
    const ImageStore& images = *builtin.resources->images;
    const toolkit::Image& fallback = images.fallback();

    std::set<std::string> tiles;
    auto gridTiles = [&](const Grid& grid) {
        for (std::int64_t y = 0; y < grid.height(); ++y)
            for (std::int64_t x = 0; x < grid.width(); ++x)
                if (const std::string* id = grid.idAt(x, y)) tiles.insert(*id);
    };
    for (const auto& [mapId, map] : module.maps)
        gridTiles(map.grid);
    for (const auto& [arenaId, arena] : module.arenas)
        gridTiles(arena.grid);
    for (const auto& [dungeonId, dungeon] : module.dungeons)
        for (const DungeonRoom& room : dungeon.rooms)
            gridTiles(room.grid);
    for (const auto& [tileId, tile] : module.tiles)
        if (tile.opensTo) tiles.insert(*tile.opensTo);

    std::set<std::string> sprites = {"party", "horse_east", "horse_west", "ship_north", "ship_east",
                                     "ship_south", "ship_west", "balloon"};
    std::set<std::string> pictures;
    for (const auto& [mapId, map] : module.maps)
        for (const NpcDef& npc : map.npcs)
            sprites.insert(npc.sprite);
    for (const auto& [classId, cls] : module.classes)
        sprites.insert(cls.sprite);
    for (const auto& [monsterId, monster] : module.monsters)
        sprites.insert(monster.sprite);
    for (const auto& [sceneId, scene] : module.cutscenes) {
        for (const CutsceneActor& actor : scene.actors) {
            if (actor.sprite) sprites.insert(*actor.sprite);
            if (actor.portrait) pictures.insert(*actor.portrait);
        }
        std::function<void(const Json&)> step = [&](const Json& s) {
            if (s.contains("portrait") && s["portrait"].is_string() &&
                !s["portrait"].get<std::string>().empty())
                pictures.insert(s["portrait"].get<std::string>());
            if (s.contains("set_tile")) tiles.insert(s["set_tile"]["tile"].get<std::string>());
            if (s.contains("together"))
                for (const Json& inner : s["together"])
                    step(inner);
        };
        for (const Json& s : scene.steps)
            step(s);
    }
    eachAction(module, [&](const Json& action) {
        if (action.contains("read") && action.contains("image"))
            pictures.insert(action["image"].get<std::string>());
        if (action.contains("set_tile")) tiles.insert(action["set_tile"]["tile"].get<std::string>());
    });

    for (const std::string& id : tiles) {
        const TileDef* tile = module.tiles.find(id);
        ASSERT_NE(tile, nullptr) << id;
        EXPECT_NE(&images.get("tiles", tile->image), &fallback) << "tile " << tile->image;
    }
    for (const std::string& id : sprites)
        EXPECT_NE(&images.sprite(id), &fallback) << "sprite " << id;
    for (const std::string& id : pictures)
        EXPECT_NE(&images.get("pictures", id), &fallback) << "picture " << id;
    for (const auto& [dungeonId, dungeon] : module.dungeons) {
        ASSERT_TRUE(dungeon.textures) << dungeonId;
        for (const char* face : {"wall", "door", "floor", "ceiling"})
            EXPECT_TRUE(images.exists(*dungeon.textures + "_" + face)) << *dungeon.textures << face;
    }
}

// Every music cue the module names anywhere: by situation, for its endings,
// on its maps and in its dungeons, in its cutscenes and by its actions.
std::set<std::string> musicCues(const GameModule& module) {
    std::set<std::string> cues;
    auto add = [&](const std::optional<std::string>& cue) {
        if (cue && !cue->empty()) cues.insert(*cue);
    };
    for (const auto& [situation, cue] : module.info.music)
        add(cue);
    for (const auto& [id, ending] : module.info.endings)
        add(ending.music);
    for (const auto& [mapId, map] : module.maps)
        add(map.music);
    for (const auto& [dungeonId, dungeon] : module.dungeons)
        add(dungeon.music);
    for (const auto& [sceneId, scene] : module.cutscenes) {
        add(scene.music);
        for (const Json& step : scene.steps) {
            if (step.contains("music") && step["music"].is_string())
                add(step["music"].get<std::string>());
        }
    }
    eachAction(module, [&](const Json& action) {
        if (action.contains("music") && action["music"].is_string())
            add(action["music"].get<std::string>());
    });
    return cues;
}

// The real mixer on SDL's dummy driver with the audio service over it,
// started, and the debug console's lines caught until it is dropped.
struct RealMixer {
    explicit RealMixer(const BuiltinModule& builtin)
        : main((setenv("SDL_AUDIODRIVER", "dummy", 1),
                std::make_shared<toolkit::ManualMainThread>())),
          engine(std::make_shared<SdlMixerEngine>(builtin.app->assets, main)),
          service(engine, builtin.app->assets),
          previous(
              toolkit::setDebugSink([this](std::string_view line) { lines.emplace_back(line); })) {
        service.init();
    }
    ~RealMixer() {
        service.dispose();
        toolkit::setDebugSink(previous);
    }
    RealMixer(const RealMixer&) = delete;
    RealMixer& operator=(const RealMixer&) = delete;

    std::shared_ptr<toolkit::ManualMainThread> main;
    std::shared_ptr<SdlMixerEngine> engine;
    MixerAudioService service;
    std::vector<std::string> lines;
    std::function<void(std::string_view)> previous;
};

// The music is the module's own, made at build time: every situation the
// engine asks about has a track, every track the module names is in its
// folder, loads through the real mixer as music within the audio service's
// file limit, and plays; the title's starts through the audio service as the
// play screen asks for it.
TEST(Brinehollow, EveryMusicItNamesIsItsOwnAndPlaysThroughTheMixer) {
    BuiltinModule builtin;
    const GameModule& module = *builtin.resources->module;
    for (const char* situation : {"title", "world", "town", "dungeon", "combat", "sailing"}) {
        const std::string* cue = module.info.music.find(situation);
        EXPECT_TRUE(cue != nullptr && !cue->empty()) << situation;
    }
    ASSERT_EQ(module.info.endings.size(), 2u);
    for (const auto& [id, ending] : module.info.endings) {
        EXPECT_TRUE(ending.music) << id;
        EXPECT_NE(module.info.music.find(id), nullptr) << id;
    }
    const std::set<std::string> cues = musicCues(module);
    ASSERT_GE(cues.size(), 8u);

    RealMixer mixer(builtin);
    const auto& main = mixer.main;
    const auto& engine = mixer.engine;
    MixerAudioService& service = mixer.service;
    ASSERT_TRUE(service.ready());
    const std::unordered_set<std::string> appAssets(builtin.app->assets->names().begin(),
                                                    builtin.app->assets->names().end());
    for (const std::string& cue : cues) {
        const std::optional<ResolvedAudio> found = resolveAudio(
            appAssets, "music", cue, builtin.resources->source.get(), module.info.theme);
        ASSERT_TRUE(found && found->fromModule) << cue << " is not in the module";

        std::optional<SoundLoad> decoded;
        const SharedBytes bytes = builtin.resources->source->readBytes(found->path).get();
        engine->loadFile([bytes](std::uint64_t) { return FileRead{.bytes = bytes}; }, cue,
                         {.use = SoundUse::music,
                          .fileBytes = MixerAudioService::kMaxMusicFileBytes},
                         [&](SoundLoad load) { decoded = std::move(load); });
        ASSERT_TRUE(main->runUntil([&] { return decoded.has_value(); })) << cue;
        ASSERT_NE(decoded->sound, 0u) << cue << ": " << decoded->error;
        const std::optional<VoiceHandle> voice = engine->play(decoded->sound, 0.5, true);
        ASSERT_TRUE(voice) << cue;
        EXPECT_TRUE(engine->isValid(*voice)) << cue;
        engine->free(decoded->sound);
    }

    service.setModule(builtin.resources->source, module.info.theme);
    service.playMusic(*module.info.music.find("title"));
    ASSERT_TRUE(main->runUntil([&] { return service.musicHandle().has_value(); }));
    EXPECT_TRUE(engine->isValid(*service.musicHandle()));
    service.dispose();
    EXPECT_TRUE(mixer.lines.empty()) << mixer.lines.front();
}

// --- What the player reads and types ----------------------------------------

// A name the side panel shows is a name the player can type to use the item,
// and so is the full name the shops show, whatever else the party carries.
TEST(Brinehollow, EveryItemAnswersToTheNamesItsListsShow) {
    BuiltinModule builtin;
    const GameModule& module = *builtin.resources->module;
    Game game(builtin.resources->module, 1, builtin.app->settings);
    for (const auto& [id, item] : module.items)
        game.party.items.put(id, 1);
    for (const auto& [id, item] : module.items) {
        EXPECT_EQ(game.matchItem(item.shortName), id) << item.shortName;
        EXPECT_EQ(game.matchItem(item.name), id) << item.name;
    }
}

// Every text the module gives a place of fixed width fits there whole: the
// location label (the names of maps and dungeons, the titles of scenes), the
// side panel (its title and the lines of the item pages, the mixtures, the
// shops and the member sheets), the roster (any name a member can have, at
// the most hit points a member can reach), the load page's line of where a
// game was saved, the reader's title and the ending's.
TEST(Brinehollow, EveryTextFitsWhereItIsShown) {
    BuiltinModule builtin;
    const GameModule& module = *builtin.resources->module;
    const ScreenLayout& layout = builtin.resources->layout;
    Game game(builtin.resources->module, 1, builtin.app->settings);
    auto fits = [](const std::string& where, const std::string& text, int room) {
        EXPECT_LE(utf16Length(text), std::size_t(room)) << where << ": \"" << text << "\"";
    };

    const int location = layout.location().cols;
    std::vector<std::string> places;
    for (const auto& [id, map] : module.maps)
        places.push_back(map.name);
    for (const auto& [id, dungeon] : module.dungeons)
        places.push_back(dungeon.name);
    for (const std::string& place : places)
        fits("location", place, location);
    for (const auto& [id, scene] : module.cutscenes) {
        if (scene.title) fits("location of the scene " + id, *scene.title, location);
        for (const SceneActor& actor : game._castOf(scene))
            fits("panel title, speaker of " + id, actor.name, layout.rosterTitle().cols);
    }

    const int panel = layout.roster().cols;
    Counts everything;
    for (const auto& [id, item] : module.items)
        everything.put(id, 99);
    Counts mixtures;
    for (const auto& [id, spell] : module.spells)
        mixtures.put(id, 99);
    for (const std::string_view kind : {"weapon", "armour", "consumable", "special", "reagent"}) {
        for (const bool lettered : {true, false})
            for (const std::string& line : Inventory::lines(module, kind, everything, lettered))
                fits("panel", line, panel);
    }
    for (const std::string& line : Inventory::mixtureLines(module, mixtures))
        fits("mixtures", line, panel);
    for (const auto& [id, shop] : module.shops) {
        if (const auto lines = ShopCatalog(builtin.resources->module, shop).panel(everything))
            for (const std::string& line : *lines)
                fits("shop " + id, line, panel);
    }
    ASSERT_FALSE(game.party.members.empty());
    for (const auto& [id, item] : module.items) {
        if (item.kind == "weapon") game.party.members[0].weapon = id;
        if (item.kind == "armour") game.party.members[0].armour = id;
        for (const std::string& line : game.sheetLines(0, panel))
            fits("sheet", line, panel);
    }

    // Every name a member can have: the module's own, those of the people
    // who join, and one the player types as long as the module lets.
    std::vector<std::string> names(1,
                                   std::string(std::size_t(module.info.creation.nameLength), 'W'));
    for (const PartyMember& member : game.party.members)
        names.push_back(member.name);
    for (const auto& [mapId, map] : module.maps)
        for (const NpcDef& npc : map.npcs)
            if (npc.joinClass) names.push_back(npc.name);
    const std::int64_t mostHp = module.rules.maxLevel * module.rules.hpPerLevel;
    for (const std::string& name : names) {
        const std::string line = HudPainter::rosterLine(0, RosterEntry{name, mostHp, "G"}, panel);
        EXPECT_NE(line.find(name + " "), std::string::npos) << "roster: \"" << line << "\"";
    }

    // The load page, opened from the title, lists a save made in each place.
    auto saves = std::make_shared<MemorySaveStore>();
    ASSERT_LE(places.size(), std::size_t(saves->slotCount()));
    for (std::size_t slot = 0; slot < places.size(); ++slot) {
        const SaveSummary summary{.leader = "Kit",
                                  .className = "Mender",
                                  .place = places[slot],
                                  .level = 8,
                                  .savedAt = "2025-03-07 09:05"};
        saves->write(int(slot), Json{{"summary", summary.toJson()}}.dump());
    }
    GameOptions options;
    options.create = true;
    options.title = true;
    options.saves = saves;
    Game title(builtin.resources->module, 1, builtin.app->settings, std::move(options));
    title.handle(CharInput{"l"});
    const CellRect page = layout.creationText();
    const std::optional<std::vector<std::string>> load = title.pageLines(page.cols, page.rows);
    ASSERT_TRUE(load);
    for (const std::string& place : places) {
        EXPECT_TRUE(std::any_of(
            load->begin(), load->end(),
            [&](const std::string& line) { return line.find(place + " ") != std::string::npos; }))
            << "load page: " << place;
    }

    // The reader's box leaves three columns each side, and a blank inside.
    const int reader = layout.width() / 8 - 8;
    eachAction(module, [&](const Json& action) {
        if (action.contains("read") && action["read"].is_string())
            fits("reader title", action["read"].get<std::string>(), reader);
    });
    for (const auto& [id, ending] : module.info.endings)
        fits("ending " + id, ending.title, layout.creationTitle().cols);
}

// Whoever talks of a person or a place by name answers that name: the names
// of the module's people, maps, dungeons and scene actors that a person says
// (in the greeting, the job or a reply) are words that person answers.
TEST(Brinehollow, EveryoneAnswersTheNamesTheySay) {
    BuiltinModule builtin;
    const GameModule& module = *builtin.resources->module;
    // The last word of each name: Nettle of Old Nettle, Windhold of The Windhold.
    std::set<std::string> names;
    auto addName = [&](const std::string& name) {
        const std::size_t blank = name.find_last_of(' ');
        names.insert(blank == std::string::npos ? name : name.substr(blank + 1));
    };
    for (const auto& [mapId, map] : module.maps) {
        addName(map.name);
        for (const NpcDef& npc : map.npcs)
            addName(npc.name);
    }
    for (const auto& [id, dungeon] : module.dungeons)
        addName(dungeon.name);
    for (const auto& [id, scene] : module.cutscenes)
        for (const CutsceneActor& actor : scene.actors)
            if (actor.name) addName(*actor.name);

    for (const auto& [mapId, map] : module.maps) {
        for (const NpcDef& def : map.npcs) {
            std::vector<std::string> said = {def.greeting, def.job};
            for (const Topic& topic : def.topics) {
                said.push_back(topic.text);
                if (topic.yes) said.push_back(topic.yes->text);
                if (topic.no) said.push_back(topic.no->text);
            }
            std::set<std::string> named;
            for (const std::string& text : said) {
                std::string word;
                for (const char c : text + " ") {
                    if (std::isalpha(static_cast<unsigned char>(c))) {
                        word += c;
                        continue;
                    }
                    if (names.contains(word) && def.name.find(word) == std::string::npos)
                        named.insert(word);
                    word.clear();
                }
            }
            const auto person = std::make_shared<const NpcDef>(def);
            for (const std::string& name : named) {
                // A fresh talk for each name, every topic's condition met.
                LinkedSet<std::string> fired;
                Conversation talk(
                    person, [](const std::optional<std::string>&) { return true; }, fired);
                EXPECT_NE(talk.reply(name).lines, std::vector<std::string>{def.unknown})
                    << def.name << " names " << name << " but does not answer it";
            }
        }
    }
}

// The sound names written in the engine's sources as the arguments of its
// one way to queue a sound, _sfx: every string literal between the call's
// parentheses ("splash" and "step" of a choice between the two). A call that
// passes a name it was given (a module's sound action or scene step) has none.
std::set<std::string> engineSounds() {
    std::set<std::string> names;
    const std::string call = "_sfx(";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QUILLMOOR_ENGINE_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::size_t at = source.find(call); at != std::string::npos;
             at = source.find(call, at + 1)) {
            int depth = 1;
            for (std::size_t i = at + call.size(); i < source.size() && depth > 0; ++i) {
                if (source[i] == '(') ++depth;
                if (source[i] == ')') --depth;
                if (source[i] != '"') continue;
                const std::size_t end = source.find('"', i + 1);
                if (end == std::string::npos) break;
                names.insert(source.substr(i + 1, end - i - 1));
                i = end;
            }
        }
    }
    return names;
}

// Every sound the module names, by its actions and in its scenes.
std::set<std::string> moduleSounds(const GameModule& module) {
    std::set<std::string> names;
    eachAction(module, [&](const Json& action) {
        if (action.contains("sound") && action["sound"].is_string())
            names.insert(action["sound"].get<std::string>());
    });
    std::function<void(const Json&)> step = [&](const Json& s) {
        if (s.contains("sound") && s["sound"].is_string())
            names.insert(s["sound"].get<std::string>());
        if (s.contains("together") && s["together"].is_array())
            for (const Json& inner : s["together"])
                step(inner);
    };
    for (const auto& [sceneId, scene] : module.cutscenes)
        for (const Json& s : scene.steps)
            step(s);
    return names;
}

// No sound the game queues goes unheard for want of a file: each effect the
// engine asks for, and each the module names, is bundled (the engine's among
// the application's own effects) and loads through the audio service as the
// play screen plays it, without a line on the debug console.
TEST(Brinehollow, EverySoundTheEngineOrTheModuleQueuesIsBundledAndPlays) {
    BuiltinModule builtin;
    const GameModule& module = *builtin.resources->module;
    const std::set<std::string> engine = engineSounds();
    // The scan found the calls: the step on foot and the ship's.
    ASSERT_TRUE(engine.contains("step") && engine.contains("splash"));
    std::set<std::string> names = moduleSounds(module);
    ASSERT_FALSE(names.empty());
    const std::unordered_set<std::string> appAssets(builtin.app->assets->names().begin(),
                                                    builtin.app->assets->names().end());
    for (const std::string& name : engine) {
        EXPECT_TRUE(resolveAudio(appAssets, "sfx", name, nullptr, std::nullopt))
            << name << " is not among the application's sounds";
        names.insert(name);
    }

    RealMixer mixer(builtin);
    ASSERT_TRUE(mixer.service.ready());
    mixer.service.setModule(builtin.resources->source, module.info.theme);
    for (const std::string& name : names) {
        mixer.service.playSfx(name);
        const std::string key = "sfx/" + name;
        EXPECT_TRUE(mixer.main->runUntil([&] {
            const std::vector<std::string> held = mixer.service.cachedKeys();
            return std::find(held.begin(), held.end(), key) != held.end() || !mixer.lines.empty();
        })) << name;
    }
    mixer.service.dispose();
    EXPECT_TRUE(mixer.lines.empty()) << mixer.lines.front();
}

// What a player sees in the first steps, and what the smoke test compares:
// the view, the frame's texts and the log do not depend on the seed. (The
// wind may be drawn every turn, but the start lies in a town, where the
// frame shows no wind, and no person wanders within sight of it.)
TEST(Brinehollow, TheFirstStepsLookTheSameWhateverTheSeed) {
    BuiltinModule builtin;
    struct Seen {
        ViewGrid tiles;
        ViewGrid sprites;
        std::string frame;
        std::vector<std::string> log;
        bool operator==(const Seen&) const = default;
    };
    auto play = [&](std::int64_t seed) {
        Game game(builtin.resources->module, seed, builtin.app->settings);
        game.viewSize = builtin.resources->layout.mapTilesWide();
        game.log.setWidth(builtin.resources->layout.messages().cols);
        game.log.setRows(builtin.resources->layout.messages().rows);
        game.log.setPaged(true);
        std::vector<Seen> seen;
        auto look = [&] {
            const ViewGrid tiles = game.viewTiles();
            seen.push_back({tiles, game.viewSprites(tiles),
                            game.levelText() + "|" + game.locationText() + "|" +
                                game.coordXText() + "," + game.coordYText(),
                            game.log.tail(game.log.rows())});
        };
        look();
        for (Direction direction : {Direction::east, Direction::south, Direction::north,
                                    Direction::west, Direction::north, Direction::north,
                                    Direction::south, Direction::south}) {
            game.handle(DirectionInput{direction});
            look();
        }
        game.handle(PassInput{});
        look();
        EXPECT_EQ(game.turn, 9) << seed;
        return seen;
    };
    const std::vector<Seen> first = play(1);
    for (std::int64_t seed : {2, 12345, 987654321}) {
        const std::vector<Seen> other = play(seed);
        ASSERT_EQ(other.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(other[i], first[i]) << "seed " << seed << ", after input " << i;
    }
}

}  // namespace
}  // namespace quillmoor
