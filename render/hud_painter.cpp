/*
 * Paints one frame of the game's screen from what the play view answers at that moment. The entry
 * point clears the screen and picks one scene: help over the play screen, the title, a full page,
 * a reader window over the play screen, or the play screen alone. Text is placed in 8-pixel
 * character cells counted from the layout's origin, and its length is counted in UTF-16 units.
 * Animation and blinking derive from the view's clock. Frames are painted with the gaps of the
 * labels already worked out, and the label text goes into those gaps afterwards.
 */
#include "render/hud_painter.h"

#include <array>
#include <cmath>
#include <span>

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

// Columns are counted with this and not with the byte size: the scroll arrow is two bytes long but
// takes one cell.
int length(std::string_view text) {
    return int(utf16Length(text));
}

// The text cut to at most cols characters.
std::string cut(std::string_view text, int cols) {
    // A negative width is raised to 0 first, as the cast to an unsigned size would turn it into a
    // huge one.
    return utf16Slice(text, 0, std::size_t(std::max(cols, 0)));
}

// The value held within 0 and 9999 in at least four digits.
std::string fourDigits(std::int64_t value) {
    // The clamp also keeps the padding count from wrapping below zero: 42 gives 0042, -5 gives
    // 0000 and 12345 gives 9999.
    std::string digits = std::to_string(clampInt(value, 0, 9999));
    return std::string(4 - digits.size(), '0') + digits;
}

// The column that centres a text of the length in a rectangle, held within
// the rectangle's first and last column.
int centredCol(const CellRect& rect, int textLength) {
    // A text of 8 in 15 columns starts 3 columns in; one longer than the rectangle starts at its
    // first column.
    return rect.col +
           int(clampInt(floorDiv(std::int64_t{rect.cols} - textLength, 2), 0, rect.cols));
}

// floor((a - b) / 2) for the columns that centre a text: a text longer
// than its room starts left of it.
int half(std::int64_t a, std::int64_t b) {
    // With 40 columns a text of 9 starts at 15, and one of 45 at -3, since the division rounds
    // down.
    return int(clampInt(floorDiv(saturatingSub(a, b), 2), -ScreenLayout::kMaxValue,
                        ScreenLayout::kMaxValue));
}

}  // namespace

// The page and scene frames pass an empty list of rules on purpose, because a list left out would
// bring in the layout's rules. The initialisers read layout_ and images_, and members are
// initialised in the order of their declaration, so both must be declared ahead of the frames and
// the dungeon painter.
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
    // The two labels and the two numbers take 12 characters, and the blanks fill the rest: 15
    // columns get 3 blanks. At least one blank stays, even in a narrower area.
    const auto blanks = std::size_t(clampInt(std::int64_t{cols} - 12, 1, cols));
    return "F:" + fourDigits(food) + std::string(blanks, ' ') + "G:" + fourDigits(gold);
}

std::string HudPainter::rosterLine(int index, const RosterEntry& entry, int cols) {
    const std::string prefix = std::to_string(std::int64_t{index} + 1) + "-";
    const std::string suffix = std::to_string(clampInt(entry.hp, 0, 9999)) + entry.status;
    // With 15 columns, the prefix 1- and a suffix of 4 characters leave room for 9: at most 8 of
    // the name, then blanks, so that a blank always parts the name from the hit points.
    const std::int64_t room = std::int64_t{cols} - length(prefix) - length(suffix);
    // Without room for even a blank the name is dropped, and the number and hit points are cut to
    // the width.
    if (room < 1) return cut(prefix + suffix, cols);
    std::string name = cut(entry.name, int(room - 1));
    name.append(std::size_t(room - length(name)), ' ');
    return prefix + name + suffix;
}

std::string HudPainter::_caps(std::string text) {
    return view_.uppercase() ? toUpperCase(text) : text;
}

// Takes character cells and hands the origin to the font; calls to drawGlyph in this painter work
// in pixels and add the origin themselves.
void HudPainter::_text(Canvas& canvas, std::string_view text, int col, int row, Color color) {
    font_.drawAt(canvas, text, col, row, color, layout_.originX(), layout_.originY());
}

