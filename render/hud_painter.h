#pragma once

// The painter of the whole logical screen (320 by 200 pixels in the base
// layout): it decides what the screen shows (a help page over the play view,
// the title screen, a full-screen page, or the play view with a reader window
// over it) and paints it layer by layer: the map area, the frame with its
// labels, the roster, the status line and the message area.
//
// It holds no game state: every value comes from its PlayView at paint time,
// and all animation from the view's clock (the tile frame is clock div
// animation.tileFrameMs, the cursor shows while clock div text.cursorBlinkMs
// is even). Between paints it keeps only the font's tinted sheets and the
// dungeon painter's picture of the last first-person view. Painting allocates
// no pictures but that one, once per change of the view: glyphs come from the
// tinted sheets and every tile and sprite is one draw of a picture the image
// store decoded before play.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/bitmap_font.h"
#include "render/dungeon_painter.h"
#include "render/frame_painter.h"
#include "render/image_store.h"
#include "render/play_view.h"
#include "render/screen_layout.h"
#include "toolkit/canvas.h"

namespace quillmoor {

// A painter of the screen's logical picture: the play screen's HudPainter and
// the control pad's painter.
class QuillmoorPainter {
  public:
    virtual ~QuillmoorPainter() = default;
    // One complete frame in logical pixels.
    virtual void paintLogical(toolkit::Canvas& canvas) = 0;
};

class HudPainter final : public QuillmoorPainter {
  public:
    // The font, the store and the view must outlive the painter; the layout
    // does not change while it lives.
    HudPainter(BitmapFont& font, const ImageStore& images, ScreenLayout layout, PlayView& view);

    void paintLogical(toolkit::Canvas& canvas) override;

    // "F:" and the food in four digits (held within 0 and 9999), blanks, "G:"
    // and the gold likewise: cols - 12 blanks, at least 1. Never cut.
    static std::string statusLine(std::int64_t food, std::int64_t gold, int cols);
    // "1-" (the index counted from 1), the name cut and padded, then the hit
    // points (held within 0 and 9999) and the status letter: exactly cols
    // characters with at least one blank before the hit points; when that
    // leaves no room for a name, the number and the hit points cut to cols.
    static std::string rosterLine(int index, const RosterEntry& entry, int cols);

    // The parts of the play view a help page points at, in logical pixels:
    // "map", "frame", "roster", "status" or "messages"; none for no region or
    // any other text.
    std::vector<toolkit::Rect> helpRects(const std::optional<std::string>& region) const;

    // The frames of the full-screen pages and of the title scene, kept for
    // their painters.
    const FramePainter& pageFrame() const { return pageFrame_; }
    const FramePainter& sceneFrame() const { return sceneFrame_; }

    // The colour that dims the play view under a help box or a reader.
    static constexpr toolkit::Color kDim{0xB0000000u};

  private:
    // The full-screen pictures: the title screen, a page of lines, a help
    // box over the play view, and a reader window over the play view.
    void _paintTitle(toolkit::Canvas& canvas, const TitleView& title);
    void _paintPage(toolkit::Canvas& canvas, const std::vector<std::string>& lines);
    void _paintHelp(toolkit::Canvas& canvas, const HelpOverlay& overlay);
    // Where a reader window stands and what it shows, worked out before the
    // play view under it is painted (its one write into the game: the rows
    // its picture takes).
    struct ReaderBox {
        int col = 0, row = 0, cols = 0, rows = 0;  // the box, in cells
        int textCols = 0;
        ReaderView page;
        const toolkit::Image* picture = nullptr;
        double pictureWidth = 0, pictureHeight = 0;
    };
    ReaderBox _readerBox(Reader& reader);
    void _paintReader(toolkit::Canvas& canvas, const Reader& reader, const ReaderBox& box);
    // A box of background edged by a line, the rectangle of cells grown by
    // two pixels on every side.
    toolkit::Rect _boxRect(int col, int row, int cols, int rows) const;
    void _paintBox(toolkit::Canvas& canvas, int col, int row, int cols, int rows);

    // The play view; map cells that lie wholly inside `hidden` (the box of a
    // reader window over it) are left out.
    void _paintPlay(toolkit::Canvas& canvas, const toolkit::Rect* hidden = nullptr);
    void _paintMap(toolkit::Canvas& canvas, const toolkit::Rect* hidden);
    void _paintPeer(toolkit::Canvas& canvas, const PeerView& peer, double x, double y, double s);
    void _paintFrameAndLabels(toolkit::Canvas& canvas);
    void _paintRoster(toolkit::Canvas& canvas);
    void _paintPortrait(toolkit::Canvas& canvas, const toolkit::Image& picture,
                        const CellRect& area);
    void _paintStatus(toolkit::Canvas& canvas);
    void _paintMessages(toolkit::Canvas& canvas);

    // Text at a cell of the screen grid.
    void _text(toolkit::Canvas& canvas, std::string_view text, int col, int row,
               toolkit::Color color);
    // The whole picture stretched over the rectangle, without smoothing.
    static void _blit(toolkit::Canvas& canvas, const toolkit::Image& picture,
                      const toolkit::Rect& rect);
    // The text in capitals when the player's setting says so.
    std::string _caps(std::string text);

    std::int64_t _animTick();
    bool _cursorOn();
    const toolkit::Image* _frameArt() const { return images_.loaded(); }

    BitmapFont& font_;
    const ImageStore& images_;
    ScreenLayout layout_;
    PlayView& view_;
    FramePainter screenFrame_;
    FramePainter pageFrame_;
    FramePainter sceneFrame_;
    DungeonPainter dungeon_;
};

}  // namespace quillmoor
