#pragma once

// Colours as the layout and the painters name them, and the premultiplied
// pixels the canvas stores.

#include <cstdint>

namespace quillmoor::toolkit {

// A straight (not premultiplied) colour as a 32-bit ARGB value: alpha in bits
// 24-31, red 16-23, green 8-15, blue 0-7. 0xB0000000 is black at alpha 0xB0.
struct Color {
    uint32_t argb = 0;

    static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return Color{uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b};
    }
    static constexpr Color black() { return Color{0xFF000000u}; }
    static constexpr Color white() { return Color{0xFFFFFFFFu}; }
    static constexpr Color transparent() { return Color{0}; }

    constexpr uint8_t a() const { return static_cast<uint8_t>(argb >> 24); }
    constexpr uint8_t r() const { return static_cast<uint8_t>(argb >> 16); }
    constexpr uint8_t g() const { return static_cast<uint8_t>(argb >> 8); }
    constexpr uint8_t b() const { return static_cast<uint8_t>(argb); }

    friend constexpr bool operator==(Color, Color) = default;
};

// A pixel as images hold it: premultiplied red, green, blue and alpha, one byte
// each in that order in memory (R in bits 0-7 of the value, A in bits 24-31).
// Every channel is at most the alpha; a transparent pixel is 0.
using Pixel = uint32_t;

// x * y / 255, rounded to nearest, for bytes x and y.
constexpr uint32_t mulDiv255(uint32_t x, uint32_t y) {
    uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

constexpr Pixel premultiply(Color c) {
    uint32_t a = c.a();
    return mulDiv255(c.r(), a) | mulDiv255(c.g(), a) << 8 | mulDiv255(c.b(), a) << 16 | a << 24;
}

// The straight colour of a pixel; a transparent pixel gives Color{0}.
constexpr Color unpremultiply(Pixel p) {
    uint32_t a = p >> 24;
    if (a == 0) return Color{0};
    auto channel = [a](uint32_t v) {
        uint32_t c = (v * 255 + a / 2) / a;
        return c > 255 ? 255u : c;
    };
    return Color{a << 24 | channel(p & 0xFF) << 16 | channel((p >> 8) & 0xFF) << 8 |
                 channel((p >> 16) & 0xFF)};
}

}  // namespace quillmoor::toolkit