// The source is the whole picture, so a picture of any size is stretched or shrunk to the
// rectangle.
void HudPainter::_blit(Canvas& canvas, const Image& picture, const Rect& rect) {
    canvas.drawImageRect(picture, {0, 0, double(picture.width()), double(picture.height())}, rect);
}

// ----------------------------------------------------------------------
// Timing

std::int64_t HudPainter::_animTick() {
    // A frame time of 250 and a clock of 999 give tick 3. Tiles and sprites of one paint share a
    // single tick and so stay in step.
    return floorDiv(view_.clock(), layout_.tileFrameMs());
}

bool HudPainter::_cursorOn() {
    // On during even periods: with a blink time of 500, clock 0 to 499 shows and 500 to 999 hides.
    // The cursors, the active marker and the help outlines all ask here and blink together.
    return floorMod(floorDiv(view_.clock(), layout_.cursorBlinkMs()), 2) == 0;
}

// ----------------------------------------------------------------------
// One frame

void HudPainter::paintLogical(Canvas& canvas) {
    canvas.fillRect({0, 0, double(layout_.width()), double(layout_.height())},
                    layout_.color("background"));
    // The order of these tests is the order of precedence. Help comes first and draws the play
    // screen beneath it, even while a title, page or reader is also present.
    if (const std::optional<HelpOverlay> overlay = view_.helpOverlay()) {
        _paintPlay(canvas);
        _paintHelp(canvas, *overlay);
        return;
    }
    if (const std::optional<TitleView> title = view_.titleView()) {
        _paintTitle(canvas, *title);
        return;
    }
    if (const std::optional<std::vector<std::string>> lines = view_.fullScreenLines()) {
        _paintPage(canvas, *lines);
        return;
    }
    Reader* reader = view_.reader();
    if (reader == nullptr) {
        _paintPlay(canvas);
        return;
    }
    // The box is opaque: what it covers of the map need not be drawn.
    const ReaderBox box = _readerBox(*reader);
    // The box must be laid out before the play screen is painted, since its rectangle tells the
    // map what to skip. The same _boxRect later fills the box, so the skipped area and the covered
    // one agree.
    const Rect hidden = _boxRect(box.col, box.row, box.cols, box.rows);
    _paintPlay(canvas, &hidden);
    _paintReader(canvas, *reader, box);
}

// The map goes first, so that the frame and its labels lie over it. The hidden rectangle affects
// the map alone; the other areas are drawn in full and then covered.
void HudPainter::_paintPlay(Canvas& canvas, const Rect* hidden) {
    _paintMap(canvas, hidden);
    _paintFrameAndLabels(canvas);
    _paintRoster(canvas);
    _paintStatus(canvas);
    _paintMessages(canvas);
}

// ----------------------------------------------------------------------
// The map area

void HudPainter::_paintMap(Canvas& canvas, const Rect* hidden) {
    const double cell = layout_.cellSize();
    const double left = layout_.originX() + layout_.mapX();
    const double top = layout_.originY() + layout_.mapY();
    const int wide = layout_.mapTilesWide();
    // A peer view takes precedence over the dungeon view, and that over the tile map. The first
    // two fill a square as wide as the map and ignore the hidden rectangle.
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
            // Rows are as long as the whole view, not as the part shown: with a stride of 11, row
            // 2 and column 3 is entry 25. Stepping by the shown width would shear the map.
            const std::size_t at = std::size_t(j) + std::size_t(i) * std::size_t(stride);
            // Entries that are missing or empty leave the background showing.
            if (at >= tiles.size() || !tiles[at]) continue;
            const std::string& tileId = *tiles[at];
            const TileDef* tile = game.tileDef(tiles[at]);
            // A tile without a definition, or whose definition names no image, is drawn under its
            // own id.
            const std::string& picture =
                tile != nullptr && !tile->image.empty() ? tile->image : tileId;
            const Rect rect{left + j * cell, top + i * cell, cell, cell};
            // Cells that lie wholly under the box are skipped together with their sprite; a cell
            // that sticks out by even a part is drawn, as that part stays visible.
            if (hidden != nullptr && rect.x >= hidden->x && rect.y >= hidden->y &&
                rect.right() <= hidden->right() && rect.bottom() <= hidden->bottom())
                continue;
            _blit(canvas, images_.get("tiles", picture, frame), rect);
            if (const std::string* sprite = view_.spriteAt(j, i))
                _blit(canvas, images_.get("sprites", *sprite, frame), rect);
        }
    }
    if (const std::optional<GridPoint> active = view_.activeCell(); active && _cursorOn()) {
        // The active cell is given in cells of the shown map, and its marker is drawn after the
        // tiles and sprites so that neither covers it.
        const Rect rect{left + double(active->x) * cell, top + double(active->y) * cell, cell,
                        cell};
        canvas.strokeRect(rect.inflated(-0.5), layout_.color("active_marker"));
    }
}

