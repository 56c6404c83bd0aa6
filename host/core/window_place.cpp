/*
 * Scales a window's origin and size by DPI.
 */
#include "host/core/window_place.h"

#include <cstdint>

namespace quillmoor::host {

WindowPlace scaledPlace(const WindowPlace& logical, int dpi) {
    if (dpi <= 0) dpi = kBaseDpi;
    // The 64-bit product cannot overflow: 1280 at 144 DPI gives 184320 / 96 = 1920.
    auto scaled = [dpi](int v) { return int(std::int64_t(v) * dpi / kBaseDpi); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

}  // namespace quillmoor::host
