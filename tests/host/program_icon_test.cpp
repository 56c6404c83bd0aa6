// The Windows program's icon as tools/artgen writes it: seven images of one
// picture, each a whole-number enlargement (never smoothed), the largest as
// PNG and the others as bitmaps with their masks, as Windows reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/temp_dir.h"
#include "toolkit/png.h"

namespace quillmoor {
namespace {

namespace fs = std::filesystem;

std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + std::size_t(i));
    return value;
}

// One image of the icon as straight colours 0xAARRGGBB, rows top first.
struct IconImage {
    int size = 0;
    std::vector<std::uint32_t> argb;
    std::uint32_t at(int x, int y) const { return argb[std::size_t(y * size + x)]; }
};

// A bitmap entry: the header, the colours bottom row first (blue, green,
// red, alpha) and the mask, whose set bits must be the clear pixels.
IconImage readBitmap(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    IconImage image{size, std::vector<std::uint32_t>(std::size_t(size * size))};
    EXPECT_EQ(le(bytes, at, 4), 40u);
    EXPECT_EQ(le(bytes, at + 4, 4), std::uint32_t(size));
    EXPECT_EQ(le(bytes, at + 8, 4), std::uint32_t(2 * size));  // colours and mask
    EXPECT_EQ(le(bytes, at + 14, 2), 32u);
    const std::size_t colours = at + 40;
    const std::size_t mask = colours + std::size_t(size * size * 4);
    const int maskRow = (size + 31) / 32 * 4;
    for (int row = 0; row < size; ++row) {
        const int y = size - 1 - row;
        for (int x = 0; x < size; ++x) {
            const std::size_t p = colours + std::size_t((row * size + x) * 4);
            const std::uint32_t argb = le(bytes, p + 3, 1) << 24 | le(bytes, p + 2, 1) << 16 |
                                       le(bytes, p + 1, 1) << 8 | le(bytes, p, 1);
            image.argb[std::size_t(y * size + x)] = argb;
            const bool masked =
                (bytes.at(mask + std::size_t(row * maskRow + x / 8)) & (0x80 >> (x % 8))) != 0;
            EXPECT_EQ(masked, argb >> 24 == 0) << size << ": " << x << ", " << y;
        }
    }
    return image;
}

TEST(ProgramIcon, SevenWholeNumberEnlargementsOfThePictureAsWindowsReadsThem) {
    testing::TempDir folder;
    const fs::path icon = folder.path() / "quillmoor_engine.ico";
    const std::string command = std::string("'") + QUILLMOOR_ARTGEN + "' '" + QUILLMOOR_ART_DIR +
                                "' --icon @app_icon '" + icon.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(icon, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(le(bytes, 0, 2), 0u);
    EXPECT_EQ(le(bytes, 2, 2), 1u);  // an icon
    ASSERT_EQ(le(bytes, 4, 2), 7u);
    const int sizes[] = {16, 32, 48, 64, 96, 128, 256};
    std::vector<IconImage> images;
    std::size_t next = 6 + 16 * 7;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(sizes[i]);
        const std::size_t entry = 6 + 16 * std::size_t(i);
        // 256 is written as 0.
        EXPECT_EQ(bytes.at(entry), sizes[i] % 256);
        EXPECT_EQ(bytes.at(entry + 1), sizes[i] % 256);
        EXPECT_EQ(le(bytes, entry + 6, 2), 32u);
        const std::size_t length = le(bytes, entry + 8, 4), offset = le(bytes, entry + 12, 4);
        // The images follow the directory one after the other, to the end.
        EXPECT_EQ(offset, next);
        next = offset + length;
        ASSERT_LE(next, bytes.size());
        if (sizes[i] < 256) {
            images.push_back(readBitmap(bytes, offset, sizes[i]));
            continue;
        }
        const std::vector<std::uint8_t> png(bytes.begin() + std::ptrdiff_t(offset),
                                            bytes.begin() + std::ptrdiff_t(next));
        const toolkit::PngDecodeResult decoded = toolkit::decodePng(png);
        ASSERT_TRUE(decoded.image) << decoded.error;
        ASSERT_EQ(decoded.image->width(), 256);
        ASSERT_EQ(decoded.image->height(), 256);
        IconImage image{256, std::vector<std::uint32_t>(256 * 256)};
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const toolkit::Color c = decoded.image->colorAt(x, y);
                image.argb[std::size_t(y * 256 + x)] =
                    std::uint32_t(c.a()) << 24 | std::uint32_t(c.r()) << 16 |
                    std::uint32_t(c.g()) << 8 | c.b();
            }
        images.push_back(std::move(image));
    }
    EXPECT_EQ(next, bytes.size());

    // The 16-pixel image is the picture, not all of it clear; each larger
    // one shows every one of its pixels as a square block of one colour.
    const IconImage& base = images.front();
    EXPECT_TRUE(std::any_of(base.argb.begin(), base.argb.end(),
                            [](std::uint32_t argb) { return argb >> 24 == 0xFF; }));
    for (const IconImage& image : images) {
        SCOPED_TRACE(image.size);
        const int factor = image.size / 16;
        for (int y = 0; y < image.size; ++y)
            for (int x = 0; x < image.size; ++x)
                ASSERT_EQ(image.at(x, y), base.at(x / factor, y / factor)) << x << ", " << y;
    }
}

}  // namespace
}  // namespace quillmoor
