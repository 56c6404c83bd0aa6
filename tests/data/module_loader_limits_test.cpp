// The loader's bounds on hostile modules: the cap on a module's JSON text, a
// list of millions of bad elements that is counted rather than kept, and a
// lack of memory that ends the load with its own error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/module_loader.h"
#include "data/module_source.h"
#include "engine/core/module_language.h"
#include "tests/support/module_files.h"

namespace quillmoor {
namespace {

using ::testing::ElementsAre;
using testing::fixtureModuleFiles;
using ::testing::IsEmpty;
using testing::loadModuleFiles;
using testing::ModuleFiles;
using Lines = std::vector<std::string>;

// The tests of the cap use a small one, so that they stay quick; the real
// one is replayed with a hostile package by tests/fuzz.
constexpr std::size_t kCap = 32000;
const std::string kTooLarge = "file too large: a module's JSON files may hold 32000 bytes together";

ModuleLoadResult loadWithCap(const ModuleFiles& files) {
    std::vector<std::pair<std::string, SharedBytes>> contents;
    for (const auto& [path, text] : files)
        contents.emplace_back(path, std::make_shared<const Bytes>(text.begin(), text.end()));
    MemoryModuleSource source(std::move(contents), ModuleSourceKind::file, "capped.zip");
    return ModuleLoader(source, engineModuleLanguage(), kCap).load();
}

const ModuleFiles& emberford() {
    static const ModuleFiles files = fixtureModuleFiles("emberford");
    return files;
}

Lines linesOf(const Lines& lines, const std::string& file) {
    Lines out;
    for (const std::string& line : lines) {
        if (line.starts_with(file + ": ")) out.push_back(line);
    }
    return out;
}

Lines linesEnding(const Lines& lines, const std::string& end) {
    Lines out;
    for (const std::string& line : lines) {
        if (line.ends_with(end)) out.push_back(line);
    }
    return out;
}

// The bytes of the files read before items.json.
std::size_t readBeforeItems(const ModuleFiles& files) {
    std::size_t used = 0;
    for (const char* path : {"module.json", "rules.json", "classes.json", "tiles.json"})
        used += files.at(path).size();
    return used;
}

TEST(LoaderLimits, TheJsonTextOfAModuleIsCappedInTotal) {
    ModuleFiles files = emberford();
    const ModuleLoadResult plain = loadModuleFiles(files);
    const std::size_t left = kCap - readBeforeItems(files);
    const std::string items = files.at("items.json");
    ASSERT_LT(items.size(), left);

    // items.json fills the cap exactly: it is read, and every later file
    // with any text passes it.
    files["items.json"] = items + std::string(left - items.size(), ' ');
    ModuleLoadResult full = loadWithCap(files);
    ASSERT_NE(full.module, nullptr);
    EXPECT_EQ(full.module->items.size(), plain.module->items.size());
    EXPECT_THAT(linesOf(full.report.errors, "items.json"), IsEmpty());
    EXPECT_THAT(linesOf(full.report.errors, "spells.json"),
                ElementsAre("spells.json: " + kTooLarge));
    EXPECT_THAT(linesOf(full.report.errors, "maps/vale.json"),
                ElementsAre("maps/vale.json: " + kTooLarge));

    // A byte more: items.json alone is refused, as if missing but with its own
    // line, and the files after it are read as usual.
    files["items.json"] += ' ';
    // (The validator then misses the items the other files name.)
    ModuleLoadResult over = loadWithCap(files);
    ASSERT_NE(over.module, nullptr);
    EXPECT_TRUE(over.module->items.empty());
    EXPECT_THAT(linesOf(over.report.errors, "items.json"), ElementsAre("items.json: " + kTooLarge));
    EXPECT_EQ(over.module->spells.size(), plain.module->spells.size());
    EXPECT_EQ(over.module->maps.size(), plain.module->maps.size());
    EXPECT_THAT(linesEnding(over.report.errors, kTooLarge),
                ElementsAre("items.json: " + kTooLarge));
}

TEST(LoaderLimits, MalformedBytesAreMeasuredAsTheLongerTextTheyDecodeTo) {
    ModuleFiles files = emberford();
    const std::size_t left = kCap - readBeforeItems(files);
    // Within the cap as bytes; three times as long once every byte becomes a
    // replacement character.
    files["items.json"] = "[\"" + std::string(left / 2, '\xFF') + "\"]";
    ModuleLoadResult result = loadWithCap(files);
    EXPECT_THAT(linesOf(result.report.errors, "items.json"),
                ElementsAre("items.json: " + kTooLarge));
}

// Records the reads started (path and limit) and, by waiting for them to be
// awaited, how many bytes the reads started and not yet awaited would hold
// together, as reads from disk.
class MeasuredSource : public testing::ServedFiles {
  public:
    using ServedFiles::ServedFiles;

