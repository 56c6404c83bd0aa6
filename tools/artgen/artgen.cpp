// Draws the base theme's pictures from the pixel tables in art/.
//
//   quillmoor_artgen <art folder> <output folder> [--with <folder>]
//                    [--preview <folder> <font sheet>]
//   quillmoor_artgen <art folder> --icon <picture> <icon file>
//
// Every .txt file of the art folder is read, palette.txt first and the rest in
// name order; a picture may use any picture defined before it. --with reads
// another art folder first the same way and writes none of its pictures: a
// module's own art draws with the base palette and on the base pictures. Outside a picture
// every line is a comment. Three kinds of line start something:
//
//   = c #RRGGBB          a palette colour for the character c (#RRGGBBAA with
//                        alpha); "." is always transparent
//   : name               a picture: the rows that follow, one character a
//                        pixel, to the first empty line; all rows as wide
//   : name on base       the same, drawn over a copy of an earlier picture
//                        ("." keeps the base)
//   : name = source | op | op ...
//                        a picture made from an earlier one by operations:
//                          mirror         left and right swapped
//                          flip           top and bottom swapped
//                          turn           a quarter turn clockwise
//                          swap ab cd     character a becomes b, c becomes d
//                          shift dx dy    moved, wrapping round the edges
//                          on base        drawn over a copy of base
//
// A name is the picture's path below the output folder without ".png"
// ("tiles/grass", "sprites/party_0"); a name beginning with "@" is a piece
// for other pictures and is not written. --preview writes one contact sheet
// per folder (tiles.png, sprites.png, ...) into the preview folder, every
// picture enlarged with its name beside it, to review by eye. --icon writes
// one picture (a piece or not) as a Windows icon file of seven sizes, each
// the picture enlarged by a whole number and centred, never smoothed.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/canvas.h"
#include "toolkit/image.h"
#include "toolkit/png.h"

namespace {

namespace fs = std::filesystem;
using quillmoor::toolkit::Canvas;
using quillmoor::toolkit::Color;
using quillmoor::toolkit::Image;

// A picture as palette characters, row by row; '.' is transparent.
struct Grid {
    std::vector<std::string> rows;

    int width() const { return rows.empty() ? 0 : int(rows.front().size()); }
    int height() const { return int(rows.size()); }
};

struct Art {
    std::map<char, Color> palette{{'.', Color::transparent()}};
    std::map<std::string, Grid> pictures;
    std::vector<std::string> order;  // names in the order they were defined
};

[[noreturn]] void fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "artgen: %s: %s\n", where.c_str(), message.c_str());
    std::exit(1);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

const Grid& picture(const Art& art, const std::string& name, const std::string& where) {
    auto found = art.pictures.find(name);
    if (found == art.pictures.end()) fail(where, "no picture " + name + " defined before");
    return found->second;
}

Grid overlay(const Grid& base, const Grid& top, const std::string& where) {
    if (base.width() != top.width() || base.height() != top.height())
        fail(where, "picture and base differ in size");
    Grid out = base;
    for (int y = 0; y < top.height(); ++y) {
        for (int x = 0; x < top.width(); ++x) {
            if (top.rows[y][x] != '.') out.rows[y][x] = top.rows[y][x];
        }
    }
    return out;
}

Grid apply(const Art& art, Grid grid, const std::vector<std::string>& op,
           const std::string& where) {
    const std::string& name = op.front();
    if (name == "mirror" && op.size() == 1) {
        for (std::string& row : grid.rows)
            std::reverse(row.begin(), row.end());
    } else if (name == "flip" && op.size() == 1) {
        std::reverse(grid.rows.begin(), grid.rows.end());
    } else if (name == "turn" && op.size() == 1) {
        Grid turned;
        for (int y = 0; y < grid.width(); ++y) {
            std::string row;
            for (int x = 0; x < grid.height(); ++x)
                row += grid.rows[grid.height() - 1 - x][y];
            turned.rows.push_back(row);
        }
        grid = turned;
    } else if (name == "swap" && op.size() >= 2) {
        std::map<char, char> to;
        for (std::size_t i = 1; i < op.size(); ++i) {
            if (op[i].size() != 2) fail(where, "swap takes pairs of characters");
            to[op[i][0]] = op[i][1];
        }
        for (std::string& row : grid.rows) {
            for (char& c : row) {
                if (auto found = to.find(c); found != to.end()) c = found->second;
            }
        }
    } else if (name == "shift" && op.size() == 3) {
        const int dx = std::stoi(op[1]), dy = std::stoi(op[2]);
        Grid moved = grid;
        const int w = grid.width(), h = grid.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                moved.rows[((y + dy) % h + h) % h][((x + dx) % w + w) % w] = grid.rows[y][x];
        }
        grid = moved;
    } else if (name == "on" && op.size() == 2) {
        grid = overlay(picture(art, op[1], where), grid, where);
    } else {
        fail(where, "unknown operation: " + name);
    }
    return grid;
}