void HudPainter::_paintPeer(Canvas& canvas, const PeerView& peer, double x, double y, double s) {
    const int n = peer.size;
    // The cell size divides by the count, so a size below 1 must leave here.
    if (n < 1) return;
    // The cells shrink to fit the square, and may end on fractions of a pixel: 32 cells in 176
    // pixels are 5.5 each.
    const double cell = s / n;
    const bool dungeon = peer.kind == "dungeon";
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::size_t at = std::size_t(i) * std::size_t(n) + std::size_t(j);
            if (at >= peer.cells.size() || !peer.cells[at]) continue;
            const std::string& id = *peer.cells[at];
            const Rect rect{x + j * cell, y + i * cell, cell, cell};
            if (dungeon) {
                // Every id but the wall gets the floor beneath it, and the floor itself is drawn
                // once, so a feature with see-through parts shows floor behind it.
                if (id != "wall") _blit(canvas, images_.get("dungeon", "floor"), rect);
                if (id != "floor") _blit(canvas, images_.get("dungeon", id), rect);
            } else {
                _blit(canvas, images_.get("tiles", id), rect);
            }
        }
    }
    // The party comes last, over whatever its cell holds.
    _blit(canvas, images_.sprite(peer.sprite),
          {x + peer.partyX * cell, y + peer.partyY * cell, cell, cell});
}

// ----------------------------------------------------------------------
// The frame and its labels

void HudPainter::_paintFrameAndLabels(Canvas& canvas) {
    // The work runs in three steps: place every label, paint the frame with their gaps, then write
    // the texts into the openings. An empty text stands for no label and opens no gap.
    struct Label {
        std::string text;
        int col = 0;
        int row = 0;
    };

    const CellRect place = layout_.location();
    Label location{cut(_caps(view_.locationText()), place.cols)};
    // The text is already cut to the rectangle, so the difference is not negative: 9 characters in
    // 14 columns start 2 columns in.
    location.col = place.col + int(floorDiv(std::int64_t{place.cols} - length(location.text), 2));
    location.row = place.row;

    const CellRect titleRect = layout_.rosterTitle();
    Label title{view_.rosterTitle()};
    title.col = centredCol(titleRect, length(title.text));
    title.row = titleRect.row;

    auto coordLabel = [](const std::optional<CoordSlot>& slot, std::string text) {
        if (!slot || text.empty()) return Label{};
        Label label{cut(text, slot->rect.cols), slot->rect.col, slot->rect.row};
        // A right-hand slot ends its text at the slot's last column: 3 characters in a slot at
        // column 10 of 5 columns start at column 12.
        if (slot->right) label.col = slot->rect.col + slot->rect.cols - length(label.text);
        return label;
    };
    const Label coordX = coordLabel(layout_.coordX(), view_.coordXText());
    const Label coordY = coordLabel(layout_.coordY(), view_.coordYText());

    const CellRect levelRect = layout_.level();
    const Label level{view_.levelText(), levelRect.col, levelRect.row};

    const CellRect markRect = layout_.scrollMark();
    Label mark;
    // The mark shows just while the log is scrolled back; 12 lines back makes a text 3 cells long,
    // the arrow and two digits.
    if (const int back = view_.messages().scrollBack(); back >= 1) {
        mark.text = std::string(kScrollArrow) + std::to_string(back);
        mark.col = centredCol(markRect, length(mark.text));
        mark.row = markRect.row;
    }

    std::array<FrameGap, 6> gaps;
    std::size_t count = 0;
    // The order counts twice: where a frame cell lies between two gaps the later one decides its
    // cap, and a steady order lets the frame painter reuse its layer while the labels stay the
    // same.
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
    // A portrait takes the whole area, else the panel's lines do, and the roster is drawn when the
    // view offers neither.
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
        // The highlight takes precedence over the status colours, and its bar spans the full row
        // and is filled before the text. Any status not tested below gets the good colour.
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
    // Tests the height after the first reduction, so the final factor meets both limits. A picture
    // of 240 by 100 in an area of 120 by 64 is halved to 120 by 50 and stands 7 pixels down.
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
    // While more text waits, the area's last row is drawn in the prompt colour and the cursor is
    // withheld; scrolling back turns this off.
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
            // The mark is skipped by its size in bytes, but the rest of the line moves by one
            // column, the width of its glyph.
            _text(canvas, std::string_view(line).substr(kPromptMark.size()), area.col + 1, row,
                  text);
        } else {
            _text(canvas, line, area.col, row, text);
        }
    }
    // The cursor belongs to the live end of the log, so it stays away while the log is scrolled
    // back or has no lines.
    if (_cursorOn() && log.scrollBack() == 0 && !more && !tail.empty()) {
        const int last = length(tail.back());
        // A last line that fills the width leaves no cell after it, so the cursor goes to the
        // first column.
        const int col = last < area.cols ? area.col + last : area.col;
        font_.drawGlyph(canvas, glyph::kCursor, text, layout_.originX() + 8.0 * col,
                        layout_.originY() + 8.0 * (area.row + area.rows - 1));
    }
}

