// The built-in module played from start to end, as a player would play it:
// every input goes through Game::handle, read from a script of commented
// lines (tests/app/brinehollow/*.txt). The scripts say what a player presses;
// the driver only does what a player does between the presses: it turns the
// log's "[MORE]" pages, lets a scene's timer run, presses a step again when
// slow ground or the wind held the party back, and fights out a fight it finds
// running after a line, as when a roaming monster or a hostile person attacks
// (a dungeon room's fight is the script's to fight, with "fight", "goto" and
// "leave"). A failing step names its line and shows the last lines of the log
// and where the party stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game/game.h"
#include "engine/systems/save_store.h"
#include "tests/app/builtin_module.h"

namespace quillmoor {
namespace {

constexpr std::int64_t kSeed = 20240611;

// Where the party is: the map and cell, or the dungeon, level and cell.
struct Place {
    std::string where;
    std::int64_t level = -1;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Place&) const = default;
};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// N, E, S or W in either case.
std::optional<Direction> directionOf(char c) {
    const std::size_t at = std::string_view("NESW").find(
        static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (at == std::string_view::npos) return std::nullopt;
    return directionAt(static_cast<std::int64_t>(at));
}

// What a save must bring back: the party, the variables and the place.
struct Snapshot {
    Party party;
    Json vars;
    Place place;
};

class Walkthrough {
  public:
    // A game as the boot screen makes one, from its title page (with a store
    // of the run's own for the save slots), or, for a scene alone, as the
    // scene test makes one: straight into play.
    explicit Walkthrough(const testing::BuiltinModule& builtin, bool fromTitle = true)
        : builtin_(builtin), fromTitle_(fromTitle) {
        _startGame();
    }

    Game& game() { return *game_; }
    int inputs() const { return inputs_; }
    // The words the player was shown on the way: the log's new lines, the
    // reader windows, the creation pages and the ending; what a reading
    // player's half hour is measured by.
    std::int64_t wordsShown() const { return words_; }
    // The music the screen would have played between the inputs.
    const std::set<std::string>& heard() const { return heard_; }

    // A scene started as the application's scene test starts one, then
    // watched to its end.
    bool playScene(const std::string& id) {
        line_ = 0;
        text_ = "scene " + id;
        game_->startCutscene(id);
        (void)game_->takeEvents();
        return send(PassInput{.idle = true}) && watchScenes() && closeReaders();
    }

    // Plays the script; false (with a failure recorded) at the first step
    // that goes wrong.
    bool play(const std::string& file) {
        std::ifstream in(file);
        if (!in) {
            ADD_FAILURE() << "cannot read " << file;
            return false;
        }
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (const std::size_t hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            const std::vector<std::string> parts = words(line);
            if (parts.empty()) continue;
            line_ = number;
            text_ = line;
            if (!step(parts)) return false;
            // To write, mend or balance a script: QUILLMOOR_WALK_TRACE=1
            // shows what each line did and what the party has left.
            if (std::getenv("QUILLMOOR_WALK_TRACE")) {
                const Place p = place();
                std::printf("%4d %-40s -> %s %lld (%lld,%lld) turn %lld, food %lld, gold %lld,",
                            number, line.c_str(), p.where.c_str(), static_cast<long long>(p.level),
                            static_cast<long long>(p.x), static_cast<long long>(p.y),
                            static_cast<long long>(game_->turn),
                            static_cast<long long>(game_->party.food),
                            static_cast<long long>(game_->party.gold));
                for (const PartyMember& member : game_->party.members)
                    std::printf(" %s L%lld %lld/%lld %s", member.name.c_str(),
                                static_cast<long long>(member.level),
                                static_cast<long long>(member.hp),
                                static_cast<long long>(member.maxHp), member.status.c_str());
                std::printf(", %lld words shown\n%s", static_cast<long long>(words_),
                            lastLines(6).c_str());
            }
        }
        return true;
    }

  private:
    // The screen's factory: a fresh game; the save store stays.
    void _startGame() {
        GameOptions options;
        if (fromTitle_) {
            options.create = true;
            options.title = true;
            options.canQuit = true;
            options.saves = saves_;
        }
        game_ = std::make_unique<Game>(builtin_.resources->module, kSeed, settings_,
                                       std::move(options));
        // The play screen's log: the layout's message area, paged.
        const CellRect messages = builtin_.resources->layout.messages();
        game_->viewSize = builtin_.resources->layout.mapTilesWide();
        game_->log.setWidth(messages.cols);
        game_->log.setRows(messages.rows);
        game_->log.setPaged(true);
    }

    // The game's events, as the screen carries them out: back to the title
    // is a fresh game, and what the old one held is kept to compare with what
    // a load brings back.
    void _takeEvents() {
        for (const GameEvent& event : game_->takeEvents()) {
            if (!std::holds_alternative<TitleEvent>(event)) continue;
            // After an ending the script is over: its game stays to be seen.
            if (game_->endingDone) return;
            left_ = Snapshot{game_->party, game_->vars.toJson(), place()};
            _startGame();
            return;
        }
    }

    // --- One line of the script ---------------------------------------------

    bool step(const std::vector<std::string>& parts) {
        const std::string& verb = parts[0];
        const std::vector<std::string> args(parts.begin() + 1, parts.end());
        bool ok = false;
        if (verb == "key") {
            ok = keys(args);
        } else if (verb == "say") {
            ok = say(args);
        } else if (verb == "go") {
            ok = go(args);
        } else if (verb == "pass") {
            const int count = args.empty() ? 1 : std::stoi(args[0]);
            ok = true;
            for (int i = 0; i < count && ok; ++i)
                ok = send(PassInput{});
        } else if (verb == "fight") {
            ok = fight(false);
        } else if (verb == "leave") {
            ok = args.size() == 1 && directionOf(args[0][0]) && leave(*directionOf(args[0][0]));
        } else if (verb == "goto") {
            ok = args.size() == 2 && reach(std::stoi(args[0]), std::stoi(args[1]));
        } else if (verb == "read") {
            ok = closeReaders();
        } else if (verb == "scene") {
            ok = watchScenes();
        } else if (verb == "finish") {
            ok = finish();
        } else if (verb == "expect") {
            ok = expect(args);
        } else {
            return fail("unknown command " + verb);
        }
        if (!ok) return fail("the step did not go as written");
        // A roaming monster that caught the party between steps is fought
        // out before the next line, as a player would.
        return ambush();
    }

    // Raw inputs: a character each, or <enter>, <esc>, <space>, <back>,
    // and the arrows <n>, <e>, <s>, <w>.
    bool keys(const std::vector<std::string>& tokens) {
        for (const std::string& token : tokens) {
            GameInput input;
            if (token == "<enter>") {
                input = ConfirmInput{};
            } else if (token == "<esc>") {
                input = CancelInput{};
            } else if (token == "<space>") {
                input = PassInput{};
            } else if (token == "<back>") {
                input = BackspaceInput{};
            } else if (token.size() == 3 && token.front() == '<' && token.back() == '>' &&
                       directionOf(token[1])) {
                input = DirectionInput{*directionOf(token[1])};
            } else if (token.size() == 1) {
                input = CharInput{token};
            } else {
                return fail("unknown key " + token);
            }
            if (!send(input)) return false;
        }
        return true;
    }

    // A typed answer: the letters, a blank as Space, then Enter.
    bool say(const std::vector<std::string>& args) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0 && !send(PassInput{})) return false;
            for (char c : args[i]) {
                if (!send(CharInput{std::string(1, c)})) return false;
            }
        }
        return send(ConfirmInput{});
    }

    // Steps on a map or in a dungeon ("go E3 N2" or "go EEENN"): each step
    // is pressed until the party has moved, again after slow progress, a
    // ship's turn, a person in the way or a fight.
    bool go(const std::vector<std::string>& args) {
        for (const std::string& arg : args) {
            std::size_t i = 0;
            while (i < arg.size()) {
                const std::optional<Direction> d = directionOf(arg[i]);
                if (!d) return fail(std::string("not a direction: ") + arg[i]);
                std::size_t j = i + 1;
                while (j < arg.size() && std::isdigit(static_cast<unsigned char>(arg[j])))
                    ++j;
                const int count = j > i + 1 ? std::stoi(arg.substr(i + 1, j - i - 1)) : 1;
                for (int k = 0; k < count; ++k) {
                    if (!stepOnce(*d)) return false;
                }
                i = j;
            }
        }
        return true;
    }

    bool stepOnce(Direction d) {
        int blocked = 0;
        for (int attempt = 0; attempt < 40; ++attempt) {
            const Place before = place();
            if (!send(DirectionInput{d})) return false;
            if (game_->combat && !game_->combat->room && !fight(true)) return false;
            if (!(place() == before)) return true;
            if (lastLines(3).find("Blocked!") != std::string::npos) {
                // A closed door is opened; a person or a roaming monster in
                // the way is waited for, or fought when it attacks.
                if (!game_->dungeon && game_->mapInstance) {
                    const TileDef* tile =
                        game_->tileDef(game_->mapInstance->tileAt(game_->x + dx(d), game_->y + dy(d)));
                    if (tile != nullptr && tile->special == "door") {
                        if (!send(CharInput{"o"}) || !send(DirectionInput{d})) return false;
                        continue;
                    }
                }
                if (++blocked > 12) return fail("blocked");
                if (!send(PassInput{})) return false;
                continue;
            }
            // Slow ground, a ship that turned first, the wind: press again.
        }
        return fail("the party never got to move");
    }

    // --- Fights ----------------------------------------------------------------

    // Every member acts as a player would: strikes or shoots at a foe in
    // reach, else walks toward the nearest. Until the foes are gone, or, with
    // toTheEnd, until the fight is over.
    bool fight(bool toTheEnd) {
        for (int round = 0; round < 600; ++round) {
            const std::shared_ptr<Combat> c = game_->combat;
            if (!c) return true;
            if (c->foes.empty()) return toTheEnd ? leave(game_->party.facing) : true;
            if (c->actor < 0) {
                if (!send(PassInput{})) return false;
                continue;
            }
            const GridPoint* at = c->positions.find(c->actor);
            if (at == nullptr) {
                if (!send(PassInput{})) return false;
                continue;
            }
            if (std::optional<Direction> shot = inReach(*c, *at)) {
                if (!send(CharInput{"a"}) || !send(DirectionInput{*shot})) return false;
                continue;
            }
            // The first step of the shortest way to a cell from which a foe
            // is in reach; a member with no way passes.
            const std::optional<Direction> way = firstStep(*c, *at, [&](GridPoint cell) {
                return inReach(*c, cell).has_value();
            });
            if (!send(way ? GameInput{DirectionInput{*way}} : GameInput{PassInput{}})) return false;
        }
        return fail("the fight never ended");
    }

    // A breadth-first search over the free walkable cells of the arena.
    std::optional<Direction> firstStep(const Combat& c, GridPoint from,
                                       const std::function<bool(GridPoint)>& goal) {
        std::vector<std::optional<Direction>> first(kArenaSide * kArenaSide);
        std::vector<bool> seen(kArenaSide * kArenaSide, false);
        std::vector<GridPoint> queue{from};
        seen[std::size_t(arenaKey(from.x, from.y))] = true;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const GridPoint cell = queue[i];
            const std::optional<Direction> via = first[std::size_t(arenaKey(cell.x, cell.y))];
            if (i > 0 && goal(cell)) return via;
            for (Direction d : {Direction::north, Direction::east, Direction::south, Direction::west}) {
                const GridPoint next{cell.x + dx(d), cell.y + dy(d)};
                if (!freeCell(c, next.x, next.y)) continue;
                const auto key = std::size_t(arenaKey(next.x, next.y));
                if (seen[key]) continue;
                seen[key] = true;
                first[key] = i == 0 ? std::optional<Direction>(d) : via;
                queue.push_back(next);
            }
        }
        return std::nullopt;
    }

    // The direction of a foe the acting member could hit standing on the cell.
    std::optional<Direction> inReach(const Combat& c, GridPoint at) {
        const PartyMember& member = game_->party.members[std::size_t(c.actor)];
        std::int64_t range = 1;
        if (member.weapon) {
            if (const ItemDef* weapon = game_->module->items.find(*member.weapon))
                range = weapon->range;
        }
        for (Direction d : {Direction::north, Direction::east, Direction::south, Direction::west}) {
            for (std::int64_t i = 1; i <= range; ++i) {
                const std::int64_t x = at.x + dx(d) * i, y = at.y + dy(d) * i;
                if (!onArena(x, y)) break;
                if (c.foeAt(x, y) != nullptr) return d;
                const std::optional<std::int64_t> member = c.memberAt(x, y);
                if (member && *member != c.actor) break;
                const TileDef* tile = game_->tileDef(tileAt(c, x, y));
                if (tile != nullptr && tile->flags.has("opaque")) break;
            }
        }
        return std::nullopt;
    }

    static std::optional<std::string> tileAt(const Combat& c, std::int64_t x, std::int64_t y) {
        const std::string* id = c.tileAt(x, y);
        return id ? std::optional<std::string>(*id) : std::nullopt;
    }

    bool freeCell(const Combat& c, std::int64_t x, std::int64_t y) {
        if (!onArena(x, y) || c.occupied(x, y)) return false;
        const TileDef* tile = game_->tileDef(tileAt(c, x, y));
        return tile != nullptr && tile->flags.has("walk");
    }

    // The members' turns on an arena whose foes are gone (foes still there
    // are fought first), each taking the step that `step` gives, or passing,
    // until `done`.
    bool walkArena(const std::string& what, const std::function<bool(const Combat&)>& done,
                   const std::function<std::optional<Direction>(const Combat&, GridPoint)>& step) {
        for (int turn = 0; turn < 300; ++turn) {
            const std::shared_ptr<Combat> c = game_->combat;
            if (!c || game_->pendingEnding || done(*c)) return true;
            if (!c->foes.empty()) {
                if (!fight(false)) return false;
                continue;
            }
            const GridPoint* at = c->positions.find(c->actor);
            const std::optional<Direction> d =
                c->actor >= 0 && at != nullptr ? step(*c, *at) : std::nullopt;
            if (!send(d ? GameInput{DirectionInput{*d}} : GameInput{PassInput{}})) return false;
        }
        return fail(what);
    }

    // After a fight on a room's arena: every member walks off its edge in
    // the direction, the fight's end putting the party back in the dungeon.
    bool leave(Direction d) {
        return walkArena(
            "the party never left the arena", [](const Combat&) { return false; },
            [&](const Combat& c, GridPoint at) -> std::optional<Direction> {
                if (!onArena(at.x + dx(d), at.y + dy(d)) || freeCell(c, at.x + dx(d), at.y + dy(d)))
                    return d;
                return firstStep(c, at, [&](GridPoint cell) {
                    return !onArena(cell.x + dx(d), cell.y + dy(d));
                });
            });
    }

    // The acting members walk on the arena until one stands on the cell.
    bool reach(std::int64_t x, std::int64_t y) {
        return walkArena(
            "nobody reached the cell", [&](const Combat& c) { return c.memberAt(x, y).has_value(); },
            [&](const Combat& c, GridPoint at) {
                return firstStep(c, at, [&](GridPoint cell) { return cell.x == x && cell.y == y; });
            });
    }

    bool ambush() {
        if (game_->combat && !game_->combat->room && !game_->pendingEnding) return fight(true);
        return true;
    }

    // --- Pages, readers and scenes -----------------------------------------

    // Sends one input and takes its events, then turns "[MORE]" pages and
    // runs a scene's timer while the scene waits only on it.
    bool send(const GameInput& input) {
        game_->handle(input);
        _takeEvents();
        ++inputs_;
        _countWords();
        for (int guard = 0; guard < 1000; ++guard) {
            if (unseenPage()) {
                game_->handle(PassInput{});
                _takeEvents();
                ++inputs_;
                _countWords();
                continue;
            }
            const CutscenePlayer* scene = game_->cutscene.get();
            if (scene != nullptr && !scene->waitingKey && !scene->windowOpen && !scene->finished &&
                scene->delay) {
                game_->cutsceneTick();
                _takeEvents();
                _countWords();
                continue;
            }
            if (std::optional<std::string> cue = game_->musicCue()) heard_.insert(*cue);
            return true;
        }
        return fail("the log or a scene never settled");
    }

    static std::int64_t wordCount(const std::string& text) {
        return static_cast<std::int64_t>(words(text).size());
    }

    // Counts what the last input put before the player. The log keeps its
    // newest lines only, so the lines seen before are found again in it
    // (shifted when old ones were dropped); the last of them may have been
    // continued since, so only its growth counts.
    void _countWords() {
        const std::vector<std::string>& lines = game_->log.lines();
        if (game_.get() != counted_) {
            counted_ = game_.get();
            logSeen_.clear();
            reader_.clear();
            if (game_->creation) {
                const CreationSpec& creation = game_->module->info.creation;
                for (const std::string& line : creation.intro)
                    words_ += wordCount(line);
                for (const CreationQuestion& question : creation.questions) {
                    words_ += wordCount(question.text);
                    for (const CreationQuestionOption& option : question.options)
                        words_ += wordCount(option.text);
                }
            }
        }
        std::size_t shift = 0;
        const std::size_t kept = logSeen_.empty() ? 0 : logSeen_.size() - 1;
        for (; shift < kept; ++shift) {
            const std::size_t overlap = kept - shift;
            if (overlap <= lines.size() &&
                std::equal(logSeen_.begin() + std::ptrdiff_t(shift),
                           logSeen_.begin() + std::ptrdiff_t(kept), lines.begin()))
                break;
        }
        // The command lines echo the player's own keys: not read.
        const auto text = [](const std::string& line) {
            return line.starts_with(MessageLog::kPromptGlyph) ? 0 : wordCount(line);
        };
        const std::size_t from = kept - shift;
        for (std::size_t i = from; i < lines.size(); ++i)
            words_ += text(lines[i]);
        if (!logSeen_.empty() && from < lines.size()) words_ -= text(logSeen_.back());
        logSeen_ = lines;
        // A reader window is counted once, when its text first shows.
        if (const Reader* reader = game_->reader()) {
            std::string shown = reader->title;
            for (const std::string& paragraph : reader->paragraphs)
                shown += "\n" + paragraph;
            if (shown != reader_) {
                words_ += wordCount(shown);
                reader_ = std::move(shown);
            }
        } else {
            reader_.clear();
        }
        if (game_->ending && ending_ != *game_->ending) {
            ending_ = *game_->ending;
            if (const EndingSpec* spec = game_->module->info.endings.find(ending_)) {
                words_ += wordCount(spec->title);
                for (const std::string& line : spec->text)
                    words_ += wordCount(line);
            }
        }
    }

    bool unseenPage() const {
        if (game_->menuPage || game_->help || game_->ending || game_->creation) return false;
        const auto unseen = std::int64_t(game_->log.lines().size()) - game_->log.seen();
        return game_->log.paged() && unseen > game_->log.rows();
    }

    bool closeReaders() {
        for (int page = 0; page < 50; ++page) {
            if (game_->reader() == nullptr) return true;
            if (!send(PassInput{})) return false;
        }
        return fail("the reader never closed");
    }

    // Plays the scenes to their end: a key for each speech, the windows
    // read and closed.
    bool watchScenes() {
        for (int turn = 0; turn < 200; ++turn) {
            if (!game_->cutscene && game_->sceneQueue.empty()) return true;
            if (!send(PassInput{})) return false;
        }
        return fail("the scene never ended");
    }

    // The ending's pages, one key each, to their end.
    bool finish() {
        for (int page = 0; page < 60; ++page) {
            if (game_->endingDone) return true;
            if (!game_->pendingEnding) return fail("no ending is waiting");
            if (!send(PassInput{})) return false;
        }
        return fail("the ending never ended");
    }

    // --- Checks --------------------------------------------------------------

    bool expect(const std::vector<std::string>& args) {
        if (args.empty()) return fail("expect what?");
        const std::string& what = args[0];
        if (what == "at" && args.size() == 4) {
            const Place want{args[1], -1, std::stoll(args[2]), std::stoll(args[3])};
            return place() == want || fail("the party is elsewhere");
        }
        if (what == "in" && args.size() == 5) {
            const Place want{args[1], std::stoll(args[2]), std::stoll(args[3]), std::stoll(args[4])};
            return place() == want || fail("the party is elsewhere");
        }
        if (what == "log") {
            std::string want;
            for (std::size_t i = 1; i < args.size(); ++i)
                want += (i > 1 ? " " : "") + args[i];
            const std::vector<std::string>& lines = game_->log.lines();
            const std::size_t from = lines.size() > 40 ? lines.size() - 40 : 0;
            std::string recent;
            for (std::size_t i = from; i < lines.size(); ++i)
                recent += lines[i] + " ";
            return recent.find(want) != std::string::npos || fail("the log never said " + want);
        }
        if (what == "var" && args.size() == 3) {
            const Json vars = game_->vars.toJson();
            return (vars.contains(args[1]) && vars[args[1]].dump() == args[2]) ||
                   fail("the variable " + args[1] + " is " + vars.dump());
        }
        if (what == "item" && args.size() == 3) {
            const std::int64_t* count = game_->party.items.find(args[1]);
            return (count ? *count : 0) == std::stoll(args[2]) || fail("wrong count of " + args[1]);
        }
        if (what == "members" && args.size() == 2) {
            return std::int64_t(game_->party.members.size()) == std::stoll(args[1]) ||
                   fail("the party has another size");
        }
        if (what == "gold" && args.size() == 3 && args[1] == ">=") {
            return game_->party.gold >= std::stoll(args[2]) || fail("too little gold");
        }
        if (what == "ending" && args.size() == 2) {
            return (game_->endingDone && game_->ending == args[1]) || fail("no ending " + args[1]);
        }
        if (what == "scene" && args.size() == 2) {
            return (game_->cutscene && game_->cutscene->def->id == args[1]) ||
                   fail("the scene " + args[1] + " is not playing");
        }
        if (what == "fight") {
            return game_->combat != nullptr || fail("no fight");
        }
        if (what == "restored") {
            if (!left_) return fail("no game was left for the title");
            if (game_->menuPage || game_->party != left_->party) return fail("another party");
            if (game_->vars.toJson() != left_->vars) return fail("other variables");
            return place() == left_->place || fail("the party is elsewhere");
        }
        return fail("unknown check " + what);
    }

    Place place() const {
        if (game_->dungeon)
            return {game_->dungeon->id(), game_->dungeon->level, game_->dungeon->x, game_->dungeon->y};
        return {game_->mapInstance ? game_->mapInstance->def->id : "", -1, game_->x, game_->y};
    }

    // The log keeps its last lines only, so the newest are read from its end.
    std::string lastLines(std::size_t count) const {
        const std::vector<std::string>& lines = game_->log.lines();
        std::string out;
        for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
            out += lines[i] + "\n";
        return out;
    }

    bool fail(const std::string& why) {
        if (failed_) return false;
        failed_ = true;
        std::ostringstream out;
        out << "line " << line_ << " (" << text_ << "): " << why << "\n";
        const Place p = place();
        out << "party at " << p.where;
        if (p.level >= 0) out << " level " << p.level;
        out << " (" << p.x << ", " << p.y << "), " << (game_->combat ? "fighting, " : "")
            << game_->party.members.size() << " members, gold " << game_->party.gold << ", food "
            << game_->party.food << ", turn " << game_->turn << ", after " << inputs_
            << " inputs\n";
        for (const Npc& npc : game_->npcs) {
            if (npc.present && std::abs(npc.x - p.x) + std::abs(npc.y - p.y) <= 3)
                out << "near: " << npc.def->name << " at (" << npc.x << ", " << npc.y << ")\n";
        }
        out << "last lines of the log:\n";
        const std::vector<std::string>& lines = game_->log.lines();
        for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
            out << "  | " << lines[i] << "\n";
        ADD_FAILURE() << out.str();
        return false;
    }

    const testing::BuiltinModule& builtin_;
    bool fromTitle_ = true;
    std::shared_ptr<MemorySaveStore> saves_ = std::make_shared<MemorySaveStore>();
    // The game left for the title page, as it was then.
    std::optional<Snapshot> left_;
    Settings settings_;
    std::unique_ptr<Game> game_;
    std::set<std::string> heard_;
    int inputs_ = 0;
    std::int64_t words_ = 0;
    const Game* counted_ = nullptr;
    std::vector<std::string> logSeen_;
    std::string reader_;  // the text of the reader window last counted
    std::string ending_;
    int line_ = 0;
    std::string text_;
    bool failed_ = false;
};

