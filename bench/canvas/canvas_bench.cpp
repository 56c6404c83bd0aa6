// The cost of painting one full play screen on the software canvas.
//
// A frame is what the play view paints at most: the background, the 11 by 11
// map of 16-pixel tiles and 1000 glyphs (every cell of the 40 by 25 grid) in a
// few colours. It is drawn at scale 1 (320 by 200 pixels) and scale 4 (1280 by
// 800), and set against a plain copy of as many pixels, measured in the same
// run, so that the figure means something on any machine. The last line of
// the output is "frame us at 4x: T".

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/time_recorder.h"
#include "render/bitmap_font.h"
#include "toolkit/canvas.h"

namespace {

using quillmoor::BitmapFont;
using quillmoor::toolkit::Canvas;
using quillmoor::toolkit::Color;
using quillmoor::toolkit::Image;

constexpr int kWidth = 320, kHeight = 200;

// A sheet with glyph-like coverage: about a third of each cell inked.
Image glyphSheet() {
    Image sheet(128, 96);
    std::mt19937 random(1);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 128; ++x) {
            if (x % 8 != 7 && y % 8 != 7 && random() % 3 == 0) sheet.setColor(x, y, Color::white());
        }
    }
    return sheet;
}

std::vector<Image> tiles() {
    std::vector<Image> out;
    std::mt19937 random(2);
    for (int n = 0; n < 8; ++n) {
        Image tile(16, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                tile.setColor(x, y, Color{0xFF000000u | uint32_t(random() & 0xFFFFFF)});
            }
        }
        out.push_back(std::move(tile));
    }
    return out;
}

void BM_Frame(benchmark::State& state) {
    const int scale = int(state.range(0));
    Image screen(kWidth * scale, kHeight * scale);
    Canvas canvas(screen);
    BitmapFont font(glyphSheet());
    std::vector<Image> art = tiles();
    const Color colors[] = {Color::rgb(232, 232, 232), Color::rgb(255, 210, 63),
                            Color::rgb(58, 107, 217), Color::rgb(154, 209, 255)};
    std::vector<std::string> lines;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 40; ++col)
            line += char(33 + (row * 40 + col) % 94);
        lines.push_back(line);
    }
    for (auto _ : state) {
        canvas.save();
        canvas.scale(scale, scale);
        canvas.fillRect({0, 0, kWidth, kHeight}, Color::black());
        for (int i = 0; i < 121; ++i) {
            double x = 8 + 16 * (i % 11), y = 8 + 16 * (i / 11);
            canvas.drawImageRect(art[i % art.size()], {0, 0, 16, 16}, {x, y, 16, 16});
        }
        for (int row = 0; row < 25; ++row) {
            font.drawText(canvas, lines[row], colors[row % 4], 0, 8.0 * row);
        }
        canvas.restore();
        benchmark::DoNotOptimize(screen.pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state) {
    const int scale = int(state.range(0));
    Image from(kWidth * scale, kHeight * scale), to(kWidth * scale, kHeight * scale);
    from.fill(Color::rgb(1, 2, 3));
    for (auto _ : state) {
        std::memcpy(to.pixels().data(), from.pixels().data(), from.pixels().size_bytes());
        benchmark::DoNotOptimize(to.pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder recorder;
    recorder.runAll(&argc, argv);
    for (int scale : {1, 4}) {
        char frameName[32], copyName[32];
        std::snprintf(frameName, sizeof frameName, "BM_Frame/%d", scale);
        std::snprintf(copyName, sizeof copyName, "BM_PlainCopy/%d", scale);
        if (!recorder.ran(frameName) || !recorder.ran(copyName)) continue;
        const double frame = recorder.micros(frameName);
        const double copy = recorder.micros(copyName);
        std::printf("scale %d: frame %.1f us, plain copy of %d pixels %.1f us, ratio %.1f\n", scale,
                    frame, kWidth * kHeight * scale * scale, copy, frame / copy);
    }
    if (recorder.ran("BM_Frame/4"))
        std::printf("frame us at 4x: %.1f\n", recorder.micros("BM_Frame/4"));
    return 0;
}