// ----------------------------------------------------------------------
// The title screen

void HudPainter::_paintTitle(Canvas& canvas, const TitleView& title) {
    const int width = layout_.width();
    const int cols = width / 8;
    const int originX = layout_.originX(), originY = layout_.originY();
    // The last full row of the screen, counted from the origin: a height of 200 and an origin of 4
    // give 196 / 8 - 1 = 23.
    const int bottom = (layout_.height() - originY) / 8 - 1;

    // The name, enlarged unless that would not fit the screen.
    const std::string fullName = _caps(title.name);
    int scale = layout_.titleNameScale();
    // A name of 12 characters at scale 4 needs 48 columns; on a screen of 40 it falls back to
    // scale 1, where the cut below then holds it to the width.
    if (std::int64_t{cols} < std::int64_t{scale} * length(fullName)) scale = 1;
    const std::string name = cut(fullName, cols);
    // A layout scale below 1 leaves the name out.
    if (scale >= 1) {
        const double x = std::floor((width - 8.0 * length(name) * scale) / 2 + originX);
        font_.drawTextScaled(canvas, name, layout_.color("title_name"), scale, x,
                             originY + 8.0 * layout_.titleNameRow());
    }

    const std::string byline = cut(_caps(title.byline), cols);
    _text(canvas, byline, half(cols, length(byline)), layout_.titleBylineRow(),
          layout_.color("title_byline"));

    // The scene: one column more than fits, slid left by the pan's pixels.
    const CellRect scene = layout_.titleScene();
    const double left = originX + 8.0 * (scene.col + 1);
    const double top = originY + 8.0 * (scene.row + 1);
    // The scene's outer ring of cells belongs to its frame, so the tiles get two columns and two
    // rows less, starting one cell in.
    const std::int64_t w = 8 * std::int64_t{scene.cols - 2};
    const std::int64_t h = 8 * std::int64_t{scene.rows - 2};
    const std::int64_t cell = layout_.cellSize();
    // The cell size is a divisor below, and an interior without width or height has nothing to
    // show.
    if (w > 0 && h > 0 && cell > 0) {
        // The pan is in pixels, one tile for each titlePanMs of the clock. With cells of 16 and a
        // pan time of 1000, clock 2500 gives 40 pixels: 2 whole tiles and a slide of 8.
        const std::int64_t pan =
            title.pan ? floorDiv(saturatingMul(view_.clock(), cell), layout_.titlePanMs()) : 0;
        const std::int64_t whole = floorDiv(pan, cell);
        const double slide = double(floorMod(pan, cell));
        // For a width of 300 and cells of 16, 19 tiles cover 304 pixels, but slid by 15 they would
        // end at 289; the twentieth closes that gap. The rows do not move and need no extra one.
        const int n = int(floorDiv(w + cell - 1, cell)) + 1;
        const int m = int(floorDiv(h + cell - 1, cell));
        // Whole tiles of the pan are left to the view, which is asked for the scene from that step
        // on; the drawing shifts by the remainder alone.
        const ViewGrid tiles = view_.titleScene(n, m, whole);
        const std::int64_t frame = _animTick();
        canvas.save();
        // The first and last columns reach past the interior while they slide, and the clip cuts
        // them at its edge.
        canvas.clipRect({left, top, double(w), double(h)});
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) {
                const std::size_t at = std::size_t(i) * std::size_t(n) + std::size_t(j);
                if (at >= tiles.size() || !tiles[at]) continue;
                _blit(canvas, images_.get("tiles", *tiles[at], frame),
                      {left + double(cell) * j - slide, top + double(cell) * i, double(cell),
                       double(cell)});
            }
        }
        canvas.restore();
    }
    // Painted without gaps, so its layer is reused for as long as the art and the font stay the
    // same.
    sceneFrame_.paint(canvas, font_, {}, _frameArt());

    const int menuRow = layout_.titleMenuRow();
    const Color menuColour = layout_.color("title_menu");
    for (const MenuCell& cell : title.menuCells(cols))
        _text(canvas, _caps(cell.text), cell.col, menuRow + cell.row, menuColour);

    // The note stands one empty row below the menu's longer column.
    const std::int64_t entries = std::int64_t(title.menu.size());
    // Two entries share a row, so 5 entries fill rows 0 to 2 of the menu, row 3 stays empty and
    // the note stands on row 4. A long menu cannot push the note below the last row.
    const int noteRow =
        int(clampInt(saturatingAdd(menuRow, (entries + 1) / 2 + 1), 0, std::max(bottom, 0)));
    if (title.note) {
        const std::string note = _caps(*title.note);
        _text(canvas, note, int(clampInt(half(cols, length(note)), 0, cols)), noteRow,
              layout_.color("title_note"));
    }

    // The version in the last row's right corner, the credits above and
    // beside it: a credit on the version's row ends two blanks before it, so
    // that the two never read as one phrase.
    const Color credit = layout_.color("title_credit");
    const std::string version = _caps(title.version);
    // The value cols means that no version is drawn, either because it is empty or because it is
    // wider than the screen; the tests below rely on this.
    const int versionCol =
        !version.empty() && length(version) <= cols ? cols - length(version) : cols;
    if (versionCol < cols) _text(canvas, version, versionCol, bottom, credit);
    const int creditRow = layout_.titleCreditRow();
    for (std::size_t k = 0; k < title.credits.size() && k < 2; ++k) {
        const std::int64_t row = std::int64_t{creditRow} + std::int64_t(k);
        // A credit that would fall below the screen or onto the note's row is left out, not moved.
        if (row > bottom || (title.note && row == noteRow)) continue;
        // With 40 columns and a version of 4 characters, the version starts at 36 and the credit
        // has 34 columns. A negative room is taken by cut as 0.
        const int room = row == bottom && versionCol < cols ? versionCol - 2 : cols;
        const std::string line = cut(_caps(title.credits[k]), room);
        const int centre = half(cols, length(line));
        // The credit stays centred unless it would reach past its room: 30 characters centred
        // start at 5 and would end at 35, so with a room of 34 they start at 4.
        const int col = room < length(line) + centre ? room - length(line) : centre;
        _text(canvas, line, col, int(row), credit);
    }
}

