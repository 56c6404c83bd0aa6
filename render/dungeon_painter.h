#pragma once

// The first-person picture of a dungeon (a DungeonView) in the square map area
// of the play view: a floor and a ceiling in perspective, wall and door faces
// ahead and at the sides, the things standing in the cells (chests,
// fountains, ladders, orbs, altars, fields) and the monsters, all darker with
// distance and darker still without light.
//
// Geometry. With s the square's side and h = s / 2, the eye looks from the
// middle of the square. A distance z in cells from the eye (the party's own
// cell spans z 0 to 1) has the half-extent E(z) = h / (z * scale + 1): the
// floor lies E(z) below the horizon, the ceiling E(z) above it, the centre
// lane spans h - E(z) to h + E(z) across and the side lanes the next 2E(z) on
// either hand. Row d of the view lies between E(d) and E(d + 1).
//
// Shading. A distance z has the brightness clamp(1 - fade * z, 0.12, 1), times
// dark without light, held to one of 33 levels; a level and an alpha (255,
// or 170 for the see-through fields) make one paint that multiplies every
// pixel of a picture by that grey.
//
// Pictures come from the image store, kind "dungeon" (monsters: "sprites"),
// frame 0. A view with a texture set t draws t_<name> wherever the store has
// a picture of that id, else the plain name.
//
// The floor, the ceiling and the side walls are drawn as one-pixel strips of
// whole pictures, some hundreds of draws for a square of a few hundred
// pixels. So the picture is drawn once into an off-screen image per distinct
// view and size (its key is the view's key and the side) and that image is
// drawn until the view changes: turning in place, a step, the light, a
// monster moving or the square's size record anew; the cursor's blink and the
// tiles' animation elsewhere on the screen do not.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/model/dungeon_view.h"
#include "render/image_store.h"
#include "toolkit/canvas.h"
#include "toolkit/image.h"

namespace quillmoor {

// The layout's dungeon numbers (dungeon.scale, dungeon.fade, dungeon.dark).
struct DungeonPainterOptions {
    double dark = 0.35;   // brightness factor without light
    double fade = 0.18;   // brightness lost per cell of distance
    double scale = 0.75;  // how fast the corridor shrinks with distance
};

class DungeonPainter {
  public:
    // The store must outlive the painter; the numbers are fixed for its life.
    explicit DungeonPainter(const ImageStore& store, DungeonPainterOptions options = {});

    // Draws the view with its top-left corner at (x, y) and side s, clipped
    // to that square; nothing where the picture draws nothing.
    void paint(toolkit::Canvas& canvas, const DungeonView& view, double x, double y, double s);

    // The whole picture at the origin, side s, onto the canvas (what paint
    // records).
    void _draw(toolkit::Canvas& canvas, const DungeonView& view, double s);
    // The picture id of a texture name in the set: set_name when the store
    // has such a dungeon picture, else the name. Chosen once per set and name.
    const std::string& _tex(const std::optional<std::string>& set, const std::string& name);
    // The store's dungeon picture of the texture, frame 0.
    const toolkit::Image& _img(const std::optional<std::string>& set, const std::string& name);
    // The paint of a brightness level (0 to 32) and an alpha.
    const toolkit::Paint& _paint(int level, int alpha);

    // The last picture recorded, transparent where nothing was drawn, and its
    // key; none before the first paint.
    std::shared_ptr<const toolkit::Image> picture() const { return picture_; }
    const std::optional<std::string>& pictureKey() const { return pictureKey_; }
    // The texture choices made so far: set, "/" and name, to the picture id.
    const std::unordered_map<std::string, std::string>& textures() const { return textures_; }

    // The brightness level (0 to 32) of a distance, lit or not.
    int level(double z, bool lit) const;

  private:
    const ImageStore& store_;
    DungeonPainterOptions options_;
    std::shared_ptr<const toolkit::Image> picture_;
    std::optional<std::string> pictureKey_;
    std::unordered_map<std::string, std::string> textures_;
    std::unordered_map<int, toolkit::Paint> paints_;
};

}  // namespace quillmoor
