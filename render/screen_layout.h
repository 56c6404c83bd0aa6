#pragma once

// Where everything sits on the character screen, how fast it animates and in
// which colours it is drawn.
//
// A ScreenLayout holds one JSON object: the packaged base layout with the
// theme's and the module's overlays laid over it. Getters read the object
// again on every call (nothing is cached, so two reads always agree) and give
// the default written beside each key in screen_layout.cpp when the key is
// missing or null. Positions are in 8 by 8 pixel character cells from the grid
// origin (screen.originX, screen.originY); the map view's corner is in pixels.
//
// Overlays come from themes and modules, which are outside input. check()
// says whether a merged layout is fit to be used; the loader drops an overlay
// whose merge fails it, and a base layout that fails it stops start-up. It
// rejects only what would break a painter's arithmetic or memory:
//   - a value of the wrong JSON type, which no getter can read;
//   - a divisor of 0 or below: screen.width and screen.height (the viewport
//     divides by them), map.cellSize, map.tilesWide, map.peerCells,
//     map.tileArtSize (the side of a picture the painters scale by),
//     title.panMs, text.cursorBlinkMs, animation.tileFrameMs, dungeon.scale,
//     and the messages and creation.text areas (the log and the pages wrap
//     and page by them);
//   - a size that would make a painter's clamp cross its bounds: a negative
//     cols or rows of a rectangle that holds text, a status line of no
//     column, fewer than three rows of 8 pixels between screen.originY and
//     screen.height, a map view taller than the game's square view grid;
//   - a size that is allocated or multiplied without bound: the screen's
//     sides and the pad's strips (at most kMaxScreenSide pixels), the map
//     view (at most 256 tiles a side), map.cellSize, tileArtSize and
//     peerCells (at most 1024), the text areas (at most 256 cells a side),
//     a pad button (at most kMaxScreenSide pixels), and frame boxes and
//     rules that draw outside the frame's 256 by 256 cell grid;
//   - a dungeon number that is not finite.
// Everything else is taken as it stands: a rule of no columns (it draws
// nothing), negative dungeon.fade and dungeon.dark (the brightness is
// clamped), timer lengths of 0 or below (effectStepMs, effectFlashMs,
// pressedMs: the frame or the press shows for no time), any title.name.scale
// (0 draws nothing), the KBD button's settings (never built), and integers
// of any size where nothing divides by them.
//
// Getters never throw: in place of any value that check() rejects they give
// the key's default, and every integer they give is saturated to
// +-kMaxValue, so that even an unchecked layout cannot make a painter divide
// by zero, read outside the map view or overflow its pixel arithmetic. The
// painters still clamp with the crossed-bounds-safe clampInt.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json.h"
#include "toolkit/color.h"

namespace quillmoor {

// A rectangle of character cells.
struct CellRect {
    int col = 0;
    int row = 0;
    int cols = 1;
    int rows = 1;

    // {"col", "row", "cols", "rows"}: col and row required, cols and rows 1
    // when missing or null, each a JSON integer (3.0 is not), taken as it
    // stands up to +-ScreenLayout::kMaxValue. Nothing when the value is not
    // such an object.
    static std::optional<CellRect> fromJson(const Json& value);

    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// A place for a coordinate label: a rectangle, right-aligned when its object's
// "align" is the text "right".
struct CoordSlot {
    CellRect rect;
    bool right = false;

    friend bool operator==(const CoordSlot&, const CoordSlot&) = default;
};

class ScreenLayout {
  public:
    // Largest screen.width and screen.height accepted by check().
    static constexpr int kMaxScreenSide = 2048;
    // Largest magnitude of any integer a getter gives: larger values read as
    // this, which lies far off any screen, so that the painters' pixel
    // arithmetic on layout values cannot overflow.
    static constexpr int kMaxValue = 1'000'000;

    // The empty layout: every getter gives its default (and check() fails,
    // since the roster, status and message rectangles have none).
    ScreenLayout();
    // A layout over a JSON object; any other value counts as the empty object.
    explicit ScreenLayout(Json object);

    // Decodes the base layout's text, which must hold a JSON object.
    static struct LayoutParseResult parse(std::string_view text);