// ----------------------------------------------------------------------
// A full-screen page

void HudPainter::_paintPage(Canvas& canvas, const std::vector<std::string>& lines) {
    const CellRect titleRect = layout_.creationTitle();
    const CellRect text = layout_.creationText();

    // Cut before it is measured, so the gap, the centring and the drawn text all work with the
    // same length.
    const std::string title = cut(_caps(view_.fullScreenTitle()), titleRect.cols);
    const int titleCol = titleRect.col + half(titleRect.cols, length(title));
    const FrameGap gap{titleCol, titleRect.row, length(title)};
    // An empty title passes no gap at all, and the frame's top line stays unbroken.
    pageFrame_.paint(canvas, font_, std::span(&gap, title.empty() ? 0 : 1), _frameArt());
    _text(canvas, title, titleCol, titleRect.row, layout_.color("frame_label"));

    // The last lines when they are more than the area holds.
    const std::size_t rows = std::size_t(std::max(text.rows, 0));
    const std::size_t first = lines.size() > rows ? lines.size() - rows : 0;
    const Color colour = layout_.color("text");
    for (std::size_t i = first; i < lines.size(); ++i)
        _text(canvas, cut(_caps(lines[i]), text.cols), text.col, text.row + int(i - first),
              colour);

    // The comparison fails for a page without lines or an area without rows, so lines.back() is
    // not reached on an empty list.
    if (_cursorOn() && lines.size() > first) {
        const std::int64_t end = std::int64_t{text.col} + text.cols - 1;
        // The cursor follows the last line and stops at the area's last column when that line is
        // full; it does not return to the first column as in the message area.
        const int col =
            int(clampInt(saturatingAdd(text.col, length(lines.back())), text.col, end));
        font_.drawGlyph(canvas, glyph::kCursor, colour, layout_.originX() + 8.0 * col,
                        layout_.originY() + 8.0 * (text.row + int(lines.size() - first) - 1));
    }
}

