#pragma once

// Reading module files on Windows as the POSIX calls read them on Linux:
// whole regular files only, never through a link (a symbolic link or a
// junction), below a folder held open so that it cannot be swapped while it
// is read.

#ifdef _WIN32

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "data/module_source.h"

namespace quillmoor::win32 {

// An open folder; it cannot be renamed, removed or replaced while held.
using FolderHandle = std::shared_ptr<void>;

// None when the path is not a folder that can be opened.
FolderHandle openFolder(const std::filesystem::path& folder);

// Whether the path is a link of any kind (a reparse point).
bool isLink(const std::filesystem::path& path);

// A listed file below the folder is opened one real name at a time, refusing
// a link at every step; each of these gives none when a step fails or the
// file is not a regular file.

// The file's size.
std::optional<std::uint64_t> sizeBelow(const FolderHandle& folder,
                                       const std::vector<std::string>& names);
// The whole file; none too when it is larger than maxBytes.
SharedBytes readBelow(const FolderHandle& folder, const std::vector<std::string>& names,
                      std::uint64_t maxBytes);
// At most limit bytes of the file, from its start.
SharedBytes readBelowAtMost(const FolderHandle& folder, const std::vector<std::string>& names,
                            std::uint64_t limit);

enum class FileRead { done, failed, tooLarge };

// A whole regular file by its path. failed sets error (a folder, a device or
// a pipe fail too); tooLarge when the file has more than maxBytes, whatever
// size it claims.
FileRead readFile(const std::filesystem::path& file, std::uint64_t maxBytes, Bytes& bytes,
                  std::error_code& error);

}  // namespace quillmoor::win32

#endif
