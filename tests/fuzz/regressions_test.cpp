// Every input kept under fuzz/regressions/<target>/ and
// fuzz/worst_cases/<target>/ is replayed through its fuzz target, each in a
// child process of its own, within limits of time and memory; for the worst
// cases the outcome is checked too. Regressions are inputs that once failed
// (found by fuzzing, fixed in the commit that added them); worst cases are
// hand-built hostile packages that once took a load's memory or time.
//
// The limits here hold under the sanitizers of the test build, which slow work
// several times and keep freed memory for a while; bench/hostile_load gives the
// Release figures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "data/module_loader.h"
#include "engine/core/expr.h"
#include "engine/systems/cutscene_player.h"
#include "fuzz/bounded_run.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/hostile_modules.h"
#include "fuzz/worst_cases.h"

namespace quillmoor::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024 * 1024;

// Any input: it ends well within these.
constexpr double kSeconds = 30;
constexpr double kPeakMiB = 1024;

struct Regression {
    std::string kind;  // regressions or worst_cases
    std::string target;
    fs::path file;

    std::string name() const { return kind + "/" + target + "/" + file.filename().string(); }
};

std::vector<Regression> regressions() {
    std::vector<Regression> found;
    for (const char* kind : {"regressions", "worst_cases"}) {
        for (const Target& target : targets()) {
            fs::path folder = fs::path(QUILLMOOR_FUZZ_DIR) / kind / target.name;
            if (!fs::is_directory(folder)) continue;
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.is_regular_file())
                    found.push_back({kind, std::string(target.name), entry.path()});
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Regression& a, const Regression& b) { return a.name() < b.name(); });
    return found;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a known input must come to (each of these lines is in its outcome), and
// tighter limits where the input's fault was the time or the memory it took.
struct Known {
    std::vector<std::string> lines;
    double seconds = kSeconds;
    double peakMiB = kPeakMiB;
};

