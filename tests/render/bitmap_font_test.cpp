#include "render/bitmap_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

#include "data/builtin_tables.h"
#include "tests/support/golden.h"
#include "toolkit/png.h"

namespace quillmoor {
namespace {

using testing::matchesGolden;
using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;

constexpr Color kBackdrop = Color::rgb(0, 0, 96);
constexpr Color kRed = Color::rgb(255, 0, 0);

// A sheet of the given height where every glyph has its own random pattern, so
// that the glyph drawn can be told from every other.
Image patternSheet(int height) {
    Image sheet(128, height);
    std::mt19937 random(3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 128; ++x) {
            if (random() % 2) sheet.setColor(x, y, Color::rgb(9, 99, 199));
        }
    }
    return sheet;
}

// Whether the 8 by 8 square at (x, y) of the picture shows glyph code of the
// sheet in the colour over the backdrop (mirrored when flipped).
bool showsGlyph(const Image& picture, int x, int y, const Image& sheet, int code, Color color,
                bool flipped = false) {
    for (int gy = 0; gy < 8; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            int sy = 8 * (code / 16) + (flipped ? 7 - gy : gy);
            bool inked = sheet.colorAt(8 * (code % 16) + gx, sy).a() != 0;
            if (picture.colorAt(x + gx, y + gy) != (inked ? color : kBackdrop)) return false;
        }
    }
    return true;
}

Image backdrop(int w, int h) {
    Image image(w, h);
    image.fill(kBackdrop);
    return image;
}

TEST(BitmapFontGlyphs, CodesPastTheSheetDrawTheQuestionMark) {
    Image sheet = patternSheet(96);  // 12 rows: glyphs 0 to 191
    BitmapFont font(sheet);
    EXPECT_EQ(font.glyphCount(), 192);
    struct Case {
        int code, shown;
    };
    for (Case c : {Case{65, 65}, Case{191, 191}, Case{192, 63}, Case{200, 63}, Case{-1, 63},
                   Case{0, 0}, Case{162, 162}}) {
        Image picture = backdrop(16, 16);
        Canvas canvas(picture);
        font.drawGlyph(canvas, c.code, kRed, 4, 3);
        EXPECT_TRUE(showsGlyph(picture, 4, 3, sheet, c.shown, kRed)) << c.code;
    }
}

TEST(BitmapFontGlyphs, FlippedGlyphCoversExactlyItsSquareMirrored) {
    Image sheet = patternSheet(96);
    BitmapFont font(sheet);
    Image picture = backdrop(20, 20);
    Canvas canvas(picture);
    font.drawGlyph(canvas, 65, kRed, 5, 7, {.flipY = true});
    EXPECT_TRUE(showsGlyph(picture, 5, 7, sheet, 65, kRed, true));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= 5 && x < 13 && y >= 7 && y < 15;
            if (!inside) {
                EXPECT_EQ(picture.colorAt(x, y), kBackdrop) << x << "," << y;
            }
        }
    }
}

TEST(BitmapFontText, DrawsCodeUnitsEightPixelsApartAndSkipsSpaces) {
    Image sheet = patternSheet(96);
    BitmapFont font(sheet);
    Image picture = backdrop(64, 8);
    Canvas canvas(picture);
    // "A", a space, the cent sign (one code unit, 162) and a character outside
    // the basic plane (two code units, each past the sheet).
    font.drawText(canvas, "A \xC2\xA2\xF0\x9F\x90\x89", kRed, 0, 0);
    EXPECT_TRUE(showsGlyph(picture, 0, 0, sheet, 65, kRed));
    for (int y = 0; y < 8; ++y) {
        for (int x = 8; x < 16; ++x)
            EXPECT_EQ(picture.colorAt(x, y), kBackdrop);
    }
    EXPECT_TRUE(showsGlyph(picture, 16, 0, sheet, 162, kRed));
    EXPECT_TRUE(showsGlyph(picture, 24, 0, sheet, 63, kRed));
    EXPECT_TRUE(showsGlyph(picture, 32, 0, sheet, 63, kRed));
    EXPECT_TRUE(showsGlyph(picture, 40, 0, Image(128, 96), 0, kRed));  // nothing further

    // Empty text and spaces leave everything as it was.
    Image before = backdrop(64, 8);
    Image after = before;
    Canvas blank(after);
    font.drawText(blank, "", kRed, 0, 0);
    font.drawText(blank, "        ", kRed, 0, 0);
    EXPECT_EQ(after, before);
}

