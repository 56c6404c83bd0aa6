// The cost of decoding the pictures a module loads at start-up.
//
// The set stands for the base art: every PNG of the build tree's asset bundle
// (the font sheets, and whatever art the bundle holds), 200 tiles of 32 by 32
// pixels, 60 sprites and a 320 by 200 picture, all 8-bit RGBA as the project's
// own tools write them; plus, apart, one 16-bit interlaced picture of 320 by
// 200, the slowest form there is. Each set is decoded by decodePng and, for
// comparison in the same run, by libpng's simplified interface, which the
// decoder used before it read interlaced 16-bit pictures right. The last line
// of the output is "base art ms: T (simplified interface: S)", in CPU time
// (the median with --benchmark_repetitions).

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "toolkit/png.h"

namespace {

using quillmoor::toolkit::Color;
using quillmoor::toolkit::decodePng;
using quillmoor::toolkit::encodePng;
using quillmoor::toolkit::Image;

using Bytes = std::vector<uint8_t>;

// Pixel art: a few flat colours in blocks, some of it transparent.
Image pixelArt(int width, int height, uint32_t seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    Color palette[6];
    for (Color& c : palette)
        c = Color{0xFF000000u | uint32_t(random() & 0xFFFFFF)};
    palette[0] = Color::transparent();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setColor(x, y, palette[(x / 4 + y / 4 + seed) % 6]);
    }
    return image;
}

std::vector<Bytes> baseArt() {
    std::vector<Bytes> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(QUILLMOOR_BUNDLE_DIR "/assets")) {
        if (entry.path().extension() != ".png") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (uint32_t n = 0; n < 200; ++n)
        files.push_back(*encodePng(pixelArt(32, 32, n)));
    for (uint32_t n = 0; n < 60; ++n)
        files.push_back(*encodePng(pixelArt(16, 16, 1000 + n)));
    files.push_back(*encodePng(pixelArt(320, 200, 7)));
    return files;
}

void writeToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A 16-bit RGBA picture stored interlaced.
Bytes interlaced16() {
    const int width = 320, height = 200;
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width * 8));
    std::mt19937 random(3);
    for (auto& row : rows) {
        for (uint8_t& b : row)
            b = uint8_t(random());
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, writeToVector, nullptr);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The decoder as it was: libpng's simplified interface, then premultiplied.
bool decodeSimplified(const Bytes& bytes, Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    png.format = PNG_FORMAT_RGBA;
    image = Image(int(png.width), int(png.height));
    if (!png_image_finish_read(&png, nullptr, image.pixels().data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    for (auto& p : image.pixels()) {
        uint32_t a = p >> 24;
        if (a != 255)
            p = premultiply(Color::rgb(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, uint8_t(a)));
    }
    return true;
}

const std::vector<Bytes>& artSet() {
    static const std::vector<Bytes> set = baseArt();
    return set;
}

const std::vector<Bytes>& wideSet() {
    static const std::vector<Bytes> set{interlaced16()};
    return set;
}

const std::vector<Bytes>& setOf(int64_t which) {
    return which == 0 ? artSet() : wideSet();
}

void BM_Decode(benchmark::State& state) {
    const std::vector<Bytes>& files = setOf(state.range(0));
    for (auto _ : state) {
        for (const Bytes& file : files) {
            auto result = decodePng(file);
            if (!result.image) state.SkipWithError(result.error.c_str());
            benchmark::DoNotOptimize(result.image->pixels().data());
        }
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecodeSimplified(benchmark::State& state) {
    const std::vector<Bytes>& files = setOf(state.range(0));
    Image image;
    for (auto _ : state) {
        for (const Bytes& file : files) {
            if (!decodeSimplified(file, image)) state.SkipWithError("simplified decode failed");
            benchmark::DoNotOptimize(image.pixels().data());
        }
    }
}
BENCHMARK(BM_DecodeSimplified)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps the base-art figures (CPU milliseconds, the median when the run is
// repeated) for the closing line.
class Recorder : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            std::string name = run.run_name.str();
            double ms = run.GetAdjustedCPUTime();
            if (name == "BM_Decode/0") decode = ms;
            if (name == "BM_DecodeSimplified/0") simplified = ms;
        }
    }
    double decode = 0, simplified = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("base art ms: %.2f (simplified interface: %.2f)\n", recorder.decode,
                recorder.simplified);
    benchmark::Shutdown();
    return 0;
}
