/*
 * Turns the light-theme setting into a dark flag, keeping a missing setting apart from 0.
 */
#include "host/core/dark_title_bar.h"

namespace quillmoor::host {

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme) return std::nullopt;
    return *appsUseLightTheme == 0;
}

}  // namespace quillmoor::host
