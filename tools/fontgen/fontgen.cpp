// Builds the seven built-in font sheets from the glyph tables in glyphs/.
//
//   quillmoor_fontgen <glyph folder> <output folder> [--preview <png>]
//
// classic.txt holds the hand-drawn classic glyphs (bold, two-pixel stems) and
// thin.txt the few thin glyphs that the mechanical thinning below gets wrong.
// Every other look is derived from those by the shape rules in this file; the
// screen's special pieces (frame lines, inner edges, label caps) are computed
// from their definitions. A sheet is 128 pixels wide, 16 glyphs of 8 by 8 to a
// row, 12 rows: white pixels whose alpha is the glyph's coverage, since the
// font tints the sheet and only alpha counts.
//
// --preview also writes one picture of every look (a framed sample screen) to
// review by eye.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/canvas.h"
#include "toolkit/image.h"
#include "toolkit/png.h"

namespace {

using quillmoor::toolkit::Canvas;
using quillmoor::toolkit::Color;
using quillmoor::toolkit::Image;

constexpr int kSide = 8;
constexpr int kSheetWidth = 128;
constexpr int kSheetRows = 12;  // glyphs 0-191

// Glyph codes of the screen's own pieces.
constexpr int kCursor = 127;
constexpr int kFrame = 128;
constexpr int kEdge = 144;
constexpr int kCapLeft = 160;
constexpr int kCapRight = 161;
constexpr int kPromptMark = 162;  // the command prompt's wedge
constexpr int kArrowFirst = 176;
constexpr int kArrowLast = 179;
constexpr int kMale = 180;  // the member sheet's sex marks
constexpr int kFemale = 181;
constexpr int kUp = 1, kRight = 2, kDown = 4, kLeft = 8;

// Coverage 0-255 of each pixel.
struct Glyph {
    std::array<uint8_t, kSide * kSide> alpha{};

    bool on(int x, int y) const {
        return x >= 0 && y >= 0 && x < kSide && y < kSide && alpha[y * kSide + x] != 0;
    }
    uint8_t get(int x, int y) const { return on(x, y) ? alpha[y * kSide + x] : 0; }
    void set(int x, int y, uint8_t a = 255) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide) alpha[y * kSide + x] = a;
    }
};

using Table = std::map<int, Glyph>;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    std::exit(1);
}

// ": <code> <name>" then eight rows of "#" and "."; "#" lines outside a glyph
// are comments.
Table readTable(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path.string());
    Table table;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] != ':') continue;
        int code = std::atoi(line.c_str() + 1);
        if (code < 1 || code >= 16 * kSheetRows) fail(path.string() + ": bad code in " + line);
        Glyph glyph;
        for (int y = 0; y < kSide; ++y) {
            if (!std::getline(in, line) || line.size() != kSide) {
                fail(path.string() + ":" + std::to_string(lineNumber + y + 1) +
                     ": expected a row of 8 pixels");
            }
            for (int x = 0; x < kSide; ++x) {
                if (line[x] == '#') {
                    glyph.set(x, y);
                } else if (line[x] != '.') {
                    fail(path.string() + ": unexpected character in " + line);
                }
            }
        }
        lineNumber += kSide;
        table[code] = glyph;
    }
    return table;
}

// --- Shape rules -----------------------------------------------------------------

// Classic strokes are a thin stroke doubled to the right, so dropping the last
// pixel of every horizontal run gives the thin stroke back.
Glyph thin(const Glyph& g) {
    Glyph out = g;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (g.on(x, y) && !g.on(x + 1, y) && g.on(x - 1, y)) out.set(x, y, 0);
        }
    }
    return out;
}

// Wider by one column inserted after column 3, which continues horizontal
// strokes only, so vertical strokes stay one pixel.
Glyph widen(const Glyph& g) {
    Glyph out;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t a = x <= 3   ? g.get(x, y)
                        : x == 4 ? (g.on(3, y) && g.on(4, y) ? 255 : 0)
                                 : g.get(x - 1, y);
            out.set(x, y, a);
        }
    }
    return out;
}