TEST(BitmapFontText, DrawAtPlacesCellsFromTheOrigin) {
    Image sheet = patternSheet(96);
    BitmapFont font(sheet);
    Image picture = backdrop(48, 40);
    Canvas canvas(picture);
    font.drawAt(canvas, "BC", 2, 3, kRed, 4, 6);
    EXPECT_TRUE(showsGlyph(picture, 4 + 16, 6 + 24, sheet, 'B', kRed));
    EXPECT_TRUE(showsGlyph(picture, 4 + 24, 6 + 24, sheet, 'C', kRed));
}

TEST(BitmapFontText, ScaledTextCoversScaleTimesTheCells) {
    Image sheet(128, 96);
    // Glyph 'X' fully inked, so its cover is its whole square.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            sheet.setColor(8 * ('X' % 16) + x, 8 * ('X' / 16) + y, kRed);
    }
    BitmapFont font(sheet);
    Image picture = backdrop(100, 40);
    Canvas canvas(picture);
    font.drawTextScaled(canvas, "XXXXX", kRed, 2, 7, 5);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            bool inside = x >= 7 && x < 87 && y >= 5 && y < 21;
            EXPECT_EQ(picture.colorAt(x, y), inside ? kRed : kBackdrop) << x << "," << y;
        }
    }
    // The canvas is left as it was: a later glyph lands at scale 1.
    font.drawGlyph(canvas, 'X', Color::white(), 90, 30);
    EXPECT_EQ(picture.colorAt(97, 37), Color::white());
    EXPECT_EQ(picture.colorAt(98, 38), kBackdrop);
}

TEST(BitmapFontTint, OneSheetPerColourKeptForTheFontsLife) {
    Image sheet = patternSheet(96);
    BitmapFont font(sheet);
    Image picture = backdrop(16, 8);
    Canvas canvas(picture);
    EXPECT_EQ(font.tintedSheets(), 0u);
    font.drawGlyph(canvas, 65, kRed, 0, 0);
    font.drawGlyph(canvas, 65, kRed, 8, 0);
    EXPECT_EQ(font.tintedSheets(), 1u);
    font.drawText(canvas, "AB", Color::rgb(0, 255, 0), 0, 0);
    EXPECT_EQ(font.tintedSheets(), 2u);
    font.drawGlyph(canvas, 65, Color::rgb(255, 0, 0, 128), 0, 0);  // differs only in alpha
    EXPECT_EQ(font.tintedSheets(), 3u);
    font.drawText(canvas, "", Color::rgb(1, 2, 3), 0, 0);  // draws nothing, tints nothing
    EXPECT_EQ(font.tintedSheets(), 3u);
}

TEST(BitmapFontTint, OnlyTheSheetsAlphaCounts) {
    Image sheet(128, 96);
    int left = 8 * ('A' % 16), top = 8 * ('A' / 16);
    sheet.setColor(left, top, Color::rgb(10, 20, 30));             // opaque, any colour
    sheet.setColor(left + 1, top, Color::rgb(250, 250, 250, 64));  // faint
    BitmapFont font(sheet);
    Image picture(8, 8);
    Canvas canvas(picture);
    font.drawGlyph(canvas, 'A', Color::rgb(0, 200, 100), 0, 0);
    EXPECT_EQ(picture.colorAt(0, 0), Color::rgb(0, 200, 100));
    EXPECT_EQ(picture.colorAt(1, 0).a(), 64);
    EXPECT_EQ(picture.colorAt(2, 0), Color::transparent());
}

