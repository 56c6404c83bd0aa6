#pragma once

// Whether the window's title bar follows the system's dark app theme.

#include <cstdint>
#include <optional>

namespace quillmoor::host {

// From the user's AppsUseLightTheme setting, as read (none when it could not
// be read): dark for 0, light for any other value, and none, which leaves the
// title bar as the system draws it, when there is no setting.
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

}  // namespace quillmoor::host