// Outer corners of bowls cut away: the corner where a bar and a stem, each at
// least three pixels long, meet around an open counter. Stems and bars keep
// their square ends and diagonals are left alone.
Glyph roundBowls(const Glyph& g) {
    Glyph out = g;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (!g.on(x, y)) continue;
            for (int dx : {-1, 1}) {
                for (int dy : {-1, 1}) {
                    // (dx, dy) points out of the corner.
                    bool corner = !g.on(x + dx, y) && !g.on(x, y + dy) && g.on(x - dx, y) &&
                                  g.on(x - 2 * dx, y) && g.on(x, y - dy) && g.on(x, y - 2 * dy) &&
                                  !g.on(x - dx, y - dy);
                    if (corner) out.set(x, y, 0);
                }
            }
        }
    }
    return out;
}

struct SerifStyle {
    int reach = 1;    // pixels beside the stem
    int depth = 1;    // rows the slab reaches into the stem
    int minStem = 3;  // shortest vertical run that counts as a stem
};

// Slabs across the free ends of vertical stems (one or two pixels wide): an
// end with nothing beside it and no stroke going on diagonally from it. A slab
// pixel is only added where it stays clear of every other stroke.
Glyph serifs(const Glyph& g, SerifStyle style) {
    Glyph out = g;
    for (int x = 0; x < kSide; ++x) {
        int y = 0;
        while (y < kSide) {
            if (!g.on(x, y)) {
                ++y;
                continue;
            }
            int top = y;
            while (y < kSide && g.on(x, y))
                ++y;
            int bottom = y - 1;
            if (bottom - top + 1 < style.minStem) continue;
            // A stem two pixels wide is taken from its left column.
            if (g.on(x - 1, top) && g.on(x - 1, bottom)) continue;
            int right = g.on(x + 1, top) && g.on(x + 1, bottom) ? x + 1 : x;
            for (int end : {top, bottom}) {
                int out_ = end == top ? -1 : 1;  // away from the stem
                bool free = !g.on(x - 1, end) && !g.on(right + 1, end) &&
                            !g.on(x - 1, end + out_) && !g.on(right + 1, end + out_);
                if (!free) continue;
                for (int side : {-1, 1}) {
                    int from = side < 0 ? x : right;
                    for (int r = 1; r <= style.reach; ++r) {
                        int sx = from + side * r;
                        // Two empty pixels beside the slab (so slabs of two stems
                        // never meet), and no stroke just inside it.
                        if (g.on(sx + side, end) || g.on(sx + 2 * side, end) ||
                            g.on(sx, end - out_) || g.on(sx + side, end - out_)) {
                            break;
                        }
                        for (int d = 0; d < style.depth; ++d)
                            out.set(sx, end - out_ * d);
                    }
                }
            }
        }
    }
    return out;
}

// Italic: the upper rows pushed right.
Glyph slant(const Glyph& g) {
    Glyph out;
    for (int y = 0; y < kSide; ++y) {
        int shift = y <= 0 ? 2 : y <= 3 ? 1 : 0;
        for (int x = 0; x < kSide; ++x)
            out.set(x + shift, y, g.get(x, y));
    }
    return out;
}

// One row displaced sideways, as if the signal tore.
Glyph glitch(const Glyph& g, int row, int shift) {
    Glyph out = g;
    for (int x = 0; x < kSide; ++x)
        out.set(x, row, 0);
    for (int x = 0; x < kSide; ++x)
        out.set(x + shift, row, g.get(x, row));
    return out;
}

// A faint halo around every stroke.
Glyph glow(const Glyph& g, uint8_t halo) {
    Glyph out = g;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (g.on(x, y)) continue;
            if (g.on(x - 1, y) || g.on(x + 1, y) || g.on(x, y - 1) || g.on(x, y + 1)) {
                out.set(x, y, halo);
            }
        }
    }
    return out;
}

// Cuts that split horizontal bars from the stem on their left, as a stencil
// needs bridges to hold its counters.
Glyph stencil(const Glyph& g) {
    Glyph out = g;
    for (int y = 0; y < kSide; ++y) {
        int x = 0;
        while (x < kSide) {
            if (!g.on(x, y)) {
                ++x;
                continue;
            }
            int start = x;
            while (x < kSide && g.on(x, y))
                ++x;
            int cut = start + 2;
            if (x - start >= 4 && !g.on(cut, y - 1) && !g.on(cut, y + 1)) out.set(cut, y, 0);
        }
    }
    return out;
}

