/*
 * Pins how zip bytes become a readable module: entry names are normalised, junk is dropped, the
 * folder holding module.json becomes the root, and limits or damage end in an exception carrying
 * the player's message. The tests build an archive in memory, in places forge its declared sizes,
 * and hand it to the decoder. Success is judged by the file list and the bytes read back, failure
 * by the exact message, so rewording a message breaks tests here.
 */
#include "data/module_package.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/data/zip_writer.h"

namespace quillmoor {
namespace {

using testing::makeZip;
using testing::text;
using testing::ZipEntry;
using Files = std::vector<std::string>;

std::shared_ptr<MemoryModuleSource> decode(const Bytes& bytes) {
    return ModulePackage::decode(bytes, ModuleSourceKind::file, "/tmp/game.zip");
}

// The player's message of a package that fails, or "" when it opens.
std::string failure(const Bytes& bytes) {
    // Catches the package exception alone. Another type escapes to gtest and fails the test, so a
    // decoder that lets a different exception through is noticed.
    try {
        decode(bytes);
        return "";
    } catch (const ModulePackageException& e) {
        return e.message;
    }
}

std::string read(const ModuleSource& source, const std::string& path) {
    // get() waits for the read. The marker keeps a missing file apart from an empty one, which
    // reads as "".
    SharedBytes bytes = source.readBytes(path).get();
    return bytes ? text(*bytes) : "<null>";
}

TEST(NormalizePath, Table) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
    };
    // nullopt means the name is refused. Backslashes count as slashes, so "\etc\x" is refused like
    // "/etc/x". Empty and "." segments vanish, and a name with nothing left, such as "./.", is
    // refused. "..x/y" stays because its first segment merely begins with two dots.
    for (const auto& c : std::vector<Case>{
             {"module.json", "module.json"},
             {"maps/town.json", "maps/town.json"},
             {"./maps//town.json", "maps/town.json"},
             {"maps\\town.json", "maps/town.json"},
             {"maps/./town.json/", "maps/town.json"},
             {"", std::nullopt},
             {"/etc/x", std::nullopt},
             {"\\etc\\x", std::nullopt},
             {"C:/x", std::nullopt},
             {"http://x", std::nullopt},
             {"../evil.json", std::nullopt},
             {"maps/../../evil.json", std::nullopt},
             {"maps/..", std::nullopt},
             {"./.", std::nullopt},
             {"..x/y", "..x/y"},
         }) {
        EXPECT_EQ(ModulePackage::normalizePath(c.name), c.path) << c.name;
    }
}

TEST(IgnoredFiles, Table) {
    struct Case {
        const char* path;
        bool ignored;
    };
    // Names are compared with their case, so "Thumbs.db" is junk and "thumbs.db" is not. __MACOSX
    // counts as the first segment, not deeper down as in "x/__MACOSX/y".
    for (const auto& c : std::vector<Case>{
             {"__MACOSX/._module.json", true},
             {"maps/.DS_Store", true},
             {".hidden", true},
             {"Thumbs.db", true},
             {"tiles/desktop.ini", true},
             {"thumbs.db", false},
             {"Desktop.ini", false},
             {".git/config", false},  // only the last segment counts here
             {"module.json", false},
             {"x/__MACOSX/y", false},
         }) {
        EXPECT_EQ(ModulePackage::ignored(c.path), c.ignored) << c.path;
    }
}

TEST(PackageDecode, TopLevelModuleKeepsEverything) {
    // With module.json at the top, the ones in a/ and b/ are ordinary files and do not compete for
    // the root. The list keeps archive order, and the entry "maps/" gives no file. The fourth
    // value of an entry has it deflated instead of stored.
    auto source = decode(makeZip({
        {"module.json", "{}"},
        {"maps/", "", true},
        {"maps/town.json", "town", false, true},
        {"a/module.json", "a"},
        {"b/module.json", "b"},
        {".git/config", "git"},
    }));
    EXPECT_EQ(source->files(), (Files{"module.json", "maps/town.json", "a/module.json",
                                      "b/module.json", ".git/config"}));
    EXPECT_EQ(source->kind(), ModuleSourceKind::file);
    EXPECT_EQ(source->location(), "/tmp/game.zip");
    EXPECT_EQ(read(*source, "maps/town.json"), "town");
    EXPECT_EQ(read(*source, "maps"), "<null>");
    EXPECT_EQ(read(*source, "nothing.json"), "<null>");
}

TEST(PackageDecode, ModuleInOneTopFolderBecomesTheRoot) {
    // The prefix "game/" is cut from the names, and readme.txt, lying outside that folder, is left
    // out of the list.
    auto source = decode(makeZip({
        {"readme.txt", "outside"},
        {"game/module.json", "{}"},
        {"game/maps/town.json", "town"},
    }));
    EXPECT_EQ(source->files(), (Files{"module.json", "maps/town.json"}));
    EXPECT_EQ(read(*source, "module.json"), "{}");
}

TEST(PackageDecode, IgnoredEntriesAreDroppedSilently) {
    auto source = decode(makeZip({
        {"module.json", "{}"},
        {"__MACOSX/._module.json", "x"},
        {"maps/.DS_Store", "x"},
        {"Thumbs.db", "x"},
        {"desktop.ini", "x"},
    }));
    EXPECT_EQ(source->files(), Files{"module.json"});
}

TEST(PackageDecode, LaterDuplicateWinsAtEarlierPlace) {
    // Duplicates are found after normalising: "./maps//town.json" is the same file as
    // "maps/town.json". The second entry replaces the bytes while the first one's place in the
    // list stays.
    auto source = decode(makeZip({
        {"maps/town.json", "first"},
        {"module.json", "{}"},
        {"./maps//town.json", "second"},
    }));
    EXPECT_EQ(source->files(), (Files{"maps/town.json", "module.json"}));
    EXPECT_EQ(read(*source, "maps/town.json"), "second");
}

