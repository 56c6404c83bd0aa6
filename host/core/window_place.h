#pragma once

// Where the host's top-level window goes: an origin and a size given in
// logical pixels (96 to the inch), scaled by the DPI of the monitor or
// desktop it opens on.

namespace quillmoor::host {

inline constexpr int kBaseDpi = 96;

struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// Each of the place's numbers times dpi / 96, truncated toward zero; a DPI
// of 0 or below counts as 96.
WindowPlace scaledPlace(const WindowPlace& logical, int dpi);

}  // namespace quillmoor::host
