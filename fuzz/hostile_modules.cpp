/*
 * Builds modules and folders that are small to describe but costly to load, play or draw, and runs
 * them to a one-line summary. The in-memory builders add their load to the files of
 * playableModule, and packagedSource can turn the result into a source; the matching runners go
 * through playLoaded, which loads the module and plays only if the report allows it. The folder
 * writers instead put sparse files on disk for loadFolder and preloadFolderPictures to read.
 * Summaries carry counts and, for the crowd and the cast, times.
 */
#include "fuzz/hostile_modules.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "data/json.h"
#include "data/module_loader.h"
#include "data/module_package.h"
#include "engine/core/module_language.h"
#include "engine/core/settings.h"
#include "engine/core/text_fill.h"
#include "engine/game/game.h"
#include "fuzz/worst_cases.h"
#include "render/image_store.h"
#include "toolkit/image.h"
#include "toolkit/png.h"

namespace quillmoor::fuzz {
namespace {

namespace fs = std::filesystem;

// The files of a small module that plays: one class, the tile grass, one
// monster with its arena, one member, and the map "m" (the given object, with
// its id, name and legend, and the members of `bulk`, JSON text written
// directly, for the large ones). `info` and `rules` add to module.json and
// rules.json.
ModuleFiles playableModule(Json map, const Json& info = Json::object(),
                           const Json& rules = Json::object(), const std::string& bulk = {}) {
    Json stats = Json::array({Json{{"id", "str"}, {"name", "Strength"}, {"cap", 50}}});
    Json rulesFile = {{"stats", std::move(stats)}};
    // Entries given by the caller replace the defaults, so a "stats" entry in rules would drop the
    // single stat above.
    for (const auto& [key, value] : rules.items())
        rulesFile[key] = value;
    Json header = Json::object();
    header["id"] = "hostile";
    header["title"] = "Hostile";
    header["start"] = Json{{"map", "m"}, {"x", 0}, {"y", 0}};
    header["maps"] = Json::array({"m"});
    header["party"] =
        Json{{"members",
              Json::array({Json{{"name", "Ayla"}, {"class", "fighter"}, {"sex", "female"}}})}};
    for (const auto& [key, value] : info.items())
        header[key] = value;
    // Set after the caller's map is taken, so these win over its own id, name and legend; only
    // kind is left alone when present.
    map["id"] = "m";
    map["name"] = "M";
    if (!map.contains("kind")) map["kind"] = "town";
    map["legend"] = Json{{".", "grass"}};
    // An arena of grass with a place for each of eight members.
    Json places = Json::array();
    // x runs from 1 to 8 at y 9, inside the 11 by 11 arena below, whose cells run from 0 to 10.
    for (int x = 1; x <= 8; ++x)
        places.push_back(Json{{"x", x}, {"y", 9}});
    const Json arena = {{"id", "field"},
                        {"legend", Json{{".", "grass"}}},
                        {"rows", Json(std::vector<std::string>(11, std::string(11, '.')))},
                        {"party", std::move(places)},
                        {"monsters", Json::array({Json{{"x", 5}, {"y", 1}}})}};
    // The bulk text goes in just after the map's opening brace, followed by a comma. That is valid
    // JSON because the map always has members by now. Bulk must therefore be bare members such as
    // "rows":[...], without outer braces or a closing comma, and should not repeat a key the map
    // already has.
    return {
        {"module.json", header.dump()},
        {"rules.json", rulesFile.dump()},
        {"classes.json", R"([{"id": "fighter", "name": "Fighter"}])"},
        {"tiles.json", R"([{"id": "grass", "flags": ["walk"]}])"},
        {"items.json", "[]"},
        {"monsters.json", R"([{"id": "rat", "name": "Rat"}])"},
        {"arenas.json", Json::array({arena}).dump()},
        {"maps/m.json", bulk.empty() ? map.dump() : map.dump().insert(1, bulk + ",")},
    };
}

// A list of count elements made by element(i), as JSON text.
std::string listOf(std::size_t count, const std::function<std::string(std::size_t)>& element) {
    // The separator comes before each element but the first, so a count of 0 gives "[]".
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += element(i);
    }
    return text + "]";
}

// Rows of grass, as JSON text.
std::string grassRows(std::int64_t width, std::int64_t height) {
    // The row is built once and copied for each line. Both sizes must not be negative, as they are
    // cast to unsigned.
    const std::string row = '"' + std::string(static_cast<std::size_t>(width), '.') + '"';
    return listOf(static_cast<std::size_t>(height), [&](std::size_t) { return row; });
}

// A person as JSON text: {"id": ..., "name": ..., "x": ..., "y": ...} and more
// members.
std::string person(const std::string& id, std::int64_t x, std::int64_t y,
                   const std::string& more = {}) {
    // Nothing is escaped, so id must need no escaping in JSON, and more must start with its own
    // comma, as in ,"movement":"wander".
    return R"({"id":")" + id + R"(","name":"N","x":)" + std::to_string(x) +
           ",\"y\":" + std::to_string(y) + more + "}";
}

// Loads the module and, when it may be played, plays it; else says why not.
std::string playLoaded(const ModuleSource& source, const std::function<std::string(Game&)>& play) {
    // The result and the settings are locals that outlive the game, so play must return text and
    // keep no reference to the game.
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();
    if (!result.playable()) {
        // The count and the kept lines are separate, so the list is checked for being empty before
        // its first line is taken.
        return "not playable: " + std::to_string(result.report.errorCount()) + " errors, first: " +
               (result.report.errors.empty() ? "" : result.report.errors.front());
    }
    Settings settings;
    Game game(result.module, 1, settings);
    game.log.setWidth(38);
    return play(game);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// "a" then the number: an id of its own for each of thousands.
std::string numbered(const char* prefix, std::size_t n) {
    return prefix + std::to_string(n);
}

}  // namespace

// Packs the files and decodes them again, so the package reader is exercised as well as the module
// loader.
std::shared_ptr<const ModuleSource> packagedSource(const ModuleFiles& files) {
    return ModulePackage::decode(packageOf(files), ModuleSourceKind::file, "hostile.zip");
}

// ---------------------------------------------------------------- a message

ModuleFiles hugeMessageModule(std::size_t variableBytes, std::size_t names) {
    // Each "{var:s}" is 7 bytes but stands for the whole variable. With 1,000 names and a variable
    // of 1,000,000 bytes, a message of 7,000 bytes would fill out to 1,000,000,000.
    std::string message;
    for (std::size_t i = 0; i < names; ++i)
        message += "{var:s}";
    Json map = {
        {"rows", Json::array({"...", "..."})},
        {"events", Json::array({Json{{"trigger", "turn"},
                                     {"actions", Json::array({Json{{"message", message}}})}}})}};
    ModuleFiles files = playableModule(std::move(map));
    // playableModule writes no variables.json, so this adds the file rather than a second one of
    // that name.
    files.emplace_back(
        "variables.json",
        Json::array(
            {Json{{"id", "s"}, {"type", "string"}, {"initial", std::string(variableBytes, 'x')}}})
            .dump());
    return files;
}

std::string passWithHugeMessage(const ModuleSource& source) {
    return playLoaded(source, [](Game& game) {
        // One pass is enough, since the event is triggered by the turn.
        game.handle(PassInput{});
        std::size_t longest = 0;
        std::size_t letters = 0;
        for (const std::string& line : game.log.lines()) {
            longest = std::max(longest, line.size());
            // The variable holds nothing but "x", so this count shows how much of the filled-in
            // text reached the log.
            letters += static_cast<std::size_t>(std::count(line.begin(), line.end(), 'x'));
        }
        return "turn " + std::to_string(game.turn) + ", " + std::to_string(letters) +
               " letters in " + std::to_string(game.log.lines().size()) + " log lines";
    });
}

// ---------------------------------------------------------------- a crowd

ModuleFiles crowdModule(const Crowd& crowd) {
    // Every other cell from the top, leaving the party's corner free.
    const std::int64_t perRow = crowd.width / 2;
    // Numbering from 1 skips cell 0, where the party starts. With a width of 10, perRow is 5: the
    // first person stands at (2, 0) and the fifth at (0, 1). The width must be at least 2, or
    // perRow is 0 and the division fails, and the height must exceed wanderers / perRow for
    // everybody to stand on the map.
    const std::string people = listOf(crowd.wanderers, [&](std::size_t n) {
        const auto at = static_cast<std::int64_t>(n) + 1;
        return person(numbered("w", n), 2 * (at % perRow), at / perRow, R"(,"movement":"wander")");
    });
    return playableModule(
        Json::object(), Json::object(), Json{{"constants", Json{{"npcWanderPct", 100}}}},
        R"("rows":)" + grassRows(crowd.width, crowd.height) + R"(,"npcs":)" + people);
}

std::string passTurnsInACrowd(const ModuleSource& source, int turns) {
    return playLoaded(source, [turns](Game& game) {
        // Positions are compared by index later, which relies on the people keeping their number
        // and order while the turns pass.
        std::vector<GridPoint> before;
        before.reserve(game.npcs.size());
        for (const Npc& npc : game.npcs)
            before.push_back({npc.x, npc.y});
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < turns; ++i)
            game.handle(PassInput{});
        // The maximum keeps a run of 0 turns from dividing by zero.
        const double ms = millisecondsSince(start) / std::max(turns, 1);
        std::size_t moved = 0;
        // Only the first and last positions are compared, so somebody who wandered off and came
        // back counts as not moved.
        for (std::size_t i = 0; i < game.npcs.size(); ++i)
            moved += GridPoint{game.npcs[i].x, game.npcs[i].y} == before[i] ? 0 : 1;
        return std::to_string(game.turn) + " turns, " + std::to_string(moved) + " of " +
               std::to_string(game.npcs.size()) + " people moved, " + std::to_string(int(ms)) +
               " ms a turn";
    });
}

