/*
 * Checks how a folder on disk and a set of files in memory are listed, sized and read through the
 * module source interface. The folder tests fill a temporary directory and then build the source,
 * which takes its listing in the constructor; what is changed on disk afterwards tests how later
 * reads hold to that listing. A folder that cannot be opened throws from the constructor, while a
 * file that cannot be read comes back as a null pointer or an empty optional. Reads return
 * futures, so several can run together and may outlast the source.
 */
#include "data/module_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace quillmoor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Files = std::vector<std::string>;

// The order in which a directory is walked is unspecified, so lists are sorted before they are
// compared.
Files sorted(Files files) {
    std::sort(files.begin(), files.end());
    return files;
}

std::string read(const ModuleSource& source, const std::string& path) {
    SharedBytes bytes = source.readBytes(path).get();
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<null>";
}

std::string failure(const std::string& path) {
    try {
        // Building the source is enough to fail, since the folder is listed there. No read is
        // needed.
        DirectoryModuleSource source(path);
        return "";
    } catch (const ModulePackageException& e) {
        return e.message;
    }
}

TEST(FolderSource, ListsVisibleRegularFilesOnly) {
    // A hidden folder hides what is in it, so .git/config and art/.cache/tile.png are left out,
    // whereas a zip package keeps .git/config. Links are skipped even when they point inside the
    // folder. The pipe matters because opening one to read can block until a writer comes.
    TempDir dir;
    dir.write("module.json", "{}");
    dir.write("maps/town.json", "town");
    dir.write(".git/config", "x");
    dir.write("maps/.DS_Store", "x");
    dir.write("Thumbs.db", "x");
    dir.write("art/.cache/tile.png", "x");
    fs::create_directories(dir.path() / "empty");
    fs::create_symlink(dir.path() / "module.json", dir.path() / "link.json");
    fs::create_directory_symlink(dir.path() / "maps", dir.path() / "linked_maps");
    ::mkfifo((dir.path() / "pipe").c_str(), 0600);

    DirectoryModuleSource source(dir.str());
    EXPECT_EQ(sorted(source.files()), (Files{"maps/town.json", "module.json"}));
    EXPECT_EQ(source.kind(), ModuleSourceKind::folder);
    EXPECT_EQ(source.location(), dir.str());
    EXPECT_EQ(source.root(), dir.str() + "/");
    EXPECT_EQ(read(source, "maps/town.json"), "town");
}

TEST(FolderSource, ReadsOnlyListedPaths) {
    TempDir dir;
    dir.write("module.json", "{}");
    DirectoryModuleSource source(dir.str());
    // The file exists on disk by the time it is read, so the null proves that reads are checked
    // against the listing and not against the disk.
    dir.write("later.json", "late");  // made after the listing
    dir.write(".hidden.json", "x");
    EXPECT_EQ(read(source, "later.json"), "<null>");
    EXPECT_EQ(read(source, ".hidden.json"), "<null>");
    EXPECT_EQ(read(source, "../module.json"), "<null>");
    EXPECT_FALSE(source.hasFile("later.json"));
}

TEST(FolderSource, LinkSwappedInAfterListingIsNotFollowed) {
    TempDir dir, outside;
    dir.write("module.json", "{}");
    dir.write("maps/town.json", "town");
    outside.write("secret.json", "secret");
    outside.write("maps/town.json", "other");
    DirectoryModuleSource source(dir.str());

    // Both names are still in the listing, so the refusal has to come when the file is opened.
    // Following the link would give "secret".
    fs::remove(dir.path() / "module.json");
    fs::create_symlink(outside.path() / "secret.json", dir.path() / "module.json");
    EXPECT_EQ(read(source, "module.json"), "<null>");

    // Now a parent folder is the link, and town.json behind it is a regular file. Checking just
    // the last part of the path would let "other" through.
    fs::remove_all(dir.path() / "maps");
    fs::create_directory_symlink(outside.path() / "maps", dir.path() / "maps");
    EXPECT_EQ(read(source, "maps/town.json"), "<null>");
}

