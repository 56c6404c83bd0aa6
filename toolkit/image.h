#pragma once

// An RGBA picture in memory: what PNG decoding gives, what fonts and tiles are
// drawn from, and what a Canvas draws into.

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/color.h"

namespace quillmoor::toolkit {

// Width and height are each at most this many pixels. Larger requests give an
// empty image, so that no outside size can exhaust memory.
inline constexpr int kMaxImageSide = 8192;

class Image {
  public:
    // The empty image: 0 by 0 pixels.
    Image() = default;
    // A transparent image; sides that are not in 1..kMaxImageSide give the
    // empty image.
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0; }

    // One row of premultiplied pixels (see Pixel). y must be in 0..height-1.
    std::span<Pixel> row(int y) { return {pixels_.data() + index(0, y), size(width_)}; }
    std::span<const Pixel> row(int y) const { return {pixels_.data() + index(0, y), size(width_)}; }
    std::span<Pixel> pixels() { return pixels_; }
    std::span<const Pixel> pixels() const { return pixels_; }

    // Single pixels by straight colour, for building small pictures and for
    // tests. Coordinates outside the image read transparent and write nothing.
    Color colorAt(int x, int y) const;
    void setColor(int x, int y, Color c);

    // Every pixel replaced by the colour.
    void fill(Color c);

    friend bool operator==(const Image&, const Image&) = default;

  private:
    static std::size_t size(int n) { return static_cast<std::size_t>(n); }
    std::size_t index(int x, int y) const { return size(y) * size(width_) + size(x); }

    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};

}  // namespace quillmoor::toolkit