void define(Art& art, const std::string& name, Grid grid, const std::string& where) {
    for (const std::string& row : grid.rows) {
        for (char c : row) {
            if (!art.palette.contains(c))
                fail(where, std::string("no palette colour for '") + c + "'");
        }
    }
    if (art.pictures.contains(name)) fail(where, name + " is defined twice");
    art.pictures[name] = std::move(grid);
    art.order.push_back(name);
}

std::optional<Color> parseColor(const std::string& text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    const auto value = std::uint32_t(std::stoul(text.substr(1), nullptr, 16));
    if (text.size() == 7) return Color{0xFF000000u | value};
    return Color{(value & 0xFF) << 24 | value >> 8};
}

void readFile(Art& art, const fs::path& path) {
    std::ifstream in(path);
    if (!in) fail(path.string(), "cannot read");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = path.filename().string() + ":" + std::to_string(i + 1);
        if (line.starts_with("=")) {
            std::vector<std::string> parts = words(line.substr(1));
            if (parts.size() < 2 || parts[0].size() != 1) fail(where, "expected = c #RRGGBB");
            std::optional<Color> color = parseColor(parts[1]);
            if (!color) fail(where, "bad colour " + parts[1]);
            if (parts[0][0] == '.') fail(where, "'.' is always transparent");
            art.palette[parts[0][0]] = *color;
            continue;
        }
        if (!line.starts_with(":")) continue;
        const std::string head = line.substr(1);
        if (std::size_t equals = head.find('='); equals != std::string::npos) {
            const std::vector<std::string> name = words(head.substr(0, equals));
            if (name.size() != 1) fail(where, "expected : name = source | op ...");
            std::vector<std::vector<std::string>> steps;
            std::string rest = head.substr(equals + 1);
            std::size_t start = 0;
            while (start <= rest.size()) {
                std::size_t bar = rest.find('|', start);
                if (bar == std::string::npos) bar = rest.size();
                steps.push_back(words(rest.substr(start, bar - start)));
                if (steps.back().empty()) fail(where, "empty step");
                start = bar + 1;
            }
            if (steps.front().size() != 1) fail(where, "expected one source picture");
            Grid grid = picture(art, steps.front()[0], where);
            for (std::size_t s = 1; s < steps.size(); ++s)
                grid = apply(art, grid, steps[s], where);
            define(art, name[0], grid, where);
            continue;
        }
        const std::vector<std::string> parts = words(head);
        if (parts.size() != 1 && !(parts.size() == 3 && parts[1] == "on"))
            fail(where, "expected : name or : name on base");
        Grid grid;
        while (i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1] != "\r") {
            std::string row = lines[++i];
            if (!grid.rows.empty() && row.size() != grid.rows.front().size())
                fail(path.filename().string() + ":" + std::to_string(i + 1),
                     "row of another width");
            grid.rows.push_back(row);
        }
        if (grid.rows.empty()) fail(where, "picture without rows");
        if (parts.size() == 3) grid = overlay(picture(art, parts[2], where), grid, where);
        define(art, parts[0], grid, where);
    }
}

Image render(const Art& art, const Grid& grid) {
    Image image(grid.width(), grid.height());
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x)
            image.setColor(x, y, art.palette.at(grid.rows[y][x]));
    }
    return image;
}

void writePng(const Image& image, const fs::path& path) {
    auto bytes = quillmoor::toolkit::encodePng(image);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    if (!bytes ||
        !out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size())))
        fail(path.string(), "cannot write");
}

// --- Icon --------------------------------------------------------------------------

// The sizes a Windows icon offers, from the taskbar's smallest to the largest
// view of a folder: each is an exact enlargement of a 16-pixel picture.
constexpr int kIconSizes[] = {16, 32, 48, 64, 96, 128, 256};