std::string script(const std::string& name) {
    return std::string(QUILLMOOR_WALKTHROUGH_DIR) + "/" + name;
}

TEST(BrinehollowPlay, TheWalkthroughReachesVictory) {
    testing::BuiltinModule builtin;
    ASSERT_TRUE(builtin.resources->playable()) << builtin.resources->report.toString();
    Walkthrough walk(builtin);
    const bool played = walk.play(script("walkthrough.txt"));
    std::printf("walkthrough: %d inputs, %lld turns, %lld words shown\n", walk.inputs(),
                static_cast<long long>(walk.game().turn),
                static_cast<long long>(walk.wordsShown()));
    ASSERT_TRUE(played);
    EXPECT_TRUE(walk.game().endingDone);
    EXPECT_EQ(walk.game().ending, "victory");
    // Every track but the defeat's is heard on the way.
    EXPECT_EQ(walk.heard(), (std::set<std::string>{"aldous", "combat", "dungeon", "sailing",
                                                   "skerry", "title", "town", "victory", "world"}));
}

TEST(BrinehollowPlay, EverySceneOfTheModulePlaysToItsEnd) {
    testing::BuiltinModule builtin;
    for (const auto& [id, scene] : builtin.resources->module->cutscenes) {
        Walkthrough walk(builtin, false);
        EXPECT_TRUE(walk.playScene(id)) << id;
        EXPECT_FALSE(walk.game().cutscene) << id;
    }
}

TEST(BrinehollowPlay, TheBoatToTheGreenLightReachesDefeat) {
    testing::BuiltinModule builtin;
    Walkthrough walk(builtin);
    const bool played = walk.play(script("defeat.txt"));
    std::printf("defeat: %d inputs\n", walk.inputs());
    ASSERT_TRUE(played);
    EXPECT_TRUE(walk.game().endingDone);
    EXPECT_EQ(walk.game().ending, "defeat");
    EXPECT_TRUE(walk.heard().contains("defeat"));
}

}  // namespace
}  // namespace quillmoor
