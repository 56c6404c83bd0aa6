/*
 * Builds a picture's pixel store and converts between straight colours and the premultiplied
 * pixels it holds.
 */
#include "toolkit/image.h"

#include <algorithm>

namespace quillmoor::toolkit {

Image::Image(int width, int height) {
    // Returning here leaves both sides 0 and the pixels empty, which is what empty() tests.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return;
    width_ = width;
    height_ = height;
    pixels_.assign(size(width) * size(height), 0);
}

Color Image::colorAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color{0};
    return unpremultiply(pixels_[index(x, y)]);
}

void Image::setColor(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Red 255 at alpha 128 is stored as red 128.
    pixels_[index(x, y)] = premultiply(c);
}

void Image::fill(Color c) {
    std::fill(pixels_.begin(), pixels_.end(), premultiply(c));
}

}  // namespace quillmoor::toolkit