const std::map<std::string, Known>& knownOutcomes() {
    static const std::map<std::string, Known> known = {
        // Four million bad items, four lines each: the report keeps the
        // first 10,000 and counts the rest. Once this took 3 GiB, or ended
        // the process.
        {"worst_cases/zip_package/items-zeros-8mib.zip",
         {{"16777225 error(s) (10000 kept), 0 warning(s) (0 kept)",
           "... 16767225 more error(s) not listed"},
          kSeconds,
          512}},
        // Far past the cap on a module's JSON text: refused before it is
        // decoded or parsed.
        {"worst_cases/zip_package/items-zeros-256mib.zip",
         {{"items.json: file too large: a module's JSON files may hold 32 MiB together"},
          kSeconds,
          256 + 256}},
        // The whole package budget declared and a byte more held: the byte
        // that gives the lie away must not double the buffer (once 1 GiB).
        {"worst_cases/zip_package/lying-size-512mib.zip",
         {{"refused: Cannot read module.json."}, kSeconds, 512 + 256}},
    };
    return known;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void PrintTo(const Regression& regression, std::ostream* out) {
    *out << regression.name();
}

class Replay : public ::testing::TestWithParam<Regression> {};

TEST_P(Replay, EndsWellWithinLimits) {
    const Regression& regression = GetParam();
    const Target* target = findTarget(regression.target);
    ASSERT_NE(target, nullptr);
    const Bytes input = readFile(regression.file);
    Known limits;
    auto known = knownOutcomes().find(regression.name());
    if (known != knownOutcomes().end()) limits = known->second;

    BoundedRun run = runBounded([&] { return target->run(input); }, limits.seconds);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_LE(run.seconds, limits.seconds);
    EXPECT_LE(run.peakBytes / kMiB, limits.peakMiB);
    const std::vector<std::string> outcome = linesOf(run.answer);
    for (const std::string& line : limits.lines) {
        EXPECT_NE(std::find(outcome.begin(), outcome.end(), line), outcome.end())
            << line << "\nnot in:\n"
            << run.answer;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, ::testing::ValuesIn(regressions()),
                         [](const ::testing::TestParamInfo<Regression>& info) {
                             std::string name = info.param.name();
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

TEST(Replay, EveryKnownOutcomeHasItsInput) {
    std::vector<std::string> names;
    for (const Regression& regression : regressions())
        names.push_back(regression.name());
    for (const auto& [name, known] : knownOutcomes())
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// A condition of 80,000 names: listing each name once took 8 s when every
// name was compared with every earlier one.
TEST(WorstCases, AConditionOfManyNamesIsListedInLinearTime) {
    const std::string condition = manyNamesCondition(80000);
    BoundedRun run = runBounded(
        [&] {
            Expr expr = Expr::parse(condition);
            std::vector<std::string> identifiers = expr.identifiers();
            std::vector<std::string> functions = expr.functions();
            return std::to_string(identifiers.size()) + " " + identifiers.back() + " " +
                   std::to_string(functions.size()) + " " + functions.back();
        },
        10);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(run.answer, "80000 n79999 80001 f79999");
    EXPECT_LE(run.peakBytes / kMiB, 512);
}

// Hostile modules that attack play rather than loading, each opened and
// played in a child process within limits of time and memory. Each once took
// minutes, or gigabytes until the process ended.

// A message naming a string variable of 4 MiB four thousand times: filling it
// whole once took 2 GiB and ended the process on the first Space.
TEST(WorstCases, AMessageOfAHugeVariableIsFilledWithinItsBound) {
    const auto source = packagedSource(hugeMessageModule(4 * 1024 * 1024, 4000));
    BoundedRun run = runBounded([&] { return passWithHugeMessage(*source); }, kSeconds);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_THAT(run.answer, ::testing::StartsWith("turn 1, "));
    EXPECT_LE(run.seconds, 10);
    EXPECT_LE(run.peakBytes / kMiB, 256);
}

// The whole number in the text just before the words, or -1.
long numberBefore(const std::string& text, const std::string& words) {
    const std::size_t at = text.find(words);
    if (at == std::string::npos) return -1;
    std::size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    return start == at ? -1 : std::stol(text.substr(start, at - start));
}

// Loading a map past the cell tables takes a while under the sanitizers: the
// phases at fault are timed on their own, within this.
constexpr double kLoadingSeconds = 60;

// Twenty thousand people on a map too large for cell tables, each trying a
// step every turn: each step once asked every other person whether it stood
// in the way, seconds a turn.
TEST(WorstCases, ACrowdOnAMapPastTheCellTablesMovesInLinearTime) {
    const auto source =
        packagedSource(crowdModule({.width = 4200, .height = 4000, .wanderers = 20000}));
    BoundedRun run = runBounded([&] { return passTurnsInACrowd(*source, 3); }, kLoadingSeconds);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_THAT(run.answer,
                ::testing::MatchesRegex("3 turns, [1-9][0-9]+ of 20000 people moved, .*"));
    const long turnMs = numberBefore(run.answer, " ms a turn");
    EXPECT_GE(turnMs, 0) << run.answer;
    EXPECT_LE(turnMs, 1000) << run.answer;
    EXPECT_LE(run.peakBytes / kMiB, 512);
}

// A scene whose cast plays twenty thousand people on a map that shows its
// people, one of them walking fifty thousand cells: each actor once searched
// every person, and each person every actor at every paint.
TEST(WorstCases, ASceneOfAHugeCastStartsShowsAndWalksInLinearTime) {
    const auto source =
        packagedSource(castModule({.people = 20000, .actors = 20000, .walk = 50000}));
    BoundedRun run = runBounded([&] { return playCastScene(*source); }, kLoadingSeconds);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_THAT(run.answer, ::testing::MatchesRegex(
                                "cast of 20000, [0-9]+ sprites shown, 50000 cells walked; .*"));
    const long startMs = numberBefore(run.answer, " ms to start");
    const long viewMs = numberBefore(run.answer, " ms a view");
    EXPECT_GE(std::min(startMs, viewMs), 0) << run.answer;
    EXPECT_LE(startMs, 2000) << run.answer;
    EXPECT_LE(viewMs, 500) << run.answer;
    EXPECT_LE(run.peakBytes / kMiB, 512);
}

// A walk of four million cells, one a step: each step once moved the rest of
// the path down by a letter.
TEST(WorstCases, AWalkOfMillionsOfCellsTakesAStepAtATime) {
    struct QuietHost : CutsceneHost {
        bool holds(const std::string&) override { return true; }
        void sound(const std::string&) override {}
        void sceneSay(const std::string&, const std::string&) override {}
        void sceneWindow(const std::string&, const std::string&,
                         const std::optional<std::string>&) override {}
    };
    constexpr std::size_t kCells = 4'000'000;
    BoundedRun run = runBounded(
        [&] {
            auto def = std::make_shared<CutsceneDef>();
            std::string path;
            for (std::size_t i = 0; i < kCells; ++i)
                path += i % 4 < 2 ? 'E' : 'W';
            def->steps.push_back(Json{{"move", "walker"}, {"path", std::move(path)}, {"ms", 1}});
            CutscenePlayer player(def, {SceneActor{.id = "walker"}}, GridPoint{});
            QuietHost host;
            std::size_t steps = 0;
            while (player.advance(host))
                ++steps;
            const SceneActor& walker = *player.actors.find("walker");
            return std::to_string(steps) + " steps to " + std::to_string(walker.x) + "," +
                   std::to_string(walker.y);
        },
        kSeconds);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(run.answer, "4000000 steps to 0,0");
    EXPECT_LE(run.seconds, 10);
    EXPECT_LE(run.peakBytes / kMiB, 256);
}

// Forty maps of 500 MiB each in a module folder (sparse: they take no disk):
// all were once read ahead of their turn, which ran out of memory.
TEST(WorstCases, AFolderOfHugeMapsIsRefusedUnread) {
    TemporaryFolder folder;
    writeFolderOfHugeMaps(folder.path(), 40, 500ull * 1024 * 1024);
    BoundedRun run = runBounded([&] { return loadFolder(folder.path()); }, kSeconds);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_THAT(run.answer, ::testing::HasSubstr(" 40 file too large, "));
    EXPECT_LE(run.seconds, 10);
    EXPECT_LE(run.peakBytes / kMiB, 128);
}

// Forty-eight tiles of 500 MiB each, each a header of a small picture and
// zeros: each was once read whole before its header was looked at.
TEST(WorstCases, AFolderOfHugePicturesIsRefusedUnread) {
    TemporaryFolder folder;
    writeFolderOfHugePictures(folder.path(), 48, 64, 500ull * 1024 * 1024);
    BoundedRun run = runBounded([&] { return preloadFolderPictures(folder.path()); }, kSeconds);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(run.answer, "1 of 49 pictures decoded, 64 pixels reserved");
    EXPECT_LE(run.seconds, 10);
    EXPECT_LE(run.peakBytes / kMiB, 128);
}

}  // namespace
}  // namespace quillmoor::fuzz
