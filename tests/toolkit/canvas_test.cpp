/*
 * Draws small shapes and pictures through a canvas onto an in-memory image and compares the
 * pixels. Most results are written as text art with one letter per pixel and a dot for
 * transparent; blends are checked as exact colours, and three larger scenes against stored golden
 * pictures. One rule runs through the geometry: a pixel is painted when its centre lies inside the
 * transformed shape, left and top edges included, right and bottom edges excluded. Transform and
 * clip build up on the canvas in call order, so the order of translate, scale and clip matters.
 */
#include "toolkit/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/golden.h"
#include "tests/support/pixel_art.h"

namespace quillmoor::toolkit {
namespace {

using testing::artOf;
using testing::imageFromArt;
using testing::matchesGolden;
using Art = std::vector<std::string>;

constexpr Color kRed = Color::rgb(255, 0, 0);
constexpr Color kBlue = Color::rgb(0, 0, 255);

Image blank(int w, int h) {
    return Image(w, h);
}

TEST(CanvasCoverage, AbuttingFractionalRectanglesNeitherOverlapNorLeaveGaps) {
    // A translucent fill painted twice on a pixel would be darker than once, and
    // a gap would stay transparent: each pixel must be painted exactly once.
    struct Case {
        double scale, offset;
    };
    const Color half = Color::rgb(0, 0, 0, 128);
    for (Case c :
         {Case{1, 0}, Case{1, 0.3}, Case{3, 0.5}, Case{0.7, 0.25}, Case{2.5, 0.1}, Case{-1, 40}}) {
        Image image = blank(40, 40);
        Canvas canvas(image);
        canvas.translate(c.offset, c.offset);
        canvas.scale(c.scale, std::abs(c.scale));
        // The spacing is uneven so that some strips hold no pixel centre. At scale 1 and offset
        // 0.3, the edges 2.5 and 2.6 land on 2.8 and 2.9: that strip paints nothing, and its
        // neighbours must still meet without a gap.
        std::vector<double> edges{0, 1.3, 2.5, 2.6, 4.75, 7, 9.99, 11};
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            for (std::size_t j = 0; j + 1 < edges.size(); ++j) {
                canvas.fillRect(
                    {edges[i], edges[j], edges[i + 1] - edges[i], edges[j + 1] - edges[j]}, half);
            }
        }
        // The union is one rectangle: compare with filling it whole.
        Image whole = blank(40, 40);
        Canvas reference(whole);
        reference.translate(c.offset, c.offset);
        reference.scale(c.scale, std::abs(c.scale));
        reference.fillRect({0, 0, 11, 11}, half);
        EXPECT_EQ(image, whole) << "scale " << c.scale << " offset " << c.offset;
    }
}

TEST(CanvasCoverage, PixelBelongsToShapeThatHoldsItsCentre) {
    struct Case {
        Rect rect;
        Art expected;
    };
    // The first and third columns of pixels have their centres at 0.5 and 2.5. A span from 0.5 to
    // 1.5 therefore takes column 0 and leaves column 1, which is what lets two abutting shapes
    // share an edge.
    for (const Case& c : std::vector<Case>{
             {{0, 0, 2, 1}, {"RR..", "...."}},
             {{0.5, 0, 1, 1}, {"R...", "...."}},      // centre 0.5 is in, 1.5 is out
             {{0.6, 0, 1, 1}, {".R..", "...."}},      // centre 1.5 is in
             {{1.2, 0.5, 0.2, 1}, {"....", "...."}},  // holds no centre
             {{-5, -5, 6, 6}, {"R...", "...."}},
             {{3, 1, 100, 100}, {"....", "...R"}},
             {{2, 0, -2, 2}, {"RR..", "RR.."}},  // a negative width counts leftward
         }) {
        Image image = blank(4, 2);
        Canvas canvas(image);
        canvas.fillRect(c.rect, kRed);
        EXPECT_EQ(artOf(image), c.expected) << c.rect.x << "," << c.rect.y;
    }
}

TEST(CanvasState, SaveRestoreAndClip) {
    Image image = blank(6, 3);
    Canvas canvas(image);
    canvas.save();
    canvas.translate(1, 0);
    // The clip is given in translated coordinates, so it covers columns 1 to 3 and rows 0 and 1 of
    // the image. The oversized fill after it shows the clip's exact extent.
    canvas.clipRect({0, 0, 3, 2});
    canvas.fillRect({-10, -10, 100, 100}, kRed);
    canvas.restore();
    canvas.fillRect({5, 2, 1, 1}, kBlue);  // transform and clip are back
    canvas.restore();                      // unbalanced: no effect
    // Lands in column 0 only if the extra restore left the transform and the clip alone.
    canvas.fillRect({0, 2, 1, 1}, kBlue);
    EXPECT_EQ(artOf(image), (Art{".RRR..", ".RRR..", "B....B"}));
}

TEST(CanvasState, ClipsNarrowAndNeverWiden) {
    Image image = blank(5, 1);
    Canvas canvas(image);
    canvas.clipRect({1, 0, 3, 1});
    canvas.clipRect({0, 0, 2, 1});  // intersection: column 1 only
    canvas.fillRect({0, 0, 5, 1}, kRed);
    // An empty clip must stay empty and not be taken for no clip at all, or the blue fill would
    // cover the row.
    canvas.clipRect({10, 0, 1, 1});  // disjoint: nothing left
    canvas.fillRect({0, 0, 5, 1}, kBlue);
    EXPECT_EQ(artOf(image), (Art{".R..."}));
}

// Four different colours, so that any swap, mirroring or shift of rows and columns shows in the
// art.
const Art kQuad{"RG", "BW"};

TEST(CanvasImages, StretchSamplesThePixelUnderEachCentre) {
    struct Case {
        Rect src, dst;
        Art expected;
    };
    // A destination centre is mapped back into the source and rounded down. Stretching 2 to 3, the
    // centres 0.5, 1.5 and 2.5 map to 0.33, 1.0 and 1.67, which gives R, G, G. Shrinking 2 to 1,
    // the only centre maps to exactly 1.0 on both axes and so picks W, not R.
    for (const Case& c : std::vector<Case>{
             {{0, 0, 2, 2}, {0, 0, 4, 4}, {"RRGG", "RRGG", "BBWW", "BBWW"}},
             {{0, 0, 2, 2}, {0, 0, 3, 3}, {"RGG.", "BWW.", "BWW.", "...."}},
             {{0, 0, 2, 2}, {0, 0, 1, 1}, {"W...", "....", "....", "...."}},
             {{1, 0, 1, 2}, {1, 1, 2, 2}, {"....", ".GG.", ".WW.", "...."}},
             // Source cut to the image: the part beyond draws nothing and the
             // part within keeps its scale.
             {{1, 1, 2, 2}, {0, 0, 4, 4}, {"WW..", "WW..", "....", "...."}},
             {{-1, -1, 2, 2}, {0, 0, 4, 4}, {"....", "....", "..RR", "..RR"}},
         }) {
        Image image = blank(4, 4);
        Canvas canvas(image);
        canvas.drawImageRect(imageFromArt(kQuad), c.src, c.dst);
        EXPECT_EQ(artOf(image), c.expected) << c.dst.width;
    }
}

TEST(CanvasImages, NegativeScaleMirrors) {
    Image image = blank(4, 2);
    Canvas canvas(image);
    canvas.save();
    // With y flipped, the picture extends upward from the origin, so the origin is moved to the
    // bottom edge first. Source row 1 (BW) then lands on row 0 of the right half.
    canvas.translate(2, 2);
    canvas.scale(1, -1);
    canvas.drawImage(imageFromArt(kQuad), 0, 0);
    canvas.restore();
    canvas.save();
    // Mirrored in x, the picture extends leftward from column 2 and fills the left half, with RG
    // reading as GR.
    canvas.translate(2, 0);
    canvas.scale(-1, 1);
    canvas.drawImage(imageFromArt(kQuad), 0, 0);
    canvas.restore();
    EXPECT_EQ(artOf(image), (Art{"GRBW", "WBRG"}));
}

TEST(CanvasImages, TransparentPixelsLeaveTheDestination) {
    Image image = imageFromArt({"BBB", "BBB"});
    Canvas canvas(image);
    canvas.scale(3, 1);
    canvas.drawImage(imageFromArt({".", "R"}), 0, 0);
    EXPECT_EQ(artOf(image), (Art{"BBB", "RRR"}));
}

TEST(CanvasImages, EveryScaleCompositesTheSameWay) {
    // One to one, mirrored, slightly and much enlarged take different paths
    // through the canvas; each must composite every pixel alike.
    Image source(3, 1);
    source.setColor(0, 0, Color::rgb(255, 0, 0, 128));
    source.setColor(2, 0, Color::rgb(0, 255, 0));
    const Color blue = Color::rgb(0, 0, 255);
    const Color mixed = Color::rgb(128, 0, 127);  // half red over blue
    struct Case {
        double scale;
        bool mirror;
    };
    for (Case c : {Case{1, false}, Case{1, true}, Case{1.5, false}, Case{3, false}, Case{3, true},
                   Case{4, false}}) {
        // At scale 1.5 the width 4.5 is cut to 4, so the image ends inside the last enlarged
        // pixel. The mirrored cases use whole scales, where w is the exact width and the shift by
        // w lines up.
        int w = int(3 * c.scale);
        Image image(w, 2);
        image.fill(blue);
        Canvas canvas(image);
        if (c.mirror) {
            canvas.translate(w, 0);
            canvas.scale(-1, 1);
        }
        canvas.scale(c.scale, 2);
        canvas.drawImage(source, 0, 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < w; ++x) {
                int u = c.mirror ? w - 1 - x : x;
                // Repeats the centre rule independently of the canvas. At scale 1.5, columns 0 to
                // 3 map to 0.33, 1.0, 1.67 and 2.33, so they take source pixels 0, 1, 1 and 2.
                int sx = int((u + 0.5) / c.scale);
                Color expected = sx == 0 ? mixed : sx == 1 ? blue : Color::rgb(0, 255, 0);
                EXPECT_EQ(image.colorAt(x, y), expected)
                    << "scale " << c.scale << (c.mirror ? " mirrored" : "") << " at " << x;
            }
        }
    }
}

