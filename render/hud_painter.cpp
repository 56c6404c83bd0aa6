#include "render/hud_painter.h"

#include <array>
#include <cmath>

#include "data/int_math.h"
#include "data/text.h"
#include "data/text_case.h"

namespace quillmoor {

using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;
using toolkit::Rect;

namespace {

constexpr std::string_view kPromptMark = MessageLog::kPromptGlyph;  // glyph 162
constexpr std::string_view kScrollArrow = "\xC2\xB1";               // glyph 177, pointing down

int length(std::string_view text) {
    return int(utf16Length(text));
}

// The text cut to at most cols characters.
std::string cut(std::string_view text, int cols) {
    return utf16Slice(text, 0, std::size_t(std::max(cols, 0)));
}

// The value held within 0 and 9999 in at least four digits.
std::string fourDigits(std::int64_t value) {
    std::string digits = std::to_string(clampInt(value, 0, 9999));
    return std::string(4 - digits.size(), '0') + digits;
}

// The column that centres a text of the length in a rectangle, held within
// the rectangle's first and last column.
int centredCol(const CellRect& rect, int textLength) {
    return rect.col +
           int(clampInt(floorDiv(std::int64_t{rect.cols} - textLength, 2), 0, rect.cols));
}

}  // namespace

HudPainter::HudPainter(BitmapFont& font, const ImageStore& images, ScreenLayout layout,
                       PlayView& view)
    : font_(font),
      images_(images),
      layout_(std::move(layout)),
      view_(view),
      screenFrame_(layout_),
      pageFrame_(layout_, {.boxes = std::vector<CellRect>{layout_.creationBox()},
                           .hlines = std::vector<CellRect>{}}),
      sceneFrame_(layout_, {.boxes = std::vector<CellRect>{layout_.titleScene()},
                            .hlines = std::vector<CellRect>{}}),
      dungeon_(images_, {.dark = layout_.dungeonDark(),
                         .fade = layout_.dungeonFade(),
                         .scale = layout_.dungeonScale()}) {}

// ----------------------------------------------------------------------
// Texts

std::string HudPainter::statusLine(std::int64_t food, std::int64_t gold, int cols) {
    const auto blanks = std::size_t(clampInt(std::int64_t{cols} - 12, 1, cols));
    return "F:" + fourDigits(food) + std::string(blanks, ' ') + "G:" + fourDigits(gold);
}

std::string HudPainter::rosterLine(int index, const RosterEntry& entry, int cols) {
    const std::string prefix = std::to_string(std::int64_t{index} + 1) + "-";
    const std::string suffix = std::to_string(clampInt(entry.hp, 0, 9999)) + entry.status;
    const std::int64_t room = std::int64_t{cols} - length(prefix) - length(suffix);
    if (room < 1) return cut(prefix + suffix, cols);
    std::string name = cut(entry.name, int(room - 1));
    name.append(std::size_t(room - length(name)), ' ');
    return prefix + name + suffix;
}

std::string HudPainter::_caps(std::string text) {
    return view_.uppercase() ? toUpperCase(text) : text;
}

void HudPainter::_text(Canvas& canvas, std::string_view text, int col, int row, Color color) {
    font_.drawAt(canvas, text, col, row, color, layout_.originX(), layout_.originY());
}

void HudPainter::_blit(Canvas& canvas, const Image& picture, const Rect& rect) {
    canvas.drawImageRect(picture, {0, 0, double(picture.width()), double(picture.height())}, rect);
}

// ----------------------------------------------------------------------
// Timing

std::int64_t HudPainter::_animTick() {
    return floorDiv(view_.clock(), layout_.tileFrameMs());
}

bool HudPainter::_cursorOn() {
    return floorMod(floorDiv(view_.clock(), layout_.cursorBlinkMs()), 2) == 0;
}

// ----------------------------------------------------------------------
// One frame

void HudPainter::paintLogical(Canvas& canvas) {
    canvas.fillRect({0, 0, double(layout_.width()), double(layout_.height())},
                    layout_.color("background"));
    if (view_.helpOverlay()) {
        // The help page's dimming and box go over this (full-screen painters).
        _paintPlay(canvas);
        return;
    }
    // The title screen and the full-screen pages have painters of their own.
    if (view_.titleView()) return;
    if (view_.fullScreenLines()) return;
    _paintPlay(canvas);
    // A waiting reader's window goes over the play view (full-screen painters).
}

void HudPainter::_paintPlay(Canvas& canvas) {
    _paintMap(canvas);
    _paintFrameAndLabels(canvas);
    _paintRoster(canvas);
    _paintStatus(canvas);
    _paintMessages(canvas);
}

// ----------------------------------------------------------------------
// The map area

void HudPainter::_paintMap(Canvas& canvas) {
    const double cell = layout_.cellSize();
    const double left = layout_.originX() + layout_.mapX();
    const double top = layout_.originY() + layout_.mapY();
    const int wide = layout_.mapTilesWide();
    if (const PeerView* peer = view_.peer()) {
        _paintPeer(canvas, *peer, left, top, cell * wide);
        return;
    }
    if (const std::optional<DungeonView> dungeon = view_.dungeonView()) {
        dungeon_.paint(canvas, *dungeon, left, top, cell * wide);
        return;
    }

    const Game& game = view_.game();
    const ViewGrid& tiles = view_.view();
    // The view is a square of Game.viewSize cells a side; the layout shows
    // its first tilesHigh rows.
    const int stride = game.viewSize;
    const int high = std::min(layout_.mapTilesHigh(), stride);
    const std::int64_t frame = _animTick();
    for (int i = 0; i < high; ++i) {
        for (int j = 0; j < std::min(wide, stride); ++j) {
            const std::size_t at = std::size_t(j) + std::size_t(i) * std::size_t(stride);
            if (at >= tiles.size() || !tiles[at]) continue;
            const std::string& tileId = *tiles[at];
            const TileDef* tile = game.tileDef(tiles[at]);
            const std::string& picture =
                tile != nullptr && !tile->image.empty() ? tile->image : tileId;
            const Rect rect{left + j * cell, top + i * cell, cell, cell};
            _blit(canvas, images_.get("tiles", picture, frame), rect);
            if (const std::string* sprite = view_.spriteAt(j, i))
                _blit(canvas, images_.get("sprites", *sprite, frame), rect);
        }
    }
    if (const std::optional<GridPoint> active = view_.activeCell(); active && _cursorOn()) {
        const Rect rect{left + double(active->x) * cell, top + double(active->y) * cell, cell,
                        cell};
        canvas.strokeRect(rect.inflated(-0.5), layout_.color("active_marker"));
    }
}

void HudPainter::_paintPeer(Canvas& canvas, const PeerView& peer, double x, double y, double s) {
    const int n = peer.size;
    if (n < 1) return;
    const double cell = s / n;
    const bool dungeon = peer.kind == "dungeon";
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::size_t at = std::size_t(i) * std::size_t(n) + std::size_t(j);
            if (at >= peer.cells.size() || !peer.cells[at]) continue;
            const std::string& id = *peer.cells[at];
            const Rect rect{x + j * cell, y + i * cell, cell, cell};
            if (dungeon) {
                if (id != "wall") _blit(canvas, images_.get("dungeon", "floor"), rect);
                if (id != "floor") _blit(canvas, images_.get("dungeon", id), rect);
            } else {
                _blit(canvas, images_.get("tiles", id), rect);
            }
        }
    }
    _blit(canvas, images_.sprite(peer.sprite),
          {x + peer.partyX * cell, y + peer.partyY * cell, cell, cell});
}

