// Every form a PNG file can take decodes to the same premultiplied 8-bit
// pixels, interlaced or not. The pictures are written here with libpng's full
// writing interface, which can store every colour type, depth and interlacing.

#include <png.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "toolkit/png.h"

namespace quillmoor::toolkit {
namespace {

// One picture as its file stores it: samples at the file's depth, one list per
// pixel (grey; grey, alpha; R, G, B; R, G, B, A; or a palette index).
struct Stored {
    int type = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    int width = 0;
    int height = 0;
    std::vector<std::vector<int>> pixels;  // row-major
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;  // tRNS of a palette: the first entries' alphas
    std::optional<png_color_16> key;    // tRNS of grey or RGB: the transparent colour
    // Chunks about colour, which decoding ignores.
    std::optional<double> gamma;
    bool chromaticities = false;
    bool srgb = false;
    std::vector<uint8_t> iccp;  // written as raw chunk data
};

int channels(int type) {
    switch (type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

void writeToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// Packs each row's samples as the file stores them: depths below 8 several to
// a byte, most significant first; 16 bits big-endian.
std::vector<std::vector<uint8_t>> packedRows(const Stored& s) {
    std::vector<std::vector<uint8_t>> rows;
    const int perPixel = channels(s.type);
    for (int y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row;
        int bits = 0;
        uint32_t acc = 0;
        for (int x = 0; x < s.width; ++x) {
            for (int sample : s.pixels[std::size_t(y * s.width + x)]) {
                if (s.depth == 16) {
                    row.push_back(uint8_t(sample >> 8));
                    row.push_back(uint8_t(sample));
                } else if (s.depth == 8) {
                    row.push_back(uint8_t(sample));
                } else {
                    acc = acc << s.depth | uint32_t(sample);
                    bits += s.depth;
                    if (bits == 8) {
                        row.push_back(uint8_t(acc));
                        acc = 0;
                        bits = 0;
                    }
                }
            }
        }
        if (bits > 0) row.push_back(uint8_t(acc << (8 - bits)));
        EXPECT_EQ(row.size(), (std::size_t(s.width) * perPixel * s.depth + 7) / 8);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<uint8_t> writePng(const Stored& s, bool interlaced) {
    std::vector<uint8_t> out;
    std::vector<std::vector<uint8_t>> rows = packedRows(s);
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows)
        rowPointers.push_back(row.data());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test picture";
        return {};
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.paletteAlpha.empty()) {
        png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    } else if (s.key) {
        png_color_16 key = *s.key;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (s.gamma) png_set_gAMA(png, info, *s.gamma);
    if (s.chromaticities) png_set_cHRM(png, info, 0.3, 0.3, 0.7, 0.25, 0.2, 0.7, 0.1, 0.1);
    if (s.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    if (!s.iccp.empty()) {
        // Written raw, ahead of the pixels, so that libpng checks nothing of it.
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("iCCP"), s.iccp.data(),
                        s.iccp.size());
    }
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// --- What the stored samples must decode to --------------------------------------

// A sample of the file's depth as 8 bits: small depths spread over 0-255, 16
// bits rounded to the nearest 8-bit value.
int to8(int sample, int depth) {
    switch (depth) {
        case 1:
            return sample * 255;
        case 2:
            return sample * 85;
        case 4:
            return sample * 17;
        case 16:
            return (sample * 255 + 32767) / 65535;
        default:
            return sample;
    }
}

Image expected(const Stored& s) {
    Image image(s.width, s.height);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const std::vector<int>& p = s.pixels[std::size_t(y * s.width + x)];
            int r = 0, g = 0, b = 0, a = 255;
            switch (s.type) {
                case PNG_COLOR_TYPE_GRAY:
                    r = g = b = to8(p[0], s.depth);
                    if (s.key && p[0] == s.key->gray) a = 0;
                    break;
                case PNG_COLOR_TYPE_GRAY_ALPHA:
                    r = g = b = to8(p[0], s.depth);
                    a = to8(p[1], s.depth);
                    break;
                case PNG_COLOR_TYPE_RGB:
                    r = to8(p[0], s.depth), g = to8(p[1], s.depth), b = to8(p[2], s.depth);
                    if (s.key && p[0] == s.key->red && p[1] == s.key->green && p[2] == s.key->blue)
                        a = 0;
                    break;
                case PNG_COLOR_TYPE_RGB_ALPHA:
                    r = to8(p[0], s.depth), g = to8(p[1], s.depth), b = to8(p[2], s.depth);
                    a = to8(p[3], s.depth);
                    break;
                case PNG_COLOR_TYPE_PALETTE: {
                    const png_color& c = s.palette[std::size_t(p[0])];
                    r = c.red, g = c.green, b = c.blue;
                    if (std::size_t(p[0]) < s.paletteAlpha.size())
                        a = s.paletteAlpha[std::size_t(p[0])];
                    break;
                }
            }
            image.pixels()[std::size_t(y * s.width + x)] =
                premultiply(Color::rgb(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)));
        }
    }
    return image;
}

// --- The forms --------------------------------------------------------------------

enum class Transparency { none, key, paletteAlphas };

struct Form {
    const char* name;
    int type;
    int depth;
    Transparency transparency = Transparency::none;
};

// A picture of the form with samples spread over the whole range, the key
// colour and fully transparent pixels among them. Fully transparent pixels
// carry a bright colour, which must not show through.
Stored picture(const Form& form, int width, int height) {
    Stored s;
    s.type = form.type;
    s.depth = form.depth;
    s.width = width;
    s.height = height;
    const int top = (1 << form.depth) - 1;
    std::mt19937 random(uint32_t(form.type * 100 + form.depth));
    auto sample = [&] { return int(random() % uint32_t(top + 1)); };
    if (form.type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i <= top; ++i) {
            s.palette.push_back(png_color{uint8_t(random()), uint8_t(random()), uint8_t(random())});
        }
        if (form.transparency == Transparency::paletteAlphas) {
            // Entry 0 invisible, entry 1 half, the rest (past the list) opaque;
            // a list as long as the palette for depth 1.
            s.paletteAlpha = {0, 128};
        }
    }
    if (form.transparency == Transparency::key) {
        png_color_16 key{};
        key.gray = png_uint_16(top / 3);
        key.red = png_uint_16(top / 5), key.green = png_uint_16(top / 2),
        key.blue = png_uint_16(top);
        s.key = key;
    }
    const int perPixel = channels(form.type);
    for (int i = 0; i < width * height; ++i) {
        std::vector<int> p(static_cast<std::size_t>(perPixel));
        for (int& v : p)
            v = sample();
        if (i % 7 == 3) {
            // The key colour itself, or a fully transparent bright pixel.
            if (s.key) {
                p = form.type == PNG_COLOR_TYPE_GRAY
                        ? std::vector<int>{s.key->gray}
                        : std::vector<int>{s.key->red, s.key->green, s.key->blue};
            } else if (form.type == PNG_COLOR_TYPE_GRAY_ALPHA) {
                p = {top, 0};
            } else if (form.type == PNG_COLOR_TYPE_RGB_ALPHA) {
                p = {top, top, top / 2, 0};
            } else if (form.type == PNG_COLOR_TYPE_PALETTE) {
                p = {0};
            }
        }
        s.pixels.push_back(std::move(p));
    }
    return s;
}

const Form kForms[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
    {"grey 1 with a colour key", PNG_COLOR_TYPE_GRAY, 1, Transparency::key},
    {"grey 2 with a colour key", PNG_COLOR_TYPE_GRAY, 2, Transparency::key},
    {"grey 4 with a colour key", PNG_COLOR_TYPE_GRAY, 4, Transparency::key},
    {"grey 8 with a colour key", PNG_COLOR_TYPE_GRAY, 8, Transparency::key},
    {"grey 16 with a colour key", PNG_COLOR_TYPE_GRAY, 16, Transparency::key},
    {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"RGB 8", PNG_COLOR_TYPE_RGB, 8},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16},
    {"RGB 8 with a colour key", PNG_COLOR_TYPE_RGB, 8, Transparency::key},
    {"RGB 16 with a colour key", PNG_COLOR_TYPE_RGB, 16, Transparency::key},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
    {"palette 1 with alphas", PNG_COLOR_TYPE_PALETTE, 1, Transparency::paletteAlphas},
    {"palette 2 with alphas", PNG_COLOR_TYPE_PALETTE, 2, Transparency::paletteAlphas},
    {"palette 4 with alphas", PNG_COLOR_TYPE_PALETTE, 4, Transparency::paletteAlphas},
    {"palette 8 with alphas", PNG_COLOR_TYPE_PALETTE, 8, Transparency::paletteAlphas},
};

Image decoded(const std::vector<uint8_t>& bytes, const std::string& what) {
    PngDecodeResult result = decodePng(bytes);
    EXPECT_TRUE(result.image) << what << ": " << result.error;
    return result.image.value_or(Image());
}

// The first pixel that differs, for a readable failure.
std::string firstDifference(const Image& got, const Image& want) {
    if (got.width() != want.width() || got.height() != want.height()) return "sizes differ";
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            Pixel g = got.row(y)[std::size_t(x)], w = want.row(y)[std::size_t(x)];
            if (g != w) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %08X instead of %08X", x, y, g, w);
                return text;
            }
        }
    }
    return "none";
}

