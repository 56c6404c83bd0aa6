/*
 * Turns a launch target, a stored place or a request of the modules page into a source of module
 * files. parseLaunch only sorts a text into a kind and a location; openAt does the opening, and
 * open feeds it from a request, asking a chooser first where the request calls for one. Bundled
 * and folder modules become sources over their files, while a ZIP, from disk or the web, is
 * gathered into memory whole and then decoded. The file and path helpers serve this path, and
 * installHint checks the program's own data folder.
 */
#include "app/module_opener.h"

#ifdef _WIN32
#include <windows.h>

#include "data/win32_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <variant>

#include "data/module_package.h"
#include "data/text.h"
#include "engine/core/overloaded.h"

namespace quillmoor {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- assets

std::shared_ptr<AssetModuleSource> AssetModuleSource::open(
    std::shared_ptr<const toolkit::AssetBundle> assets, const std::string& folder) {
    // The slash belongs to the prefix so that a folder matches whole names only:
    // "assets/modules/brine" must not take in the files of "assets/modules/brinehollow".
    const std::string prefix = folder + "/";
    std::vector<std::string> files;
    for (const std::string& name : assets->names()) {
        // The strict size test drops an asset named exactly like the prefix, which would leave an
        // empty file name.
        if (name.size() > prefix.size() && name.starts_with(prefix))
            files.push_back(name.substr(prefix.size()));
    }
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<AssetModuleSource>(
        new AssetModuleSource(std::move(assets), folder, std::move(files)));
}

// sorted_ is copied from the member files_, not from the parameter, which has been moved from by
// then. This relies on files_ being declared before sorted_.
AssetModuleSource::AssetModuleSource(std::shared_ptr<const toolkit::AssetBundle> assets,
                                     std::string location, std::vector<std::string> files)
    : assets_(std::move(assets)),
      location_(std::move(location)),
      files_(std::move(files)),
      sorted_(files_) {
    std::sort(sorted_.begin(), sorted_.end());
}

// The binary search needs sorted_ in ascending order; files_ keeps the asset order for callers and
// cannot serve here. The match is exact, case included.
bool AssetModuleSource::hasFile(const std::string& path) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), path);
}

Future<SharedBytes> AssetModuleSource::readBytes(const std::string& path) const {
    // Only listed names reach the bundle, so a path such as "../other/module.json" gives null
    // instead of being joined to the folder.
    if (!hasFile(path)) return readyFuture<SharedBytes>(nullptr);
    return readyFuture<SharedBytes>(assets_->read(location_ + "/" + path));
}

// ---------------------------------------------------------------- files

namespace {

#ifndef _WIN32
// Owns one descriptor and closes it on every way out of readFileBytes, exceptions included.
// Copying is deleted because two owners would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Call it straight after the failed call: another library call in between may overwrite errno.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}
#endif

// The empty check is needed because all_of holds for an empty range. With neither "/" nor "."
// allowed, an id stays a single folder name below assets/modules: "brinehollow" passes, "../ui"
// does not.
bool builtinId(std::string_view id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

#ifdef _WIN32
Bytes readFileBytes(const std::string& path) {
    Bytes bytes;
    std::error_code error;
    // The outcome tells an oversized file, which gets the player's message, from a failed read,
    // which leaves the switch and is thrown below with the system's error code.
    switch (win32::readFile(pathFromUtf8(path), kMaxPackageFileBytes, bytes, error)) {
        case win32::FileRead::done:
            return bytes;
        case win32::FileRead::tooLarge:
            throw ModulePackageException("Package is too large.");
        case win32::FileRead::failed:
            break;
    }
    throw std::system_error(error, path);
}
#else
Bytes readFileBytes(const std::string& path) {
    // Non-blocking, so that a FIFO at the path cannot hang the open; the read
    // itself only ever sees a regular file.
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) throwErrno(path);
    // The open descriptor is examined, not the path again, so the checks hold for the very file
    // that is read even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throwErrno(path);
    if (!S_ISREG(info.st_mode)) {
        throw std::system_error(std::make_error_code(S_ISDIR(info.st_mode)
                                                         ? std::errc::is_a_directory
                                                         : std::errc::invalid_argument),
                                path);
    }
    // Refuses a file that states too large a size before any memory is taken for it.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxPackageFileBytes)
        throw ModulePackageException("Package is too large.");
    // The size said is only a hint: a file that grows while it is read is cut
    // off at the cap all the same.
    Bytes bytes(static_cast<std::size_t>(info.st_size) + 1);
    // The buffer starts one byte longer than the stated size, so that the end shows without
    // growing it: a 10-byte file gets 11 bytes, the first read fills 10, and the next still has
    // room for one and returns 0.
    std::size_t filled = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes returns 0 and
        // would look like the end. Doubling stops at the cap plus one byte; filling that last byte
        // proves the file is over the cap.
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxPackageFileBytes)
                throw ModulePackageException("Package is too large.");
            bytes.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(bytes.size() * 2, kMaxPackageFileBytes + 1)));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            // A signal interrupted the read before any byte came; nothing is lost by trying again.
            if (errno == EINTR) continue;
            throwErrno(path);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > kMaxPackageFileBytes) throw ModulePackageException("Package is too large.");
    // Cuts off the spare room, so that the size is the count of bytes really read, also for a file
    // that shrank meanwhile.
    bytes.resize(filled);
    return bytes;
}

