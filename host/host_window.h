#pragma once

// The host's top-level window: created hidden, its origin and size given in
// logical pixels and scaled by the display's DPI.

#include <SDL.h>

#include <string>

namespace quillmoor::host {

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// The DPI of the display nearest to the point, a whole number; 96 when the
// platform tells none.
int displayDpi(int x, int y);

// Each of the place's numbers times dpi / 96, truncated toward zero; a DPI
// of 0 or below counts as 96.
WindowPlace scaledPlace(const WindowPlace& logical, int dpi);

// The window, hidden and resizable, at the place scaled for the DPI of the
// display under its origin; none when the platform makes no window.
SDL_Window* createWindow(const std::string& title, const WindowPlace& logical);

}  // namespace quillmoor::host
