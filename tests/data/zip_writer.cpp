/*
 * Builds a ZIP archive in memory with libzip and can afterwards alter the size an entry declares.
 * makeZip adds the entries to an archive over a buffer source, closes it and reads the finished
 * bytes back; forgeDeclaredSize works on such bytes directly, without libzip.
 */
#include "tests/data/zip_writer.h"

#include <zip.h>

#include <cstring>
#include <stdexcept>

namespace quillmoor::testing {

Bytes makeZip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open_from_source");
    // zip_close gives up the archive's reference to the source, so without this extra one the
    // buffer would be gone before its bytes are read back below.
    zip_source_keep(buffer);
    for (const auto& entry : entries) {
        if (entry.folder) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                throw std::runtime_error("zip_dir_add " + entry.name);
            }
            continue;
        }
        // libzip keeps the pointer without copying the content and reads it in zip_close, so the
        // entries must stay alive and unchanged until then.
        zip_source_t* data =
            zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            throw std::runtime_error("zip_file_add " + entry.name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    Bytes out;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        out.resize(static_cast<std::size_t>(size));
        zip_source_read(buffer, out.data(), out.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

namespace {

std::uint16_t read16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void write32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool nameAt(const Bytes& b, std::size_t at, std::size_t length, const std::string& name) {
    return length == name.size() && at + length <= b.size() &&
           std::memcmp(b.data() + at, name.data(), length) == 0;
}

}  // namespace

void forgeDeclaredSize(Bytes& zip, const std::string& name, std::uint32_t size) {
    // A local header has its name length at 26, the size at 22 and the name at 30; a central one
    // at 28, 24 and 46. Asking for 46 bytes covers both fixed parts and misses no local header,
    // since in a finished archive a central one follows it.
    for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        if (zip[i + 2] == 3 && zip[i + 3] == 4 && nameAt(zip, i + 30, read16(zip, i + 26), name)) {
            write32(zip, i + 22, size);
        } else if (zip[i + 2] == 1 && zip[i + 3] == 2 &&
                   nameAt(zip, i + 46, read16(zip, i + 28), name)) {
            write32(zip, i + 24, size);
        }
    }
}

}  // namespace quillmoor::testing