// ----------------------------------------------------------------------
// The help overlay

std::vector<Rect> HudPainter::helpRects(const std::optional<std::string>& region) const {
    // The rectangles are in screen pixels with the origin included, ready for the dimming path.
    const double originX = layout_.originX(), originY = layout_.originY();
    auto cells = [&](std::int64_t col, std::int64_t row, std::int64_t cols, std::int64_t rows) {
        return Rect{originX + 8.0 * double(col), originY + 8.0 * double(row), 8.0 * double(cols),
                    8.0 * double(rows)};
    };
    auto rect = [&](const CellRect& r) { return cells(r.col, r.row, r.cols, r.rows); };
    // No region and an unknown name both give an empty list, on which the help overlay dims
    // nothing.
    if (!region) return {};
    if (*region == "map") {
        const double cell = layout_.cellSize();
        return {{originX + layout_.mapX(), originY + layout_.mapY(), layout_.mapTilesWide() * cell,
                 layout_.mapTilesHigh() * cell}};
    }
    if (*region == "frame") {
        // The row of the level and the coordinates, as wide as they reach.
        const CellRect level = layout_.level();
        std::int64_t from = level.col;
        std::int64_t to = std::int64_t{level.col} + level.cols;
        // Widens the span to both ends: a level at column 1 with 3 columns and a coordinate slot
        // at column 10 with 5 give columns 1 to 14. Slots absent from the layout leave it as it
        // is.
        for (const std::optional<CoordSlot>& slot : {layout_.coordX(), layout_.coordY()}) {
            if (!slot) continue;
            from = std::min<std::int64_t>(from, slot->rect.col);
            to = std::max<std::int64_t>(to, std::int64_t{slot->rect.col} + slot->rect.cols);
        }
        return {cells(from, level.row, to - from, 1), rect(layout_.location())};
    }
    if (*region == "roster") {
        const CellRect roster = layout_.roster();
        const std::int64_t top = layout_.rosterTitle().row;
        // Starts at the title's row, so that the heading is lit together with the list: a title on
        // row 0 and a roster of 8 rows from row 1 make 9 rows.
        return {cells(roster.col, top, roster.cols, std::int64_t{roster.row} + roster.rows - top)};
    }
    if (*region == "status") return {rect(layout_.status())};
    if (*region == "messages") return {rect(layout_.messages())};
    return {};
}

Rect HudPainter::_boxRect(int col, int row, int cols, int rows) const {
    // The box reaches 2 pixels past its cells; where that would pass the
    // screen's edge (a help box that runs to the last column) it stops at the
    // edge, so that its outline is seen on every side.
    const double left = layout_.originX() + 8.0 * col - 2;
    const double top = layout_.originY() + 8.0 * row - 2;
    // The right and lower edges are measured from the left and top before those are held to the
    // screen, so cutting one side does not shift the other. On a screen 320 wide with origin 0, 35
    // columns from column 5 run from 38 to 322 and stop at 320.
    const double right = std::min(left + 8.0 * cols + 4, double(layout_.width()));
    const double bottom = std::min(top + 8.0 * rows + 4, double(layout_.height()));
    const double x = std::max(left, 0.0), y = std::max(top, 0.0);
    return {x, y, std::max(right - x, 0.0), std::max(bottom - y, 0.0)};
}

