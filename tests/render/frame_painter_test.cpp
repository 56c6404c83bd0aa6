#include "render/frame_painter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/golden.h"
#include "tests/support/pixel_art.h"
#include "toolkit/png.h"

namespace quillmoor {
namespace {

using testing::matchesGolden;
using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;

ScreenLayout layoutOf(const std::string& text) {
    return ScreenLayout(Json::parse(text));
}

FramePainter frameOf(std::vector<CellRect> boxes, std::vector<CellRect> hlines = {},
                     const std::string& layout = "{}") {
    return FramePainter(layoutOf(layout), {.boxes = std::move(boxes), .hlines = std::move(hlines)});
}

// The pieces at one cell, in painting order.
std::vector<FramePiece> at(const std::vector<FramePiece>& pieces, int col, int row) {
    std::vector<FramePiece> found;
    for (const FramePiece& piece : pieces) {
        if (piece.col == col && piece.row == row) found.push_back(piece);
    }
    return found;
}

FramePiece plain(int col, int row, int glyph) {
    return {col, row, glyph, false, false};
}
FramePiece edge(int col, int row, int glyph) {
    return {col, row, glyph, true, false};
}
FramePiece cap(int col, int row, int glyph, bool flipped) {
    return {col, row, glyph, false, flipped};
}

const CellRect kScreenBox{0, 0, 40, 24};

TEST(FramePainterResolve, NothingWithoutBoxesOrRules) {
    FramePainter frame = frameOf({});
    EXPECT_TRUE(frame.resolve({}).empty());
    std::vector<FrameGap> gaps{{0, 0, 5}, {3, 4, 1}};
    EXPECT_TRUE(frame.resolve(gaps).empty());
}

TEST(FramePainterResolve, ABoxHasCornersSidesAndInnerEdges) {
    FramePainter frame = frameOf({{2, 1, 5, 4}});
    const std::vector<FramePiece> pieces = frame.resolve({});
    struct Case {
        int col, row;
        std::vector<FramePiece> expected;
    };
    const std::vector<Case> cases = {
        {2, 1, {plain(2, 1, 134)}},                   // top left: no edge piece
        {6, 1, {plain(6, 1, 140)}},                   // top right
        {2, 4, {plain(2, 4, 131)}},                   // bottom left
        {6, 4, {plain(6, 4, 137)}},                   // bottom right
        {4, 1, {plain(4, 1, 138), edge(4, 1, 148)}},  // top line: interior below
        {4, 4, {plain(4, 4, 138), edge(4, 4, 145)}},  // bottom line: interior above
        {2, 2, {plain(2, 2, 133), edge(2, 2, 146)}},  // left side: interior right
        {6, 3, {plain(6, 3, 133), edge(6, 3, 152)}},  // right side: interior left
        {4, 2, {}},                                   // the interior itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(pieces, c.col, c.row), c.expected) << c.col << "," << c.row;
    // 14 frame cells, 10 of them with an edge.
    EXPECT_EQ(pieces.size(), 24u);
}

TEST(FramePainterResolve, RulesMakeTeesAndEdgesOnBothSides) {
    FramePainter frame = frameOf({kScreenBox}, {{0, 12, 40}});
    const std::vector<FramePiece> pieces = frame.resolve({});
    EXPECT_EQ(at(pieces, 0, 12), (std::vector{plain(0, 12, 135)}));    // mask 7
    EXPECT_EQ(at(pieces, 39, 12), (std::vector{plain(39, 12, 141)}));  // mask 13
    EXPECT_EQ(at(pieces, 20, 12), (std::vector{plain(20, 12, 138), edge(20, 12, 149)}));
    EXPECT_EQ(at(pieces, 0, 0), (std::vector{plain(0, 0, 134)}));
}

TEST(FramePainterResolve, BoxesSharingASideDrawItOnceWithMergedMasks) {
    // The base layout's two boxes and its rules.
    FramePainter frame = frameOf({{0, 0, 24, 24}, {23, 0, 17, 24}}, {{23, 9, 17}, {23, 11, 17}});
    const std::vector<FramePiece> pieces = frame.resolve({});
    EXPECT_EQ(at(pieces, 23, 0), (std::vector{plain(23, 0, 142)}));    // tee opening down
    EXPECT_EQ(at(pieces, 23, 23), (std::vector{plain(23, 23, 139)}));  // tee opening up
    // A rule meets the side: the map's interior lies to the left.
    EXPECT_EQ(at(pieces, 23, 9), (std::vector{plain(23, 9, 135), edge(23, 9, 152)}));
    EXPECT_EQ(at(pieces, 23, 5),
              (std::vector{plain(23, 5, 133), edge(23, 5, 144 + 2 + 8)}));  // interior both sides
    // Every cell once: 24 + 17 - 1 across the top and bottom, the sides, the rules.
    std::set<std::pair<int, int>> cells;
    for (const FramePiece& piece : pieces) {
        if (!piece.edge) {
            EXPECT_TRUE(cells.emplace(piece.col, piece.row).second);
        }
    }
    EXPECT_EQ(frame.cells().size(), cells.size());
}

TEST(FramePainterResolve, PiecesComeInTheOrderCellsWereFirstReached) {
    FramePainter frame = frameOf({{0, 0, 3, 3}});
    std::vector<std::pair<int, int>> order;
    for (const FramePiece& piece : frame.resolve({})) {
        if (!piece.edge) order.emplace_back(piece.col, piece.row);
    }
    // Top line, bottom line, left side (its new cell), right side.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{
                         {0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}, {0, 1}, {2, 1}}));
}

