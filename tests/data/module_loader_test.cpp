/*
 * Breaks copies of the fixture module's files in chosen ways, loads them, and compares the
 * resulting module and its report with expected ones, often line for line and in order. Tests of
 * content go through loadModuleFiles or the folder and zip sources. Tests of reading use two
 * sources of their own: one counts reads and makes chosen ones fail, the other holds reads back
 * and completes them from a second thread in reverse order. The fixture's texts are loaded once
 * and shared, so a test edits a copy and never the shared set.
 */
#include "data/module_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "data/json.h"
#include "data/module_package.h"
#include "engine/core/module_language.h"
#include "tests/data/zip_writer.h"
#include "tests/support/module_files.h"
#include "tests/support/temp_dir.h"

namespace quillmoor {
namespace {

using ::testing::ElementsAre;
using testing::fixtureModuleFiles;
using ::testing::IsEmpty;
using testing::loadFixtureModule;
using testing::loadModuleFiles;
using testing::ModuleFiles;
using Lines = std::vector<std::string>;

// The emberford fixture's files, ready to be broken one way or another.
const ModuleFiles& emberford() {
    // Filled at the first call and kept for the whole run. The reference is const, so a test that
    // wants to change a file has to copy the set first, and its edits cannot reach the next test.
    static const ModuleFiles files = fixtureModuleFiles("emberford");
    return files;
}

// Edits one JSON file of a module in place.
void editJson(ModuleFiles& files, const std::string& path, const std::function<void(Json&)>& edit) {
    // The path must already be in the set and hold valid JSON: a file broken on purpose has to be
    // assigned as text after any edits made here.
    Json json = parseJson(files.at(path)).value.value();
    edit(json);
    // The whole file is written anew with an indent of two, so its layout may differ from the
    // fixture's. Expected lines for edited files should therefore name keys and not text offsets.
    files[path] = json.dump(2);
}

// The lines of the report about one file.
Lines linesOf(const Lines& lines, const std::string& file) {
    Lines out;
    for (const std::string& line : lines) {
        // The colon and space belong to the match, so the name has to be the whole path at the
        // start of the line. A line of "maps/emberford.json" is not taken for one of
        // "emberford.json", nor is a line that only mentions the file further on.
        if (line.starts_with(file + ": ")) out.push_back(line);
    }
    return out;
}

// Gives the keys in the map's own order, so comparing them with ElementsAre checks the order of
// the records as well as their presence.
template <typename Value>
std::vector<std::string> keys(const OrderedMap<Value>& map) {
    std::vector<std::string> out;
    for (const auto& [key, value] : map)
        out.push_back(key);
    return out;
}

// ---------------------------------------------------------------- the fixture

TEST(EmberfordModule, LoadsFromItsFolderWithoutAnyLine) {
    ModuleLoadResult result = loadFixtureModule("emberford");
    ASSERT_NE(result.module, nullptr);
    // The other tests rest on this: since the untouched fixture gives no line at all, whatever a
    // broken copy reports comes from the break.
    EXPECT_THAT(result.report.errors, IsEmpty());
    EXPECT_THAT(result.report.warnings, IsEmpty());
    EXPECT_TRUE(result.playable());

    const GameModule& module = *result.module;
    EXPECT_EQ(module.info.id, "emberford");
    // The order is not alphabetical: vale comes before emberford, and the tests below expect the
    // same order.
    EXPECT_THAT(keys(module.maps), ElementsAre("vale", "emberford"));
    EXPECT_THAT(keys(module.dungeons), ElementsAre("old_mine"));
    EXPECT_THAT(keys(module.classes), ElementsAre("fighter", "mage"));
    EXPECT_THAT(keys(module.shops), ElementsAre("smithy", "herbs", "inn"));
    EXPECT_THAT(keys(module.cutscenes), ElementsAre("ember_tale"));
    EXPECT_EQ(module.maps.find("emberford")->npcs.size(), 6u);
    EXPECT_EQ(module.dungeons.find("old_mine")->rooms.size(), 1u);
    EXPECT_EQ(module.rules.kInt("torchTurns", 0), 80);
}

TEST(EmberfordModule, SameRecordsAndReportFromFolderAndZip) {
    // A package with one top folder, some entries deflated, and one file with
    // an unknown key so that the reports have something to compare.
    ModuleFiles files = emberford();
    // The key is unknown to the loader but harmless, so it gives a warning and no error, and both
    // sources still produce a module to compare.
    editJson(files, "maps/vale.json", [](Json& j) { j["oops"] = 1; });
    testing::TempDir dir;
    std::vector<testing::ZipEntry> entries;
    bool deflate = false;
    // Both sources get the same text for each path. Only the zip puts it under the top folder
    // "emberford/", and the flag flips after each entry, so stored and deflated entries take
    // turns.
    for (const auto& [path, text] : files) {
        dir.write(path, text);
        entries.push_back({.name = "emberford/" + path, .content = text, .deflate = deflate});
        deflate = !deflate;
    }
    Bytes zip = testing::makeZip(entries);

    DirectoryModuleSource folder(dir.str());
    std::shared_ptr<MemoryModuleSource> package =
        ModulePackage::decode(zip, ModuleSourceKind::file, "emberford.zip");
    ModuleLoadResult fromFolder = folder.loader(engineModuleLanguage()).load();
    ModuleLoadResult fromZip = package->loader(engineModuleLanguage()).load();

    ASSERT_NE(fromFolder.module, nullptr);
    ASSERT_NE(fromZip.module, nullptr);
    // Compared inside EXPECT_TRUE, so that a failure does not make the test library print two
    // whole modules.
    EXPECT_TRUE(*fromFolder.module == *fromZip.module);
    EXPECT_EQ(fromFolder.report.errors, fromZip.report.errors);
    EXPECT_EQ(fromFolder.report.warnings, fromZip.report.warnings);
    // The path carries no "emberford/" in front: lines from a zip name files relative to the
    // module's root, or they could not equal the folder's lines.
    EXPECT_THAT(fromZip.report.warnings,
                ElementsAre(::testing::StartsWith("maps/vale.json: oops: ")));

    // The loader keeps nothing between loads.
    ModuleLoadResult again = package->loader(engineModuleLanguage()).load();
    EXPECT_TRUE(*again.module == *fromZip.module);
    EXPECT_EQ(again.report.warnings, fromZip.report.warnings);
}

// ---------------------------------------------------------------- broken modules

struct BrokenModule {
    // Also becomes the last part of the test's name, so it has to be unique among the cases and
    // made of letters, digits and underscores.
    std::string name;
    // Applied to a fresh copy of the fixture, so the cases do not build on each other.
    std::function<void(ModuleFiles&)> breakIt;
    // False just for the two cases where module.json is missing or is not JSON; a break in another
    // file still leaves a module to look at.
    bool hasModule;
    // The complete list in report order, including lines that other files get as a consequence of
    // the break.
    Lines errors;
    Lines warnings;
};

// Found by the test library through the argument's namespace. Without it a failing case would be
// shown as raw bytes, since the struct has no other way to be printed.
void PrintTo(const BrokenModule& broken, std::ostream* out) {
    *out << broken.name;
}

class BrokenModules : public ::testing::TestWithParam<BrokenModule> {};

// Compares both lists whole, so a surplus line fails as surely as a missing one. Each case has at
// least one error, which is why none of them may be playable.
TEST_P(BrokenModules, GiveExactlyTheirReport) {
    ModuleFiles files = emberford();
    GetParam().breakIt(files);
    ModuleLoadResult result = loadModuleFiles(files);
    EXPECT_EQ(result.module != nullptr, GetParam().hasModule);
    EXPECT_EQ(result.report.errors, GetParam().errors);
    EXPECT_EQ(result.report.warnings, GetParam().warnings);
    EXPECT_FALSE(result.playable());
}

INSTANTIATE_TEST_SUITE_P(
    Loader, BrokenModules,
    ::testing::Values(
        BrokenModule{"NoModuleJson",
                     [](ModuleFiles& f) { f.erase("module.json"); },
                     false,
                     {"module.json: file not found"},
                     {}},
        BrokenModule{"ModuleJsonNotJson",
                     [](ModuleFiles& f) { f["module.json"] = "{\"id\": \"x\",\n \"title\" 3}"; },
                     false,
                     {"module.json: invalid JSON: parse error at line 2, column 10: syntax error "
                      "while parsing object separator - unexpected number literal; expected ':' "
                      "(offset 21)"},
                     {}},
        BrokenModule{"RequiredListFileMissing",
                     [](ModuleFiles& f) { f.erase("monsters.json"); },
                     true,
                     // The validator then finds every reference to a monster broken.
                     {"monsters.json: file not found",
                      "maps/vale.json: encounters: unknown monster \"rat\"",
                      "maps/vale.json: encounters: unknown monster \"wolf\"",
                      "maps/vale.json: encounters: unknown monster \"bandit\"",
                      "maps/emberford.json: npcs[guard].monster: unknown monster \"guardsman\"",
                      "dungeons/old_mine.json: rooms[spider_den].monsters: unknown monster "
                      "\"spider\"",
                      "dungeons/old_mine.json: rooms[spider_den].monsters: unknown monster "
                      "\"spider\"",
                      "dungeons/old_mine.json: rooms[spider_den].monsters: unknown monster "
                      "\"spider\"",
                      "dungeons/old_mine.json: encounters: unknown monster \"spider\"",
                      "dungeons/old_mine.json: encounters: unknown monster \"rat\""},
                     {}},
        BrokenModule{"MapFileNotJson",
                     [](ModuleFiles& f) { f["maps/emberford.json"] = "{\"id\": \"emberford\",}"; },
                     true,
                     // A map that cannot be read is missing to everything that names it.
                     {"maps/emberford.json: invalid JSON: parse error at line 1, column 20: syntax "
                      "error while parsing object key - unexpected '}'; expected string literal "
                      "(offset 19)",
                      "rules.json: death.map: unknown map \"emberford\"",
                      "maps/vale.json: entrances[0].target: unknown map/dungeon \"emberford\"",
                      "cutscenes.json: cutscenes[ember_tale].stage.map: unknown map \"emberford\"",
                      "cutscenes.json: cutscenes[ember_tale].actors[0].npc: unknown npc \"elder\""},
                     {}},
        BrokenModule{"DuplicateId",
                     [](ModuleFiles& f) {
                         editJson(f, "spells.json", [](Json& j) {
                             // A copy, so the new name does not touch the first record. The
                             // fixture has two spells, which puts the appended one at index 2, the
                             // place the error names.
                             Json again = j[0];
                             again["name"] = "Mend";
                             j.push_back(again);
                         });
                     },
                     true,
                     {"spells.json: [2]: duplicate id \"heal\""},
                     {}},
        BrokenModule{"MapIdDiffersFromItsFileName",
                     [](ModuleFiles& f) {
                         // One line is all that follows: the map is still stored as "vale", the id
                         // it is listed under, so whatever refers to "vale" still finds it.
                         editJson(f, "maps/vale.json", [](Json& j) { j["id"] = "valley"; });
                     },
                     true,
                     {"maps/vale.json: id: id \"valley\" does not match file name \"vale\""},
                     {}},
        BrokenModule{
            "EngineTooOld",
            [](ModuleFiles& f) {
                // Parts of a version are compared as numbers, so 0.10 is newer than 0.8. The
                // second error, in title, shows that the version line is put ahead of it, and the
                // error in rules.json shows that loading goes on after a version that is too new.
                editJson(f, "module.json", [](Json& j) {
                    j["minEngineVersion"] = "0.10";
                    j["title"] = 7;
                });
                // The value 9 is refused with an error but still kept, so the arenas are then
                // measured against it and each lacks start positions for nine.
                editJson(f, "rules.json", [](Json& j) { j["partyMax"] = 9; });
            },
            true,
            {"module.json: minEngineVersion: this module needs Quillmoor Engine 0.10 or "
             "newer (this is 0.8)",
             "module.json: title: expected a string", "rules.json: partyMax: must be <= 8 (got 9)",
             "arenas.json: arenas[field].party: needs 9 party start positions",
             "arenas.json: arenas[cave].party: needs 9 party start positions"},
            {}},
        BrokenModule{"EngineVersionMalformed",
                     [](ModuleFiles& f) {
                         // The same breaks as in EngineTooOld except for the version text. A
                         // malformed version gets no special place: its line stays behind the one
                         // for title.
                         editJson(f, "module.json", [](Json& j) {
                             j["minEngineVersion"] = "v0.9";
                             j["title"] = 7;
                         });
                         editJson(f, "rules.json", [](Json& j) { j["partyMax"] = 9; });
                     },
                     true,
                     {"module.json: title: expected a string",
                      "module.json: minEngineVersion: expected dotted numbers like \"0.8\", got "
                      "\"v0.9\"",
                      "rules.json: partyMax: must be <= 8 (got 9)",
                      "arenas.json: arenas[field].party: needs 9 party start positions",
                      "arenas.json: arenas[cave].party: needs 9 party start positions"},
                     {}}),
    [](const ::testing::TestParamInfo<BrokenModule>& info) { return info.param.name; });

// Looks at the stored records where the DuplicateId case looks at the report. The order stays
// heal, flame, although the record that wins was the last in the file.
TEST(Loader, DuplicateIdKeepsTheLaterRecordAtTheEarlierPlace) {
    ModuleFiles files = emberford();
    editJson(files, "spells.json", [](Json& j) {
        Json again = j[0];
        again["name"] = "Mend";
        j.push_back(again);
    });
    ModuleLoadResult result = loadModuleFiles(files);
    ASSERT_NE(result.module, nullptr);
    EXPECT_THAT(keys(result.module->spells), ElementsAre("heal", "flame"));
    EXPECT_EQ(result.module->spells.find("heal")->name, "Mend");
}

// The listed id is the key because other files refer to a place by it. The record keeps the id its
// own file gave.
TEST(Loader, PlaceWhoseIdDiffersIsStoredUnderItsListedId) {
    ModuleFiles files = emberford();
    editJson(files, "maps/vale.json", [](Json& j) { j["id"] = "valley"; });
    editJson(files, "dungeons/old_mine.json", [](Json& j) { j["id"] = "mine"; });
    ModuleLoadResult result = loadModuleFiles(files);
    ASSERT_NE(result.module, nullptr);
    EXPECT_THAT(keys(result.module->maps), ElementsAre("vale", "emberford"));
    // Found under "vale" while its own id says "valley": code that needs the key cannot take it
    // from the record.
    EXPECT_EQ(result.module->maps.find("vale")->id, "valley");
    EXPECT_THAT(keys(result.module->dungeons), ElementsAre("old_mine"));
    EXPECT_THAT(linesOf(result.report.errors, "dungeons/old_mine.json"),
                ElementsAre("dungeons/old_mine.json: id: id \"mine\" does not match file name "
                            "\"old_mine\""));
}

// ---------------------------------------------------------------- files and shapes

TEST(Loader, MissingFilesAreReportedOnlyWhenRequired) {
    struct Case {
        std::string file;
        Lines lines;  // the report's lines about that file
    };
    // The first eight files are required and the last four optional. Missing rules give two
    // further lines because the empty rules are checked as well, and missing classes give one more
    // for the same reason.
    const std::vector<Case> cases = {
        {"rules.json",
         {"rules.json: file not found", "rules.json: stats: missing list",
          "rules.json: stats: at least one stat is required"}},
        {"classes.json", {"classes.json: file not found", "classes.json: no classes defined"}},
        {"tiles.json", {"tiles.json: file not found"}},
        {"items.json", {"items.json: file not found"}},
        {"monsters.json", {"monsters.json: file not found"}},
        {"arenas.json", {"arenas.json: file not found"}},
        {"maps/emberford.json", {"maps/emberford.json: file not found"}},
        {"dungeons/old_mine.json", {"dungeons/old_mine.json: file not found"}},
        {"spells.json", {}},
        {"variables.json", {}},
        {"shops.json", {}},
        {"cutscenes.json", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new copy for each case, so just one file is missing at a time.
        ModuleFiles files = emberford();
        files.erase(c.file);
        ModuleLoadResult result = loadModuleFiles(files);
        ASSERT_NE(result.module, nullptr);
        // Only the lines about the missing file count here. Other files that refer to its records
        // may add lines of their own, such as the unknown monsters in the cases above.
        EXPECT_EQ(linesOf(result.report.errors, c.file), c.lines);
        EXPECT_THAT(linesOf(result.report.warnings, c.file), IsEmpty());
    }

    ModuleFiles files = emberford();
    files.erase("rules.json");
    files.erase("cutscenes.json");
    files.erase("maps/emberford.json");
    ModuleLoadResult result = loadModuleFiles(files);
    ASSERT_NE(result.module, nullptr);
    // Without rules.json the rules take their defaults: no constants, and a party of up to 8.
    EXPECT_TRUE(result.module->rules.constants.empty());
    EXPECT_EQ(result.module->rules.partyMax, 8);
    EXPECT_TRUE(result.module->cutscenes.empty());
    // The missing map is left out altogether and not kept as an empty record under its id.
    EXPECT_THAT(keys(result.module->maps), ElementsAre("vale"));
}

// Uses spells.json because it is optional: the errors then come from the shape of the text and not
// from a rule that the file must have records.
TEST(Loader, ListFileShapes) {
    const std::string heal = R"({"id": "heal", "name": "Heal", "letter": "h", "mp": 5,
        "reagents": ["ash"], "effect": "heal"})";
    const std::string flame = R"({"id": "flame", "name": "Flame", "letter": "f", "mp": 4,
        "reagents": ["ash"], "effect": "damage"})";
    struct Case {
        std::string name;
        std::string text;
        Lines errors;  // about spells.json
        // The ids that are stored, in order. They are checked in the failing cases too, since a
        // bad record or shape must not take the good records with it.
        std::vector<std::string> ids;
    };
    // Null under the key counts as an empty list, but null as the whole file is an error, and so
    // is an empty text, unlike a missing file. The place in a line follows the shape: "[2]" in a
    // bare list, "spells[1]" under the key. With three equal records the second and the third each
    // get a line. A record without an id is still read to its end, so its missing mp is reported
    // too.
    const std::vector<Case> cases = {
        {"bare list", "[" + heal + "," + flame + "]", {}, {"heal", "flame"}},
        {"object with the list", R"({"note": 1, "spells": [)" + heal + "]}", {}, {"heal"}},
        {"object with a null list", R"({"spells": null})", {}, {}},
        {"object without the key",
         R"({"spell": [)" + heal + "]}",
         {"spells.json: expected a list or an object with \"spells\""},
         {}},
        {"null", "null", {"spells.json: expected a list or an object with \"spells\""}, {}},
        {"number", "5", {"spells.json: expected a list or an object with \"spells\""}, {}},
        {"object with a non-list",
         R"({"spells": 5})",
         {"spells.json: spells: expected a list"},
         {}},
        {"empty text",
         "",
         {"spells.json: invalid JSON: parse error at line 1, column 1: syntax error while parsing "
          "value - unexpected end of input; expected '[', '{', or a literal (offset 0)"},
         {}},
        {"byte-order mark", "\xEF\xBB\xBF[" + heal + "]", {}, {"heal"}},
        {"record without id dropped",
         R"([{"name": "Nameless", "letter": "n", "reagents": ["ash"], "effect": "heal"},)" + heal +
             "]",
         {"spells.json: [0].id: missing string", "spells.json: [0].mp: missing integer"},
         {"heal"}},
        {"duplicate in a bare list",
         "[" + heal + "," + flame + "," + heal + "]",
         {"spells.json: [2]: duplicate id \"heal\""},
         {"heal", "flame"}},
        {"duplicate under the key",
         R"({"spells": [)" + heal + "," + heal + "," + heal + "]}",
         {"spells.json: spells[1]: duplicate id \"heal\"",
          "spells.json: spells[2]: duplicate id \"heal\""},
         {"heal"}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message; the checks in the loop share their lines, so the
        // line number alone would not tell which one failed.
        SCOPED_TRACE(c.name);
        ModuleFiles files = emberford();
        files["spells.json"] = c.text;
        ModuleLoadResult result = loadModuleFiles(files);
        ASSERT_NE(result.module, nullptr);
        EXPECT_EQ(linesOf(result.report.errors, "spells.json"), c.errors);
        EXPECT_EQ(keys(result.module->spells), c.ids);
    }
}