TEST(CanvasImages, HostileRectanglesDrawNothingAndStayInBounds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Image source = imageFromArt(kQuad);
    // Converting NaN, infinity or 1e300 to an int is undefined in C++, so edges have to be bounded
    // while they are still doubles. No pixels are compared in this loop, because the ordinary pair
    // among these does draw; what counts is that each call returns without touching memory outside
    // the image.
    for (Rect src :
         {Rect{0, 0, 2, 2}, Rect{-1e300, -1e300, 2e300, 2e300}, Rect{nan, 0, 2, 2},
          Rect{0, 0, inf, inf}, Rect{5, 5, 2, 2}, Rect{0, 0, 0, 0}, Rect{2, 2, -2, -2}}) {
        for (Rect dst : {Rect{0, 0, 3, 3}, Rect{-1e300, -1e300, 2e300, 2e300}, Rect{nan, nan, 1, 1},
                         Rect{0, 0, inf, 3}, Rect{1e9, 1e9, 5, 5}, Rect{0, 0, 0, 3}}) {
            // A fresh image and canvas for each pair, since the clip set below would otherwise
            // narrow all later pairs.
            Image image = blank(3, 3);
            Canvas canvas(image);
            canvas.drawImageRect(source, src, dst);
            canvas.fillRect(dst, kRed);
            canvas.strokeRect(dst, kRed);
            canvas.clipRect(dst);
            canvas.fillRectsEvenOdd(std::vector<Rect>{dst, src}, kBlue);
        }
    }
    Image image = blank(3, 3);
    Canvas canvas(image);
    // A zero scale flattens every shape to a point and has no inverse to map pixels back into the
    // source, so neither call may paint.
    canvas.scale(0, 0);
    canvas.drawImage(source, 0, 0);
    canvas.fillRect({0, 0, 3, 3}, kRed);
    EXPECT_EQ(artOf(image), (Art{"...", "...", "..."}));
}