TEST(FramePainterResolve, GapsOpenTheLineBetweenCaps) {
    FramePainter frame = frameOf({kScreenBox});
    std::vector<FrameGap> top{{10, 0, 5}};
    std::vector<FramePiece> pieces = frame.resolve(top);
    for (int col = 10; col < 15; ++col)
        EXPECT_TRUE(at(pieces, col, 0).empty()) << col;
    EXPECT_EQ(at(pieces, 9, 0), (std::vector{cap(9, 0, 160, false)}));
    EXPECT_EQ(at(pieces, 15, 0), (std::vector{cap(15, 0, 161, false)}));

    // On the bottom line the interior is above: the caps are mirrored.
    std::vector<FrameGap> bottom{{10, 23, 5}};
    pieces = frame.resolve(bottom);
    EXPECT_EQ(at(pieces, 9, 23), (std::vector{cap(9, 23, 160, true)}));
    EXPECT_EQ(at(pieces, 15, 23), (std::vector{cap(15, 23, 161, true)}));
}

TEST(FramePainterResolve, GapsWithoutFrameBesideThemOrWidthChangeNothingElse) {
    FramePainter frame = frameOf({kScreenBox});
    const std::vector<FramePiece> plainPieces = frame.resolve({});
    // A gap inside the box: no frame cell beside it, so no caps and nothing gapped.
    std::vector<FrameGap> inside{{5, 5, 3}};
    EXPECT_EQ(frame.resolve(inside), plainPieces);
    // Widths of 0 or less are ignored entirely.
    std::vector<FrameGap> empty{{10, 0, 0}, {12, 0, -4}};
    EXPECT_EQ(frame.resolve(empty), plainPieces);
    // A gap that runs off the grid is cut by it.
    std::vector<FrameGap> wide{{38, 0, 1000000}, {-5, 23, 7}};
    const std::vector<FramePiece> pieces = frame.resolve(wide);
    EXPECT_EQ(at(pieces, 37, 0), (std::vector{cap(37, 0, 160, false)}));
    EXPECT_TRUE(at(pieces, 39, 0).empty());
    EXPECT_TRUE(at(pieces, 0, 23).empty());
    EXPECT_EQ(at(pieces, 2, 23), (std::vector{cap(2, 23, 161, true)}));
}

