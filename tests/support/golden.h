#pragma once

// Golden pictures: a drawing compared pixel for pixel with a reviewed PNG.
//
// The PNGs live in tests/fixtures/golden/. To make or remake them, run the
// test program with QUILLMOOR_UPDATE_GOLDEN=1 in the environment: each check
// then writes its picture instead of comparing (and passes). Look at every
// written picture before committing it; see tests/fixtures/golden/README.md.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/image.h"
#include "toolkit/png.h"

namespace quillmoor::testing {

inline ::testing::AssertionResult matchesGolden(const toolkit::Image& image,
                                                const std::string& name) {
    std::string path = std::string(QUILLMOOR_FIXTURES_DIR) + "/golden/" + name + ".png";
    const char* update = std::getenv("QUILLMOOR_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        auto bytes = toolkit::encodePng(image);
        if (!bytes) return ::testing::AssertionFailure() << "cannot encode " << name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        return out ? ::testing::AssertionSuccess() << "wrote " << path
                   : ::testing::AssertionFailure() << "cannot write " << path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ::testing::AssertionFailure()
               << "no golden picture " << path << " (QUILLMOOR_UPDATE_GOLDEN=1 writes it)";
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    toolkit::PngDecodeResult golden = toolkit::decodePng(bytes);
    if (!golden.image) return ::testing::AssertionFailure() << path << ": " << golden.error;
    if (golden.image->width() != image.width() || golden.image->height() != image.height()) {
        return ::testing::AssertionFailure()
               << name << ": drawn " << image.width() << "x" << image.height() << ", golden "
               << golden.image->width() << "x" << golden.image->height();
    }
    int differing = 0;
    std::string first;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.row(y)[x] == golden.image->row(y)[x]) continue;
            if (differing++ == 0) {
                char buffer[96];
                std::snprintf(buffer, sizeof buffer, " first at (%d, %d): drawn %08X, golden %08X",
                              x, y, image.colorAt(x, y).argb, golden.image->colorAt(x, y).argb);
                first = buffer;
            }
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ;" << first;
}

}  // namespace quillmoor::testing
