/*
 * Turns a frame of the application into device pixels in the SDL window's own surface and sends
 * the touched parts to the window system. Each call works out the frame's placement, compares it
 * and the picture with what was shown last, and from that picks a whole redraw or a redraw of the
 * changed bands. The remembered placement and pixels are replaced after the drawing, so an early
 * failure leaves the old record for the next comparison.
 */
#include "embedder/window_presenter.h"

#include <algorithm>

namespace quillmoor::embedder {

// The result has at most one rectangle per band, from the top down. With width 10, 20 rows and
// bands of 8, a change at column 3 of row 2 and one at column 7 of row 5 give {3, 0, 5, 8}; the
// last band has 4 rows.
std::vector<PictureRect> changedBands(const toolkit::Pixel* now, const toolkit::Pixel* before,
                                      int width, int height, int bandRows) {
    std::vector<PictureRect> bands;
    bandRows = std::max(1, bandRows);
    for (int top = 0; top < height; top += bandRows) {
        const int bottom = std::min(height, top + bandRows);
        int first = width, last = -1;
        for (int y = top; y < bottom; ++y) {
            const toolkit::Pixel* a = now + std::size_t(y) * std::size_t(width);
            const toolkit::Pixel* b = before + std::size_t(y) * std::size_t(width);
            int x = 0;
            while (x < width && a[x] == b[x])
                ++x;
            if (x == width) continue;
            first = std::min(first, x);
            int end = width - 1;
            // Column x differs, so this backward scan stops there at the latest and needs no
            // bound.
            while (a[end] == b[end])
                --end;
            last = std::max(last, end);
        }
        if (last >= 0) bands.push_back({first, top, last - first + 1, bottom - top});
    }
    return bands;
}

namespace {

// The channels of a premultiplied pixel laid over an opaque backdrop.
struct Rgb {
    std::uint8_t r, g, b;
};

// Premultiplied channels already carry their alpha, so only the backdrop is weighted, by 255 minus
// alpha: red 100 at alpha 128 over red 50 gives 100 plus about 25.
Rgb over(toolkit::Pixel p, toolkit::Color backdrop) {
    const std::uint32_t rest = 255 - (p >> 24);
    return {std::uint8_t((p & 0xFF) + toolkit::mulDiv255(backdrop.r(), rest)),
            std::uint8_t(((p >> 8) & 0xFF) + toolkit::mulDiv255(backdrop.g(), rest)),
            std::uint8_t(((p >> 16) & 0xFF) + toolkit::mulDiv255(backdrop.b(), rest))};
}

}  // namespace

bool WindowPresenter::present(const toolkit::Frame& frame, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // _draw writes 32-bit pixels, so surfaces of another depth are refused.
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    const toolkit::Image* picture = frame.picture && !frame.picture->empty() ? frame.picture : nullptr;
    Placement at;
    at.surface = surface;
    at.surfaceWidth = surface->w;
    at.surfaceHeight = surface->h;
    at.x = frame.x;
    at.y = frame.y;
    at.scale = std::max(1, frame.scale);
    at.width = picture ? picture->width() : 0;
    at.height = picture ? picture->height() : 0;
    at.backdrop = frame.backdrop.argb;

    std::vector<PictureRect> changed;
    // Equal placements include equal picture sizes, which changedBands needs of its two buffers.
    // The first call redraws whole too, since shownAt_ starts without a surface.
    whole = whole || !(at == shownAt_) || !picture;
    if (!whole) changed = changedBands(picture->pixels().data(), shown_.data(), at.width, at.height);
    if (!whole && changed.empty()) return true;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (whole) {
        const toolkit::Color backdrop = frame.backdrop;
        SDL_FillRect(surface, nullptr,
                     SDL_MapRGB(surface->format, backdrop.r(), backdrop.g(), backdrop.b()));
        if (picture) _draw(surface, *picture, {0, 0, at.width, at.height}, at);
    } else {
        for (const PictureRect& rect : changed)
            _draw(surface, *picture, rect, at);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else {
        std::vector<SDL_Rect> rects;
        const SDL_Rect bounds{0, 0, surface->w, surface->h};
        for (const PictureRect& rect : changed) {
            // A picture placed partly outside the window gives rectangles past its edges; they are
            // clipped to the surface, and empty ones are dropped.
            const SDL_Rect scaled{at.x + rect.x * at.scale, at.y + rect.y * at.scale,
                                  rect.width * at.scale, rect.height * at.scale};
            SDL_Rect visible;
            if (SDL_IntersectRect(&scaled, &bounds, &visible)) rects.push_back(visible);
        }
        if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
    }
    shownAt_ = at;
    if (picture) shown_.assign(picture->pixels().begin(), picture->pixels().end());
    return true;
}

void WindowPresenter::_draw(SDL_Surface* surface, const toolkit::Image& picture,
                            const PictureRect& rect, const Placement& at) {
    const toolkit::Color backdrop{at.backdrop};
    // The device columns and rows of the rectangle that lie in the window.
    const int left = std::max(0, at.x + rect.x * at.scale);
    const int right = std::min(surface->w, at.x + (rect.x + rect.width) * at.scale);
    const int top = std::max(0, at.y + rect.y * at.scale);
    const int bottom = std::min(surface->h, at.y + (rect.y + rect.height) * at.scale);
    if (left >= right || top >= bottom) return;
    row_.resize(std::size_t(right - left));
    const SDL_PixelFormat* format = surface->format;
    int shownRow = -1;
    for (int dy = top; dy < bottom; ++dy) {
        // dy is never above the picture's top, so the division rounds down: with at.y 10 and scale
        // 3, device rows 16 to 18 show picture row 2.
        const int py = (dy - at.y) / at.scale;
        if (py != shownRow) {
            // One picture row enlarged, then copied to each of its device rows.
            const std::span<const toolkit::Pixel> source = picture.row(py);
            int px = -1;
            std::uint32_t mapped = 0;
            for (int dx = left; dx < right; ++dx) {
                if (const int x = (dx - at.x) / at.scale; x != px) {
                    px = x;
                    const Rgb c = over(source[std::size_t(x)], backdrop);
                    mapped = SDL_MapRGB(format, c.r, c.g, c.b);
                }
                row_[std::size_t(dx - left)] = mapped;
            }
            shownRow = py;
        }
        // The pitch counts bytes and may exceed the width times 4, so rows are stepped in bytes.
        auto* line = reinterpret_cast<std::uint8_t*>(surface->pixels) +
                     std::size_t(dy) * std::size_t(surface->pitch) + std::size_t(left) * 4;
        std::copy(row_.begin(), row_.end(), reinterpret_cast<std::uint32_t*>(line));
    }
}

}  // namespace quillmoor::embedder