// ----------------------------------------------------------------------
// The frame and its labels

void HudPainter::_paintFrameAndLabels(Canvas& canvas) {
    struct Label {
        std::string text;
        int col = 0;
        int row = 0;
    };

    const CellRect place = layout_.location();
    Label location{cut(_caps(view_.locationText()), place.cols)};
    location.col = place.col + int(floorDiv(std::int64_t{place.cols} - length(location.text), 2));
    location.row = place.row;

    const CellRect titleRect = layout_.rosterTitle();
    Label title{view_.rosterTitle()};
    title.col = centredCol(titleRect, length(title.text));
    title.row = titleRect.row;

    auto coordLabel = [](const std::optional<CoordSlot>& slot, std::string text) {
        if (!slot || text.empty()) return Label{};
        Label label{cut(text, slot->rect.cols), slot->rect.col, slot->rect.row};
        if (slot->right) label.col = slot->rect.col + slot->rect.cols - length(label.text);
        return label;
    };
    const Label coordX = coordLabel(layout_.coordX(), view_.coordXText());
    const Label coordY = coordLabel(layout_.coordY(), view_.coordYText());

    const CellRect levelRect = layout_.level();
    const Label level{view_.levelText(), levelRect.col, levelRect.row};

    const CellRect markRect = layout_.scrollMark();
    Label mark;
    if (const int back = view_.messages().scrollBack(); back >= 1) {
        mark.text = std::string(kScrollArrow) + std::to_string(back);
        mark.col = centredCol(markRect, length(mark.text));
        mark.row = markRect.row;
    }

    std::array<FrameGap, 6> gaps;
    std::size_t count = 0;
    for (const Label* label :
         std::array<const Label*, 6>{&mark, &level, &location, &coordX, &coordY, &title}) {
        if (!label->text.empty()) gaps[count++] = {label->col, label->row, length(label->text)};
    }
    screenFrame_.paint(canvas, font_, std::span(gaps.data(), count), _frameArt());

    _text(canvas, level.text, level.col, level.row, layout_.color("level"));
    _text(canvas, location.text, location.col, location.row, layout_.color("location"));
    const Color coords = layout_.color("coords");
    _text(canvas, coordX.text, coordX.col, coordX.row, coords);
    _text(canvas, coordY.text, coordY.col, coordY.row, coords);
    _text(canvas, title.text, title.col, title.row, layout_.color("frame_label"));
    _text(canvas, mark.text, mark.col, mark.row, layout_.color("prompt"));
}