// Null is valid JSON, so this is not the case of an unreadable header: it is treated as a header
// without any keys, which lists no maps.
TEST(Loader, ModuleJsonHoldingNullStillMakesAModule) {
    ModuleFiles files = emberford();
    files["module.json"] = "null";
    ModuleLoadResult result = loadModuleFiles(files);
    ASSERT_NE(result.module, nullptr);
    // Looks for one line among several, as the other missing keys may be reported too.
    EXPECT_THAT(result.report.errors, ::testing::Contains("module.json: id: missing string"));
    EXPECT_TRUE(result.module->maps.empty());
}

// Checks how versions compare, and where in the report the line about them goes.
TEST(Loader, EngineVersionRule) {
    struct Case {
        std::string version;
        std::string line;  // the line about it, empty for none
        // Means something only when a line is expected. True for a version that is too new, false
        // for a malformed one.
        bool first;        // placed ahead of every other error
    };
    const std::string tooNew = "module.json: minEngineVersion: this module needs Quillmoor Engine ";
    const std::string malformed =
        "module.json: minEngineVersion: expected dotted numbers like \"0.8\", got ";
    // Parts that are absent count as zero, so 0.8.0 equals 0.8 while 0.8.1 is newer. Leading zeros
    // do not matter, so 0.08 passes as 0.8. A shorter version can still be newer: 1 beats 0.8 on
    // its first part. The format is strict, and even a trailing space makes it malformed.
    const std::vector<Case> cases = {
        {"0.8", "", false},
        {"0.8.0", "", false},
        {"0.08", "", false},
        {"0.7.9", "", false},
        {"0.9", tooNew + "0.9 or newer (this is 0.8)", true},
        {"0.8.1", tooNew + "0.8.1 or newer (this is 0.8)", true},
        {"0.10", tooNew + "0.10 or newer (this is 0.8)", true},
        {"1", tooNew + "1 or newer (this is 0.8)", true},
        {"v0.8", malformed + "\"v0.8\"", false},
        {"0.8 ", malformed + "\"0.8 \"", false},
        {"", malformed + "\"\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.version + "\"");
        ModuleFiles files = emberford();
        editJson(files, "module.json", [&](Json& j) {
            j["minEngineVersion"] = c.version;
            j["author"] = false;  // an error recorded before the version is checked
        });
        ModuleLoadResult result = loadModuleFiles(files);
        ASSERT_NE(result.module, nullptr);
        const std::string author = "module.json: author: expected a string";
        // The author error is the fixed point in each case: it stands alone, behind the version
        // line or ahead of it, which shows both whether that line exists and where it was put.
        if (c.line.empty()) {
            EXPECT_EQ(result.report.errors, Lines{author});
        } else if (c.first) {
            EXPECT_EQ(result.report.errors, (Lines{c.line, author}));
        } else {
            EXPECT_EQ(result.report.errors, (Lines{author, c.line}));
        }
    }
}

