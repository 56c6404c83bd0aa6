#pragma once

// Shows the application's frames in the window: the picture enlarged by a
// whole number with nearest sampling, at a whole device pixel, on the
// backdrop, written straight into the window's own pixels.
//
// A game at rest changes little between frames: a blinking cursor, a few
// animated tiles. Only the bands of the picture that differ from the frame
// shown last are enlarged and sent to the window system, so a blink costs a
// few hundred device pixels instead of the whole window. Anything else that
// changes (the window's size, the placement, the backdrop) redraws it whole.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "toolkit/app_public.h"

namespace quillmoor::embedder {

// A rectangle of picture pixels.
struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The parts of a picture of width by height pixels that differ
// from before (the same size): for each band of bandRows rows with a change,
// the columns from its first to its last changed pixel.
std::vector<PictureRect> changedBands(const toolkit::Pixel* now, const toolkit::Pixel* before,
                                      int width, int height, int bandRows = 8);

class WindowPresenter {
  public:
    explicit WindowPresenter(SDL_Window* window) : window_(window) {}

    // Shows the frame; whole redraws the window even where nothing changed
    // (it was exposed). False when the window has no pixels to draw into.
    bool present(const toolkit::Frame& frame, bool whole);

  private:
    struct Placement {
        SDL_Surface* surface = nullptr;
        int surfaceWidth = 0;
        int surfaceHeight = 0;
        int x = 0;
        int y = 0;
        int scale = 0;
        int width = 0;  // the picture's
        int height = 0;
        std::uint32_t backdrop = 0;
        bool operator==(const Placement&) const = default;
    };

    // Enlarges the picture's rectangle into the surface at the placement.
    void _draw(SDL_Surface* surface, const toolkit::Image& picture, const PictureRect& rect,
               const Placement& at);

    SDL_Window* window_;
    Placement shownAt_;
    std::vector<toolkit::Pixel> shown_;  // the picture's pixels as last shown
    std::vector<std::uint32_t> row_;   // one enlarged row in the surface's format
};

}  // namespace quillmoor::embedder
