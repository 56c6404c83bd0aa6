#include "host/host_window.h"

#include <cmath>
#include <cstdint>

namespace quillmoor::host {

namespace {

constexpr int kBaseDpi = 96;

}  // namespace

int displayDpi(int x, int y) {
    const SDL_Point point{x, y};
    int display = SDL_GetPointDisplayIndex(&point);
    if (display < 0) display = 0;
    float diagonal = 0, horizontal = 0, vertical = 0;
    if (SDL_GetDisplayDPI(display, &diagonal, &horizontal, &vertical) != 0) return kBaseDpi;
    // Displays report their DPI from their size in millimetres, which gives
    // 95.99 for a 96 DPI screen; monitors are set in whole DPI.
    if (!std::isfinite(horizontal) || horizontal < 1 || horizontal > 10'000) return kBaseDpi;
    return int(std::lround(horizontal));
}

WindowPlace scaledPlace(const WindowPlace& logical, int dpi) {
    if (dpi <= 0) dpi = kBaseDpi;
    auto scaled = [dpi](int v) { return int(std::int64_t(v) * dpi / kBaseDpi); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

SDL_Window* createWindow(const std::string& title, const WindowPlace& logical) {
    const WindowPlace place = scaledPlace(logical, displayDpi(logical.x, logical.y));
    return SDL_CreateWindow(title.c_str(), place.x, place.y, place.width, place.height,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

}  // namespace quillmoor::host