TEST(PngForms, InterlacedAndPlainFilesOfEveryFormDecodeAlike) {
    // Sizes that leave Adam7's passes partly or wholly empty.
    struct Size {
        int width, height;
    };
    for (const Form& form : kForms) {
        for (Size size : {Size{19, 13}, Size{3, 2}, Size{1, 1}}) {
            std::string what = std::string(form.name) + ", " + std::to_string(size.width) + " by " +
                               std::to_string(size.height);
            Stored s = picture(form, size.width, size.height);
            Image want = expected(s);
            Image plain = decoded(writePng(s, false), what);
            Image interlaced = decoded(writePng(s, true), what + ", interlaced");
            EXPECT_EQ(plain, want) << what << ": " << firstDifference(plain, want);
            EXPECT_EQ(interlaced, plain)
                << what << ", interlaced: " << firstDifference(interlaced, plain);
        }
    }
}

TEST(PngForms, FullyTransparentPixelsAreZeroInEveryForm) {
    for (const Form& form : kForms) {
        Stored s = picture(form, 19, 13);
        bool anyTransparent = false;
        for (bool interlaced : {false, true}) {
            Image image = decoded(writePng(s, interlaced), form.name);
            for (Pixel p : image.pixels()) {
                if ((p >> 24) == 0) {
                    anyTransparent = true;
                    EXPECT_EQ(p, 0u) << form.name << (interlaced ? ", interlaced" : "");
                }
            }
        }
        bool canBeTransparent = form.transparency != Transparency::none ||
                                form.type == PNG_COLOR_TYPE_GRAY_ALPHA ||
                                form.type == PNG_COLOR_TYPE_RGB_ALPHA;
        EXPECT_EQ(anyTransparent, canBeTransparent) << form.name;
    }
}

