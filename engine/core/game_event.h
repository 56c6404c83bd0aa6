#pragma once

// The requests a game makes of the play screen. The game queues them in the
// order they arise and the screen drains them after every input.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/effect_frame.h"
#include "engine/core/module_request.h"
#include "engine/core/settings.h"

namespace quillmoor {

// Play the frames one after another over the given sprite layer.
struct EffectEvent {
    // The view's sprite layer under the effect: view size by view size sprite
    // ids, row by row, none where empty.
    std::vector<std::optional<std::string>> sprites;
    std::vector<EffectFrame> frames;
    bool operator==(const EffectEvent&) const = default;
};

// Play a sound effect.
struct SoundEvent {
    std::string sound;
    bool operator==(const SoundEvent&) const = default;
};

// Open a module and report the outcome back to the game.
struct ModuleEvent {
    ModuleRequest request;
    bool operator==(const ModuleEvent&) const = default;
};

// Ask the application to exit.
struct QuitEvent {
    bool operator==(const QuitEvent&) const = default;
};

// Replace the game by a fresh one at the title.
struct TitleEvent {
    bool operator==(const TitleEvent&) const = default;
};

// Apply the changed settings and store them.
struct SettingsEvent {
    Settings settings;
    bool operator==(const SettingsEvent&) const = default;
};

using GameEvent =
    std::variant<EffectEvent, SoundEvent, ModuleEvent, QuitEvent, TitleEvent, SettingsEvent>;

inline constexpr QuitEvent kQuitEvent{};
inline constexpr TitleEvent kTitleEvent{};

}  // namespace quillmoor