TEST(CanvasImages, DrawingTheTargetIntoItselfDrawsNothing) {
    Image image = imageFromArt(kQuad);
    Canvas canvas(image);
    // Were it drawn, the red pixel would be stretched over all four; the picture must stay as it
    // was.
    canvas.drawImageRect(image, {0, 0, 1, 1}, {0, 0, 2, 2});
    EXPECT_EQ(artOf(image), kQuad);
}

TEST(CanvasImages, OffScreenPictureIsDrawnLater) {
    Image picture = blank(2, 2);
    {
        Canvas offscreen(picture);
        offscreen.fillRect({0, 0, 1, 2}, kRed);
    }
    Image screen = blank(4, 2);
    Canvas canvas(screen);
    // Only the width is doubled, so the red column 0 becomes columns 0 and 1, and the transparent
    // column leaves the screen clear.
    canvas.drawImageRect(picture, {0, 0, 2, 2}, {0, 0, 4, 2});
    EXPECT_EQ(artOf(screen), (Art{"RR..", "RR.."}));
}

TEST(CanvasCompositing, SourceOverWithPremultipliedAlpha) {
    struct Case {
        Color under, over, expected;
    };
    // The result is the source plus the ground times (255 - alpha) / 255. Black at 176 over white
    // leaves 255 * 79 / 255 = 79. In the last case the ground keeps 100 * 155 / 255 = 61, so alpha
    // is 161; divided back out, green is 61 * 255 / 161 = 97 and blue 100 * 255 / 161 = 158.
    for (Case c : {
             // The dimming colour of overlays: black at alpha 0xB0 over white.
             Case{Color::white(), Color{0xB0000000}, Color::rgb(79, 79, 79)},
             Case{Color::rgb(0, 0, 255), Color::rgb(255, 0, 0, 128), Color::rgb(128, 0, 127)},
             Case{Color::transparent(), Color::rgb(255, 0, 0, 128), Color::rgb(255, 0, 0, 128)},
             Case{Color::rgb(0, 255, 0), Color::transparent(), Color::rgb(0, 255, 0)},
             Case{Color::rgb(0, 255, 0, 100), Color::rgb(0, 0, 255, 100),
                  Color::rgb(0, 97, 158, 161)},
         }) {
        Image image(1, 1);
        image.setColor(0, 0, c.under);
        Canvas canvas(image);
        canvas.fillRect({0, 0, 1, 1}, c.over);
        EXPECT_EQ(image.colorAt(0, 0), c.expected) << std::hex << c.over.argb;
    }
}