// Colours are taken as stored: what the colour chunks say about gamma,
// primaries or profiles changes no pixel.
TEST(PngForms, ColourChunksLeaveTheStoredColours) {
    struct Case {
        const char* name;
        std::function<void(Stored&)> add;
    };
    // Not a profile at all: a name, its zero, the method 0 and a few
    // deflated bytes. libpng warns of it and the picture still decodes.
    const std::vector<uint8_t> profile = {'x',  0,    0,    0x78, 0x9C, 0x63,
                                          0x00, 0x00, 0x00, 0x01, 0x00, 0x01};
    const Case cases[] = {
        {"no colour chunk", [](Stored&) {}},
        {"gAMA 1.0", [](Stored& s) { s.gamma = 1.0; }},
        {"gAMA 2.2, the wrong way round", [](Stored& s) { s.gamma = 2.2; }},
        {"cHRM with odd primaries", [](Stored& s) { s.chromaticities = true; }},
        {"sRGB", [](Stored& s) { s.srgb = true; }},
        {"gAMA and sRGB", [](Stored& s) { s.gamma = 0.45455, s.srgb = true; }},
        {"an iCCP that is no profile", [&](Stored& s) { s.iccp = profile; }},
    };
    for (const Form& form : {kForms[12], kForms[17], kForms[21], kForms[3], kForms[13]}) {
        Stored base = picture(form, 19, 13);
        const Image want = expected(base);
        for (const Case& c : cases) {
            Stored s = base;
            c.add(s);
            for (bool interlaced : {false, true}) {
                std::string what = std::string(form.name) + " with " + c.name;
                Image image = decoded(writePng(s, interlaced), what);
                EXPECT_EQ(image, want) << what << ": " << firstDifference(image, want);
            }
        }
    }
}

// Interlaced files fail as plain ones do when their data is cut or damaged.
TEST(PngForms, DamagedInterlacedFilesFail) {
    Stored s = picture(kForms[17], 40, 30);  // RGBA 16
    std::vector<uint8_t> bytes = writePng(s, true);
    ASSERT_FALSE(bytes.empty());
    for (std::size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 13}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        PngDecodeResult result = decodePng(part);
        EXPECT_FALSE(result.image) << cut;
        EXPECT_NE(result.error.find("damaged"), std::string::npos) << result.error;
    }
    // A flipped bit in the image data fails its checksum.
    std::vector<uint8_t> flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x10;
    PngDecodeResult result = decodePng(flipped);
    EXPECT_FALSE(result.image);
    EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace quillmoor::toolkit
