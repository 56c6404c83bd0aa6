#include "host/host_window.h"

#include <cmath>
#include <cstdlib>
#include <optional>

// Last: Xlib's macros would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

namespace quillmoor::host {

std::optional<int> parseDpi(const char* text) {
    if (!text) return std::nullopt;
    char* end = nullptr;
    const double dpi = std::strtod(text, &end);
    if (end == text || !std::isfinite(dpi) || dpi < 1 || dpi > 10'000) return std::nullopt;
    return int(std::lround(dpi));
}

int displayDpi() {
    // The desktop's own setting, as every X program scales by it: Xft.dpi in
    // the X server's resources (96 at 100 %, 144 at 150 %). The size of the
    // screen in millimetres gives the monitor's physical density instead (92
    // on a common 24-inch screen), which is not what a desktop scaled at
    // 100 % wants.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return kBaseDpi;
    std::optional<int> dpi;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                dpi = parseDpi(value.addr);
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    return dpi.value_or(kBaseDpi);
}

SDL_Window* createWindow(const std::string& title, const WindowPlace& logical) {
    const WindowPlace place = scaledPlace(logical, displayDpi());
    return SDL_CreateWindow(title.c_str(), place.x, place.y, place.width, place.height,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}

}  // namespace quillmoor::host