    Future<SharedBytes> readAtMost(const std::string& path, std::uint64_t limit) const override {
        reads.emplace_back(path, limit);
        SharedBytes bytes = bytesOf(path);
        const std::uint64_t holds = bytes ? std::min<std::uint64_t>(bytes->size(), limit) : 0;
        inFlight += holds;
        mostInFlight = std::max(mostInFlight, inFlight);
        return std::async(std::launch::deferred,
                          [this, bytes, holds] {
                              inFlight -= holds;
                              return bytes;
                          })
            .share();
    }

    mutable std::vector<std::pair<std::string, std::uint64_t>> reads;
    mutable std::uint64_t inFlight = 0;
    mutable std::uint64_t mostInFlight = 0;
};

TEST(LoaderLimits, AFilePastTheRoomLeftIsNotReadAndReadsAheadStayWithinTheCap) {
    // Together past the cap: the maps fit, the dungeon then does not.
    ModuleFiles files = emberford();
    files["maps/emberford.json"] += std::string(12000, ' ');
    files["dungeons/old_mine.json"] += std::string(12000, ' ');
    MeasuredSource source(files);
    ModuleLoadResult result = ModuleLoader(source, engineModuleLanguage(), kCap).load();

    ASSERT_NE(result.module, nullptr);
    EXPECT_EQ(result.module->maps.size(), 2u);
    EXPECT_THAT(linesEnding(result.report.errors, kTooLarge),
                ElementsAre("dungeons/old_mine.json: " + kTooLarge));
    std::set<std::string> read;
    for (const auto& [path, limit] : source.reads) {
        read.insert(path);
        EXPECT_LE(limit, kCap + 1) << path;
    }
    EXPECT_FALSE(read.contains("dungeons/old_mine.json"));
    EXPECT_TRUE(read.contains("maps/emberford.json"));
    EXPECT_LE(source.mostInFlight, kCap);
    // What is refused and what is read does not depend on reading ahead.
    EXPECT_EQ(result.report.errors, loadWithCap(files).report.errors);
}

// A list of items of which none holds a key: four lines each.
std::string listOfBadItems(std::size_t count) {
    const char* kinds[] = {"0", "\"x\"", "[]", "null", "true", "1.5", "{}"};
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += std::string(i ? "," : "") + kinds[i % 7];
    return text + "]";
}

TEST(LoaderLimits, KeylessElementsPastTheReportCapAreCountedAsIfRead) {
    ModuleFiles files = emberford();
    files["items.json"] = "[]";
    const ValidationReport base = loadModuleFiles(files).report;

    constexpr std::size_t kCount = 6000;  // 24,000 lines, well past the cap
    files["items.json"] = listOfBadItems(kCount);
    // Objects with keys among them are read as ever.
    files["items.json"].back() = ',';
    files["items.json"] += R"({"id": "last", "name": "Last", "kind": "weapon"}, {"oops": 1}])";
    ModuleLoadResult result = loadModuleFiles(files);
    ASSERT_NE(result.module, nullptr);
    EXPECT_EQ(result.report.errorCount(), base.errorCount() + 4 * (kCount + 1));
    EXPECT_EQ(result.report.errors.size(), ValidationReport::kMaxLines);
    EXPECT_EQ(linesOf(result.report.errors, "items.json")[0],
              "items.json: [0].kind: missing string");
    ASSERT_EQ(result.report.warningCount(), base.warningCount() + 1);
    EXPECT_EQ(result.report.warnings.back(),
              "items.json: [6001].oops: unknown key (allowed: id, name, kind, price, damage, "
              "range, consumed, alwaysHits, defense, effect, short, use)");
    ASSERT_EQ(result.module->items.size(), 1u);
    EXPECT_EQ(result.module->items.find("last")->name, "Last");
}

TEST(LoaderLimits, EveryListFileCountsItsKeylessElementsAsItReadsOne) {
    // Each record says its own number of lines of an element without keys;
    // past the cap every further such element counts that many.
    for (const char* list :
         {"classes.json", "tiles.json", "items.json", "spells.json", "monsters.json", "arenas.json",
          "variables.json", "shops.json", "cutscenes.json"}) {
        ModuleFiles files = emberford();
        files[list] = "[]";
        const ValidationReport none = loadModuleFiles(files).report;
        files[list] = "[0]";
        const ValidationReport one = loadModuleFiles(files).report;
        const std::size_t errorsEach = one.errorCount() - none.errorCount();
        const std::size_t warningsEach = one.warningCount() - none.warningCount();

        constexpr std::size_t kCount = 11000;
        files[list] = listOfBadItems(kCount);
        const ValidationReport many = loadModuleFiles(files).report;
        EXPECT_EQ(many.errorCount(), none.errorCount() + kCount * errorsEach) << list;
        EXPECT_EQ(many.warningCount(), none.warningCount() + kCount * warningsEach) << list;
        EXPECT_GT(errorsEach, 0u) << list;
    }
}

TEST(LoaderLimits, TheTooNewLineStaysFirstPastTheReportCap) {
    ModuleFiles files = emberford();
    Json header = parseJson(files.at("module.json")).value.value();
    header["minEngineVersion"] = "9";
    files["module.json"] = header.dump();
    files["items.json"] = "[]";
    const ValidationReport base = loadModuleFiles(files).report;
    files["items.json"] = listOfBadItems(3000);
    ModuleLoadResult result = loadModuleFiles(files);
    EXPECT_EQ(result.report.errors.size(), ValidationReport::kMaxLines);
    EXPECT_EQ(result.report.errors.front(),
              "module.json: minEngineVersion: this module needs Quillmoor Engine 9 or newer "
              "(this is 0.8)");
    EXPECT_EQ(result.report.errorCount(), base.errorCount() + 4 * 3000u);
    EXPECT_FALSE(result.playable());
}

// Serves a module from memory; chosen reads run out of memory when they are
// started or when they are awaited.
class StarvedSource : public ModuleSource {
  public:
    explicit StarvedSource(const ModuleFiles& files) {
        std::vector<std::pair<std::string, SharedBytes>> contents;
        for (const auto& [path, text] : files)
            contents.emplace_back(path, std::make_shared<const Bytes>(text.begin(), text.end()));
        inner_ = std::make_unique<MemoryModuleSource>(std::move(contents), ModuleSourceKind::file,
                                                      "starved.zip");
    }