void HudPainter::_paintBox(Canvas& canvas, int col, int row, int cols, int rows) {
    const Rect box = _boxRect(col, row, cols, rows);
    canvas.fillRect(box, layout_.color("background"));
    // The outline is set 1.5 pixels in from the edge, which places it in the 2-pixel margin
    // outside the character cells.
    canvas.strokeRect(box.inflated(-1.5), layout_.color("frame_edge"));
}

void HudPainter::_paintHelp(Canvas& canvas, const HelpOverlay& overlay) {
    const int width = layout_.width(), height = layout_.height();
    const int cols = width / 8;

    // Everything but the region dims; where its rectangles overlap, the
    // overlap dims again.
    const std::vector<Rect> regions = helpRects(overlay.region);
    if (!regions.empty()) {
        // Under the even-odd rule a point in the screen alone counts once and is dimmed, a point
        // in one region counts twice and stays bright, and a point in two regions counts three
        // times.
        std::vector<Rect> path{{0, 0, double(width), double(height)}};
        path.insert(path.end(), regions.begin(), regions.end());
        canvas.fillRectsEvenOdd(path, kDim);
        if (_cursorOn()) {
            // Half a pixel outside the region, so that the outline surrounds what is explained.
            for (const Rect& r : regions)
                canvas.strokeRect(r.inflated(0.5), layout_.color("active_marker"));
        }
    }

    // The box beside what it explains.
    const int rosterCol = layout_.roster().col;
    // Without another choice the box keeps to the left of the roster: with the roster at column 24
    // it takes columns 2 to 21.
    int m = 2, d = rosterCol - 4;
    if (!overlay.region) {
        // Help on no particular region is centred, with 5 columns free on either side.
        m = 5;
        d = cols - 10;
    } else if (*overlay.region == "map" || *overlay.region == "frame") {
        // The map and the frame's labels are explained from the right: with the roster at column
        // 24 of 40, the box takes 17 columns from 23 up to the screen's edge.
        m = rosterCol - 1;
        d = cols - rosterCol + 1;
    }
    const int f = d - 2;

    std::vector<std::string> body;
    for (std::size_t i = 0; i < overlay.lines.size(); ++i) {
        // Parts are separated by a blank row, with none before the first. The case is changed
        // before wrapping, so the lines are measured as they will be drawn.
        if (i > 0) body.emplace_back();
        for (std::string& line : MessageLog::wrap(_caps(overlay.lines[i]), f))
            body.push_back(std::move(line));
    }
    const int rows = (height - layout_.originY()) / 8;
    // Seven rows go around the body: a margin, the title and a blank above it, and a blank, two
    // footer rows and a margin below. A body of 5 lines gives a box of 12 rows with its footer
    // starting on row 9.
    const int g = int(clampInt(std::int64_t(body.size()) + 7, 3, rows));
    const int o = int(clampInt((rows - g) / 2, 0, rows));
    _paintBox(canvas, m, o, d, g);

    _text(canvas, cut(_caps(overlay.title), f), m + 1, o + 1, layout_.color("title_name"));
    const Color text = layout_.color("text");
    const int footer = o + g - 3;
    // When the box is held to the screen's height, body lines that would run into the footer are
    // left out.
    for (std::size_t k = 0; k < body.size() && o + 3 + int(k) < footer; ++k)
        _text(canvas, body[k], m + 1, o + 3 + int(k), text);
    const Color dim = layout_.color("dim");
    _text(canvas, cut(_caps("Any key: next"), f), m + 1, footer, dim);
    _text(canvas, cut(_caps("Esc: close"), f), m + 1, footer + 1, dim);
}

// ----------------------------------------------------------------------
// The reader window