TEST(FramePainterResolve, ALaterGapsCapWinsAndGappedCellsStayOpen) {
    FramePainter frame = frameOf({kScreenBox});
    // Cell 9 is the right cap of the first gap and the left cap of the second.
    std::vector<FrameGap> gaps{{5, 0, 4}, {10, 0, 3}};
    std::vector<FramePiece> pieces = frame.resolve(gaps);
    EXPECT_EQ(at(pieces, 9, 0), (std::vector{cap(9, 0, 160, false)}));
    // A cap cell that another gap covers stays open.
    std::vector<FrameGap> overlapping{{5, 0, 4}, {9, 0, 2}};
    pieces = frame.resolve(overlapping);
    EXPECT_TRUE(at(pieces, 9, 0).empty());
    EXPECT_EQ(at(pieces, 4, 0), (std::vector{cap(4, 0, 160, false)}));
    EXPECT_EQ(at(pieces, 11, 0), (std::vector{cap(11, 0, 161, false)}));
}

TEST(FramePainterResolve, InsideIsMeasuredAgainstTheWholeFrame) {
    // Two boxes side by side with a space between them: the space lies inside
    // the frame's bounding box, so both facing sides get edges toward it.
    FramePainter frame = frameOf({{0, 0, 3, 3}, {4, 0, 3, 3}});
    const std::vector<FramePiece> pieces = frame.resolve({});
    EXPECT_EQ(at(pieces, 2, 1), (std::vector{plain(2, 1, 133), edge(2, 1, 144 + 2 + 8)}));
    EXPECT_EQ(at(pieces, 4, 1), (std::vector{plain(4, 1, 133), edge(4, 1, 144 + 2 + 8)}));
    // The outer sides face nothing inside.
    EXPECT_EQ(at(pieces, 0, 1), (std::vector{plain(0, 1, 133), edge(0, 1, 146)}));
}

TEST(FramePainterBuild, CellsOutsideTheGridAreLeftOut) {
    FramePainter frame =
        frameOf({{250, 250, 10, 10}, {-3, -3, 5, 5}}, {{-2000000000, 3, 2000000005}, {0, 300, 5}});
    for (const FramePainter::Cell& cell : frame.cells()) {
        EXPECT_GE(cell.col, 0);
        EXPECT_LT(cell.col, 256);
        EXPECT_GE(cell.row, 0);
        EXPECT_LT(cell.row, 256);
    }
    EXPECT_EQ(frame.mask(250, 250), glyph::kRight | glyph::kDown);
    EXPECT_EQ(frame.mask(1, 1), glyph::kUp | glyph::kLeft);
    EXPECT_EQ(frame.mask(0, 3), glyph::kLeft | glyph::kRight);
    EXPECT_EQ(frame.mask(-1, 3), -1);
}

// --- Painting ---------------------------------------------------------------------------

Image classicSheet() {
    std::ifstream in(std::string(QUILLMOOR_BUNDLE_DIR) + "/assets/fonts/font_8x8.png",
                     std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    toolkit::PngDecodeResult decoded = toolkit::decodePng(bytes);
    if (!decoded.image) ADD_FAILURE() << decoded.error;
    return decoded.image ? *decoded.image : Image();
}

const std::string kColours =
    R"({"screen": {"originX": 2, "originY": 1},
        "colors": {"frame": "#0000FF", "frame_edge": "#00FF00"}})";

// Art whose 20 tiles are each filled with a colour of their own: tile n is
// (n, 10n, 255).
Image numberedArt(int tile) {
    Image art(8 * tile, 3 * tile);
    for (int n = 0; n < 20; ++n) {
        for (int y = 0; y < tile; ++y) {
            for (int x = 0; x < tile; ++x)
                art.setColor(tile * (n % 8) + x, tile * (n / 8) + y, Color::rgb(n, 10 * n, 255));
        }
    }
    return art;
}

