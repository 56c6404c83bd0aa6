#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "render/bitmap_font.h"
#include "toolkit/canvas.h"
#include "toolkit/png.h"

namespace quillmoor::fuzz {
namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The input with every chunk's checksum put right, so that a changed byte
// reaches the picture rather than stopping at the checksum.
std::vector<std::uint8_t> withChunkChecksums(Input input) {
    std::vector<std::uint8_t> png(input.begin(), input.end());
    std::size_t at = 8;  // past the signature
    while (at + 12 <= png.size()) {
        std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
                               std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (length > png.size() - at - 12) break;
        std::uint32_t crc = crc32(png.data() + at + 4, length + 4);
        std::size_t end = at + 8 + length;
        for (int i = 0; i < 4; ++i)
            png[end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at = end + 4;
    }
    return png;
}

}  // namespace

std::string pngFont(Input input) {
    const std::vector<std::uint8_t> png = withChunkChecksums(input);
    toolkit::PngDecodeResult decoded = toolkit::decodePng(png);
    if (!decoded.image) {
        if (decoded.error.empty()) __builtin_trap();  // a refusal says why
        return "error: " + decoded.error;
    }
    const toolkit::Image& picture = *decoded.image;

    toolkit::Image screen(96, 64);
    toolkit::Canvas canvas(screen);
    canvas.clear(toolkit::Color::rgb(0, 0, 96));
    // As a tile or a portrait: whole, stretched, mirrored and tinted.
    canvas.drawImage(picture, -3, 5);
    canvas.drawImageRect(picture, {1, 1, 40, 9}, {0, 0, 96, 64},
                         toolkit::Paint::modulate(toolkit::Color::rgb(255, 128, 0, 200)));
    canvas.save();
    canvas.scale(-1, 1);
    canvas.drawImage(picture, -90, 0, toolkit::Paint::tint(toolkit::Color::white()));
    canvas.restore();

    // As a font sheet: every code it may be asked for, and some it may not.
    BitmapFont font(picture);
    for (int code = -2; code < 260; ++code) {
        font.drawGlyph(canvas, code, toolkit::Color::rgb(255, 210, 63), (code % 12) * 8,
                       (code / 12 % 8) * 8, {.flipY = code % 3 == 0});
    }
    font.drawText(canvas, "Quillmoor \xC2\xA2\xE2\x86\x90 \xF0\x9F\x90\x89!",
                  toolkit::Color::white(), -4, 30);
    font.drawAt(canvas, "HP 99", 2, 3, toolkit::Color::rgb(9, 99, 199), 0, 4);
    font.drawTextScaled(canvas, "Ab", toolkit::Color::black(), 3, 10, 10);

    // Small pictures go round through the encoder as well.
    if (picture.width() * picture.height() <= 256 * 256) {
        std::optional<std::vector<std::uint8_t>> encoded = toolkit::encodePng(picture);
        if (!encoded) __builtin_trap();
        toolkit::PngDecodeResult again = toolkit::decodePng(*encoded);
        if (!again.image || again.image->width() != picture.width() ||
            again.image->height() != picture.height()) {
            __builtin_trap();
        }
    }
    return std::to_string(picture.width()) + "x" + std::to_string(picture.height());
}

}  // namespace quillmoor::fuzz