TEST(PackageDecode, TextReadsWithoutByteOrderMark) {
    // EF BB BF is the UTF-8 byte order mark. FF cannot occur in UTF-8, so reading as text turns it
    // into EF BF BD, the replacement character U+FFFD.
    auto source = decode(makeZip({{"module.json", "\xEF\xBB\xBF{\"a\": \"\xFF\"}"}}));
    EXPECT_EQ(source->readText("module.json").get(), "{\"a\": \"\xEF\xBF\xBD\"}");
    EXPECT_EQ(source->readText("other.json").get(), std::nullopt);
}

TEST(PackageDecode, Failures) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    Bytes valid = makeZip({{"module.json", "{}"}, {"maps/town.json", "town", false, true}});
    // A zip keeps its directory at the end, so the first half still starts with PK but has lost
    // the index.
    Bytes truncated(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2));
    Bytes junk{'P', 'K'};
    // The fixed seed gives the same 200 bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i)
        junk.push_back(static_cast<std::uint8_t>(random()));
    // One unsafe name fails the whole package, even beside a good module.json. A root is looked
    // for at the top or one folder down: two candidates there, or one at a/b/, count as no module.
    std::vector<Case> cases{
        {"three bytes", {'P', 'K', 3}, "Not a module package (zip)."},
        {"empty", {}, "Not a module package (zip)."},
        {"not PK", {'G', 'I', 'F', '8', '9', 'a'}, "Not a module package (zip)."},
        {"truncated", truncated, "Not a module package (zip)."},
        {"random after PK", junk, "Not a module package (zip)."},
        {"two roots", makeZip({{"a/module.json", "{}"}, {"b/module.json", "{}"}}),
         "No module.json in the package."},
        {"no module", makeZip({{"maps/town.json", "{}"}}), "No module.json in the package."},
        {"too deep", makeZip({{"a/b/module.json", "{}"}}), "No module.json in the package."},
        {"climbs out", makeZip({{"module.json", "{}"}, {"../evil.json", "x"}}),
         "Unsafe path in package: ../evil.json"},
        {"absolute", makeZip({{"module.json", "{}"}, {"/etc/x", "x"}}),
         "Unsafe path in package: /etc/x"},
        {"drive", makeZip({{"C:/x", "x"}, {"module.json", "{}"}}), "Unsafe path in package: C:/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.bytes), c.message) << c.what;
}

TEST(PackageDecode, EntryLimitCountsOnlyKeptEntries) {
    std::vector<ZipEntry> entries{{"module.json", "{}"}};
    // Starts at 1 because module.json is the first entry: 1 + 9999 makes exactly 10000, which
    // still opens. The later "f/one-more" is number 10001.
    for (int i = 1; i < 10000; ++i)
        entries.push_back({"f/" + std::to_string(i), ""});
    entries.push_back({"f/.hidden", ""});  // ignored: not counted
    EXPECT_EQ(decode(makeZip(entries))->files().size(), 10000u);
    entries.push_back({"f/one-more", ""});
    EXPECT_EQ(failure(makeZip(entries)), "Package is too large.");
}

TEST(PackageDecode, DeclaredSizesOverTheLimitFailBeforeUnpacking) {
    Bytes zip = makeZip({{"module.json", "{}"}, {"big.bin", std::string(4096, 'z'), false, true}});
    // Claims 4294967280 bytes for an entry of 4096. The message tells the two stages apart: a
    // failure while unpacking would read "Cannot read big.bin."
    testing::forgeDeclaredSize(zip, "big.bin", 0xFFFFFFF0u);
    EXPECT_EQ(failure(zip), "Package is too large.");
}

TEST(PackageDecode, EntryGivingMoreThanDeclaredIsRefused) {
    Bytes zip =
        makeZip({{"module.json", "{}"}, {"maps/big.json", std::string(200000, 'a'), false, true}});
    // The entry unpacks to 200000 bytes against 10 declared. It must fail, not come back cut to 10
    // bytes.
    testing::forgeDeclaredSize(zip, "maps/big.json", 10);
    EXPECT_EQ(failure(zip), "Cannot read maps/big.json.");
}

TEST(PackageDecode, EntryGivingLessThanDeclaredIsWhatTheReaderMakesOfIt) {
    // A stored entry is read by its declared size, so the reader finds it cut
    // short: damaged.
    Bytes stored = makeZip({{"module.json", "{}"}, {"maps/short.json", "[1, 2, 3]"}});
    testing::forgeDeclaredSize(stored, "maps/short.json", 1 << 20);
    EXPECT_EQ(failure(stored), "Cannot read maps/short.json.");

    // A deflated one ends where its stream ends: it keeps what it holds, and
    // the room taken for the declared size is given back.
    Bytes deflated =
        makeZip({{"module.json", "{}"}, {"maps/short.json", "[1, 2, 3]", false, true}});
    testing::forgeDeclaredSize(deflated, "maps/short.json", 1 << 20);
    auto source = ModulePackage::decode(deflated, ModuleSourceKind::file, "short.zip");
    SharedBytes bytes = source->readBytes("maps/short.json").get();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(testing::text(*bytes), "[1, 2, 3]");
    // The size is 9 either way. Only the capacity shows whether the 1048576 bytes declared are
    // still held.
    EXPECT_LT(bytes->capacity(), 1024u);
}

}  // namespace
}  // namespace quillmoor