HudPainter::ReaderBox HudPainter::_readerBox(Reader& reader) {
    const int cols = layout_.width() / 8;
    const int rows = (layout_.height() - layout_.originY()) / 8;
    ReaderBox box;
    // A screen of 40 columns gives a box of 34, with 3 free on either side.
    box.cols = int(clampInt(cols - 6, 10, cols));
    box.textCols = box.cols - 2;
    const int titleRows = reader.title.empty() ? 0 : 2;
    // With 25 rows and a title, at most 17 are for text; the title's 2 and the 4 for margins,
    // blank and footer make a box of 23, one row clear of the screen's top and bottom.
    const int most = int(clampInt(rows - 6 - titleRows, 1, rows));

    // The picture, shrunk to the text's width and the rows there are; the
    // text starts below the blank rows it takes.
    if (reader.image) {
        box.picture = &images_.get("pictures", *reader.image);
        const double w = box.picture->width(), h = box.picture->height();
        if (w > 0 && h > 0) {
            double k = 1;
            if (w > 8.0 * box.textCols) k = 8.0 * box.textCols / w;
            // The height is tested after the width's reduction, so the factor meets both limits: a
            // picture of 512 by 200 in 32 text columns is halved to 256 by 100.
            if (h * k > 8.0 * most) k = 8.0 * most / h;
            box.pictureWidth = std::floor(w * k);
            box.pictureHeight = std::floor(h * k);
        }
        // Rounded up, so that the text clears the picture's lower edge: 100 pixels take 13 rows.
        // It is set before lines and view are called, so that both work with the picture's rows in
        // place.
        reader.setImageRows(int(std::ceil(box.pictureHeight / 8)));
    }

    const int count = int(std::min<std::size_t>(reader.lines(box.textCols).size(), 1u << 30));
    // A short text gets a box of its own height, an empty one still gets a row, and a long one is
    // shown in pages of the largest height.
    box.page = reader.view(box.textCols, count < most ? std::max(count, 1) : most);
    // Read after the call to view, so that the box's height goes by the rows the reader holds for
    // this page.
    box.rows = reader.rows + 4 + titleRows;
    box.col = (cols - box.cols) / 2;
    box.row = int(floorDiv(rows - box.rows, 2));
    return box;
}

void HudPainter::_paintReader(Canvas& canvas, const Reader& reader, const ReaderBox& box) {
    // The whole screen dims, but for the box, whose opaque background covers
    // what lies under it anyway.
    const Rect boxRect = _boxRect(box.col, box.row, box.cols, box.rows);
    const Rect dimmed[] = {{0, 0, double(layout_.width()), double(layout_.height())}, boxRect};
    canvas.fillRectsEvenOdd(dimmed, kDim);
    _paintBox(canvas, box.col, box.row, box.cols, box.rows);

    const int c = box.col, r = box.row, textCols = box.textCols;
    // The first text row: directly under the margin, or after the title and a blank row when there
    // is one.
    int s = r + 1;
    if (!box.page.title.empty()) {
        const std::string title = cut(_caps(box.page.title), textCols);
        // The title is at least two columns narrower than the box, so centring it keeps a free
        // column on both sides.
        _text(canvas, title, c + half(box.cols, length(title)), r + 1,
              layout_.color("title_name"));
        s = r + 3;
    }

    const double textLeft = layout_.originX() + 8.0 * (c + 1);
    const double textTop = layout_.originY() + 8.0 * s;
    if (box.picture != nullptr && box.pictureWidth > 0 && box.pictureHeight > 0) {
        canvas.save();
        // Scrolling moves the picture up with the text, and the clip stops it from running over
        // the title or the footer.
        canvas.clipRect({textLeft, textTop, 8.0 * textCols, 8.0 * reader.rows});
        // The picture is centred in the rows kept for it and raised by 8 pixels for each row
        // scrolled: 100 pixels in 13 rows start 2 pixels down, and with 5 rows scrolled away 38
        // pixels above the text's top.
        _blit(canvas, *box.picture,
              {textLeft + std::floor((8.0 * textCols - box.pictureWidth) / 2),
               textTop - 8.0 * reader.top +
                   std::floor((8.0 * reader.imageRows() - box.pictureHeight) / 2),
               box.pictureWidth, box.pictureHeight});
        canvas.restore();
    }

    const Color text = layout_.color("text");
    for (std::size_t k = 0; k < box.page.lines.size(); ++k)
        _text(canvas, cut(_caps(box.page.lines[k]), textCols), c + 1, s + int(k), text);

    const std::string footer = cut(_caps(box.page.footer), textCols);
    // Right-aligned with one free column: a footer of 10 in a box of 34 columns at column 3 starts
    // at 26 and ends at 35, and the box's last column, 36, stays empty.
    _text(canvas, footer, c + box.cols - 1 - length(footer), r + box.rows - 2,
          layout_.color("dim"));
}

}  // namespace quillmoor