TEST(CanvasCompositing, ClearReplacesInsideTheClip) {
    Image image = imageFromArt({"RRR"});
    Canvas canvas(image);
    canvas.clipRect({1, 0, 2, 1});
    // Blending a transparent colour would change nothing, so the emptied pixels show that clear
    // overwrites. Column 0 lies outside the clip and keeps its red.
    canvas.clear(Color::transparent());
    EXPECT_EQ(artOf(image), (Art{"R.."}));
}

TEST(CanvasPaints, TintKeepsCoverageAndTakesTheColour) {
    Image source(3, 1);
    source.setColor(0, 0, Color::rgb(10, 200, 30));         // opaque
    source.setColor(1, 0, Color::rgb(255, 255, 255, 128));  // half covered
    Image image(3, 1);
    Canvas canvas(image);
    // The source's own colours are dropped and only its alpha counts: 255 gives solid blue, 128
    // gives half blue, and 0 leaves the pixel clear.
    canvas.drawImage(source, 0, 0, Paint::tint(Color::rgb(0, 0, 255)));
    EXPECT_EQ(image.colorAt(0, 0), Color::rgb(0, 0, 255));
    EXPECT_EQ(image.colorAt(1, 0), Color::rgb(0, 0, 255, 128));
    EXPECT_EQ(image.colorAt(2, 0), Color::transparent());
    // A translucent tint multiplies into the coverage.
    Image faint(1, 1);
    Canvas faintCanvas(faint);
    faintCanvas.drawImage(source, 0, 0, Paint::tint(Color::rgb(255, 0, 0, 128)));
    EXPECT_EQ(faint.colorAt(0, 0), Color::rgb(255, 0, 0, 128));
}

