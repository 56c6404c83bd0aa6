#pragma once

// Where a module's files come from.
//
// Everything that reads a module (the loader, the image store, the audio
// service, the resource loader) reads it through ModuleSource: a fixed list of
// relative paths ("maps/town.json", with "/" separators and no ".", ".." or
// empty segments) and the bytes of one file at a time. Only listed paths are
// ever read, so no text from a module can steer a read elsewhere.
//
// Reads are asynchronous: readBytes starts the read and returns at once, so a
// caller can start many reads before it waits for the first. A source never
// changes after it is made, so reads need no locking.

#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillmoor {

class ModuleLanguage;  // data/module_language.h
class ModuleLoader;    // data/module_loader.h

using Bytes = std::vector<std::uint8_t>;
// File contents shared without copying; null stands for "no such file".
using SharedBytes = std::shared_ptr<const Bytes>;

// A read in flight. get() waits for it.
template <typename T>
using Future = std::shared_future<T>;

// A read that has already finished.
template <typename T>
Future<T> readyFuture(T value) {
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future().share();
}

// Saved by name in the recent-module list; the order is part of that format.
enum class ModuleSourceKind { bundled, folder, file, url };

std::string_view moduleSourceKindName(ModuleSourceKind kind);
std::optional<ModuleSourceKind> moduleSourceKindFromName(std::string_view name);

// A folder or package that cannot be used, with a message for the player.
class ModulePackageException : public std::exception {
  public:
    explicit ModulePackageException(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

class ModuleSource {
  public:
    virtual ~ModuleSource() = default;

    virtual ModuleSourceKind kind() const = 0;
    // The place as text: a folder path, a package file's path, a web address or
    // an asset folder. Remembered with the kind in the recent-module list.
    virtual const std::string& location() const = 0;
    // Every file of the module, each once, in listing or package order.
    virtual const std::vector<std::string>& files() const = 0;
    virtual bool hasFile(const std::string& path) const = 0;
    // The bytes of a listed file, or null when the path is not listed or cannot
    // be read.
    virtual Future<SharedBytes> readBytes(const std::string& path) const = 0;
    // The size in bytes of a listed file as it stands now, learnt without
    // reading it; none when the path is not listed, the file cannot be
    // opened, or the source cannot tell without reading.
    virtual std::optional<std::uint64_t> sizeOf(const std::string& path) const;
    // readBytes that reads no more than `limit` bytes from the file's start:
    // a longer file gives its first `limit` bytes, or all of them from a
    // source that holds them in memory already. Either way a result of
    // `limit` bytes or more says the file holds at least that many.
    virtual Future<SharedBytes> readAtMost(const std::string& path, std::uint64_t limit) const;

    // The file as text: malformed UTF-8 becomes U+FFFD and a leading byte-order
    // mark is dropped. Null when readBytes gives null.
    Future<std::optional<std::string>> readText(const std::string& path) const;

    // A new loader that reads through this source (sizeOf and readAtMost) and
    // checks the module's conditions and texts in the given language (include
    // data/module_loader.h to use it). The source and the language must
    // outlive the loader.
    ModuleLoader loader(const ModuleLanguage& language) const;
};

// A module decoded from a package into memory.
class MemoryModuleSource final : public ModuleSource {
  public:
    // contents: relative path to bytes, in package order, each path once.
    MemoryModuleSource(std::vector<std::pair<std::string, SharedBytes>> contents,
                       ModuleSourceKind kind, std::string location);

    ModuleSourceKind kind() const override { return kind_; }
    const std::string& location() const override { return location_; }
    const std::vector<std::string>& files() const override { return files_; }
    bool hasFile(const std::string& path) const override { return contents_.count(path) != 0; }
    Future<SharedBytes> readBytes(const std::string& path) const override;
    std::optional<std::uint64_t> sizeOf(const std::string& path) const override;

  private:
    ModuleSourceKind kind_;
    std::string location_;
    std::vector<std::string> files_;
    std::unordered_map<std::string, SharedBytes> contents_;
};

// A module folder on disk. The folder is listed once, when the source is made;
// files added later are not seen.
class DirectoryModuleSource final : public ModuleSource {
  public:
    // Throws ModulePackageException when the folder cannot be used.
    explicit DirectoryModuleSource(const std::string& path);

    ModuleSourceKind kind() const override { return ModuleSourceKind::folder; }
    const std::string& location() const override { return location_; }
    const std::vector<std::string>& files() const override { return files_; }
    bool hasFile(const std::string& path) const override { return onDisk_.count(path) != 0; }
    // Null for a file larger than kMaxFileSize.
    Future<SharedBytes> readBytes(const std::string& path) const override;
    // The size the file has on disk, whatever it is.
    std::optional<std::uint64_t> sizeOf(const std::string& path) const override;
    Future<SharedBytes> readAtMost(const std::string& path, std::uint64_t limit) const override;

    // The folder's absolute path with "/" separators and a "/" at the end.
    const std::string& root() const { return root_; }

    // More files than this make the folder unusable.
    static constexpr std::size_t kMaxFiles = 10000;
    // A larger single file reads as missing rather than exhausting memory.
    static constexpr std::uint64_t kMaxFileSize = 512ull * 1024 * 1024;

  private:
    struct RootHandle;

    std::string location_;
    std::string root_;
    std::vector<std::string> files_;
    // Each listed path's real names on disk, one per segment. On Linux "\" is
    // an ordinary file-name character that listing turns into a separator, so
    // the read must use the names that were listed, not the normalised path.
    std::unordered_map<std::string, std::vector<std::string>> onDisk_;
    std::shared_ptr<RootHandle> handle_;
};

}  // namespace quillmoor