uint32_t hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Paint sprayed through the stencil: uneven coverage and a little overspray.
Glyph spray(const Glyph& g, int code) {
    Glyph out = g;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint32_t h = hash(uint32_t(code), uint32_t(x), uint32_t(y)) % 100;
            if (g.on(x, y)) {
                if (h < 22) out.set(x, y, 176);
            } else if (h < 14 &&
                       (g.on(x - 1, y) || g.on(x + 1, y) || g.on(x, y - 1) || g.on(x, y + 1))) {
                out.set(x, y, 72);
            }
        }
    }
    return out;
}

// --- Computed pieces ---------------------------------------------------------------

// How a look draws the frame.
struct Stroke {
    int lo = 3, hi = 4;  // rows (and columns) of the line through the cell's centre
    int edgeGap = 1;     // empty pixels between the line and its inner edge
    bool glow = false;   // neon halo on both sides
};

// Serifs belong on letters and digits; punctuation keeps its plain strokes.
bool takesSerifs(int code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
           (code >= 'a' && code <= 'z');
}

bool inMask(int mask, int bit) {
    return (mask & bit) != 0;
}

// Lines from the centre toward the sides named by the mask; mask 0 is a dot.
Glyph framePiece(int mask, const Stroke& s) {
    Glyph g;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            bool column = x >= s.lo && x <= s.hi;
            bool row = y >= s.lo && y <= s.hi;
            bool on = (column &&
                       ((inMask(mask, kUp) && y <= s.hi) || (inMask(mask, kDown) && y >= s.lo))) ||
                      (row && ((inMask(mask, kLeft) && x <= s.hi) ||
                               (inMask(mask, kRight) && x >= s.lo))) ||
                      (mask == 0 && column && row);
            if (on) g.set(x, y);
        }
    }
    return s.glow ? glow(g, 80) : g;
}

// A thin line along each side in the mask, just inside the frame line.
Glyph edgePiece(int mask, const Stroke& s) {
    Glyph g;
    int below = s.hi + 1 + s.edgeGap, above = s.lo - 1 - s.edgeGap;
    for (int i = 0; i < kSide; ++i) {
        if (inMask(mask, kDown)) g.set(i, below);
        if (inMask(mask, kUp)) g.set(i, above);
        if (inMask(mask, kRight)) g.set(below, i);
        if (inMask(mask, kLeft)) g.set(above, i);
    }
    return g;
}

// The end of a frame line beside a label: the line runs in from the far side
// and turns down toward the framed interior (the screen mirrors it on bottom
// lines). The left cap stands left of its label.
Glyph labelCap(bool left, const Stroke& s) {
    Glyph g;
    int width = s.hi - s.lo + 1;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int fromLabel = left ? kSide - 1 - x : x;  // 0 next to the label
            bool line = y >= s.lo && y <= s.hi && fromLabel >= 1;
            bool hook = fromLabel >= 1 && fromLabel <= width && y >= s.lo && y <= 6;
            if (line || hook) g.set(x, y);
        }
    }
    return s.glow ? glow(g, 80) : g;
}

// --- The looks ----------------------------------------------------------------------

struct Look {
    std::string id;
    std::string file;
    Stroke stroke;
    // A printable glyph from its classic and thin forms.
    std::function<Glyph(int code, const Glyph& bold, const Glyph& thin)> letter;
    // The cursor, the prompt mark, the arrows and the sex marks: shapes, not
    // letters, so no serif, stencil or slant touches them.
    std::function<Glyph(int code, const Glyph& bold, const Glyph& thin)> symbol;
};

std::vector<Look> looks() {
    auto boldSymbol = [](int, const Glyph& bold, const Glyph&) { return bold; };
    auto thinSymbol = [](int code, const Glyph& bold, const Glyph& thin) {
        return code == kCursor ? bold : thin;
    };
    Stroke heavy{3, 4, 1, false};
    Stroke light{3, 3, 1, false};
    return {
        {"classic", "font_8x8.png", heavy,
         [](int, const Glyph& bold, const Glyph&) { return bold; }, boldSymbol},
        {"fantasy", "font_fantasy.png", heavy,
         [](int code, const Glyph& bold, const Glyph&) {
             Glyph round = roundBowls(bold);
             return takesSerifs(code) ? serifs(round, {.reach = 1, .depth = 1, .minStem = 3})
                                      : round;
         },
         boldSymbol},
        {"scifi", "font_scifi.png", light,
         [](int, const Glyph&, const Glyph& thin) { return widen(thin); }, thinSymbol},
        {"wasteland", "font_wasteland.png", heavy,
         [](int code, const Glyph& bold, const Glyph&) { return spray(stencil(bold), code); },
         [](int code, const Glyph& bold, const Glyph&) { return spray(bold, code); }},
        {"spy", "font_spy.png", light,
         [](int code, const Glyph&, const Glyph& thin) {
             return takesSerifs(code) ? serifs(thin, {.reach = 1, .depth = 1, .minStem = 3}) : thin;
         },
         thinSymbol},
        {"frontier", "font_frontier.png", heavy,
         [](int code, const Glyph&, const Glyph& thin) {
             return takesSerifs(code) ? serifs(thin, {.reach = 1, .depth = 2, .minStem = 4}) : thin;
         },
         thinSymbol},
        {"cyber", "font_cyber.png", Stroke{3, 3, 1, true},
         [](int, const Glyph&, const Glyph& thin) { return glow(glitch(slant(thin), 4, 1), 64); },
         [](int code, const Glyph& bold, const Glyph& thin) {
             return glow(code == kCursor ? bold : thin, 64);
         }},
    };
}

