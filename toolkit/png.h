#pragma once

// PNG pictures in and out, through libpng.
//
// Decoding takes outside bytes (module pictures, downloaded packages), so it
// never throws, never prints, and refuses a picture whose declared width or
// height exceeds kMaxImageSide before allocating anything for it.
//
// Every form PNG allows decodes to the same pixels, interlaced or not: grey of
// 1, 2, 4, 8 and 16 bits, grey with alpha, RGB, RGBA, palettes with or without
// alphas, and grey or RGB with a transparent colour key. Small depths spread
// over 0-255 (a 2-bit 1 is 85) and 16-bit samples round to the nearest 8-bit
// value; a colour key makes its pixels fully transparent.
//
// Colours are taken as stored. The gAMA, cHRM, sRGB and iCCP chunks are
// ignored: a pixel's numbers are the numbers its editor wrote, whatever the
// file says about gamma, primaries or profiles, so a palette keeps its exact
// colours and a picture looks the same from any tool. (Everything else on the
// screen, the layout's colours included, is plain numbers too.)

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

// Any colour type, bit depth and interlacing; the result is 8-bit and
// premultiplied. A fully transparent pixel is 0 in all four channels.
PngDecodeResult decodePng(std::span<const uint8_t> bytes);

// An 8-bit RGBA PNG of the image (straight alpha, as PNG stores it); nothing
// for the empty image or when libpng fails.
std::optional<std::vector<uint8_t>> encodePng(const Image& image);

}  // namespace quillmoor::toolkit