// ---------------------------------------------------------------- reads

// Serves a module from memory, counting the reads of each path; chosen paths
// fail, either when the read is started or when it is awaited.
class FlakySource : public ModuleSource {
  public:
    // Holds the files in a real memory source, so that paths which are not chosen to fail behave
    // as in an ordinary load.
    explicit FlakySource(const ModuleFiles& files) {
        std::vector<std::pair<std::string, SharedBytes>> contents;
        for (const auto& [path, text] : files)
            contents.emplace_back(path, std::make_shared<const Bytes>(text.begin(), text.end()));
        inner_ = std::make_unique<MemoryModuleSource>(std::move(contents), ModuleSourceKind::file,
                                                      "flaky.zip");
    }

    ModuleSourceKind kind() const override { return inner_->kind(); }
    const std::string& location() const override { return inner_->location(); }
    const std::vector<std::string>& files() const override { return inner_->files(); }
    // Still true for a path chosen to fail, so the failure shows up in the read and not in the
    // lookup.
    bool hasFile(const std::string& path) const override { return inner_->hasFile(path); }
    Future<SharedBytes> readBytes(const std::string& path) const override {
        // Counted before anything can fail, so the count is of reads asked for, including those
        // that throw or name a missing file.
        ++reads[path];
        // Leaves through the call itself, before there is a future to await.
        if (throwOnStart.count(path)) throw std::runtime_error("disk on fire");
        // The call succeeds here and hands back a future that already holds the exception, which
        // comes out when the loader awaits it.
        if (throwOnAwait.count(path)) {
            std::promise<SharedBytes> promise;
            promise.set_exception(std::make_exception_ptr(std::runtime_error("read failed")));
            return promise.get_future().share();
        }
        return inner_->readBytes(path);
    }

