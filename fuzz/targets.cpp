/*
 * Keeps the constant table that pairs fuzz target names with their functions. Lookup is by exact
 * name and gives null when nothing matches; returned pointers and spans refer to the table itself.
 */
#include <array>

#include "fuzz/fuzz_targets.h"

namespace quillmoor::fuzz {
namespace {

constexpr std::array<Target, 5> kTargets{{
    {"zip_package", &zipPackage},
    {"module_load", &moduleLoad},
    {"expression", &expression},
    {"png_font", &pngFont},
    {"layout", &layoutOverlay},
}};

}  // namespace

std::span<const Target> targets() {
    return kTargets;
}

const Target* findTarget(std::string_view name) {
    for (const Target& target : kTargets) {
        if (target.name == name) return &target;
    }
    return nullptr;
}

}  // namespace quillmoor::fuzz