TEST(FramePainterPaint, ArtTilesFollowMasksWithAlternatesOnOddCellsAndCaps) {
    FramePainter frame = frameOf({{0, 0, 6, 5}}, {}, kColours);
    BitmapFont font(classicSheet());
    std::vector<FrameGap> gaps{{2, 4, 2}};
    for (int tile : {8, 12, 5}) {  // whole, enlarged, shrunk art
        Image art = numberedArt(tile);
        Image picture(60, 50);
        Canvas canvas(picture);
        frame.paint(canvas, font, gaps, &art);
        // The tile drawn at a cell, told by the colour at the cell's middle.
        auto tileAt = [&](int col, int row) {
            return int(picture.colorAt(2 + 8 * col + 4, 1 + 8 * row + 4).r());
        };
        EXPECT_EQ(tileAt(0, 0), 6) << tile;   // corner: its mask
        EXPECT_EQ(tileAt(2, 0), 10) << tile;  // horizontal, even column
        EXPECT_EQ(tileAt(1, 0), 16) << tile;  // horizontal, odd column
        EXPECT_EQ(tileAt(3, 0), 16) << tile;
        EXPECT_EQ(tileAt(0, 2), 5) << tile;   // vertical, even row
        EXPECT_EQ(tileAt(0, 1), 17) << tile;  // vertical, odd row
        EXPECT_EQ(tileAt(1, 4), 18) << tile;  // caps beside the gap on the bottom line
        EXPECT_EQ(tileAt(4, 4), 19) << tile;
        EXPECT_EQ(picture.colorAt(2 + 8 * 2 + 4, 1 + 8 * 4 + 4), Color::transparent()) << tile;
        // Edge pieces come from the font in frame_edge, over the art.
        EXPECT_EQ(picture.colorAt(2 + 8 * 2 + 3, 1 + 8 * 0 + 6), Color::rgb(0, 255, 0)) << tile;
    }
}

TEST(FramePainterPaint, AFlippedArtCapIsMirroredTopToBottom) {
    FramePainter frame = frameOf({{0, 0, 6, 5}}, {}, kColours);
    BitmapFont font(classicSheet());
    // Tile 18 red in its top half, blue below.
    Image art(64, 24);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            art.setColor(16 + x, 16 + y, y < 4 ? Color::rgb(255, 0, 0) : Color::rgb(0, 0, 255));
    }
    std::vector<FrameGap> gaps{{2, 4, 2}, {2, 0, 2}};
    Image picture(60, 50);
    Canvas canvas(picture);
    frame.paint(canvas, font, gaps, &art);
    // On the top line as drawn, on the bottom line upside down.
    EXPECT_EQ(picture.colorAt(2 + 8 + 3, 1 + 1), Color::rgb(255, 0, 0));
    EXPECT_EQ(picture.colorAt(2 + 8 + 3, 1 + 6), Color::rgb(0, 0, 255));
    EXPECT_EQ(picture.colorAt(2 + 8 + 3, 1 + 32 + 1), Color::rgb(0, 0, 255));
    EXPECT_EQ(picture.colorAt(2 + 8 + 3, 1 + 32 + 6), Color::rgb(255, 0, 0));
}

TEST(FramePainterPaint, EachPaintShowsItsOwnGapsWhateverWasPaintedBefore) {
    const std::vector<CellRect> boxes = {{0, 0, 24, 24}, {23, 0, 17, 24}};
    const std::vector<CellRect> rules = {{23, 9, 17}, {23, 11, 17}};
    FramePainter reused = frameOf(boxes, rules, kColours);
    BitmapFont font(classicSheet());
    const Image art = numberedArt(8);
    const std::vector<std::vector<FrameGap>> rounds = {
        {}, {{10, 0, 3}}, {{10, 0, 3}}, {{2, 23, 9}, {30, 11, 2}}, {}, {{10, 0, 4}}};
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        for (const Image* withArt : {static_cast<const Image*>(nullptr), &art}) {
            Image once(330, 210), again(330, 210);
            once.fill(Color::rgb(9, 9, 9));
            again.fill(Color::rgb(9, 9, 9));
            Canvas onceCanvas(once), againCanvas(again);
            frameOf(boxes, rules, kColours).paint(onceCanvas, font, rounds[i], withArt);
            reused.paint(againCanvas, font, rounds[i], withArt);
            EXPECT_EQ(again, once) << "round " << i << (withArt ? " with art" : "");
        }
    }
}