    // Mutable because readBytes is const.
    mutable std::map<std::string, int> reads;
    // Tests fill these two sets after construction and before the load, which consults them at
    // each read.
    std::set<std::string> throwOnStart;
    std::set<std::string> throwOnAwait;

  private:
    std::unique_ptr<MemoryModuleSource> inner_;
};

TEST(LoaderReads, EachPathIsReadAndReportedOnceHoweverOftenListed) {
    ModuleFiles files = emberford();
    editJson(files, "module.json", [](Json& j) {
        // Covers a repeated map that exists and a repeated one that does not.
        j["maps"] = {"vale", "emberford", "vale", "ghost", "ghost"};
        j["dungeons"] = {"old_mine", "old_mine"};
    });
    editJson(files, "maps/vale.json", [](Json& j) { j["oops"] = true; });
    FlakySource source(files);
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();

    ASSERT_NE(result.module, nullptr);
    for (const auto& [path, count] : source.reads)
        EXPECT_EQ(count, 1) << path;
    // The header, the rules, nine list files, three maps with the ghost among them, and one
    // dungeon: 1 + 1 + 9 + 3 + 1 = 15.
    EXPECT_EQ(source.reads.size(), 15u);
    EXPECT_THAT(keys(result.module->maps), ElementsAre("vale", "emberford"));
    EXPECT_THAT(keys(result.module->dungeons), ElementsAre("old_mine"));
    EXPECT_EQ(result.report.errors, Lines{"maps/ghost.json: file not found"});
    // vale is listed twice but its unknown key warns once, so its file is also examined only once.
    EXPECT_EQ(result.report.warnings.size(), 1u);
}