#endif

bool isDirectory(const std::string& path) {
    // With an error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && fs::is_directory(pathFromUtf8(path), ec);
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(pathFromUtf8(path), ec);
    // Without an absolute form the text goes back as it came, not tidied.
    if (ec) return path;
    // "." steps and repeated or trailing separators go, so that one folder is
    // remembered once; ".." stays, since after a link it leads where the link
    // points, which no reading of the text alone can tell.
    fs::path tidy;
    for (const fs::path& part : absolute) {
        // A trailing separator shows up as an empty last part. "/games/./mods//a/" thus becomes
        // "/games/mods/a".
        if (part.empty() || part == ".") continue;
        tidy /= part;
    }
    std::string text = tidy.string();
    // The length test keeps the root "/" from becoming an empty text.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

fs::path executableFolder() {
    std::error_code ec;
#ifdef _WIN32
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
        if (length == 0) return fs::current_path(ec);
        // A name that does not fit is cut and the full buffer size returned, so only a smaller
        // length means a whole name. At 260 of 260 the buffer doubles to 520 and the call is
        // repeated.
        if (length < program.size()) {
            program.resize(length);
            return fs::path(program).parent_path();
        }
        program.resize(program.size() * 2);
    }
#else
    // On Linux this link leads to the running program's file, whatever folder it was started from.
    // If it cannot be read, the current folder stands in.
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec);
    return program.parent_path();
#endif
}

std::optional<std::string> installHint() {
    return installHint(executableFolder());
}

std::optional<std::string> installHint(const fs::path& programFolder, HostPlatform platform) {
    const fs::path layout = programFolder / "data" / "bundle" / "assets" / "ui" / "layout.json";
    std::error_code ec;
    // A file that cannot be examined counts as missing too, as the error code keeps the test from
    // throwing.
    if (fs::is_regular_file(layout, ec)) return std::nullopt;
    if (platform == HostPlatform::windows) {
        return "The game files are incomplete.\n"
               "Right-click the downloaded zip, choose Extract All, then run quillmoor_engine.exe "
               "from the extracted folder.\n"
               "Running it from inside the zip does not work.";
    }
    // On Linux the program is built from its source tree, which lays the data
    // folder out beside it; a missing file means a build that did not finish
    // or a program copied away from its data.
    return "The game files are incomplete.\n" + layout.lexically_normal().string() +
           " is missing.\n"
           "Build the program again with scripts/play in its source folder, and run it from the "
           "build folder, beside its data folder.";
}

// ---------------------------------------------------------------- opener

ModuleOpener::ModuleOpener(std::shared_ptr<const toolkit::AssetBundle> assets,
                           OpenerOptions options)
    : assets_(std::move(assets)), options_(std::move(options)) {}