Image sheetOf(const Look& look, const Table& classic, const Table& thinOverrides) {
    std::map<int, Glyph> glyphs;
    for (const auto& [code, bold] : classic) {
        auto override = thinOverrides.find(code);
        Glyph thinForm = override != thinOverrides.end() ? override->second : thin(bold);
        bool symbol = code == kCursor || code == kPromptMark ||
                      (code >= kArrowFirst && code <= kArrowLast) ||
                      code == kMale || code == kFemale;
        glyphs[code] =
            symbol ? look.symbol(code, bold, thinForm) : look.letter(code, bold, thinForm);
    }
    for (int mask = 0; mask < 16; ++mask) {
        glyphs[kFrame + mask] = framePiece(mask, look.stroke);
        glyphs[kEdge + mask] = edgePiece(mask, look.stroke);
    }
    glyphs[kCapLeft] = labelCap(true, look.stroke);
    glyphs[kCapRight] = labelCap(false, look.stroke);

    Image sheet(kSheetWidth, kSide * kSheetRows);
    for (const auto& [code, glyph] : glyphs) {
        int left = kSide * (code % 16), top = kSide * (code / 16);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                if (glyph.on(x, y)) {
                    sheet.setColor(left + x, top + y, Color::rgb(255, 255, 255, glyph.get(x, y)));
                }
            }
        }
    }
    return sheet;
}

void writePng(const Image& image, const std::filesystem::path& path) {
    auto bytes = quillmoor::toolkit::encodePng(image);
    std::ofstream out(path, std::ios::binary);
    if (!bytes ||
        !out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()))) {
        fail("cannot write " + path.string());
    }
}

// --- Preview --------------------------------------------------------------------------

void drawGlyph(Canvas& canvas, const Image& sheet, int code, Color color, int col, int row, int top,
               bool flip = false) {
    canvas.save();
    canvas.translate(8.0 * col, top + 8.0 * row + (flip ? 8 : 0));
    if (flip) canvas.scale(1, -1);
    canvas.drawImageRect(sheet, {8.0 * (code % 16), 8.0 * (code / 16), 8, 8}, {0, 0, 8, 8},
                         quillmoor::toolkit::Paint::tint(color));
    canvas.restore();
}

void drawText(Canvas& canvas, const Image& sheet, const std::string& text, Color color, int col,
              int row, int top) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            drawGlyph(canvas, sheet, static_cast<unsigned char>(text[i]), color, col + int(i), row,
                      top);
        }
    }
}