TEST(BitmapFontSheets, SheetsOfAnySizeAreSafe) {
    struct Case {
        int w, h, count;
    };
    for (Case c : {Case{0, 0, 0}, Case{5, 3, 0}, Case{40, 200, 400}, Case{128, 7, 0},
                   Case{1000, 16, 32}, Case{128, 8192, 16384}}) {
        Image sheet(c.w, c.h);
        sheet.fill(Color::white());
        BitmapFont font(sheet);
        EXPECT_EQ(font.glyphCount(), c.count) << c.w << "x" << c.h;
        EXPECT_LE(font.sheet().width(), 128);
        Image picture(24, 24);
        Canvas canvas(picture);
        for (int code : {-5, 0, 15, 16, 63, 65, 127, 191, 5000, 65535}) {
            font.drawGlyph(canvas, code, kRed, 4, 4);
            font.drawGlyph(canvas, code, kRed, 20, 20, {.flipY = true});
        }
        font.drawTextScaled(canvas, "Ab\xF0\x9F\x90\x89", kRed, 3, -2, 1);
    }
    // A wide sheet keeps its first 128 columns as they were.
    Image wide = patternSheet(16);
    Image wider(300, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 128; ++x)
            wider.setColor(x, y, wide.colorAt(x, y));
    }
    EXPECT_EQ(BitmapFont(wider).sheet(), wide);
}

// --- The packaged sheets ----------------------------------------------------------

// A packaged asset by its name, such as assets/fonts/font_8x8.png.
Image packagedSheet(const std::string& asset) {
    std::ifstream in(std::string(QUILLMOOR_BUNDLE_DIR) + "/" + asset, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    toolkit::PngDecodeResult decoded = toolkit::decodePng(bytes);
    EXPECT_TRUE(decoded.image) << asset << ": " << decoded.error;
    return decoded.image.value_or(Image());
}

// Every code the screens draw, so that a sheet without one of them fails here
// rather than showing a blank or a question mark on the player's screen.
std::vector<int> codesTheScreensDraw() {
    std::vector<int> codes;
    for (int code = 33; code <= 126; ++code)  // printable text; 63 also stands in for the rest
        codes.push_back(code);
    codes.push_back(glyph::kCursor);
    for (int mask = 0; mask < 16; ++mask)  // frame pieces, a lone dot included
        codes.push_back(glyph::kFrame + mask);
    for (int mask = 1; mask < 16; ++mask)  // inner edges; on no side there is nothing to draw
        codes.push_back(glyph::kEdge + mask);
    for (int code :
         {glyph::kLabelCapLeft, glyph::kLabelCapRight, glyph::kPromptMark, glyph::kArrowNorth,
          glyph::kArrowSouth, glyph::kArrowWest, glyph::kArrowEast, glyph::kMale, glyph::kFemale}) {
        codes.push_back(code);
    }
    return codes;
}

TEST(BuiltInFontSheets, EverySheetHoldsEveryGlyphTheScreenDraws) {
    const std::vector<int> codes = codesTheScreensDraw();
    // Every font a module can choose by id, under the asset name it is loaded by.
    for (const BuiltinFont& font : BuiltinFonts::all()) {
        std::string name = font.asset();
        Image sheet = packagedSheet(name);
        EXPECT_EQ(sheet.width(), 128) << name;
        EXPECT_GE(sheet.height(), 96) << name;
        auto inked = [&](int code) {
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (sheet.colorAt(8 * (code % 16) + x, 8 * (code / 16) + y).a() != 0) {
                        return true;
                    }
                }
            }
            return false;
        };
        for (int code : codes)
            EXPECT_TRUE(inked(code)) << name << " glyph " << code;
        EXPECT_FALSE(inked(glyph::kSpace)) << name;
        EXPECT_FALSE(inked(glyph::kEdge)) << name;
    }
}