// The picture enlarged by the largest whole number that fits a square of the
// size, centred on a clear backdrop.
Image iconImage(const Image& picture, int size) {
    const int factor = std::max(1, std::min(size / picture.width(), size / picture.height()));
    const int left = (size - picture.width() * factor) / 2;
    const int top = (size - picture.height() * factor) / 2;
    Image image(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int px = (x - left) / factor, py = (y - top) / factor;
            const bool inside = x >= left && y >= top && px < picture.width() &&
                                py < picture.height();
            image.setColor(x, y, inside ? picture.colorAt(px, py) : Color::transparent());
        }
    }
    return image;
}

// The value's low bytes (at most four), least significant first.
void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// An icon image as a device-independent bitmap: a header of twice the height,
// the colours bottom row first in blue, green, red, alpha, then the mask of
// clear pixels, one bit each, rows padded to four bytes.
std::vector<std::uint8_t> iconBitmap(const Image& image) {
    const int w = image.width(), h = image.height();
    const int maskRow = (w + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    putLe(out, 40, 4);
    putLe(out, std::uint32_t(w), 4);
    putLe(out, std::uint32_t(2 * h), 4);
    putLe(out, 1, 2);   // planes
    putLe(out, 32, 2);  // bits a pixel
    putLe(out, 0, 4);   // not compressed
    putLe(out, std::uint32_t(w * h * 4 + maskRow * h), 4);
    for (int field = 0; field < 4; ++field)
        putLe(out, 0, 4);  // resolution and palette: none
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const Color c = image.colorAt(x, y);
            out.insert(out.end(), {c.b(), c.g(), c.r(), c.a()});
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(maskRow), 0);
        for (int x = 0; x < w; ++x) {
            if (image.colorAt(x, y).a() == 0) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Windows reads the largest size as PNG, the others as bitmaps, as every
// version since Vista expects.
void writeIcon(const Image& picture, const fs::path& path) {
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : kIconSizes) {
        const Image image = iconImage(picture, size);
        if (size < 256) {
            images.push_back(iconBitmap(image));
        } else {
            auto png = quillmoor::toolkit::encodePng(image);
            if (!png) fail(path.string(), "cannot encode the icon");
            images.push_back(std::move(*png));
        }
    }
    std::vector<std::uint8_t> out;
    putLe(out, 0, 2);
    putLe(out, 1, 2);  // an icon
    putLe(out, std::uint32_t(images.size()), 2);
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = kIconSizes[i];
        out.push_back(std::uint8_t(size == 256 ? 0 : size));
        out.push_back(std::uint8_t(size == 256 ? 0 : size));
        out.push_back(0);  // no palette
        out.push_back(0);
        putLe(out, 1, 2);   // planes
        putLe(out, 32, 2);  // bits a pixel
        putLe(out, std::uint32_t(images[i].size()), 4);
        putLe(out, offset, 4);
        offset += std::uint32_t(images[i].size());
    }
    for (const auto& image : images)
        out.insert(out.end(), image.begin(), image.end());
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    if (!file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size())))
        fail(path.string(), "cannot write");
}

// --- Preview ---------------------------------------------------------------------

Image readPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto decoded = quillmoor::toolkit::decodePng(bytes);
    if (!decoded.image) fail(path.string(), decoded.error);
    return std::move(*decoded.image);
}

