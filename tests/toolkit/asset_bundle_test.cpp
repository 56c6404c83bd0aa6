/*
 * Checks that an asset bundle finds files by slashed names relative to its root, whether they come
 * from a folder or from memory. The folder tests lay out a real tree in a temporary directory
 * before building the bundle, then compare its sorted listing and read through it. A name outside
 * the listing gives null bytes and no text, and a missing folder acts as an empty bundle.
 */
#include "toolkit/asset_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace quillmoor::toolkit {
namespace {

using testing::TempDir;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(DirectoryAssetBundle, ListsFilesBelowTheFolderByTheirSlashedNames) {
    TempDir dir;
    dir.write("assets/ui/layout.json", "{}");
    dir.write("assets/tiles/grass.png", "png");
    dir.write("assets/themes/dark/tiles/grass.png", "dark");
    // Names that start with a dot are left out at any depth: a file here, a whole folder next,
    // then a file inside a listed folder.
    dir.write("assets/.hidden", "no");
    dir.write("assets/.git/config", "no");
    dir.write("assets/tiles/.swap", "no");
    // Links are not followed, to files or to folders.
    std::filesystem::create_symlink(dir.path() / "assets/ui/layout.json",
                                    dir.path() / "assets/link.json");
    // The linked folder lives in a second temporary directory, so a walk that followed the link
    // would list assets/elsewhere/secret.txt and break the exact comparison of names.
    TempDir outside;
    outside.write("secret.txt", "secret");
    std::filesystem::create_directory_symlink(outside.path(), dir.path() / "assets/elsewhere");

    DirectoryAssetBundle bundle(dir.str());
    EXPECT_EQ(bundle.names(),
              (std::vector<std::string>{"assets/themes/dark/tiles/grass.png",
                                        "assets/tiles/grass.png", "assets/ui/layout.json"}));
    EXPECT_TRUE(bundle.contains("assets/tiles/grass.png"));
    EXPECT_FALSE(bundle.contains("assets/link.json"));
    EXPECT_EQ(bundle.readText("assets/ui/layout.json"), "{}");
    // Stops the test on null, because the next line dereferences the pointer.
    ASSERT_NE(bundle.read("assets/themes/dark/tiles/grass.png"), nullptr);
    EXPECT_EQ(*bundle.read("assets/themes/dark/tiles/grass.png"), bytesOf("dark"));
}

TEST(DirectoryAssetBundle, ReadsOnlyListedNames) {
    TempDir dir;
    dir.write("bundle/assets/tiles/grass.png", "png");
    dir.write("secret.txt", "secret");
    DirectoryAssetBundle bundle((dir.path() / "bundle").string());
    // Joined to the root as plain paths, the first two names would reach the real secret.txt
    // beside the bundle folder, so null here shows that the name itself was refused.
    for (std::string_view name : {"../secret.txt", "assets/../../secret.txt", "/etc/passwd",
                                  "assets/tiles/", "assets/tiles/grass.png/", ""}) {
        EXPECT_EQ(bundle.read(name), nullptr) << name;
        EXPECT_EQ(bundle.readText(name), std::nullopt) << name;
    }
    // A file added after the listing is not seen.
    dir.write("bundle/assets/tiles/late.png", "late");
    EXPECT_EQ(bundle.read("assets/tiles/late.png"), nullptr);
    // A listed file that went away reads as missing.
    std::filesystem::remove(dir.path() / "bundle/assets/tiles/grass.png");
    EXPECT_EQ(bundle.read("assets/tiles/grass.png"), nullptr);
}

TEST(DirectoryAssetBundle, MissingFolderIsEmpty) {
    TempDir dir;
    DirectoryAssetBundle bundle((dir.path() / "nowhere").string());
    EXPECT_TRUE(bundle.names().empty());
    EXPECT_EQ(bundle.read("assets/ui/layout.json"), nullptr);
}

TEST(MemoryAssetBundle, HoldsItsFilesSortedByName) {
    // Given in reverse order, so that the sorted listing cannot come from insertion order.
    MemoryAssetBundle bundle({{"assets/b.png", bytesOf("b")}, {"assets/a.png", bytesOf("a")}});
    EXPECT_EQ(bundle.names(), (std::vector<std::string>{"assets/a.png", "assets/b.png"}));
    EXPECT_TRUE(bundle.contains("assets/a.png"));
    EXPECT_FALSE(bundle.contains("assets/c.png"));
    EXPECT_EQ(bundle.readText("assets/b.png"), "b");
    EXPECT_EQ(bundle.read("assets/c.png"), nullptr);
    // Reads share the bytes rather than copying them.
    EXPECT_EQ(bundle.read("assets/a.png"), bundle.read("assets/a.png"));
}

}  // namespace
}  // namespace quillmoor::toolkit