// A box of 40 by 9 cells with a rule and a label in its top line, the whole
// printable set and the special glyphs inside, for every look one under another.
void writePreview(const std::vector<std::pair<std::string, Image>>& sheets,
                  const std::filesystem::path& path) {
    const int cols = 40, rows = 10;
    Image image(cols * 8, rows * 8 * int(sheets.size()));
    Canvas canvas(image);
    canvas.clear(Color::black());
    const Color frame = Color::rgb(58, 107, 217), edge = Color::rgb(150, 190, 255);
    const Color text = Color::rgb(232, 232, 232), label = Color::rgb(255, 210, 63);
    for (std::size_t n = 0; n < sheets.size(); ++n) {
        const Image& sheet = sheets[n].second;
        int top = int(n) * rows * 8;
        // Box rows 0-8 across all columns, a rule on row 6.
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < cols; ++c) {
                bool edgeRow = r == 0 || r == 8, edgeCol = c == 0 || c == cols - 1;
                int mask = 0;
                if (edgeRow || r == 6) mask |= (c > 0 ? kLeft : 0) | (c < cols - 1 ? kRight : 0);
                if (edgeCol) mask |= (r > 0 ? kUp : 0) | (r < 8 ? kDown : 0);
                if (mask == 0) continue;
                drawGlyph(canvas, sheet, kFrame + mask, frame, c, r, top);
                int inner = 0;
                bool corner = edgeCol && (edgeRow || r == 6);
                if (!corner) {
                    if (r == 0 || r == 6) inner |= kDown;
                    if (r == 8 || r == 6) inner |= kUp;
                    if (c == 0) inner |= kRight;
                    if (c == cols - 1) inner |= kLeft;
                    if (edgeCol && !edgeRow) inner &= ~(kUp | kDown);
                }
                if (inner != 0) drawGlyph(canvas, sheet, kEdge + inner, edge, c, r, top);
            }
        }
        // Labels set into the top and bottom lines between caps.
        std::string name = " " + sheets[n].first + " ";
        for (std::size_t i = 0; i < name.size(); ++i)
            canvas.fillRect({8.0 * (3 + int(i)), top + 0.0, 8, 8}, Color::black());
        drawGlyph(canvas, sheet, kCapLeft, frame, 2, 0, top);
        drawGlyph(canvas, sheet, kCapRight, frame, 3 + int(name.size()), 0, top);
        drawText(canvas, sheet, name, label, 3, 0, top);
        canvas.fillRect({8.0 * 30, top + 64.0, 8.0 * 6, 8}, Color::black());
        drawGlyph(canvas, sheet, kCapLeft, frame, 29, 8, top, true);
        drawGlyph(canvas, sheet, kCapRight, frame, 36, 8, top, true);
        drawText(canvas, sheet, "X:12", label, 31, 8, top);
        std::string printable;
        for (int c = 33; c < 127; ++c)
            printable += char(c);
        drawText(canvas, sheet, printable.substr(0, 38), text, 1, 1, top);
        drawText(canvas, sheet, printable.substr(38, 38), text, 1, 2, top);
        drawText(canvas, sheet, printable.substr(76), text, 1, 3, top);
        drawText(canvas, sheet, "The Quick Brown Fox Jumps Over", text, 1, 4, top);
        drawText(canvas, sheet, "the lazy dog; PACK MY BOX 1984!", Color::rgb(255, 159, 67), 1, 5,
                 top);
        drawGlyph(canvas, sheet, kPromptMark, label, 1, 7, top);
        drawText(canvas, sheet, "Talk-north", text, 2, 7, top);
        drawGlyph(canvas, sheet, kCursor, text, 12, 7, top);
        for (int a = kArrowFirst; a <= kArrowLast; ++a) {
            drawGlyph(canvas, sheet, a, text, 15 + 2 * (a - kArrowFirst), 7, top);
        }
        drawGlyph(canvas, sheet, kMale, text, 24, 7, top);
        drawGlyph(canvas, sheet, kFemale, text, 26, 7, top);
        drawText(canvas, sheet, "1-Ayla 150G", text, 28, 7, top);
    }
    writePng(image, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--preview")) {
        std::fprintf(stderr, "usage: %s <glyph folder> <output folder> [--preview <png>]\n",
                     argv[0]);
        return 2;
    }
    std::filesystem::path glyphDir = argv[1], outDir = argv[2];
    Table classic = readTable(glyphDir / "classic.txt");
    Table thinOverrides = readTable(glyphDir / "thin.txt");
    for (int code = 33; code < 127; ++code) {
        if (!classic.contains(code)) fail("classic.txt lacks glyph " + std::to_string(code));
    }
    for (int code : {kCursor, kPromptMark, 176, 177, 178, 179, kMale, kFemale}) {
        if (!classic.contains(code)) fail("classic.txt lacks glyph " + std::to_string(code));
    }
    std::filesystem::create_directories(outDir);
    std::vector<std::pair<std::string, Image>> sheets;
    for (const Look& look : looks()) {
        Image sheet = sheetOf(look, classic, thinOverrides);
        writePng(sheet, outDir / look.file);
        sheets.emplace_back(look.id, std::move(sheet));
    }
    if (argc == 5) writePreview(sheets, argv[4]);
    return 0;
}