TEST(FramePainterPaint, TheLayerGivesWhatThePiecesDrawnOneByOneGive) {
    FramePainter frame = frameOf({{0, 0, 24, 24}, {23, 0, 17, 24}}, {{23, 9, 17}}, kColours);
    BitmapFont font(classicSheet());
    std::vector<FrameGap> gaps{{10, 0, 3}, {3, 23, 5}, {27, 9, 4}};
    Image painted(330, 210), drawn(330, 210);
    painted.fill(Color::rgb(120, 60, 30));
    drawn.fill(Color::rgb(120, 60, 30));
    Canvas paintedCanvas(painted), drawnCanvas(drawn);
    frame.paint(paintedCanvas, font, gaps, nullptr);
    for (const FramePiece& piece : frame.resolve(gaps)) {
        font.drawGlyph(drawnCanvas, piece.glyph,
                       piece.edge ? Color::rgb(0, 255, 0) : Color::rgb(0, 0, 255),
                       2 + 8 * piece.col, 1 + 8 * piece.row, {.flipY = piece.flipY});
    }
    EXPECT_EQ(painted, drawn);
}

// Two boxes, a rule, labels on the top and bottom lines: once from the font's
// glyphs, once from art drawn with the pixel-art letters.
TEST(GoldenFrame, GlyphAndArtFrames) {
    FramePainter frame = frameOf({{0, 0, 12, 7}, {11, 0, 6, 7}}, {{11, 3, 6}}, kColours);
    BitmapFont font(classicSheet());
    std::vector<FrameGap> gaps{{3, 0, 4}, {12, 6, 3}};

    Image glyphs(140, 60);
    Canvas glyphCanvas(glyphs);
    glyphCanvas.clear(Color::black());
    frame.paint(glyphCanvas, font, gaps, nullptr);
    EXPECT_TRUE(matchesGolden(glyphs, "frame_glyphs"));

    // Each tile a letter pattern: corners and tees red, lines blue with white
    // on alternate cells, caps green.
    std::vector<std::string> tiles[20];
    const std::vector<std::string> line = {"........", "........", "BBBBBBBB", "BBBBBBBB",
                                           "BBBBBBBB", "BBBBBBBB", "........", "........"};
    const std::vector<std::string> column = {"..BBBB..", "..BBBB..", "..BBBB..", "..BBBB..",
                                             "..BBBB..", "..BBBB..", "..BBBB..", "..BBBB.."};
    const std::vector<std::string> joint = {"..RRRR..", "..RRRR..", "RRRRRRRR", "RRRWWRRR",
                                            "RRRWWRRR", "RRRRRRRR", "..RRRR..", "..RRRR.."};
    for (int n = 0; n < 16; ++n)
        tiles[n] = n == 10 ? line : n == 5 ? column : joint;
    tiles[16] = line;
    tiles[16][3] = tiles[16][4] = "BBBWWBBB";
    tiles[17] = column;
    tiles[17][3] = tiles[17][4] = "..BWWB..";
    tiles[18] = {"........", "........", "GGGGG...", "GGGGGG..",
                 "GGGGGG..", "GGGGG...", "........", "........"};
    tiles[19] = tiles[18];
    for (std::string& row : tiles[19])
        row = std::string(row.rbegin(), row.rend());
    std::vector<std::string> artRows(24, std::string(64, '.'));
    for (int n = 0; n < 20; ++n) {
        for (int y = 0; y < 8; ++y)
            artRows[8 * (n / 8) + y].replace(8 * (n % 8), 8, tiles[n][y]);
    }
    const Image art = testing::imageFromArt(artRows);
    Image withArt(140, 60);
    Canvas artCanvas(withArt);
    artCanvas.clear(Color::black());
    frame.paint(artCanvas, font, gaps, &art);
    EXPECT_TRUE(matchesGolden(withArt, "frame_art"));
}

}  // namespace
}  // namespace quillmoor