    ModuleSourceKind kind() const override { return inner_->kind(); }
    const std::string& location() const override { return inner_->location(); }
    const std::vector<std::string>& files() const override { return inner_->files(); }
    bool hasFile(const std::string& path) const override { return inner_->hasFile(path); }
    Future<SharedBytes> readBytes(const std::string& path) const override {
        if (onStart.count(path)) throw std::bad_alloc();
        if (onAwait.count(path)) {
            std::promise<SharedBytes> promise;
            promise.set_exception(std::make_exception_ptr(std::bad_alloc()));
            return promise.get_future().share();
        }
        return inner_->readBytes(path);
    }

    std::set<std::string> onStart;
    std::set<std::string> onAwait;

  private:
    std::unique_ptr<MemoryModuleSource> inner_;
};

TEST(LoaderLimits, RunningOutOfMemoryEndsTheLoadWithItsOwnErrorFirst) {
    ModuleFiles files = emberford();
    Json header = parseJson(files.at("module.json")).value.value();
    header.erase("title");  // one line before the failure
    files["module.json"] = header.dump();

    StarvedSource awaited(files);
    awaited.onAwait = {"items.json"};
    ModuleLoadResult late = awaited.loader(engineModuleLanguage()).load();
    EXPECT_EQ(late.module, nullptr);
    EXPECT_THAT(late.report.errors, ElementsAre("items.json: not enough memory to load the module",
                                                "module.json: title: missing string"));

    StarvedSource started(files);
    started.onStart = {"monsters.json"};
    ModuleLoadResult early = started.loader(engineModuleLanguage()).load();
    EXPECT_EQ(early.module, nullptr);
    EXPECT_EQ(early.report.errors.front(), "monsters.json: not enough memory to load the module");
    EXPECT_FALSE(early.playable());
}

}  // namespace
}  // namespace quillmoor
