#include "data/module_package.h"

#include <zip.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace quillmoor {
namespace {

const char* const kNotAPackage = "Not a module package (zip).";
const char* const kTooLarge = "Package is too large.";
const char* const kNoMemory = "Not enough memory to open the package.";

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using ArchiveFile = std::unique_ptr<zip_file_t, FileCloser>;

struct Kept {
    std::string path;
    zip_uint64_t index;
};

ModulePackageException cannotRead(const Kept& entry) {
    return ModulePackageException("Cannot read " + entry.path + ".");
}

// Unpacks one entry in chunks. A header can understate the size, so nothing is
// trusted: the read stops at the declared size or at what is left of the
// package budget, whichever comes first, and one byte more means a lie; the
// byte that gives a lie away is read outside the buffer, so an entry never
// holds more than the budget allows. The buffer takes the declared size at
// once (the declared sizes are within the budget already), which costs no
// memory until it is filled and spares copying a large entry as it grows. (The
// reader refuses an entry shorter than it declared; should one come through,
// it gives the room back.)
SharedBytes unpack(zip_t* archive, const Kept& entry, zip_uint64_t declared, std::uint64_t& used) {
    ArchiveFile file(zip_fopen_index(archive, entry.index, 0));
    if (!file) throw cannotRead(entry);
    const std::uint64_t budget = ModulePackage::kMaxBytes - used;
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(declared, budget));
    auto bytes = std::make_shared<Bytes>();
    bytes->reserve(limit);
    std::uint8_t buffer[64 * 1024];
    while (bytes->size() < limit) {
        std::size_t want = std::min(sizeof buffer, limit - bytes->size());
        zip_int64_t got = zip_fread(file.get(), buffer, want);
        if (got < 0) throw cannotRead(entry);
        if (got == 0) break;
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    if (bytes->size() == limit) {
        // Reading on to the end also lets the reader check the entry's CRC.
        std::uint8_t probe;
        zip_int64_t got = zip_fread(file.get(), &probe, 1);
        if (got < 0) throw cannotRead(entry);
        if (got > 0) {
            if (limit == declared) throw cannotRead(entry);
            throw ModulePackageException(kTooLarge);
        }
    } else {
        bytes->shrink_to_fit();
    }
    used += bytes->size();
    return bytes;
}

}  // namespace

std::optional<std::string> ModulePackage::normalizePath(std::string_view name) {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.empty() || text.front() == '/' || text.find(':') != std::string::npos)
        return std::nullopt;
    std::string out;
    for (std::string_view part : segments(text)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        if (!out.empty()) out += '/';
        out.append(part);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool ModulePackage::ignored(std::string_view path) {
    if (path.starts_with("__MACOSX/")) return true;
    std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.starts_with('.') || last == "Thumbs.db" || last == "desktop.ini";
}

std::shared_ptr<MemoryModuleSource> ModulePackage::decode(std::span<const std::uint8_t> bytes,
                                                          ModuleSourceKind kind,
                                                          const std::string& location) {
    // A package that needs more memory than the process can get is refused
    // like any other unusable package: the caller goes on with what it had.
    try {
        return decodeWithin(bytes, kind, location);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    throw ModulePackageException(kNoMemory);
}

std::shared_ptr<MemoryModuleSource> ModulePackage::decodeWithin(std::span<const std::uint8_t> bytes,
                                                                ModuleSourceKind kind,
                                                                const std::string& location) {
    if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') {
        throw ModulePackageException(kNotAPackage);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) throw ModulePackageException(kNotAPackage);
    zip_error_init(&error);
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        throw ModulePackageException(kNotAPackage);
    }

    // Step one: take the file entries by their normalised names, in archive
    // order, checking the declared sizes before anything is unpacked.
    std::vector<Kept> kept;
    std::unordered_map<std::string, std::size_t> keptAt;
    std::unordered_map<zip_uint64_t, zip_uint64_t> declared;
    std::uint64_t declaredTotal = 0;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) throw ModulePackageException(kNotAPackage);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            throw ModulePackageException(kNotAPackage);
        }
        std::string name = stat.name;
        if (!name.empty() && name.back() == '/') continue;  // a folder entry
        std::optional<std::string> path = normalizePath(name);
        if (!path) throw ModulePackageException("Unsafe path in package: " + name);
        if (ignored(*path)) continue;
        if (kept.size() >= kMaxEntries) throw ModulePackageException(kTooLarge);
        zip_uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        declaredTotal = size > kMaxBytes ? kMaxBytes + 1 : declaredTotal + size;
        if (declaredTotal > kMaxBytes) throw ModulePackageException(kTooLarge);
        declared[i] = size;
        auto [at, fresh] = keptAt.emplace(*path, kept.size());
        if (fresh) {
            kept.push_back({*path, i});
        } else {
            kept[at->second].index = i;  // the later entry wins, at the earlier place
        }
    }

    // Step two: the module's root is the top level, or the one folder that
    // holds a module.json.
    std::string prefix;
    if (!keptAt.count("module.json")) {
        const std::string* only = nullptr;
        int found = 0;
        for (const Kept& entry : kept) {
            auto parts = segments(entry.path);
            if (parts.size() == 2 && parts[1] == "module.json") {
                only = &entry.path;
                ++found;
            }
        }
        if (found != 1) throw ModulePackageException("No module.json in the package.");
        prefix = only->substr(0, only->size() - std::string_view("module.json").size());
    }

    // Step three: unpack what lies under the root.
    std::vector<std::pair<std::string, SharedBytes>> contents;
    std::uint64_t used = 0;
    for (const Kept& entry : kept) {
        if (!entry.path.starts_with(prefix)) continue;
        SharedBytes data = unpack(archive.get(), entry, declared[entry.index], used);
        contents.emplace_back(entry.path.substr(prefix.size()), std::move(data));
    }
    return std::make_shared<MemoryModuleSource>(std::move(contents), kind, location);
}

}  // namespace quillmoor