TEST(FolderSource, BackslashNamesReadTheirOwnFile) {
    TempDir dir;
    dir.write("module.json", "{}");
    // On POSIX systems a backslash is an ordinary character, so this is one file in the top folder
    // and no folder maps exists. It is listed with a slash, yet the read must still open the name
    // as it is on disk.
    dir.write("maps\\town.json", "backslash");
    DirectoryModuleSource source(dir.str());
    EXPECT_EQ(sorted(source.files()), (Files{"maps/town.json", "module.json"}));
    EXPECT_EQ(read(source, "maps/town.json"), "backslash");
}

TEST(FolderSource, ReadTextDropsByteOrderMark) {
    TempDir dir;
    dir.write("module.json", "\xEF\xBB\xBF{\"name\": \"x\"}");
    dir.write("bad.json", "a\xFE");
    DirectoryModuleSource source(dir.str());
    // The two reads are collected in the opposite order, so neither result may depend on the other
    // being fetched first.
    auto first = source.readText("module.json");
    auto second = source.readText("bad.json");  // both in flight at once
    EXPECT_EQ(second.get(), "a\xEF\xBF\xBD");
    EXPECT_EQ(first.get(), "{\"name\": \"x\"}");
    EXPECT_EQ(source.readText("none.json").get(), std::nullopt);
}

TEST(FolderSource, MissingFolderAndFileInsteadOfFolder) {
    TempDir dir;
    dir.write("file.txt", "x");
    // A missing path, a path to a file and an empty path share one message, which ends with the
    // path as given.
    EXPECT_EQ(failure((dir.path() / "nope").string()),
              "Folder not found: " + (dir.path() / "nope").string());
    EXPECT_EQ(failure((dir.path() / "file.txt").string()),
              "Folder not found: " + (dir.path() / "file.txt").string());
    EXPECT_EQ(failure(""), "Folder not found: ");
}

TEST(FolderSource, TenThousandFilesOpenAndOneMoreFails) {
    TempDir dir;
    // i / 1000 spreads the files over f0 to f9, a thousand in each. The ignored file is not
    // counted, so the listing stands at exactly 10000 and "extra" makes 10001.
    for (int i = 0; i < 10000; ++i)
        dir.write("f" + std::to_string(i / 1000) + "/" + std::to_string(i), "");
    dir.write("f0/.ignored", "");
    EXPECT_EQ(DirectoryModuleSource(dir.str()).files().size(), 10000u);
    dir.write("extra", "");
    EXPECT_EQ(failure(dir.str()), "Folder has too many files.");
}

TEST(FolderSource, ReadOutlivesTheSource) {
    TempDir dir;
    dir.write("module.json", "{}");
    // Declared outside the block so that the source is destroyed before the result is asked for.
    // The read must own whatever it needs. get() is called twice below, so this future has to keep
    // its value, unlike std::future.
    Future<SharedBytes> pending;
    {
        DirectoryModuleSource source(dir.str());
        pending = source.readBytes("module.json");
    }
    ASSERT_TRUE(pending.get());
    EXPECT_EQ(pending.get()->size(), 2u);
}

