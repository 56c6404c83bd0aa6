#include "toolkit/png.h"

#include <png.h>

#include <cstring>

namespace quillmoor::toolkit {

namespace {

// libpng's PNG_FORMAT_RGBA puts R, G, B, A in memory order: the byte order of
// Pixel, but straight rather than premultiplied.
void premultiplyAll(std::span<Pixel> pixels) {
    for (Pixel& p : pixels) {
        uint32_t a = p >> 24;
        if (a == 255) continue;
        p = premultiply(Color::rgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, uint8_t(a)));
    }
}

}  // namespace

PngDecodeResult decodePng(std::span<const uint8_t> bytes) {
    PngDecodeResult result;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        result.error = std::string("not a PNG picture: ") + png.message;
        png_image_free(&png);
        return result;
    }
    if (png.width < 1 || png.height < 1 || png.width > uint32_t(kMaxImageSide) ||
        png.height > uint32_t(kMaxImageSide)) {
        result.error = "picture too large: " + std::to_string(png.width) + " by " +
                       std::to_string(png.height) + " pixels";
        png_image_free(&png);
        return result;
    }
    png.format = PNG_FORMAT_RGBA;
    Image image(int(png.width), int(png.height));
    static_assert(sizeof(Pixel) == 4);
    if (!png_image_finish_read(&png, nullptr, image.pixels().data(), 0, nullptr)) {
        result.error = std::string("damaged PNG picture: ") + png.message;
        png_image_free(&png);
        return result;
    }
    premultiplyAll(image.pixels());
    result.image = std::move(image);
    return result;
}

std::optional<std::vector<uint8_t>> encodePng(const Image& image) {
    if (image.empty()) return std::nullopt;
    std::vector<Pixel> straight(image.pixels().begin(), image.pixels().end());
    for (Pixel& p : straight) {
        Color c = unpremultiply(p);
        p = uint32_t(c.r()) | uint32_t(c.g()) << 8 | uint32_t(c.b()) << 16 | uint32_t(c.a()) << 24;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width());
    png.height = png_uint_32(image.height());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, straight.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, straight.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    out.resize(size);
    png_image_free(&png);
    return out;
}

}  // namespace quillmoor::toolkit