// Each folder's pictures in rows of four cells, on a checked backdrop (so
// that transparency shows) with the name beside: tiles two by two at twice
// three times their size (so that seams show), everything else at four times.
void writePreviews(const Art& art, const fs::path& folder, const Image& font) {
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const std::string& name : art.order) {
        if (name.starts_with("@")) continue;
        byFolder[name.substr(0, name.find('/'))].push_back(name);
    }
    // Pages of at most 40 pictures, so that each stays a readable size.
    constexpr std::size_t kPerPage = 40;
    for (const auto& [kind, all] : byFolder) {
        for (std::size_t page = 0; page * kPerPage < all.size(); ++page) {
            const std::vector<std::string> names(
                all.begin() + std::ptrdiff_t(page * kPerPage),
                all.begin() + std::ptrdiff_t(std::min(all.size(), (page + 1) * kPerPage)));
            const bool tiled = kind == "tiles";
            const int repeat = tiled ? 2 : 1, scale = tiled ? 3 : 4;
            constexpr int kPerRow = 4, kCellWidth = 280;
            auto size = [&](const Grid& grid) {
                return std::pair{repeat * scale * grid.width(), repeat * scale * grid.height()};
            };
            std::vector<int> rowHeights;
            for (std::size_t i = 0; i < names.size(); i += kPerRow) {
                int h = 16;
                for (std::size_t j = i; j < std::min(names.size(), i + kPerRow); ++j)
                    h = std::max(h, size(art.pictures.at(names[j])).second);
                rowHeights.push_back(h + 6);
            }
            int total = 0;
            for (int h : rowHeights)
                total += h;
            Image sheet(kPerRow * kCellWidth, total);
            Canvas canvas(sheet);
            canvas.clear(Color::rgb(24, 24, 32));
            int top = 0;
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::size_t row = i / kPerRow;
                if (i % kPerRow == 0 && i > 0) top += rowHeights[row - 1];
                const double left = double(i % kPerRow) * kCellWidth + 3;
                const Grid& grid = art.pictures.at(names[i]);
                const auto [w, h] = size(grid);
                for (int y = 0; y < h; y += 4) {
                    for (int x = 0; x < w; x += 4) {
                        const bool dark = (x / 4 + y / 4) % 2 == 0;
                        canvas.fillRect({left + x, top + 3.0 + y, 4, 4},
                                        dark ? Color::rgb(60, 60, 70) : Color::rgb(90, 90, 100));
                    }
                }
                const Image picture = render(art, grid);
                const double pw = scale * grid.width(), ph = scale * grid.height();
                for (int ry = 0; ry < repeat; ++ry) {
                    for (int rx = 0; rx < repeat; ++rx) {
                        canvas.drawImageRect(picture,
                                             {0, 0, double(grid.width()), double(grid.height())},
                                             {left + rx * pw, top + 3.0 + ry * ph, pw, ph});
                    }
                }
                const std::string label = names[i].substr(names[i].find('/') + 1);
                for (std::size_t c = 0; c < label.size(); ++c) {
                    const int code = static_cast<unsigned char>(label[c]);
                    canvas.drawImageRect(
                        font, {8.0 * (code % 16), 8.0 * (code / 16), 8, 8},
                        {left + w + 4 + 8.0 * double(c), top + 3.0, 8, 8},
                        quillmoor::toolkit::Paint::tint(Color::rgb(232, 232, 232)));
                }
            }
            writePng(sheet,
                     folder / (kind + (page == 0 ? "" : "_" + std::to_string(page + 1)) + ".png"));
        }
    }
}

// The .txt files of an art folder, palette.txt first and the rest in name
// order: every other file draws with the palette.
std::vector<fs::path> tables(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const bool aPalette = a.filename() == "palette.txt",
                   bPalette = b.filename() == "palette.txt";
        return aPalette != bPalette ? aPalette : a < b;
    });
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> with, previewDir, fontSheet;
    const bool icon = argc == 5 && std::string(argv[2]) == "--icon";
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage && !icon; ++i) {
        const std::string option = argv[i];
        if (option == "--with" && i + 1 < argc) {
            with = argv[++i];
        } else if (option == "--preview" && i + 2 < argc) {
            previewDir = argv[++i];
            fontSheet = argv[++i];
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr,
                     "usage: %s <art folder> <output folder> [--with <folder>] "
                     "[--preview <folder> <font sheet>]\n"
                     "       %s <art folder> --icon <picture> <icon file>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const fs::path artDir = argv[1];
    Art art;
    if (with) {
        for (const fs::path& file : tables(*with))
            readFile(art, file);
        // Borrowed pictures stay usable as bases but are neither written nor
        // shown on the contact sheets.
        art.order.clear();
    }
    for (const fs::path& file : tables(artDir))
        readFile(art, file);
    if (icon) {
        writeIcon(render(art, picture(art, argv[3], "--icon")), argv[4]);
        return 0;
    }
    const fs::path outDir = argv[2];
    for (const std::string& name : art.order) {
        if (!name.starts_with("@"))
            writePng(render(art, art.pictures.at(name)), outDir / (name + ".png"));
    }
    if (previewDir) writePreviews(art, *previewDir, readPng(*fontSheet));
    return 0;
}
