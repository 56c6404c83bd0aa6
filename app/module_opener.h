#pragma once

// Turning what names a module into a ModuleSource the loader can read: the
// launch target of the command line, a remembered or listed module, or a
// request of the title's modules page.
//
// A module comes from one of four kinds of place: bundled (a folder among the
// packaged assets), folder (on disk), file (a ZIP package on disk) or url (a
// ZIP package on a web server). Opening reads files and can take a while, so
// the application calls openAt and open off its main thread. Every failure
// meant for the player is a ModulePackageException with its message.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/module_source.h"
#include "engine/core/module_request.h"
#include "toolkit/asset_bundle.h"

namespace quillmoor {

// A module folder among the packaged assets, such as assets/modules/brinehollow.
class AssetModuleSource final : public ModuleSource {
  public:
    // folder: the asset folder without a trailing "/". A folder that holds no
    // asset gives a source without files (the loader then reports module.json
    // as missing).
    static std::shared_ptr<AssetModuleSource> open(std::shared_ptr<const toolkit::AssetBundle> assets,
                                                   const std::string& folder);

    ModuleSourceKind kind() const override { return ModuleSourceKind::bundled; }
    const std::string& location() const override { return location_; }
    const std::vector<std::string>& files() const override { return files_; }
    bool hasFile(const std::string& path) const override;
    // Null for a path outside the folder's files, even when such an asset
    // exists elsewhere.
    Future<SharedBytes> readBytes(const std::string& path) const override;

  private:
    AssetModuleSource(std::shared_ptr<const toolkit::AssetBundle> assets, std::string location,
                      std::vector<std::string> files);

    std::shared_ptr<const toolkit::AssetBundle> assets_;
    std::string location_;
    std::vector<std::string> files_;  // in asset order
    std::vector<std::string> sorted_;
};

// What the player's file and folder choosers give. The choosers are the
// platform's; without one every choice counts as closed without choosing.
class ModuleChooser {
  public:
    virtual ~ModuleChooser() = default;
    // A folder's path, or none when the chooser was closed.
    virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;
    // One file's path (its name when the platform gives no path) and bytes,
    // or none when the chooser was closed.
    struct File {
        std::string location;
        Bytes bytes;
    };
    virtual std::optional<File> chooseFile(const std::string& title,
                                           const std::string& extension) = 0;
};

// Where a launch target points.
struct LaunchPlace {
    ModuleSourceKind kind = ModuleSourceKind::file;
    std::string location;
    bool operator==(const LaunchPlace&) const = default;
};

class ModuleOpener {
  public:
    explicit ModuleOpener(std::shared_ptr<const toolkit::AssetBundle> assets,
                          std::shared_ptr<ModuleChooser> chooser = nullptr);

    // Trimmed: "builtin:<id>" (id of a-z, 0-9, _) is the built-in folder
    // assets/modules/<id>; a text beginning with "http://" or "https://" in
    // lower case is a web address; anything else is a path made absolute, a
    // folder when one exists there, else a file. Touches nothing but the
    // file system's folder test.
    static LaunchPlace parseLaunch(std::string_view target);

    // Opens a place. Throws ModulePackageException with the player's message;
    // any other failure passes on unchanged.
    std::shared_ptr<const ModuleSource> openAt(ModuleSourceKind kind,
                                               const std::string& location) const;
    // Opens what a request names; null when a chooser was closed without a
    // choice or the request opens nothing (clearing the list). Throws as
    // openAt.
    std::shared_ptr<const ModuleSource> open(const ModuleRequest& request) const;

    // The message for a web address while modules cannot be downloaded.
    static constexpr std::string_view kNoDownloads =
        "Modules cannot be downloaded in this version.";

  private:
    std::shared_ptr<const toolkit::AssetBundle> assets_;
    std::shared_ptr<ModuleChooser> chooser_;
};

// The largest package file read whole: the cap of a download.
inline constexpr std::uint64_t kMaxPackageFileBytes = 512ull * 1024 * 1024;

// Every byte of a regular file. Throws ModulePackageException "Package is too
// large." past kMaxPackageFileBytes (however large the file says it is), and
// std::system_error for a file that cannot be read or is no regular file.
Bytes readFileBytes(const std::string& path);
// Whether a folder exists at the path.
bool isDirectory(const std::string& path);
// The path made absolute against the current folder, with "." steps and
// repeated or trailing separators taken off (".." steps stay).
std::string absolutePath(const std::string& path);

// The folder holding the running program.
std::filesystem::path executableFolder();

// The system the program was built for: the advice on a broken installation
// is the one that system's player can follow.
enum class HostPlatform : std::uint8_t { gnuLinux, windows };
#ifdef _WIN32
inline constexpr HostPlatform kHostPlatform = HostPlatform::windows;
#else
inline constexpr HostPlatform kHostPlatform = HostPlatform::gnuLinux;
#endif

// None when the installation beside the program looks complete (its data
// folder holds the bundle's base layout); else the message that tells the
// player how to install the game properly: on Windows how to unpack the
// downloaded zip, on Linux which file is missing where and how to build the
// program again.
std::optional<std::string> installHint();
std::optional<std::string> installHint(const std::filesystem::path& programFolder,
                                       HostPlatform platform = kHostPlatform);

}  // namespace quillmoor