// ---------------------------------------------------------------- a cast

ModuleFiles castModule(const Cast& cast) {
    // A square of grass with room for everybody, one to a cell.
    std::int64_t side = 16;
    // The extra one is the party's cell. For 300 people, 16 * 16 = 256 is less than 301, so the
    // side becomes 32.
    while (side * side < static_cast<std::int64_t>(cast.people) + 1)
        side *= 2;
    auto cellOf = [side](std::size_t n) {
        // With a side of 32, person 0 stands at (1, 0) and person 31 at (0, 1).
        const auto at = static_cast<std::int64_t>(n) + 1;
        return GridPoint{at % side, at / side};
    };
    const std::string people = listOf(cast.people, [&](std::size_t n) {
        return person(numbered("n", n), cellOf(n).x, cellOf(n).y);
    });
    // Each actor is tied to the person of the same number and starts on that person's cell, so
    // there cannot be more actors than people.
    const std::size_t actorCount = std::min(cast.actors, cast.people);
    const std::string actors = listOf(actorCount, [&](std::size_t n) {
        return person(numbered("a", n), cellOf(n).x, cellOf(n).y,
                      R"(,"npc":")" + numbered("n", n) + '"');
    });
    // Alternating steps keep the walker between two cells however long the path is: a walk of 5 is
    // "EWEWE", from (1, 0) to (2, 0) and back, never over the edge.
    std::string path(cast.walk, 'E');
    for (std::size_t n = 1; n < path.size(); n += 2)
        path[n] = 'W';
    Json steps = Json::array();
    // The step names actor a0, so it is left out when there is no actor, or no path to walk.
    if (!path.empty() && actorCount > 0)
        steps.push_back(Json{{"move", "a0"}, {"path", path}, {"ms", 1}});
    steps.push_back(Json{{"say", ""}, {"text", "The crowd stands still."}});
    // The camera amid the people.
    const std::int64_t middle = static_cast<std::int64_t>(cast.people) / side / 2;
    // The view is set halfway down the filled rows: 300 people on a side of 32 give 300 / 32 / 2 =
    // 4, so the stage is at (16, 4).
    std::string scene = Json{
        {"id", "crowd"},
        {"stage", Json{{"map", "m"}, {"x", side / 2}, {"y", middle}, {"npcs", true}}},
        {"steps",
         std::move(steps)}}.dump();
    // Spliced in after the opening brace as in playableModule; the scene already has members, so
    // the comma is valid.
    scene.insert(1, R"("actors":)" + actors + ",");
    ModuleFiles files =
        playableModule(Json::object(), Json::object(), Json::object(),
                       R"("rows":)" + grassRows(side, side) + R"(,"npcs":)" + people);
    files.emplace_back("cutscenes.json", "[" + scene + "]");
    return files;
}

