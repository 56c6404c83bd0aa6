#include "render/dungeon_painter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quillmoor {

using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;
using toolkit::Paint;
using toolkit::Rect;

namespace {

constexpr int kTopLevel = 32;     // brightness levels 0 to 32
constexpr int kSolid = 255;       // the alpha of walls, floors, things and monsters
constexpr int kSeeThrough = 170;  // the alpha of fields

// Far less than a pixel, and far more than the rounding of any coordinate of
// a square the canvas can hold.
constexpr double kEdge = 1.0 / 1024;

// The lanes in the order they are visited: left, right, then the centre,
// which lies nearest the eye and so covers the others.
constexpr std::array<int, 3> kLanes = {-1, 1, 0};

// The side as a decimal number, as short as it reads back exactly ("176").
std::string decimal(double value) {
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), written.ptr);
}

Rect whole(const Image& picture) {
    return {0, 0, double(picture.width()), double(picture.height())};
}

}  // namespace

DungeonPainter::DungeonPainter(const ImageStore& store, DungeonPainterOptions options)
    : store_(store), options_(options) {}

int DungeonPainter::level(double z, bool lit) const {
    const double brightness =
        std::clamp(1.0 - options_.fade * z, 0.12, 1.0) * (lit ? 1.0 : options_.dark);
    // Halves round away from zero.
    return int(std::lround(std::clamp(brightness, 0.0, 1.0) * kTopLevel));
}

const Paint& DungeonPainter::_paint(int level, int alpha) {
    const int key = level * 256 + alpha;
    auto found = paints_.find(key);
    if (found == paints_.end()) {
        const auto grey = std::uint8_t(std::lround(level * 255.0 / kTopLevel));
        found = paints_.emplace(key, Paint::modulate(Color::rgb(grey, grey, grey,
                                                                std::uint8_t(alpha))))
                    .first;
    }
    return found->second;
}

const std::string& DungeonPainter::_tex(const std::optional<std::string>& set,
                                        const std::string& name) {
    // Without a set the name is the id; it is kept too, so that every
    // answer is a reference into the cache.
    std::string key = set ? *set + "/" + name : "/" + name;
    auto found = textures_.find(key);
    if (found == textures_.end()) {
        std::string id = name;
        if (set) {
            std::string own = *set + "_" + name;
            if (store_.exists(own)) id = std::move(own);
        }
        found = textures_.emplace(std::move(key), std::move(id)).first;
    }
    return found->second;
}

const Image& DungeonPainter::_img(const std::optional<std::string>& set, const std::string& name) {
    return store_.get("dungeon", _tex(set, name), 0);
}

void DungeonPainter::paint(Canvas& canvas, const DungeonView& view, double x, double y, double s) {
    if (!(s > 0) || !std::isfinite(s)) return;
    std::string key = view.key() + "|" + decimal(s);
    if (!picture_ || pictureKey_ != key) {
        // An image wider than the canvas allows is empty, and draws nothing.
        const int side = int(std::ceil(std::min(s, double(toolkit::kMaxImageSide))));
        auto recorded = std::make_shared<Image>(side, side);
        Canvas recorder(*recorded);
        _draw(recorder, view, s);
        picture_ = std::move(recorded);
        pictureKey_ = std::move(key);
    }
    canvas.save();
    canvas.translate(x, y);
    canvas.clipRect({0, 0, s, s});
    canvas.drawImage(*picture_, 0, 0);
    canvas.restore();
}