TEST(FolderSource, ManyReadsInFlightAtOnce) {
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        dir.write("maps/m" + std::to_string(i) + ".json", std::string(i * 37, 'x'));
    dir.write("empty.json", "");
    DirectoryModuleSource source(dir.str());
    std::vector<Future<SharedBytes>> reads;
    // File i holds i * 37 bytes, from 0 to 11063, so no two sizes are equal and a result handed to
    // the wrong read shows up. Collecting from the last to the first avoids leaning on the order
    // of completion.
    for (int i = 0; i < 300; ++i)
        reads.push_back(source.readBytes("maps/m" + std::to_string(i) + ".json"));
    for (int i = 299; i >= 0; --i) {
        ASSERT_TRUE(reads[i].get()) << i;
        EXPECT_EQ(reads[i].get()->size(), static_cast<std::size_t>(i * 37)) << i;
    }
    SharedBytes empty = source.readBytes("empty.json").get();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(FolderSource, SizesAreToldAndReadsStopAtTheirLimit) {
    TempDir dir;
    dir.write("maps/town.json", std::string(1000, 'x'));
    dir.write("empty.json", "");
    // Past what a whole read takes: sparse, so it takes no disk.
    const fs::path huge = dir.path() / "huge.json";
    { std::ofstream(huge).put('{'); }
    fs::resize_file(huge, DirectoryModuleSource::kMaxFileSize + 1);
    DirectoryModuleSource source(dir.str());

    EXPECT_EQ(source.sizeOf("maps/town.json"), 1000u);
    EXPECT_EQ(source.sizeOf("empty.json"), 0u);
    EXPECT_EQ(source.sizeOf("huge.json"), DirectoryModuleSource::kMaxFileSize + 1);
    EXPECT_EQ(source.sizeOf("none.json"), std::nullopt);
    // The expected size is the smaller of the file's size and the limit: 1000 bytes give 10 at
    // limit 10 and 1000 at limit 5000. huge.json can be read in part although a whole read refuses
    // it.
    struct Case {
        const char* path;
        std::uint64_t limit;
        std::optional<std::size_t> size;
    } const cases[] = {
        {"maps/town.json", 10, 10},
        {"maps/town.json", 1000, 1000},
        {"maps/town.json", 5000, 1000},
        {"empty.json", 1, 0},
        {"huge.json", 3, 3},
        {"none.json", 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SharedBytes bytes = source.readAtMost(c.path, c.limit).get();
        // nullopt stands for a null result, so that a missing file is not mistaken for the empty
        // one, whose size is 0.
        EXPECT_EQ(bytes ? std::optional<std::size_t>(bytes->size()) : std::nullopt, c.size)
            << c.path << " " << c.limit;
    }
    EXPECT_EQ(read(source, "huge.json"), "<null>");  // whole, it is too large

    // A link swapped in is refused by the size as by the read.
    fs::remove(dir.path() / "empty.json");
    // The target is itself a listed file of 1000 bytes in the same folder, and the link is refused
    // all the same.
    fs::create_symlink(dir.path() / "maps" / "town.json", dir.path() / "empty.json");
    EXPECT_EQ(source.sizeOf("empty.json"), std::nullopt);
    EXPECT_EQ(source.readAtMost("empty.json", 10).get(), nullptr);
}

TEST(MemorySource, SizesAreToldAndReadsGiveWhatIsHeld) {
    // The limit does not cut here: 2 is asked for and 7 bytes come back. Callers of readAtMost
    // must therefore cope with more than their limit.
    MemoryModuleSource source({{"a.json", std::make_shared<const Bytes>(Bytes(7, 'a'))}},
                              ModuleSourceKind::file, "m.zip");
    EXPECT_EQ(source.sizeOf("a.json"), 7u);
    EXPECT_EQ(source.sizeOf("b.json"), std::nullopt);
    // Held in memory already: all of it, whatever the limit.
    EXPECT_EQ(source.readAtMost("a.json", 2).get()->size(), 7u);
    EXPECT_EQ(source.readAtMost("b.json", 2).get(), nullptr);
}

TEST(SourceKind, NamesRoundTrip) {
    // A new kind has to be added to this list by hand to be covered. An unknown name such as "zip"
    // gives no kind, not a default one.
    for (auto kind : {ModuleSourceKind::bundled, ModuleSourceKind::folder, ModuleSourceKind::file,
                      ModuleSourceKind::url}) {
        EXPECT_EQ(moduleSourceKindFromName(moduleSourceKindName(kind)), kind);
    }
    EXPECT_EQ(moduleSourceKindName(ModuleSourceKind::url), "url");
    EXPECT_EQ(moduleSourceKindFromName("zip"), std::nullopt);
}

}  // namespace
}  // namespace quillmoor