TEST(CanvasPaints, ModulateMultipliesEveryChannel) {
    Image source(2, 1);
    source.setColor(0, 0, Color::rgb(200, 100, 50));
    source.setColor(1, 0, Color::rgb(255, 255, 255, 200));
    Image image(2, 1);
    Canvas canvas(image);
    // A grey at level 207 of 255, the dungeon's shading of a lit wall one row ahead.
    canvas.drawImage(source, 0, 0, Paint::modulate(Color::rgb(207, 207, 207)));
    // Each channel is multiplied and rounded: 200 * 207 / 255 = 162.4, 100 gives 81.2 and 50 gives
    // 40.6, hence 162, 81 and 41.
    EXPECT_EQ(image.colorAt(0, 0), Color::rgb(162, 81, 41));
    EXPECT_EQ(image.colorAt(1, 0), Color::rgb(207, 207, 207, 200));
    // A field's alpha of 170.
    Image field(1, 1);
    Canvas fieldCanvas(field);
    fieldCanvas.drawImage(source, 0, 0, Paint::modulate(Color::rgb(255, 255, 255, 170)));
    // Compares the stored premultiplied pixel, because converting back loses precision: 100 at
    // alpha 170 is 66.7, and a stored 67 would read back as 100.5.
    EXPECT_EQ(field.row(0)[0], premultiply(Color::rgb(200, 100, 50, 170)));
}

TEST(CanvasStroke, OneUnitLineCentredOnTheEdges) {
    Image image = blank(6, 5);
    Canvas canvas(image);
    // A cell outline shrunk by half a pixel covers the cell's border pixels.
    canvas.strokeRect(Rect{1, 1, 4, 3}.inflated(-0.5), kRed);
    EXPECT_EQ(artOf(image), (Art{"......", ".RRRR.", ".R..R.", ".RRRR.", "......"}));
}

TEST(CanvasStroke, TranslucentCornersAreCoveredOnce) {
    Image image = blank(4, 4);
    Canvas canvas(image);
    const Color half = Color::rgb(255, 0, 0, 128);
    // Four separate overlapping lines would blend each corner twice and raise its alpha from 128
    // to about 192.
    canvas.strokeRect({0.5, 0.5, 3, 3}, half);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool border = x == 0 || y == 0 || x == 3 || y == 3;
            EXPECT_EQ(image.colorAt(x, y), border ? half : Color::transparent()) << x << "," << y;
        }
    }
    // Scaled, the line is scaled with it.
    Image big = blank(8, 8);
    Canvas scaled(big);
    scaled.scale(2, 2);
    scaled.strokeRect({0.5, 0.5, 3, 3}, kRed);
    // At scale 2 the line is two pixels thick, so row 1 is still solid and row 2 is the first to
    // show the hollow inside.
    EXPECT_EQ(artOf(big)[1], "RRRRRRRR");
    EXPECT_EQ(artOf(big)[2], "RR....RR");
}

