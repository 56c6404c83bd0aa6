/*
 * Tests how a module place becomes an opened ModuleSource: parseLaunch tells what a launch
 * argument means, readFileBytes reads a file from disk, installHint explains an incomplete
 * installation, and ModuleOpener opens places and requests. Disk files are real ones in a TempDir,
 * built-in modules live in a MemoryAssetBundle, and a FakeChooser takes the part of the folder and
 * file dialogs. Messages for the player are compared in full, so a change of wording has to be
 * made here too.
 */
#include "app/module_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/module_loader.h"
#include "engine/core/module_language.h"
#include "tests/app/app_support.h"
#include "tests/data/zip_writer.h"
#include "tests/support/temp_dir.h"

namespace quillmoor {
namespace {

using testing::bytesOf;
using testing::TempDir;

// Runs the test from another current folder, so relative paths can be told.
class InFolder {
  public:
    // The current folder belongs to the whole process, so the old one is saved before the change
    // and put back by the destructor.
    explicit InFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

TEST(ParseLaunch, TellsBuiltInWebAndDiskPlaces) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "mod folder");
    // A link into another tree: "link/.." is where the link points, not here.
    std::filesystem::create_directories(dir.path() / "elsewhere" / "inner");
    // This folder exists in elsewhere alone. link/../beside finds it only if the link is followed
    // first; shortened as text to beside, the path would name nothing.
    std::filesystem::create_directories(dir.path() / "elsewhere" / "beside");
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere" / "inner",
                                              dir.path() / "link");
    // Declared after dir, so the old folder is current again before dir is destroyed.
    InFolder here(dir.path());
    // Asked from the system instead of taken from dir, as the current folder comes back with its
    // links resolved.
    const std::string root = std::filesystem::current_path().string();
    struct Case {
        std::string target;
        LaunchPlace place;
    };
    // A built-in name with a capital, a slash or no letters at all falls through to a path on
    // disk, and so does HTTPS in capitals, although isWebAddress accepts it. A path that is no
    // existing folder counts as a file, even when nothing is there. Paths become absolute and lose
    // their "." parts and their doubled or trailing slashes, but ".." stays, because removing it
    // could change the place when a link comes before it.
    const std::vector<Case> cases = {
        {"builtin:brinehollow", {ModuleSourceKind::bundled, "assets/modules/brinehollow"}},
        {"  builtin:ashen_strand2\n", {ModuleSourceKind::bundled, "assets/modules/ashen_strand2"}},
        {"builtin:Brinehollow", {ModuleSourceKind::file, root + "/builtin:Brinehollow"}},
        {"builtin:", {ModuleSourceKind::file, root + "/builtin:"}},
        {"builtin:a/b", {ModuleSourceKind::file, root + "/builtin:a/b"}},
        {"https://example.org/m.zip", {ModuleSourceKind::url, "https://example.org/m.zip"}},
        {" http://host/m.zip ", {ModuleSourceKind::url, "http://host/m.zip"}},
        {"HTTPS://example.org/m.zip", {ModuleSourceKind::file, root + "/HTTPS:/example.org/m.zip"}},
        {"mod folder", {ModuleSourceKind::folder, root + "/mod folder"}},
        {"./mod folder/", {ModuleSourceKind::folder, root + "/mod folder"}},
        {"missing.zip", {ModuleSourceKind::file, root + "/missing.zip"}},
        {root + "/mod folder", {ModuleSourceKind::folder, root + "/mod folder"}},
        {"link/../beside", {ModuleSourceKind::folder, root + "/link/../beside"}},
        {".//link/./..//beside/", {ModuleSourceKind::folder, root + "/link/../beside"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleOpener::parseLaunch(c.target), c.place) << c.target;
}

TEST(ReadFileBytes, ReadsOnlyRegularFilesUpToTheCap) {
    TempDir dir;
    // The length is given because the text has a zero byte in it; without it the string would end
    // after PK.
    const auto file = dir.write("m.zip", std::string("PK\0\1rest", 8));
    EXPECT_EQ(readFileBytes(file.string()), bytesOf(std::string("PK\0\1rest", 8)));
    // An empty file gives empty bytes, not an error.
    EXPECT_TRUE(readFileBytes(dir.write("empty", "").string()).empty());

    // A missing file, a folder and a pipe raise std::system_error; going over the cap, further
    // down, raises ModulePackageException with a message for the player.
    EXPECT_THROW(readFileBytes((dir.path() / "missing").string()), std::system_error);
    EXPECT_THROW(readFileBytes(dir.str()), std::system_error);
    // Opening a pipe for reading normally waits for a writer, and here there is none.
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(readFileBytes(fifo.string()), std::system_error);  // does not hang

    // A sparse file just past the cap is refused by its size, unread.
    const auto big = dir.path() / "big.zip";
    { std::ofstream(big.string()); }
    // resize_file needs an existing file, hence the empty one made first. The size is one byte
    // over the cap, but the hole takes up next to no disk space.
    std::filesystem::resize_file(big, kMaxPackageFileBytes + 1);
    try {
        readFileBytes(big.string());
        FAIL() << "read";
    } catch (const ModulePackageException& error) {
        EXPECT_EQ(error.message, "Package is too large.");
    }
}

TEST(InstallHint, NoneWhenTheBundleLiesBesideTheProgram) {
    TempDir dir;
    std::optional<std::string> hint = installHint(dir.path(), HostPlatform::windows);
    ASSERT_TRUE(hint);
    EXPECT_EQ(*hint,
              "The game files are incomplete.\nRight-click the downloaded zip, choose Extract All, "
              "then run quillmoor_engine.exe from the extracted folder.\nRunning it from inside "
              "the zip does not work.");
    // This one file decides: once it is there, neither platform gets a hint.
    dir.write("data/bundle/assets/ui/layout.json", "{}");
    EXPECT_EQ(installHint(dir.path(), HostPlatform::windows), std::nullopt);
    EXPECT_EQ(installHint(dir.path(), HostPlatform::gnuLinux), std::nullopt);
    EXPECT_TRUE(executableFolder().is_absolute());
}

// A Linux player has no zip to extract and no .exe: the hint names the file
// that is missing, where, and the script that builds the program again.
TEST(InstallHint, OnLinuxNamesTheMissingFileAndHowToRebuild) {
    TempDir dir;
    const std::optional<std::string> hint = installHint(dir.path(), HostPlatform::gnuLinux);
    ASSERT_TRUE(hint);
    // Built from the temporary folder, since the hint must name the full path and not just the
    // part inside the installation.
    const std::string layout = (dir.path() / "data/bundle/assets/ui/layout.json").string();
    EXPECT_EQ(*hint, "The game files are incomplete.\n" + layout +
                         " is missing.\nBuild the program again with scripts/play in its source "
                         "folder, and run it from the build folder, beside its data folder.");
    EXPECT_EQ(hint->find(".exe"), std::string::npos);
    EXPECT_EQ(hint->find("Extract All"), std::string::npos);
    EXPECT_EQ(installHint(dir.path()), hint);  // this build is Linux's
}

class OpenerTest : public ::testing::Test {
  protected:
    // Declared before the opener, which is built from it: members are initialised in the order of
    // their declaration.
    std::shared_ptr<const toolkit::AssetBundle> assets = [] {
        testing::AssetFiles files;
        files["assets/modules/alpha/module.json"] = bytesOf("{\"id\": \"alpha\"}");
        files["assets/modules/alpha/maps/town.json"] = bytesOf("{}");
        // alphabet begins with alpha, and other.json lies next to the folder. A match on the bare
        // prefix or a step upwards would let them in.
        files["assets/modules/alphabet/module.json"] = bytesOf("{}");
        files["assets/modules/other.json"] = bytesOf("{}");
        return std::make_shared<toolkit::MemoryAssetBundle>(std::move(files));
    }();
    ModuleOpener opener{assets};
    TempDir dir;
};

TEST_F(OpenerTest, ABuiltInFolderListsItsOwnAssetsOnly) {
    auto source = opener.openAt(ModuleSourceKind::bundled, "assets/modules/alpha");
    EXPECT_EQ(source->kind(), ModuleSourceKind::bundled);
    EXPECT_EQ(source->location(), "assets/modules/alpha");
    // Names are relative to the module's folder and include its subfolders; the comparison also
    // fixes their order.
    EXPECT_EQ(source->files(), (std::vector<std::string>{"maps/town.json", "module.json"}));
    EXPECT_EQ(source->readText("module.json").get(), "{\"id\": \"alpha\"}");
    // A path with ".." does not lead out of the folder, even to assets that exist. The read yields
    // null instead of throwing.
    for (const char* outside : {"../alphabet/module.json", "../other.json", "missing.json", ""})
        EXPECT_EQ(source->readBytes(outside).get(), nullptr) << outside;

    // Opening a built-in place that does not exist is no failure in itself: it gives a source
    // without files, and the lack shows when the loader returns no module.
    auto empty = opener.openAt(ModuleSourceKind::bundled, "assets/modules/none");
    EXPECT_TRUE(empty->files().empty());
    EXPECT_FALSE(empty->loader(engineModuleLanguage()).load().module);
}

TEST_F(OpenerTest, FoldersAndPackagesOpenWithTheirKindAndLocation) {
    dir.write("mod/module.json", "{}");
    auto folder = opener.openAt(ModuleSourceKind::folder, (dir.path() / "mod").string());
    EXPECT_EQ(folder->kind(), ModuleSourceKind::folder);
    EXPECT_EQ(folder->files(), std::vector<std::string>{"module.json"});

    const Bytes zip = testing::makeZip({{"module.json", "{\"id\":\"z\"}"}});
    // Copied by iterators, so zero bytes inside the zip are kept.
    const auto file = dir.write("m.zip", std::string(zip.begin(), zip.end()));
    auto package = opener.openAt(ModuleSourceKind::file, file.string());
    EXPECT_EQ(package->kind(), ModuleSourceKind::file);
    EXPECT_EQ(package->location(), file.string());
    EXPECT_EQ(package->readText("module.json").get(), "{\"id\":\"z\"}");
}

TEST_F(OpenerTest, FailuresCarryThePlayersMessage) {
    const auto notZip = dir.write("notzip.zip", "hello");
    struct Case {
        ModuleSourceKind kind;
        std::string location;
        std::string message;
    };
    // readFileBytes reports a missing file or a folder as std::system_error, but a caller of
    // openAt must get a ModulePackageException that names the place.
    const std::string missing = (dir.path() / "missing.zip").string();
    const std::vector<Case> cases = {
        {ModuleSourceKind::file, missing, "Cannot read " + missing},
        {ModuleSourceKind::file, dir.str(), "Cannot read " + dir.str()},
        {ModuleSourceKind::file, notZip.string(), "Not a module package (zip)."},
        {ModuleSourceKind::folder, missing, "Folder not found: " + missing},
        {ModuleSourceKind::url, "ftp://example.org/m.zip",
         "Not a web address (http:// or https://)."},
    };
    for (const Case& c : cases) {
        try {
            opener.openAt(c.kind, c.location);
            // Unlike FAIL, this lets the loop go on to the remaining rows.
            ADD_FAILURE() << c.location << " opened";
        } catch (const ModulePackageException& error) {
            EXPECT_EQ(error.message, c.message);
        }
    }
}

// Answers every chooser with what the test put in.
class FakeChooser final : public ModuleChooser {
  public:
    // An empty optional means a dialog closed without a choice, and a new FakeChooser starts that
    // way. The stop signal is ignored, as the answer comes at once.
    std::optional<std::string> chooseFolder(const std::string& title, StopSignal*) override {
        titles.push_back(title);
        return folder;
    }
    std::optional<std::string> chooseFile(const std::string& title, const std::string& extension,
                                          StopSignal*) override {
        // The extension is recorded with the title, so the check at the end of the test covers
        // both.
        titles.push_back(title + " (" + extension + ")");
        return file;
    }
    std::optional<std::string> folder;
    std::optional<std::string> file;
    std::vector<std::string> titles;
};

TEST_F(OpenerTest, RequestsOpenTheirPlaceOrNothing) {
    // A request that names no module gives null, not an error.
    EXPECT_EQ(opener.open(ClearRecentModules{}), nullptr);
    EXPECT_EQ(opener.open(PickModuleFolder{}), nullptr);  // no chooser: closed
    EXPECT_EQ(opener.open(PickModuleFile{}), nullptr);
    auto choice = opener.open(
        OpenChoice{{"Alpha", ModuleSourceKind::bundled, {}, {}, "assets/modules/alpha"}});
    EXPECT_EQ(choice->location(), "assets/modules/alpha");
    // Unlike a closed dialog, an address without a scheme is a mistake the player has to hear
    // about, so it throws.
    EXPECT_THROW(opener.open(OpenModuleUrl{"example.org/m.zip"}), ModulePackageException);

    auto chooser = std::make_shared<FakeChooser>();
    ModuleOpener choosing(assets, OpenerOptions{.chooser = chooser});
    // The chooser has no folder set yet, as if the player had closed the dialog.
    EXPECT_EQ(choosing.open(PickModuleFolder{}), nullptr);
    dir.write("chosen/module.json", "{}");
    // The opener shares this chooser, so setting a field changes its next answer.
    chooser->folder = (dir.path() / "chosen").string();
    auto folder = choosing.open(PickModuleFolder{});
    EXPECT_EQ(folder->kind(), ModuleSourceKind::folder);
    EXPECT_EQ(folder->location(), *chooser->folder);
    // A chosen file is read as a launch file is, and decoded as a package.
    const Bytes zip = testing::makeZip({{"module.json", "{}"}});
    // A blank in the folder's name and an extension in capitals: neither may keep the file from
    // opening.
    chooser->file = dir.write("my games/picked.ZIP", std::string(zip.begin(), zip.end())).string();
    auto picked = choosing.open(PickModuleFile{});
    EXPECT_EQ(picked->kind(), ModuleSourceKind::file);
    EXPECT_EQ(picked->location(), *chooser->file);
    EXPECT_EQ(picked->files(), std::vector<std::string>{"module.json"});
    // A file can vanish between the choice and the reading. The message is then the same as for a
    // missing file passed to openAt.
    chooser->file = (dir.path() / "vanished.zip").string();
    try {
        choosing.open(PickModuleFile{});
        ADD_FAILURE() << "opened";
    } catch (const ModulePackageException& error) {
        EXPECT_EQ(error.message, "Cannot read " + *chooser->file);
    }
    // Two folder requests and two file requests, in order. The closed dialog counts as well, while
    // the first opener had no chooser and left no titles.
    EXPECT_EQ(chooser->titles,
              (std::vector<std::string>{"Open a game module folder", "Open a game module folder",
                                        "Open a game module (zip)", "Open a game module (zip)"}));
}

}  // namespace
}  // namespace quillmoor
