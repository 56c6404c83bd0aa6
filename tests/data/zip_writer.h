#pragma once

// Builds ZIP packages in memory for tests, with libzip's writer.

#include <string>
#include <vector>

#include "data/module_source.h"

namespace quillmoor::testing {

struct ZipEntry {
    std::string name;
    std::string content;
    bool folder = false;
    bool deflate = false;
};

Bytes makeZip(const std::vector<ZipEntry>& entries);

// Rewrites the declared uncompressed size of the named entry in both its local
// header and the central directory, as a hostile package would.
void forgeDeclaredSize(Bytes& zip, const std::string& name, std::uint32_t size);

inline std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace quillmoor::testing
