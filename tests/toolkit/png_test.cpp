#include "toolkit/png.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace quillmoor::toolkit {
namespace {

uint32_t crc32(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBigEndian(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

// A valid PNG whose header declares another size (with a correct checksum), so
// that only the size can make decoding fail.
std::vector<uint8_t> withDeclaredSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ...
    putBigEndian(png, 16, w);
    putBigEndian(png, 20, h);
    putBigEndian(png, 29, crc32(png.data() + 12, 17));
    return png;
}

Image noise(int w, int h) {
    Image image(w, h);
    std::mt19937 random(7);
    for (Pixel& p : image.pixels())
        p = premultiply(Color{uint32_t(random())});
    return image;
}

TEST(Png, RoundTripKeepsEveryPremultipliedPixel) {
    // Every alpha with every channel value: premultiplied pixels survive the
    // straight-alpha file exactly.
    Image image(256, 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            image.row(a)[c] =
                premultiply(Color::rgb(uint8_t(c), uint8_t(255 - c), uint8_t(c / 3), uint8_t(a)));
        }
    }
    auto bytes = encodePng(image);
    ASSERT_TRUE(bytes);
    PngDecodeResult decoded = decodePng(*bytes);
    ASSERT_TRUE(decoded.image) << decoded.error;
    EXPECT_EQ(*decoded.image, image);
    EXPECT_FALSE(encodePng(Image()));
}

TEST(Png, SizeCapIsCheckedBeforeDecoding) {
    auto png = encodePng(noise(2, 1));
    ASSERT_TRUE(png);
    ASSERT_TRUE(decodePng(withDeclaredSize(*png, 2, 1)).image);  // the patch itself is sound
    struct Case {
        uint32_t w, h;
    };
    // Refused from the header alone: nothing the size of the declared picture
    // (not even a row of it) is allocated first, so each answer is immediate.
    const auto begin = std::chrono::steady_clock::now();
    for (Case c : {Case{8193, 1}, Case{1, 8193}, Case{100000, 100000}, Case{0x7FFFFFFF, 1},
                   Case{0x7FFFFFFF, 0x7FFFFFFF}}) {
        PngDecodeResult result = decodePng(withDeclaredSize(*png, c.w, c.h));
        EXPECT_FALSE(result.image) << c.w << "x" << c.h;
        EXPECT_NE(result.error.find("too large"), std::string::npos) << result.error;
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 2.0);
    PngDecodeResult huge = decodePng(withDeclaredSize(*png, 9000, 9000));
    EXPECT_NE(huge.error.find("too large"), std::string::npos) << huge.error;
}

TEST(Png, DamagedInputFailsCleanly) {
    auto png = encodePng(noise(64, 64));
    ASSERT_TRUE(png);
    std::vector<std::vector<uint8_t>> inputs;
    inputs.push_back({});
    for (std::size_t cut :
         {std::size_t(4), std::size_t(8), std::size_t(30), png->size() / 2, png->size() - 13}) {
        inputs.emplace_back(png->begin(), png->begin() + std::ptrdiff_t(cut));
    }
    std::mt19937 random(11);
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> bytes(std::size_t(random() % 2000));
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        inputs.push_back(bytes);
        // Random bytes behind a real signature and header.
        std::vector<uint8_t> behind(png->begin(), png->begin() + 33);
        behind.insert(behind.end(), bytes.begin(), bytes.end());
        inputs.push_back(behind);
    }
    for (const auto& input : inputs) {
        PngDecodeResult result = decodePng(input);
        EXPECT_FALSE(result.image) << input.size() << " bytes";
        EXPECT_FALSE(result.error.empty());
    }
}

}  // namespace
}  // namespace quillmoor::toolkit
