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

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/module_download.h"
#include "app/stop_signal.h"
#include "data/module_source.h"
#include "engine/core/module_request.h"
#include "toolkit/app_public.h"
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

// The platform's file and folder choosers. Each call shows one and blocks
// until the player has closed it: call it on a worker thread. A stop signal,
// when given, ends an open chooser at once (WorkStopped).
class ModuleChooser {
  public:
    virtual ~ModuleChooser() = default;
    // A folder's path, or none when the chooser was closed without a choice.
    // Throws std::exception with the reason when no chooser can be shown or
    // it failed.
    virtual std::optional<std::string> chooseFolder(const std::string& title,
                                                    StopSignal* stop) = 0;
    // One file's path (its name when the platform gives no path), offering
    // only files whose name ends in "." and the extension, in any case; none
    // when closed without a choice. Throws as chooseFolder.
    virtual std::optional<std::string> chooseFile(const std::string& title,
                                                  const std::string& extension,
                                                  StopSignal* stop) = 0;
};

// Where a launch target points.
struct LaunchPlace {
    ModuleSourceKind kind = ModuleSourceKind::file;
    std::string location;
    bool operator==(const LaunchPlace&) const = default;
};

struct OpenerOptions {
    // The platform's choosers; none: every chooser counts as closed.
    std::shared_ptr<ModuleChooser> chooser;
    DownloadLimits downloads;
    // Raised when the application quits: downloads and choosers end at once.
    // None: they always run to their end.
    std::shared_ptr<StopSignal> quitting;
};

class ModuleOpener {
  public:
    explicit ModuleOpener(std::shared_ptr<const toolkit::AssetBundle> assets,
                          OpenerOptions options = {});

    // Trimmed: "builtin:<id>" (id of a-z, 0-9, _) is the built-in folder
    // assets/modules/<id>; a text beginning with "http://" or "https://" in
    // lower case is a web address; anything else is a path made absolute, a
    // folder when one exists there, else a file. Touches nothing but the
    // file system's folder test.
    static LaunchPlace parseLaunch(std::string_view target);

    // Opens a place. Throws ModulePackageException with the player's message;
    // any other failure passes on unchanged. A web address is downloaded
    // (trimmed, it is the source's location). Blocks: call it on a worker.
    std::shared_ptr<const ModuleSource> openAt(ModuleSourceKind kind,
                                               const std::string& location) const;
    // Opens what a request names; null when a chooser was closed without a
    // choice or the request opens nothing (clearing the list). Throws as
    // openAt, and with the chooser's own failure when it could not be shown.
    std::shared_ptr<const ModuleSource> open(const ModuleRequest& request) const;

    // The body of the package at a web address (see module_download.h).
    Bytes download(const std::string& address) const;

  private:
    std::shared_ptr<const toolkit::AssetBundle> assets_;
    OpenerOptions options_;
};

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

// Asks the toolkit to end the application, as closing the window does. The
// request can be refused: the answer comes later, outside this call, from the
// application's exit listener (App::exitRequested), and only a yes ends the
// loop. Until then, and after a no, everything goes on as before.
void quitApp(toolkit::ExitControl& exit);

}  // namespace quillmoor
