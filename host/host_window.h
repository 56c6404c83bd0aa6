#pragma once

// The host's top-level window: created hidden, its origin and size given in
// logical pixels and scaled by the display's DPI.

#include <SDL.h>

#include <optional>
#include <string>

#include "host/core/window_place.h"

namespace quillmoor::host {

// The desktop's DPI setting, a whole number: Xft.dpi of the X server's
// resources; 96 when there is none (or no X server).
int displayDpi();
// A DPI written as a number ("144", "120.0"), rounded; none for anything
// else, or outside 1 to 10000.
std::optional<int> parseDpi(const char* text);

// The window, hidden and resizable, at the place scaled for the DPI of the
// display under its origin; none when the platform makes no window.
SDL_Window* createWindow(const std::string& title, const WindowPlace& logical);

}  // namespace quillmoor::host
