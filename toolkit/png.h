#pragma once

// PNG pictures in and out, through libpng's simplified interface.
//
// Decoding takes outside bytes (module pictures, downloaded packages), so it
// never throws, never prints, and refuses a picture whose declared width or
// height exceeds kMaxImageSide before allocating anything for it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/image.h"

namespace quillmoor::toolkit {

struct PngDecodeResult {
    std::optional<Image> image;  // set on success
    std::string error;           // why not, on failure
};

// Any colour type and bit depth; the result is 8-bit sRGB, premultiplied.
PngDecodeResult decodePng(std::span<const uint8_t> bytes);

// An 8-bit RGBA PNG of the image (straight alpha, as PNG stores it); nothing
// for the empty image or when libpng fails.
std::optional<std::vector<uint8_t>> encodePng(const Image& image);

}  // namespace quillmoor::toolkit