    // A new layout: this one with overlay laid over it (mergeJson). An overlay
    // that is not an object changes nothing.
    ScreenLayout overlay(const Json& overlay) const;
    // Objects merge key by key at every depth; any other overlay value (lists,
    // numbers, texts, booleans, null) replaces the base value whole. Keys new
    // to the base follow its own keys in overlay order.
    static Json mergeJson(const Json& base, const Json& overlay);

    const Json& json() const { return *json_; }

    // One line per problem ("map.cellSize: must be an integer from 1 to
    // 1024"); empty when the layout is fit to be used.
    std::vector<std::string> check() const;

    // --- Getters, by key ------------------------------------------------------

    int width() const;         // screen.width, logical pixels
    int height() const;        // screen.height
    int originX() const;       // screen.originX: pixel x of cell column 0
    int originY() const;       // screen.originY
    int mapX() const;          // map.x: map view's left edge in pixels from the origin
    int mapY() const;          // map.y
    int mapTilesWide() const;  // map.tilesWide
    int mapTilesHigh() const;  // map.tilesHigh
    int cellSize() const;      // map.cellSize: drawn side of a map tile in pixels
    int tileArtSize() const;   // map.tileArtSize: side of the fallback picture
    int peerCells() const;     // map.peerCells: cells across the peer map

    CellRect roster() const;       // required
    CellRect rosterTitle() const;  // required
    CellRect status() const;       // required
    CellRect messages() const;     // required; its cols and rows size the message log
    CellRect location() const;
    CellRect level() const;
    CellRect scrollMark() const;
    std::optional<CoordSlot> coordX() const;  // none unless the key holds an object
    std::optional<CoordSlot> coordY() const;
    std::vector<CellRect> boxes() const;   // outlined by the screen frame
    std::vector<CellRect> hlines() const;  // horizontal rules of the screen frame

    int titlePanMs() const;          // title.panMs: milliseconds per cell of the pan
    int titleNameRow() const;        // title.name.row
    int titleNameScale() const;      // title.name.scale
    int titleBylineRow() const;      // title.byline.row
    int titleMenuRow() const;        // title.menu.row
    int titleCreditRow() const;      // title.credit.row
    CellRect titleScene() const;     // title.scene; an empty object gives the default
    CellRect creationBox() const;    // creation.box
    CellRect creationTitle() const;  // creation.title
    CellRect creationText() const;   // creation.text

    bool uppercase() const;       // text.uppercase
    int cursorBlinkMs() const;    // text.cursorBlinkMs
    int tileFrameMs() const;      // animation.tileFrameMs
    int effectStepMs() const;     // animation.effectStepMs
    int effectFlashMs() const;    // animation.effectFlashMs
    double dungeonScale() const;  // dungeon.scale
    double dungeonFade() const;   // dungeon.fade
    double dungeonDark() const;   // dungeon.dark

    // colors.<name> when it is a text of "#" and six hexadecimal digits,
    // opaque; else the fallback.
    toolkit::Color color(std::string_view name, toolkit::Color fallback) const;
    // The same with the name's own default: black for background, letterbox
    // and highlight_fg, white for every other name.
    toolkit::Color color(std::string_view name) const;

    // The control pad's settings object (empty when missing); the pad reads
    // its keys itself, its integers through intIn.
    const Json& controls() const;

    // The JSON integer under key in object (a settings object of the layout,
    // such as the control pad's), saturated to +-kMaxValue; def when the key
    // is missing or null or holds no integer.
    static int intIn(const Json& object, std::string_view key, int def);
    // The colour under key in object (a settings object of the layout, such
    // as the control pad's colours), read as colors.<name> is; else fallback.
    static toolkit::Color colorIn(const Json& object, std::string_view key,
                                  toolkit::Color fallback);

    // --- Lookups behind the getters, for painters that read a key directly ---

    // The top-level value as an object: empty when missing, null or no object.
    const Json& _o(std::string_view key) const;
    // The object under key inside "title" (empty likewise).
    const Json& _title(std::string_view key) const;
    // The rectangle under key inside "creation", or def when missing or null.
    CellRect _creation(std::string_view key, CellRect def) const;
    // A slot when the top-level value is an object.
    std::optional<CoordSlot> _coordSlot(std::string_view key) const;

  private:
    std::shared_ptr<const Json> json_;
};

struct LayoutParseResult {
    std::optional<ScreenLayout> layout;
    std::string error;  // the JSON reader's error, or why the value is no object
};

}  // namespace quillmoor