void DungeonPainter::_draw(Canvas& canvas, const DungeonView& view, double s) {
    const double h = s / 2;
    const double scale = options_.scale;
    auto extent = [h, scale](double z) { return h / (z * scale + 1); };
    auto distanceAt = [h, scale](double offset) { return (h / offset - 1) / scale; };
    auto shade = [this, &view](double z, int alpha) -> const Paint& {
        return _paint(level(z, view.lit), alpha);
    };
    const std::optional<std::string>& set = view.texture;
    const Image& floor = _img(set, "floor");
    const Image& ceiling = _img(set, "ceiling");

    // Farthest first, so that nearer things cover farther ones.
    for (int d = view.depth; d >= 0; --d) {
        const double nearE = extent(d);
        const double farE = extent(d + 1);

        // Floor and ceiling, one pixel row at a time: the near edge of a cell
        // shows the bottom row of the floor picture and the top row of the
        // ceiling's, the row mirrored above the horizon.
        for (const int lane : kLanes) {
            const DungeonCell* cell = view.at(d, lane);
            if (cell == nullptr || cell->wall) continue;
            const int last = int(std::ceil(h + nearE)) - 1;
            for (int j = int(std::floor(h + farE)); j <= last; ++j) {
                const double u = j + 0.5 - h;
                if (u <= farE || u > nearE) continue;
                const double z = distanceAt(u);
                const double x0 = std::clamp((2 * lane - 1) * u + h, 0.0, s);
                const double x1 = std::clamp((2 * lane + 1) * u + h, 0.0, s);
                if (!(x0 < x1)) continue;
                const Paint& paint = shade(z, kSolid);
                const double into = std::clamp(z - d, 0.0, 0.999);
                const double floorRow =
                    std::floor(std::clamp(1 - into, 0.0, 0.999) * floor.height());
                canvas.drawImageRect(floor, {0, floorRow, double(floor.width()), 1},
                                     {x0, double(j), x1 - x0, 1}, paint);
                const double ceilingRow = std::floor(into * ceiling.height());
                canvas.drawImageRect(ceiling, {0, ceilingRow, double(ceiling.width()), 1},
                                     {x0, 2 * h - j - 1, x1 - x0, 1}, paint);
            }
        }

        // Faces ahead: the near face of every walled cell of the row. The
        // party's own row has none.
        if (d >= 1) {
            for (const int lane : kLanes) {
                const DungeonCell* cell = view.at(d, lane);
                if (cell == nullptr || !cell->wall) continue;
                const Image& picture = _img(set, *cell->wall);
                canvas.drawImageRect(
                    picture, whole(picture),
                    {(2 * lane - 1) * nearE + h, h - nearE, 2 * nearE, 2 * nearE},
                    shade(d, kSolid));
            }
        }

        // Faces at the sides, seen only along an open centre: one pixel
        // column at a time, both walls starting their picture at the near
        // edge (the right one mirrored).
        const DungeonCell* centre = view.at(d, 0);
        if (centre != nullptr && !centre->wall) {
            for (const int lane : {-1, 1}) {
                const DungeonCell* cell = view.at(d, lane);
                if (cell == nullptr || !cell->wall) continue;
                const Image& picture = _img(set, *cell->wall);
                const int width = picture.width();
                const int first =
                    lane < 0 ? int(std::floor(h - nearE)) : int(std::floor(h + farE));
                const int last =
                    lane < 0 ? int(std::ceil(h - farE)) - 1 : int(std::ceil(h + nearE)) - 1;
                for (int k = first; k <= last; ++k) {
                    const double o = std::abs(k + 0.5 - h);
                    if (o <= farE || o > nearE) continue;
                    const double z = distanceAt(o);
                    const int along = int(std::floor(std::clamp(z - d, 0.0, 0.999) * width));
                    const int column = lane < 0 ? along : width - along - 1;
                    // The column reaches down to the pixel whose centre lies
                    // on its lower end, as it reaches up to the one on its
                    // upper end: the floor's strips stop just short of that
                    // pixel on the right, and without it a seam of
                    // background would run between the floor and the right
                    // wall.
                    canvas.drawImageRect(picture, {double(column), 0, 1, double(picture.height())},
                                         {double(k), h - o, 1, 2 * o + kEdge}, shade(z, kSolid));
                }
            }
        }

        // Things and monsters stand in the middle of their cells, their foot
        // on the floor line.
        const double g = extent(d + 0.5);
        for (const int lane : kLanes) {
            const DungeonCell* cell = view.at(d, lane);
            if (cell == nullptr || cell->wall) continue;
            const double cx = h + 2 * lane * g;
            if (cell->object) {
                const Image& picture = _img(set, *cell->object);
                if (cell->object->starts_with("field_")) {
                    // From floor to ceiling, see-through, and nothing in it.
                    canvas.drawImageRect(picture, whole(picture), {cx - g, h - g, 2 * g, 2 * g},
                                         shade(d + 0.5, kSeeThrough));
                    continue;
                }
                const Rect spot = cell->object->starts_with("ladder")
                                      ? Rect{cx - 0.45 * g, h - g, 0.9 * g, 2 * g}
                                      : Rect{cx - 0.5 * g, h, g, g};
                canvas.drawImageRect(picture, whole(picture), spot, shade(d + 0.5, kSolid));
            }
            if (cell->monster) {
                const Image& sprite = store_.sprite(*cell->monster, 0);
                canvas.drawImageRect(sprite, whole(sprite),
                                     {cx - 0.6 * g, h - 0.2 * g, 1.2 * g, 1.2 * g},
                                     shade(d + 0.5, kSolid));
            }
        }
    }
}

}  // namespace quillmoor