// The mark that opens the command line must read as a prompt, not as money:
// in every sheet a solid wedge with a flat back on the left whose rows grow
// to one widest row and shrink again, pointing right.
TEST(BuiltInFontSheets, ThePromptMarkIsAWedgePointingRight) {
    for (const BuiltinFont& font : BuiltinFonts::all()) {
        const std::string name = font.asset();
        const Image sheet = packagedSheet(name);
        const int left = 8 * (glyph::kPromptMark % 16), top = 8 * (glyph::kPromptMark / 16);
        std::vector<int> widths;  // of the inked rows, top to bottom
        std::optional<int> back;  // the column every inked row starts at
        bool solid = true;
        for (int y = 0; y < 8; ++y) {
            std::vector<int> inked;
            for (int x = 0; x < 8; ++x)
                if (sheet.colorAt(left + x, top + y).a() >= 128) inked.push_back(x);
            if (inked.empty()) continue;
            solid = solid && inked.back() - inked.front() + 1 == int(inked.size());
            if (!back) back = inked.front();
            solid = solid && inked.front() == *back;
            widths.push_back(int(inked.size()));
        }
        ASSERT_GE(widths.size(), 3u) << name;
        EXPECT_TRUE(solid) << name << ": every row one run from the same left column";
        const auto peak = std::max_element(widths.begin(), widths.end());
        EXPECT_TRUE(std::is_sorted(widths.begin(), peak + 1)) << name;
        EXPECT_TRUE(std::is_sorted(peak, widths.end(), std::greater<>())) << name;
        EXPECT_GT(*peak, widths.front()) << name;
        EXPECT_GT(*peak, widths.back()) << name;
    }
}

// Text in two colours over a patterned ground with the classic sheet: the tint,
// the skipped space and a translucent colour all show.
TEST(GoldenFont, TintedText) {
    BitmapFont font(packagedSheet("assets/fonts/font_8x8.png"));
    Image image(136, 28);
    Canvas canvas(image);
    canvas.clear(Color::rgb(20, 24, 60));
    canvas.fillRect({0, 14, 136, 14}, Color::rgb(90, 40, 30));
    font.drawText(canvas, "Gold 42 \xC2\xA2", Color::rgb(255, 210, 63), 2, 2);
    font.drawText(canvas, "ghost", Color::rgb(140, 255, 200, 140), 4, 16);
    font.drawGlyph(canvas, glyph::kCursor, Color::white(), 48, 16);
    font.drawTextScaled(canvas, "Hi", Color::rgb(232, 232, 232), 2, 96, 4);
    EXPECT_TRUE(matchesGolden(image, "font_tinted_text"));
}

// A label set into a frame's bottom line: caps and arrow drawn upright and
// mirrored top to bottom, at a fractional position and scaled by 3.
TEST(GoldenFont, MirroredGlyph) {
    BitmapFont font(packagedSheet("assets/fonts/font_8x8.png"));
    Image image(120, 30);
    Canvas canvas(image);
    canvas.clear(Color::black());
    canvas.scale(3, 3);
    const Color frame = Color::rgb(58, 107, 217);
    font.drawGlyph(canvas, glyph::kFrame + glyph::kRight, frame, 0, 1);
    font.drawGlyph(canvas, glyph::kLabelCapLeft, frame, 8, 1);
    font.drawGlyph(canvas, glyph::kLabelCapLeft, frame, 16, 1, {.flipY = true});
    font.drawGlyph(canvas, glyph::kArrowNorth, Color::white(), 24.5, 1);
    font.drawGlyph(canvas, glyph::kArrowNorth, Color::white(), 32.5, 1, {.flipY = true});
    EXPECT_TRUE(matchesGolden(image, "font_mirrored_glyph"));
}

}  // namespace
}  // namespace quillmoor