TEST(CanvasEvenOdd, InsideAnOddNumberOfRectangles) {
    Image image = blank(6, 4);
    Canvas canvas(image);
    // In row 1, column 0 lies in one rectangle, columns 1 and 2 in two, column 3 in all three,
    // column 4 in two and column 5 in one. Odd counts are filled, which gives R..R.R.
    std::vector<Rect> rects{{0, 0, 6, 4}, {1, 1, 3, 2}, {3, 1, 2, 2}};
    canvas.fillRectsEvenOdd(rects, kRed);
    // Holes where one inner rectangle lies; their overlap (column 3) is filled again.
    EXPECT_EQ(artOf(image), (Art{"RRRRRR", "R..R.R", "R..R.R", "RRRRRR"}));
    Image none = blank(2, 2);
    Canvas empty(none);
    empty.fillRectsEvenOdd({}, kRed);
    EXPECT_EQ(artOf(none), (Art{"..", ".."}));
}

// --- Golden pictures ---------------------------------------------------------

// A 4 by 4 checker with a border, enlarged through a clip at a fractional
// position: the stretch, its cut edges and the clip all show.
TEST(GoldenCanvas, ClippedStretch) {
    Image source = imageFromArt({"RRRRRR", "RKWKWR", "RWKWKR", "RKWKWR", "RWKWKR", "RRRRRR"});
    Image image(48, 40);
    Canvas canvas(image);
    canvas.clear(Color::rgb(20, 20, 60));
    canvas.save();
    // By the centre rule this keeps columns 6 to 35 and rows 4 to 31. The stretched picture
    // reaches past it on all four sides.
    canvas.clipRect({6.5, 4.25, 30, 28});
    canvas.drawImageRect(source, {0, 0, 6, 6}, {2.3, 1.6, 35.5, 33});
    canvas.restore();
    // Takes only the checker, without its border. It starts at column 36, just right of the old
    // clip, so it would be missing if restore had not lifted that clip.
    canvas.drawImageRect(source, {1, 1, 4, 4}, {36, 28, 10.5, 10.5});
    EXPECT_TRUE(matchesGolden(image, "canvas_clipped_stretch"));
}

// The help overlay's dimming: one screen-sized rectangle and two bright holes
// that overlap, in the overlay colour black at 0xB0 over a striped screen.
TEST(GoldenCanvas, EvenOddDimming) {
    Image image(64, 40);
    Canvas canvas(image);
    for (int x = 0; x < 64; x += 8) {
        canvas.fillRect({double(x), 0, 4, 40}, Color::rgb(230, 200, 40));
        canvas.fillRect({double(x + 4), 0, 4, 40}, Color::rgb(40, 120, 230));
    }
    std::vector<Rect> rects{{0, 0, 64, 40}, {6, 6, 24, 16}, {22, 14, 30, 18}};
    canvas.fillRectsEvenOdd(rects, Color{0xB0000000});
    // Grown by half a unit, the line falls on the pixels just outside the first hole. It comes
    // after the dimming, which would otherwise darken the white.
    canvas.strokeRect(rects[1].inflated(0.5), Color::white());
    EXPECT_TRUE(matchesGolden(image, "canvas_even_odd"));
}

// Translucent fills stacked over opaque and transparent ground, at scale 3.
TEST(GoldenCanvas, TranslucentFill) {
    Image image(60, 36);
    Canvas canvas(image);
    // Drawn before the scale, so it is 10 by 12 real pixels, and the red fill lies partly on
    // opaque white and partly on bare ground.
    canvas.fillRect({0, 0, 10, 12}, Color::white());
    canvas.scale(3, 3);
    canvas.fillRect({1, 1, 12, 6}, Color::rgb(255, 0, 0, 160));
    canvas.fillRect({6, 4, 12, 6}, Color::rgb(0, 0, 255, 96));
    // Covers columns 10 to 18 after scaling, starting where the white ends and reaching one column
    // into the blue. The order of the three fills matters, because blending is not symmetric.
    canvas.fillRect({3.5, 2.5, 3, 6}, Color::rgb(0, 255, 0, 48));
    EXPECT_TRUE(matchesGolden(image, "canvas_translucent_fill"));
}

}  // namespace
}  // namespace quillmoor::toolkit
