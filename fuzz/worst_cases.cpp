/*
 * Builds ZIP packages in memory, among them ones that unpack to far more than they take up packed,
 * and a condition text of any length. Each package takes the same path: an archive is opened over
 * a memory buffer, entries are added, and closing it does the packing before the bytes are read
 * back. Large entries are computed byte by byte from their position as libzip asks for them.
 * Header sizes can be overwritten afterwards, once the package is finished.
 */
#include "fuzz/worst_cases.h"

#include <zip.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace quillmoor::fuzz {
namespace {

// Content produced a piece at a time, so that no package needs its whole
// unpacked text in memory while it is made.
struct LazyContent {
    std::uint64_t size = 0;
    // Called with positions below size. It must give the same byte for the same position each
    // time, since opening the content again starts it over.
    std::function<std::uint8_t(std::uint64_t)> byteAt;
    // The next position to hand out, set back to 0 by each open.
    std::uint64_t offset = 0;
    zip_error_t error{};
};

// Answers libzip's requests for a LazyContent. Failures return -1 and leave their reason in the
// content's error, which libzip fetches with ZIP_SOURCE_ERROR.
zip_int64_t lazyCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* content = static_cast<LazyContent*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            content->offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Never hands out more than is left; a count of 0 tells libzip that the content has
            // ended. With 10 bytes in all and requests of 8, the reads give 8, 2 and then 0.
            std::uint64_t count = std::min<std::uint64_t>(length, content->size - content->offset);
            auto* out = static_cast<std::uint8_t*>(data);
            for (std::uint64_t i = 0; i < count; ++i)
                out[i] = content->byteAt(content->offset + i);
            content->offset += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = content->size;
            stat->mtime = 0;
            // libzip heeds only the fields whose bits are set here.
            stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(*stat);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&content->error, data, length);
        case ZIP_SOURCE_FREE:
            // libzip owns the content once the source has been made, and this is its last request,
            // so nothing may use the content afterwards.
            delete content;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list must end with -1. Seeking is not offered, so the content is read from front
            // to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&content->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Takes over the data source: the archive owns it once it is added, and it is freed here if adding
// fails.
void add(zip_t* archive, const char* name, zip_source_t* data, zip_int32_t method) {
    zip_int64_t index = zip_file_add(archive, name, data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(data);
        throw std::runtime_error(std::string("zip_file_add ") + name);
    }
    auto at = static_cast<zip_uint64_t>(index);
    // bzip2's largest blocks pack a run best; deflate packs a run as well at
    // its fastest.
    zip_uint32_t level = method == ZIP_CM_BZIP2 ? 9 : method == ZIP_CM_DEFLATE ? 1 : 0;
    zip_set_file_compression(archive, at, method, level);
    // A fixed time, so that the same package comes out byte for byte.
    zip_file_set_dostime(archive, at, 0, (1 << 5) | 1, 0);
}

// A new archive written into memory, into buffer.
zip_t* openArchive(zip_source_t*& buffer) {
    zip_error_t error;
    zip_error_init(&error);
    buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) throw std::runtime_error("zip_open_from_source");
    // Holds the buffer beyond zip_close, which drops the archive's own reference; closeArchive
    // gives this one back after reading.
    zip_source_keep(buffer);
    return archive;
}

