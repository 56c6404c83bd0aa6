/*
 * Serves asset bytes by name from a folder or from memory. The folder version walks the disk once
 * in its constructor and keeps a sorted list of names; each read checks that list, then opens the
 * file afresh. The memory version hands out shared buffers it already holds. Text reads go through
 * whichever read the bundle implements.
 */
#include "toolkit/asset_bundle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quillmoor::toolkit {

namespace fs = std::filesystem;

namespace {

bool hidden(const fs::path& name) {
    return name.filename().string().starts_with('.');
}

}  // namespace

std::optional<std::string> AssetBundle::readText(std::string_view name) const {
    AssetBytes bytes = read(name);
    // An asset of zero bytes passes this test and gives an empty string, not none.
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

DirectoryAssetBundle::DirectoryAssetBundle(fs::path root) : root_(std::move(root)) {
    std::error_code ec;
    const fs::path& base = root_;
    if (!fs::is_directory(base, ec)) return;
    // Directory links are not entered (the iterator's default), and file links
    // are left out below, so every name is a file inside the folder.
    fs::recursive_directory_iterator it(base, ec), end;
    // An error while walking ends the loop, and the names found so far stay listed.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code statEc;
        const fs::file_type type = entry.symlink_status(statEc).type();
        if (statEc) continue;
        if (hidden(entry.path())) {
            // Without this, .git/config would be listed, since only the last path component is
            // tested for the dot.
            if (type == fs::file_type::directory) it.disable_recursion_pending();
            continue;
        }
        if (type != fs::file_type::regular) continue;
        // With root data/bundle, data/bundle/assets/ui/layout.json becomes assets/ui/layout.json.
        names_.push_back(entry.path().lexically_relative(base).generic_string());
    }
    // The binary search in contains relies on this order.
    std::sort(names_.begin(), names_.end());
}

bool DirectoryAssetBundle::contains(std::string_view name) const {
    return std::binary_search(names_.begin(), names_.end(), name,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

AssetBytes DirectoryAssetBundle::read(std::string_view name) const {
    if (!contains(name)) return nullptr;
    std::ifstream in(root_ / std::string(name), std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

MemoryAssetBundle::MemoryAssetBundle(std::map<std::string, std::vector<std::uint8_t>> files) {
    // The map iterates in key order without duplicates, so names_ needs no sort.
    for (auto& [name, bytes] : files) {
        names_.push_back(name);
        files_.emplace(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    }
}

bool MemoryAssetBundle::contains(std::string_view name) const {
    return files_.find(name) != files_.end();
}

AssetBytes MemoryAssetBundle::read(std::string_view name) const {
    auto found = files_.find(name);
    return found == files_.end() ? nullptr : found->second;
}

}  // namespace quillmoor::toolkit
