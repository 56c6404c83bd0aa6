#pragma once

// Taps on the logical screen read against what it shows: the map view, the
// party roster, the options written on a full-screen page and the title menu.
// Plain functions of the layout and the tap, in screen pixels (fractions
// allowed: a tap covers a device pixel, which may be part of a logical one).
// Every position is floored to its cell, so a tap just left of or above the
// grid's origin lands in column or row -1, never in 0.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/values.h"
#include "engine/core/game_input.h"
#include "engine/game/game_title.h"
#include "render/screen_layout.h"

namespace quillmoor {

// A tap on the map view steps towards it from the centre (the given cell,
// else the middle of the view): along the longer axis, horizontally on a tie;
// on the centre itself it passes (nothing while a prompt is open). A tap on a
// roster row of a member selects that member. Anything else gives nothing.
std::optional<GameInput> screenTapToInput(const ScreenLayout& layout,
                                          std::optional<GridPoint> centre, int members,
                                          bool promptOpen, double x, double y);

// The option key a tap picks on a page of lines whose first line is at
// firstRow: the key at the start of the tapped line ("N) New game",
// ">  12) ...", "Esc) Back"), or with px given a later option of the line
// ("  B) ...", "  Enter) ...") once the tap is past the second blank of the
// gap before it. "Esc" gives Cancel, "Enter" Confirm, any other key a
// CharInput of the key.
std::optional<GameInput> menuTapToInput(const ScreenLayout& layout,
                                        std::span<const std::string> lines, int firstRow, double y,
                                        std::optional<double> px = std::nullopt);

// A tap on a cell of the title menu: the first option of the cell's text.
std::optional<GameInput> titleMenuTapToInput(const ScreenLayout& layout,
                                             std::span<const MenuCell> cells, int titleMenuRow,
                                             double x, double y);

// floor((position - origin) / size), held within the range of int.
int cellOf(double position, double origin, double size);

}  // namespace quillmoor
