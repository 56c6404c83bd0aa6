#pragma once

// The on-screen control pad: a four-way direction pad with PASS in its middle
// and a grid of keys whose labels come from the layout's controls object, laid
// out around the logical screen either in a strip below it (bottom) or in two
// columns beside it (sides), whichever lets the window show the whole at the
// larger whole-number scale.
//
// Everything here is in logical pixels, the unit of the layout's screen size;
// the viewport enlarges screen and pad together. A PadLayout is made whole
// and never changed: the play screen makes a new one on every build.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json.h"
#include "engine/core/game_input.h"

namespace quillmoor {

// The layout's controls object with the pad's readers. Missing or null
// values (and values of the wrong type, which the layout's check reports)
// take their defaults.
class ControlsConfig {
  public:
    ControlsConfig() : json_(Json::object()) {}
    explicit ControlsConfig(Json json)
        : json_(json.is_object() ? std::move(json) : Json::object()) {}

    const Json& json() const { return json_; }
    const Json& colors() const { return _o(json_, "colors"); }
    const Json& sides() const { return _o(json_, "sides"); }
    const Json& bottom() const { return _o(json_, "bottom"); }
    // The key grid's labels, row by row, and those shown while the game wants
    // digits (used only when not empty). A label that is no text is left out.
    std::vector<std::string> keys() const { return _texts("keys"); }
    std::vector<std::string> digitKeys() const { return _texts("digitKeys"); }
    // Milliseconds a pressed button stays highlighted.
    int pressedMs() const { return _i(json_, "pressedMs", 120); }

    // The object under key; empty when missing, null or no object.
    static const Json& _o(const Json& object, std::string_view key);
    // The integer under key; def when missing, null or no integer.
    static int _i(const Json& object, std::string_view key, int def);

  private:
    std::vector<std::string> _texts(std::string_view key) const;

    Json json_;
};

enum class PadPlacement { bottom, sides };

// What a pad button does to the pad itself instead of sending an input.
enum class PadAction { keyboard, digits, letters };

struct PadButton {
    int x = 0;  // the rectangle in the pad layout
    int y = 0;
    int width = 0;
    int height = 0;
    std::string label;               // shown; empty for the arrows
    std::optional<int> glyph;        // a font code drawn instead of the label
    std::optional<GameInput> input;  // sent on a press
    std::optional<PadAction> action;

    bool operator==(const PadButton&) const = default;
};

struct PadLayout {
    int width = 0;  // the picture: screen and pad together, logical pixels
    int height = 0;
    int screenX = 0;  // where the logical screen lies in it
    int screenY = 0;  // 0 in every layout
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<PadButton> buttons;  // in hit-test and paint order

    // The pad shown when show is set: of the two placements the one with the
    // larger scale in the physical size (device pixels); on equal scales the
    // strip below when the width is not larger than the height, else the
    // columns beside. Not shown: the screen alone.
    static PadLayout choose(const ControlsConfig& controls, int screenWidth, int screenHeight,
                            bool digits, bool keyboard, bool show, double physicalWidth,
                            double physicalHeight);
    // One placement: the direction pad (north, east, south, west, then PASS),
    // the key grid (the digit labels when digits is set and there are any),
    // and the KBD button when keyboard is set and the placement has a
    // non-empty kbd object. Nothing checks that buttons stay apart or inside.
    static PadLayout build(PadPlacement placement, const ControlsConfig& controls, int screenWidth,
                           int screenHeight, bool digits, bool keyboard);
    // The screen alone, at (0, 0), with no buttons.
    static PadLayout none(int screenWidth, int screenHeight) {
        return {screenWidth, screenHeight, 0, 0, screenWidth, screenHeight, {}};
    }

    // max(1, min(physical width div width, physical height div height)).
    int scaleIn(double physicalWidth, double physicalHeight) const;
    // The first button whose rectangle holds the point, -1 for none.
    int hit(double px, double py) const;

    bool operator==(const PadLayout&) const = default;
};

// What a key of the grid sends: ESC, DEL, SPC, OK, PGUP and PGDN their keys'
// inputs, a single letter its command in capitals, anything else the label
// as a character.
GameInput inputForKey(std::string_view label);

// The label as the pad shows it: PGUP and PGDN as PG and an arrow.
std::string shownLabel(std::string_view label);

}  // namespace quillmoor