// Writes the archive out and gives its bytes.
Bytes closeArchive(zip_t* archive, zip_source_t* buffer) {
    // The contents are read and packed here, not when they are added, so whatever the entries
    // borrow must live until this returns.
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");

    Bytes out;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        zip_int64_t length = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        out.resize(static_cast<std::size_t>(length));
        zip_source_read(buffer, out.data(), out.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

// A package of one large entry made by byteAt, after a small module.json
// unless the large entry is module.json itself.
Bytes packageWith(const char* name, std::uint64_t size,
                  std::function<std::uint8_t(std::uint64_t)> byteAt, Packing packing) {
    zip_source_t* buffer = nullptr;
    zip_t* archive = openArchive(buffer);

    // Adding a second entry of the same name would be refused, so the small one is left out when
    // the large entry takes its place.
    if (std::strcmp(name, "module.json") != 0) {
        add(archive, "module.json",
            zip_source_buffer(archive, kSmallModuleJson, std::strlen(kSmallModuleJson), 0),
            ZIP_CM_STORE);
    }
    // Ours to delete until zip_source_function succeeds; from then on the ZIP_SOURCE_FREE request
    // deletes it.
    auto* content = new LazyContent{size, std::move(byteAt)};
    zip_error_init(&content->error);
    zip_source_t* large = zip_source_function(archive, lazyCallback, content);
    if (!large) {
        delete content;
        throw std::runtime_error("zip_source_function");
    }
    add(archive, name, large, packing == Packing::bzip2 ? ZIP_CM_BZIP2 : ZIP_CM_DEFLATE);
    return closeArchive(archive, buffer);
}

// ZIP headers store the lowest byte first: the bytes 11 and 0 give 11, the length of
// "module.json". The caller makes sure that both bytes exist.
std::uint16_t read16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void write32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The bounds are tested before memcmp, so a length read from stray bytes cannot lead past the end.
bool nameAt(const Bytes& b, std::size_t at, std::size_t length, std::string_view name) {
    return length == name.size() && at + length <= b.size() &&
           std::memcmp(b.data() + at, name.data(), length) == 0;
}

// Rewrites the uncompressed size of the entry in its local header and in the
// central directory.
void declareSize(Bytes& zip, std::string_view name, std::uint32_t size) {
    // Looks for header signatures at each byte instead of following the directory's offsets. A
    // central directory record has 46 fixed bytes, so this bound keeps the fixed fields read and
    // written below inside the package.
    for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        // A local header has its name length at 26, its name at 30 and its unpacked size at 22; in
        // a central directory record these are at 28, 46 and 24. Both copies are changed so that
        // they agree.
        if (zip[i + 2] == 3 && zip[i + 3] == 4 && nameAt(zip, i + 30, read16(zip, i + 26), name)) {
            write32(zip, i + 22, size);
        } else if (zip[i + 2] == 1 && zip[i + 3] == 2 &&
                   nameAt(zip, i + 46, read16(zip, i + 28), name)) {
            write32(zip, i + 24, size);
        }
    }
}

}  // namespace

Bytes listPackage(std::string_view element, std::size_t count, Packing packing) {
    // With no elements the size would be 1 and the text a lone "[", which is not a list.
    if (element.empty() || count == 0) throw std::invalid_argument("an element and a count");
    // "[" then, for each element, the element and "," (the last "," is "]").
    const std::uint64_t period = element.size() + 1;
    // Three elements "0" have a period of 2 and a size of 7, the text "[0,0,0]". Position 2 is 1
    // within its period, past the element, and so a comma; position 6 is the last and becomes the
    // closing bracket.
    const std::uint64_t size = count * period + 1;
    std::string text(element);
    return packageWith(
        "items.json", size,
        [text, period, size](std::uint64_t i) -> std::uint8_t {
            if (i == 0) return '[';
            if (i == size - 1) return ']';
            std::uint64_t at = (i - 1) % period;
            return at < text.size() ? static_cast<std::uint8_t>(text[at]) : ',';
        },
        packing);
}

// The content is one byte longer than the size then written into its headers. Widening before
// adding 1 keeps the largest 32-bit size from wrapping to 0.
Bytes lyingEntryPackage(std::uint32_t declared, Packing packing) {
    Bytes zip = packageWith(
        "module.json", std::uint64_t{declared} + 1, [](std::uint64_t) -> std::uint8_t { return 0; },
        packing);
    declareSize(zip, "module.json", declared);
    return zip;
}

Bytes packageOf(const std::vector<std::pair<std::string, std::string>>& files) {
    zip_source_t* buffer = nullptr;
    zip_t* archive = openArchive(buffer);
    // The texts are only borrowed: they outlive zip_close.
    for (const auto& [name, text] : files)
        add(archive, name.c_str(), zip_source_buffer(archive, text.data(), text.size(), 0),
            ZIP_CM_STORE);
    return closeArchive(archive, buffer);
}

// A count of 2 gives "all(f0(n0), f1(n1))", with every name different; a count of 0 gives "all()".
std::string manyNamesCondition(std::size_t count) {
    std::string text = "all(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += "f" + std::to_string(i) + "(n" + std::to_string(i) + ")";
    }
    return text + ")";
}

}  // namespace quillmoor::fuzz
