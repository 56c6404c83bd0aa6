// Writes the worst cases of hostile packages that are kept as regression
// inputs: make_worst_cases fuzz/worst_cases/zip_package
//
// They take a while to pack (bzip2 is slow on half a gigabyte) and are small
// once packed, so they are written once and kept rather than made by every
// test run.

#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/worst_cases.h"

namespace {

void write(const std::string& path, const quillmoor::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace quillmoor::fuzz;
    const std::string folder = argv[1];
    constexpr std::size_t kMiB = 1024 * 1024;
    // A list of zeros that is read: four report lines for each of its four
    // million elements.
    write(folder + "/items-zeros-8mib.zip", listPackage("0", 4 * kMiB - 1, Packing::bzip2));
    // A list of zeros far past the cap of a module's JSON text.
    write(folder + "/items-zeros-256mib.zip", listPackage("0", 128 * kMiB - 1, Packing::bzip2));
    // A module.json that declares the whole package budget and holds a byte
    // more.
    write(folder + "/lying-size-512mib.zip", lyingEntryPackage(512 * kMiB, Packing::bzip2));
    return 0;
}