TEST(LoaderReads, AFailedReadCountsAsAMissingFile) {
    FlakySource source(emberford());
    // Each way of failing hits both required and optional files. A required one must end in the
    // "file not found" line and an optional one in silence.
    source.throwOnStart = {"items.json", "variables.json"};
    source.throwOnAwait = {"arenas.json", "maps/vale.json", "shops.json"};
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();
    ASSERT_NE(result.module, nullptr);
    for (const std::string file : {"items.json", "arenas.json", "maps/vale.json"})
        EXPECT_EQ(linesOf(result.report.errors, file), Lines{file + ": file not found"});
    for (const std::string file : {"variables.json", "shops.json"})
        EXPECT_THAT(linesOf(result.report.errors, file), IsEmpty());
    EXPECT_TRUE(result.module->variables.empty());
    EXPECT_TRUE(result.module->shops.empty());

    FlakySource header(emberford());
    header.throwOnAwait = {"module.json"};
    ModuleLoadResult none = header.loader(engineModuleLanguage()).load();
    // Without a readable header there is no module, the same outcome as when module.json does not
    // exist.
    EXPECT_EQ(none.module, nullptr);
    EXPECT_EQ(none.report.errors, Lines{"module.json: file not found"});
    EXPECT_EQ(header.reads.size(), 1u);  // nothing else is read without a header
}