// ----------------------------------------------------------------------
// The side panel and the status line

void HudPainter::_paintRoster(Canvas& canvas) {
    const CellRect area = layout_.roster();
    if (const std::optional<std::string> portrait = view_.portrait()) {
        _paintPortrait(canvas, images_.get("pictures", *portrait), area);
        return;
    }
    if (const std::optional<std::vector<std::string>> lines = view_.panelLines()) {
        const Color text = layout_.color("text");
        for (int k = 0; k < area.rows && std::size_t(k) < lines->size(); ++k)
            _text(canvas, cut((*lines)[std::size_t(k)], area.cols), area.col, area.row + k, text);
        return;
    }
    const std::vector<RosterEntry> entries = view_.roster();
    for (int i = 0; i < area.rows && std::size_t(i) < entries.size(); ++i) {
        const RosterEntry& entry = entries[std::size_t(i)];
        const std::string line = _caps(rosterLine(i, entry, area.cols));
        Color color;
        if (entry.active) {
            canvas.fillRect({layout_.originX() + 8.0 * area.col,
                             layout_.originY() + 8.0 * (area.row + i), 8.0 * area.cols, 8},
                            layout_.color("highlight_bg"));
            color = layout_.color("highlight_fg");
        } else if (entry.status == "P") {
            color = layout_.color("status_poisoned");
        } else if (entry.status == "S") {
            color = layout_.color("status_sleeping");
        } else if (entry.status == "D") {
            color = layout_.color("status_dead");
        } else {
            color = layout_.color("status_good");
        }
        _text(canvas, line, area.col, area.row + i, color);
    }
}

void HudPainter::_paintPortrait(Canvas& canvas, const Image& picture, const CellRect& area) {
    if (picture.empty()) return;
    const double areaWidth = 8.0 * area.cols, areaHeight = 8.0 * area.rows;
    // Shrunk to fit, never enlarged.
    double k = 1;
    if (picture.width() > areaWidth) k = areaWidth / picture.width();
    if (picture.height() * k > areaHeight) k = areaHeight / picture.height();
    const double width = std::floor(picture.width() * k);
    const double height = std::floor(picture.height() * k);
    _blit(canvas, picture,
          {layout_.originX() + 8.0 * area.col + std::floor((areaWidth - width) / 2),
           layout_.originY() + 8.0 * area.row + std::floor((areaHeight - height) / 2), width,
           height});
}

void HudPainter::_paintStatus(Canvas& canvas) {
    const CellRect area = layout_.status();
    _text(canvas, statusLine(view_.food(), view_.gold(), area.cols), area.col, area.row,
          layout_.color("text"));
}

// ----------------------------------------------------------------------
// The message area

void HudPainter::_paintMessages(Canvas& canvas) {
    const CellRect area = layout_.messages();
    if (area.rows < 1) return;
    const MessageLog& log = view_.messages();
    const std::vector<std::string> tail = log.tail(area.rows);
    const bool more = log.showsMore() && log.scrollBack() == 0;
    const Color text = layout_.color("text");
    const Color prompt = layout_.color("prompt");
    for (int k = 0; k < area.rows && std::size_t(k) < tail.size(); ++k) {
        const std::string& line = tail[std::size_t(k)];
        const int row = area.row + k;
        if (more && k == area.rows - 1) {
            _text(canvas, line, area.col, row, prompt);
        } else if (line.starts_with(kPromptMark)) {
            font_.drawGlyph(canvas, glyph::kPromptMark, prompt, layout_.originX() + 8.0 * area.col,
                            layout_.originY() + 8.0 * row);
            _text(canvas, std::string_view(line).substr(kPromptMark.size()), area.col + 1, row,
                  text);
        } else {
            _text(canvas, line, area.col, row, text);
        }
    }
    if (_cursorOn() && log.scrollBack() == 0 && !more && !tail.empty()) {
        const int last = length(tail.back());
        const int col = last < area.cols ? area.col + last : area.col;
        font_.drawGlyph(canvas, glyph::kCursor, text, layout_.originX() + 8.0 * col,
                        layout_.originY() + 8.0 * (area.row + area.rows - 1));
    }
}

}  // namespace quillmoor