Bytes ModuleOpener::download(const std::string& address) const {
    // The signal is lent as a plain pointer; options_ shares its ownership, so it outlives the
    // blocking call. Null means the download cannot be stopped.
    return downloadPackage(address, options_.downloads, options_.quitting.get());
}

LaunchPlace ModuleOpener::parseLaunch(std::string_view target) {
    const std::string_view text = trimAsciiBlanks(target);
    constexpr std::string_view kBuiltin = "builtin:";
    // A "builtin:" text whose id breaks the rule is not refused here: "builtin:Brine" goes on and
    // ends up as a file path.
    if (text.starts_with(kBuiltin) && builtinId(text.substr(kBuiltin.size())))
        return {ModuleSourceKind::bundled,
                "assets/modules/" + std::string(text.substr(kBuiltin.size()))};
    if (text.starts_with("http://") || text.starts_with("https://"))
        return {ModuleSourceKind::url, std::string(text)};
    std::string path = absolutePath(std::string(text));
    // Nothing checks that a file exists; a mistyped path comes out as kind file and fails only in
    // openAt.
    return {isDirectory(path) ? ModuleSourceKind::folder : ModuleSourceKind::file, path};
}

std::shared_ptr<const ModuleSource> ModuleOpener::openAt(ModuleSourceKind kind,
                                                         const std::string& location) const {
    switch (kind) {
        case ModuleSourceKind::bundled:
            return AssetModuleSource::open(assets_, location);
        case ModuleSourceKind::folder:
            return std::make_shared<DirectoryModuleSource>(location);
        case ModuleSourceKind::file: {
            Bytes bytes;
            try {
                bytes = readFileBytes(location);
            } catch (const std::system_error&) {
                // The system's error is replaced by a message with the path, since callers show
                // the player only ModulePackageException texts.
                throw ModulePackageException("Cannot read " + location);
            }
            return ModulePackage::decode(bytes, ModuleSourceKind::file, location);
        }
        case ModuleSourceKind::url: {
            // Trimmed once, so that the address asked for and the location kept in the source are
            // the same text.
            const std::string address(trimAsciiBlanks(location));
            return ModulePackage::decode(download(address), ModuleSourceKind::url, address);
        }
    }
    // Reached only by a kind value outside the four cases, each of which returns or throws.
    throw ModulePackageException("Cannot read " + location);
}

std::shared_ptr<const ModuleSource> ModuleOpener::open(const ModuleRequest& request) const {
    return std::visit(
        Overloaded{
            [&](const OpenChoice& open) -> std::shared_ptr<const ModuleSource> {
                return openAt(open.choice.kind, open.choice.location);
            },
            [&](const OpenModuleUrl& open) -> std::shared_ptr<const ModuleSource> {
                return openAt(ModuleSourceKind::url, open.url);
            },
            [&](const PickModuleFolder&) -> std::shared_ptr<const ModuleSource> {
                // No chooser is treated like one closed without a choice: null, not an error.
                if (!options_.chooser) return nullptr;
                std::optional<std::string> folder = options_.chooser->chooseFolder(
                    "Open a game module folder", options_.quitting.get());
                if (!folder) return nullptr;
                return std::make_shared<DirectoryModuleSource>(*folder);
            },
            [&](const PickModuleFile&) -> std::shared_ptr<const ModuleSource> {
                if (!options_.chooser) return nullptr;
                std::optional<std::string> file = options_.chooser->chooseFile(
                    "Open a game module", "zip", options_.quitting.get());
                if (!file) return nullptr;
                // Read as a launch file is: within the package cap, whatever
                // the chosen file turns out to be.
                return openAt(ModuleSourceKind::file, *file);
            },
            [&](const ClearRecentModules&) -> std::shared_ptr<const ModuleSource> {
                return nullptr;
            },
        },
        request);
}

void quitApp(toolkit::ExitControl& exit) {
    exit.requestExit();
}

}  // namespace quillmoor