// Completes its reads on another thread, last requested first, once all the
// expected reads have been requested. module.json is served at once, since the
// loader must read it before it knows what else to ask for.
class ReverseOrderSource : public ModuleSource {
  public:
    // The expected count leaves out module.json, which is not queued. If it is set too high, the
    // worker starts only after its timeout.
    ReverseOrderSource(const ModuleFiles& files, std::size_t expected)
        : inner_(std::make_unique<FlakySource>(files)), expected_(expected) {
        // Started in the body, when all the members the thread uses have been constructed.
        worker_ = std::thread([this] { complete(); });
    }
    // Ends the worker before the members it uses go away. The thread has to be joined, since
    // destroying a running std::thread terminates the program.
    ~ReverseOrderSource() override {
        {
            // The flag is set under the lock so that the worker cannot test it, find it false and
            // then go to sleep just after the wake-up was sent.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    ModuleSourceKind kind() const override { return inner_->kind(); }
    const std::string& location() const override { return inner_->location(); }
    const std::vector<std::string>& files() const override { return inner_->files(); }
    bool hasFile(const std::string& path) const override { return inner_->hasFile(path); }
    Future<SharedBytes> readBytes(const std::string& path) const override {
        // Taken without the lock: the worker uses inner_ only for queued reads, and nothing is
        // queued until the loader has this file.
        if (path == "module.json") return inner_->readBytes(path);
        std::lock_guard lock(mutex_);
        // The list never moves its entries, so the worker can go on using one of them while later
        // requests are appended.
        auto& pending = pending_.emplace_back();
        pending.path = path;
        Future<SharedBytes> done = pending.promise.get_future().share();
        changed_.notify_all();
        // Awaiting happens in the loader's thread: note how many reads were
        // started by then.
        return std::async(std::launch::deferred,
                          [this, done] {
                              {
                                  // The lock covers only the count and is released before the wait
                                  // below. The worker needs the same lock to complete a read, so
                                  // holding it while waiting would block both threads for good.
                                  std::lock_guard lock(mutex_);
                                  startedAtAwait.push_back(pending_.size());
                              }
                              return done.get();
                          })
            .share();
    }

    // One entry for each queued read that is awaited, in the order of awaiting.
    mutable std::vector<std::size_t> startedAtAwait;
    // Paths in the order they were completed. Each is added before its promise is fulfilled, so
    // once the loader has all its reads the list is complete for the test.
    std::vector<std::string> completed;

  private:
    struct Pending {
        std::string path;
        std::promise<SharedBytes> promise;
        // Served entries are marked and stay in the list, so its size is the number of reads ever
        // requested and not of those still open.
        bool done = false;
    };

    void complete() {
        std::unique_lock lock(mutex_);
        // A loader that awaits too early would wait for ever; the timeout turns
        // that into a failed expectation instead.
        changed_.wait_for(lock, std::chrono::seconds(2),
                          [this] { return stop_ || pending_.size() >= expected_; });
        while (true) {
            // Goes from the newest request to the oldest. Requests that arrive during the pass are
            // appended behind the iterator and are picked up by the next pass.
            for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
                if (it->done) continue;
                it->done = true;
                completed.push_back(it->path);
                it->promise.set_value(inner_->readBytes(it->path).get());
                // Lets go of the lock for a moment after each read, so that the loader can wake,
                // await or request more while older reads are still open. The iterator stays valid
                // because nothing is removed from the list.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.lock();
            }
            // Looked at only after a full pass, so reads already queued are completed even when
            // the source is being destroyed and no promise is left unfulfilled.
            if (stop_) return;
            // Sleeps until there is an unserved request or the source is going away; the condition
            // also guards against waking for no reason.
            changed_.wait(lock, [this] {
                return stop_ || std::any_of(pending_.begin(), pending_.end(),
                                            [](const Pending& p) { return !p.done; });
            });
        }
    }

    std::unique_ptr<FlakySource> inner_;
    std::size_t expected_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::list<Pending> pending_;
    bool stop_ = false;
    std::thread worker_;
};

TEST(LoaderReads, StartsEveryReadFirstAndReportsInAFixedOrder) {
    // An unknown key in many files gives lines whose order can be checked.
    ModuleFiles files = emberford();
    for (const std::string path :
         {"rules.json", "maps/vale.json", "maps/emberford.json", "dungeons/old_mine.json"}) {
        editJson(files, path, [](Json& j) { j["oops"] = 1; });
    }
    for (const std::string path : {"classes.json", "items.json", "cutscenes.json"}) {
        editJson(files, path, [](Json& j) {
            // A list file may be a bare list or an object; for an object its first entry is taken
            // to be the list.
            Json& list = j.is_array() ? j : j.begin().value();
            list[0]["oops"] = 1;
        });
    }
    // An optional file that is missing gives no line but is still requested, so it counts among
    // the 13.
    files.erase("spells.json");
    files["tiles.json"] = "{";

    // rules, nine list files, two maps and a dungeon
    ReverseOrderSource source(files, 13);
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();
    // The same files read from memory without any delay, as the measure for both the report and
    // the records.
    ModuleLoadResult plain = loadModuleFiles(files);

    // Has to stop the test when empty, since the next line reads through the iterator that
    // min_element returns.
    ASSERT_FALSE(source.startedAtAwait.empty());
    // The smallest count is the one that matters: if it is 13, even the first await came after all
    // the reads had been requested.
    EXPECT_EQ(*std::min_element(source.startedAtAwait.begin(), source.startedAtAwait.end()), 13u);
    ASSERT_EQ(source.completed.size(), 13u);
    // The reverse of the order of requests, so the rules were asked for first and the dungeon
    // last.
    EXPECT_EQ(source.completed.front(), "dungeons/old_mine.json");
    EXPECT_EQ(source.completed.back(), "rules.json");

    Lines warned;
    for (const std::string& line : result.report.warnings) {
        // Keeps the part before the first colon and space: "rules.json: oops: unknown key" becomes
        // "rules.json". Other warnings are passed over.
        if (line.find("oops: unknown key") != std::string::npos)
            warned.push_back(line.substr(0, line.find(": ")));
    }
    // Rules, list files, maps, dungeon: the report follows the order of the requests although the
    // reads were completed the other way round.
    EXPECT_THAT(warned,
                ElementsAre("rules.json", "classes.json", "items.json", "cutscenes.json",
                            "maps/vale.json", "maps/emberford.json", "dungeons/old_mine.json"));
    EXPECT_THAT(linesOf(result.report.errors, "tiles.json"),
                ElementsAre(::testing::StartsWith("tiles.json: invalid JSON: ")));
    EXPECT_EQ(result.report.warnings, plain.report.warnings);
    EXPECT_EQ(result.report.errors, plain.report.errors);
    ASSERT_NE(result.module, nullptr);
    EXPECT_TRUE(*result.module == *plain.module);
}

}  // namespace
}  // namespace quillmoor