std::string playCastScene(const ModuleSource& source) {
    return playLoaded(source, [](Game& game) {
        auto start = std::chrono::steady_clock::now();
        game.startCutscene("crowd");
        const double startMs = millisecondsSince(start);
        // Checked before the actors are read, as there is no scene to look into otherwise.
        if (!game.cutscene) return std::string("the scene did not start");
        // Taken now because the scene may be gone once the ticks below have run.
        const std::size_t cast = game.cutscene->actors.size();
        start = std::chrono::steady_clock::now();
        const ViewGrid sprites = game.viewSprites(game.viewTiles());
        const double viewMs = millisecondsSince(start);
        const auto shown = std::count_if(sprites.begin(), sprites.end(),
                                         [](const auto& sprite) { return sprite.has_value(); });
        std::size_t walked = 0;
        // The scene is tested first on every round, since a tick may end it. The loop stops there
        // or where the scene waits for a key, which no one would press here.
        while (game.cutscene && !game.cutscene->waitingKey) {
            game.cutsceneTick();
            ++walked;
        }
        return "cast of " + std::to_string(cast) + ", " + std::to_string(shown) +
               " sprites shown, " + std::to_string(walked) + " cells walked; " +
               std::to_string(int(startMs)) + " ms to start, " + std::to_string(int(viewMs)) +
               " ms a view";
    });
}

