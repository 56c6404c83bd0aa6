#pragma once

// The rules that turn a ZIP package, or a folder's listing, into module files.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/module_source.h"

namespace quillmoor {

class ModulePackage {
  public:
    ModulePackage() = delete;

    // A relative path with "/" separators, or null for a name that is empty,
    // absolute, holds ":" or climbs out with "..".
    static std::optional<std::string> normalizePath(std::string_view name);

    // Files never taken into a module: macOS resource forks, hidden files and
    // the files Windows leaves in folders.
    static bool ignored(std::string_view path);

    // Decodes a package held in memory. Throws ModulePackageException with a
    // message for the player when the package cannot be used, also when the
    // process runs out of memory ("Not enough memory to open the package.");
    // throws nothing else.
    static std::shared_ptr<MemoryModuleSource> decode(std::span<const std::uint8_t> bytes,
                                                      ModuleSourceKind kind,
                                                      const std::string& location);

    static constexpr std::size_t kMaxEntries = 10000;
    // Bounds both the declared sizes and what is really unpacked.
    static constexpr std::uint64_t kMaxBytes = 512ull * 1024 * 1024;

  private:
    static std::shared_ptr<MemoryModuleSource> decodeWithin(std::span<const std::uint8_t> bytes,
                                                            ModuleSourceKind kind,
                                                            const std::string& location);
};

}  // namespace quillmoor