// ---------------------------------------------------------------- folders

TemporaryFolder::TemporaryFolder() {
    // mkdtemp writes the chosen name over the six X's, so it needs a string of its own to change.
    // The path is stored only once the folder exists.
    std::string pattern = (fs::temp_directory_path() / "quillmoor-hostile-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The overload with an error code reports failure instead of throwing, which a destructor must
    // not do; a folder that cannot be removed is left behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void writeSparseFile(const std::string& path, std::uint64_t size, std::string_view start) {
    fs::create_directories(fs::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    // A short write counts as failure. ftruncate then sets the full length: the part past start
    // reads as zeros and, where the file system supports holes, takes almost no disk space. A size
    // below that of start would cut it off.
    bool ok = ::write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
              ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

void writeFolderOfHugeMaps(const std::string& folder, int maps, std::uint64_t bytesEach) {
    Json ids = Json::array();
    for (int n = 0; n < maps; ++n) {
        ids.push_back(numbered("m", static_cast<std::size_t>(n)));
        // No start text is given, so these files differ from real maps both in size and in holding
        // only zeros.
        writeSparseFile(folder + "/maps/m" + std::to_string(n) + ".json", bytesEach);
    }
    // The start names m0, so maps must be at least 1 for it to be a listed map.
    const std::string header = Json{
        {"id", "hostile"},
        {"title", "Hostile"},
        {"start", Json{{"map", "m0"}, {"x", 0}, {"y", 0}}},
        {"maps", ids}}.dump();
    writeSparseFile(folder + "/module.json", header.size(), header);
}

std::string loadFolder(const std::string& folder) {
    DirectoryModuleSource source(folder);
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();
    std::size_t tooLarge = 0;
    // Only kept lines can be searched, so this count may be lower than the report's total of
    // errors.
    for (const std::string& line : result.report.errors)
        tooLarge += line.find(": file too large: ") != std::string::npos ? 1 : 0;
    return std::to_string(result.report.errorCount()) + " errors, " + std::to_string(tooLarge) +
           " file too large, first: " +
           (result.report.errors.empty() ? "" : result.report.errors.front());
}

void writeFolderOfHugePictures(const std::string& folder, int pictures, std::uint32_t side,
                               std::uint64_t bytesEach) {
    // A PNG signature and a sound header chunk (8-bit RGBA of those sides,
    // its checksum right), then nothing but zeros.
    std::string chunk = "IHDR";
    // The side is added twice, as width and as height, highest byte first: 30000 is 0x7530 and
    // becomes 00 00 75 30.
    for (int n = 0; n < 2; ++n) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((side >> shift) & 0xFF);
    }
    // The length is given because the literal holds zero bytes, at the first of which the string
    // would otherwise end.
    chunk += std::string("\x08\x06\0\0\0", 5);
    // The checksum covers the chunk's type and data but not its length field, so it is computed
    // before the length is put in front.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : chunk) {
        // The cast stops a byte of 0x80 or more from being sign-extended into the upper bits of
        // the checksum.
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    // 0x0D is 13, the data without the type: 4 + 4 + 5 bytes. With the checksum the header comes
    // to 33 bytes, so bytesEach must be at least that to keep it whole.
    std::string header = "\x89PNG\r\n\x1A\n" + std::string("\0\0\0\x0D", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        header += static_cast<char>((crc >> shift) & 0xFF);
    for (int n = 0; n < pictures; ++n)
        writeSparseFile(folder + "/tiles/t" + std::to_string(n) + ".png", bytesEach, header);
    // One real picture among the others lets the summary show whether loading still reaches it.
    toolkit::Image real(8, 8);
    const std::vector<std::uint8_t> png = toolkit::encodePng(real).value();
    writeSparseFile(folder + "/tiles/real.png", png.size(),
                    std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

std::string preloadFolderPictures(const std::string& folder) {
    auto source = std::make_shared<DirectoryModuleSource>(folder);
    ImageStore images(32, source, std::nullopt, nullptr);
    images.init();
    images.preloadAll();
    const std::vector<std::string> ids = images._kindIds("tiles");
    std::size_t decoded = 0;
    // Compares addresses, not pixels: an id that yields the store's fallback object counts as not
    // decoded. With three huge pictures refused and the real one read, the summary begins "1 of
    // 4".
    for (const std::string& id : ids)
        decoded += &images.get("tiles", id) != &images.fallback() ? 1 : 0;
    return std::to_string(decoded) + " of " + std::to_string(ids.size()) + " pictures decoded, " +
           std::to_string(images.pixelsReserved()) + " pixels reserved";
}

}  // namespace quillmoor::fuzz
