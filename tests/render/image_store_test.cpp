/*
 * Checks how ImageStore finds, decodes, limits and hands out pictures, using PNG files made in
 * memory. The small helpers turn a colour letter or a size into PNG bytes, and Store serves those
 * bytes as a module and an asset bundle to a store whose init has run. A test must then call
 * preloadAll or load before it asks for a picture, because get loads nothing and hands out the
 * fallback instead. The budget tests also capture stderr, to count the messages, and swap in
 * ReadsSeen where the reads themselves matter.
 */
#include "render/image_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "tests/support/module_files.h"
#include "tests/support/pixel_art.h"
#include "toolkit/png.h"

namespace quillmoor {
namespace {

using testing::imageFromArt;
using toolkit::Color;
using toolkit::Image;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

std::vector<std::uint8_t> png(const Image& image) {
    return *toolkit::encodePng(image);
}
std::vector<std::uint8_t> png(const std::vector<std::string>& art) {
    return png(imageFromArt(art));
}
// A one-pixel picture of a colour letter of tests/support/pixel_art.h.
std::vector<std::uint8_t> dot(char letter) {
    // The braces make a list of one row holding one letter, so the art overload of png is chosen
    // and the picture is 1 by 1.
    return png({std::string(1, letter)});
}
// A picture of the size, every pixel the same colour.
std::vector<std::uint8_t> square(int w, int h, Color color = Color::white()) {
    Image image(w, h);
    image.fill(color);
    return png(image);
}

// An ImageStore together with the module source and asset bundle it reads. The arrow reaches the
// store's own methods, while the dot reaches the helpers here, so s->get and s.colour both work on
// the same store.
struct Store {
    // Takes both file maps by value: the constructor moves the bytes out of its own copies, so a
    // caller can build several stores from the same maps, as the theme and worker tests do.
    Store(Files moduleFiles, Files assetFiles, std::optional<std::string> theme = std::nullopt,
          ImageStoreLimits limits = {}, int artSize = 32) {
        std::vector<std::pair<std::string, SharedBytes>> contents;
        for (auto& [path, bytes] : moduleFiles)
            contents.emplace_back(path, std::make_shared<const Bytes>(std::move(bytes)));
        source = std::make_shared<MemoryModuleSource>(std::move(contents), ModuleSourceKind::file,
                                                      "test.zip");
        assets = std::make_shared<toolkit::MemoryAssetBundle>(std::move(assetFiles));
        store = std::make_unique<ImageStore>(artSize, source, std::move(theme), assets, limits);
        // Only init runs here. preloadAll is left to the test, so that the state before loading
        // can be checked too.
        store->init();
    }
    std::shared_ptr<MemoryModuleSource> source;
    std::shared_ptr<toolkit::MemoryAssetBundle> assets;
    // Declared last and so destroyed first, while the source and the assets are still held by this
    // struct.
    std::unique_ptr<ImageStore> store;

    ImageStore* operator->() { return store.get(); }
    // The colour of a picture's one pixel, or of the fallback's first.
    Color colour(std::string_view kind, std::string_view id, std::int64_t frame = 0) {
        return store->get(kind, id, frame).colorAt(0, 0);
    }
    // Compares addresses, not pixels: a missing picture must give the very image that fallback()
    // returns, and a real picture that happened to look like it would not count.
    bool isFallback(std::string_view kind, std::string_view id) {
        return &store->get(kind, id) == &store->fallback();
    }
};

// The colours the tests expect from dot for the letters R, G, B and W.
const Color kRed = Color::rgb(255, 0, 0);
const Color kGreen = Color::rgb(0, 255, 0);
const Color kBlue = Color::rgb(0, 0, 255);
const Color kWhite = Color::white();

TEST(ImageStoreIds, PicturesOfAFolderByIdWithoutFrameNumbers) {
    const std::vector<std::string> paths = {
        "tiles/grass.png",  "tiles/water_0.png", "tiles/water_1.png", "tiles/river/bank.png",
        "tiles/Grass.PNG",  "tiles/door_2.png",  "sprites/x.png",     "tiles/a_b_12.png",
        "tiles/x.png.bak",  "tilesX/y.png",      "tiles/v1.png",      "tiles/lava_0_1.png",
        "tiles/grass_1.png"};
    // An id appears once, at its first path: grass_1.png adds nothing after grass.png. Just one
    // trailing number is taken off, so lava_0_1 becomes lava_0, and v1 keeps its digit because no
    // underscore stands before it. Grass.PNG, x.png.bak, the subfolder river and the folder tilesX
    // give no ids.
    EXPECT_EQ(ImageStore::_ids(paths, "tiles/"),
              (std::vector<std::string>{"grass", "water", "door", "a_b", "v1", "lava_0"}));
    EXPECT_EQ(ImageStore::_ids(paths, "sprites/"), std::vector<std::string>{"x"});
}

TEST(ImageStoreIds, KindIdsJoinBaseThemeAndModule) {
    Store s({{"tiles/c.png", dot('R')}, {"tiles/a.png", dot('R')}},
            {{"assets/tiles/a.png", dot('G')},
             {"assets/tiles/b.png", dot('G')},
             {"assets/themes/dark/tiles/d.png", dot('B')},
             {"assets/themes/light/tiles/e.png", dot('B')}},
            "dark");
    // The base gives a and b, the chosen theme d, and the module c. The module's own a is already
    // listed and keeps its earlier place; e belongs to a theme that was not chosen.
    EXPECT_EQ(s->_kindIds("tiles"), (std::vector<std::string>{"a", "b", "d", "c"}));
}

TEST(ImageStorePlaces, TheFirstPlaceWithAnyCandidateWinsWhole) {
    Store s(
        {
            {"tiles/water_0.png", dot('R')},
            {"tiles/water_1.png", dot('G')},
            {"tiles/water_3.png", dot('B')},  // after the gap at 2: not a frame
            {"tiles/still.png", dot('R')},
            {"tiles/still_0.png", dot('G')},
            {"tiles/grass.png", dot('R')},
            {"tiles/door_2.png", dot('R')},
            {"tiles/Grass.PNG", dot('G')},
            {"tiles/river/bank.png", dot('G')},
        },
        {
            {"assets/themes/dark/tiles/grass_0.png", dot('G')},
            {"assets/themes/dark/tiles/grass_1.png", dot('G')},
            {"assets/tiles/grass.png", dot('B')},
            {"assets/themes/dark/tiles/road.png", dot('G')},
            {"assets/tiles/road_0.png", dot('B')},
            {"assets/tiles/road_1.png", dot('B')},
            {"assets/tiles/sand.png", dot('W')},
        },
        "dark");
    s->preloadAll();
    struct Case {
        std::string id;
        std::size_t frames;
        Color first;
    };
    // The search order these cases fix is module, then theme, then base. Frames are never mixed
    // from two places: road has two frames in the base, but the theme's single picture ends the
    // search, so the count is 1.
    const std::vector<Case> cases = {
        {"water", 2, kRed},   // frames 0 and 1 of the module
        {"still", 1, kRed},   // the still picture alone
        {"grass", 1, kRed},   // the module's hides the theme's frames and the base
        {"road", 1, kGreen},  // the theme's still picture hides the base's frames
        {"sand", 1, kWhite},  // only the base has it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s->frameCount("tiles", c.id), c.frames) << c.id;
        EXPECT_EQ(s.colour("tiles", c.id), c.first) << c.id;
    }
    EXPECT_EQ(s.colour("tiles", "water", 1), kGreen);
    // The flag is false for a still picture and true for a numbered frame.
    EXPECT_EQ(s->_candidates("tiles", "road"),
              (std::vector<ImageStore::Candidate>{{"assets/themes/dark/tiles/road.png", false}}));
    // The list stops at the first missing number, so water_3.png is not a candidate although the
    // file exists.
    EXPECT_EQ(s->_candidates("tiles", "water"),
              (std::vector<ImageStore::Candidate>{{"tiles/water_0.png", true},
                                                  {"tiles/water_1.png", true}}));

    // door_2 lists the id door, which has no frame 0: the fallback; door_2
    // itself is no id of the kind and is never loaded.
    EXPECT_EQ(s->frameCount("tiles", "door"), 1u);
    EXPECT_TRUE(s.isFallback("tiles", "door"));
    // A count of 0 means that nothing is cached under the id, while the 1 for door is the fallback
    // cached in its place. Both look the same through get.
    EXPECT_EQ(s->frameCount("tiles", "door_2"), 0u);
    EXPECT_TRUE(s.isFallback("tiles", "door_2"));
    // Names are case-sensitive and the extension lower case; subfolders hold no pictures.
    for (std::string_view id : {"Grass", "river/bank", "bank"}) {
        EXPECT_EQ(s->frameCount("tiles", id), 0u) << id;
        EXPECT_TRUE(s.isFallback("tiles", id)) << id;
    }
}

TEST(ImageStorePlaces, ThemesAndIdsAreLookedUpNeverMadeIntoPaths) {
    Files assets = {
        {"assets/themes/light/tiles/grass.png", dot('G')},
        {"assets/tiles/grass.png", dot('B')},
        {"assets/ui/frame.png", dot('R')},
    };
    // If a theme were simply joined into a path, a name such as dark/../light could lead to the
    // light theme's green grass. The blue of the base shows that such a name matches no theme.
    for (std::string theme : {"dark/../light", "../themes/light", "", "light/"}) {
        Store s({{"ui/frame.png", dot('W')}}, assets, theme);
        s->preloadAll();
        EXPECT_EQ(s.colour("tiles", "grass"), kBlue) << theme;
        // The module and the base both have a ui/frame.png that these ids would reach from the
        // tiles folder if they were used as paths. load still returns 1, for the fallback it
        // caches.
        for (std::string_view id : {"../ui/frame", "../../assets/ui/frame", "/ui/frame"}) {
            EXPECT_EQ(s->load("tiles", id), 1u) << id;
            EXPECT_TRUE(s.isFallback("tiles", id)) << id;
        }
    }
    // The counterpart: the exact name finds the green picture, so the blue above is not due to
    // missing theme art.
    Store light({}, assets, "light");
    light->preloadAll();
    EXPECT_EQ(light.colour("tiles", "grass"), kGreen);
}

TEST(ImageStoreGet, FramesWrapAndUnknownPicturesShowTheFallback) {
    Store s({{"sprites/bat_0.png", dot('R')},
             {"sprites/bat_1.png", dot('G')},
             {"sprites/bat_2.png", dot('B')}},
            {});
    // Nothing is loaded by get.
    EXPECT_TRUE(s.isFallback("sprites", "bat"));
    s->preloadAll();
    struct Case {
        std::int64_t frame;
        Color colour;
    };
    // The frame is taken modulo the count and negative numbers count back from the end: with 3
    // frames, 7 gives 1, -1 gives 2 and -3 gives 0. For INT64_MIN the remainder is -2, and adding
    // 3 gives frame 1; INT64_MAX also gives 1. The expected colours are read from the store, so
    // the list must be built after preloadAll.
    for (Case c : {Case{0, kRed}, Case{1, kGreen}, Case{7, kGreen}, Case{-1, kBlue}, Case{-3, kRed},
                   Case{INT64_MIN, s.colour("sprites", "bat", INT64_MIN % 3 + 3)},
                   Case{INT64_MAX, s.colour("sprites", "bat", INT64_MAX % 3)}}) {
        EXPECT_EQ(s.colour("sprites", "bat", c.frame), c.colour) << c.frame;
        EXPECT_EQ(s->sprite("bat", c.frame).colorAt(0, 0), c.colour) << c.frame;
    }
    // An id no file has, an id that exists under another kind, and a kind the store does not know
    // are answered alike.
    for (auto [kind, id] : std::vector<std::pair<std::string, std::string>>{
             {"sprites", "never_listed"}, {"tiles", "bat"}, {"sounds", "bat"}}) {
        EXPECT_TRUE(s.isFallback(kind, id)) << kind << "/" << id;
    }
    // An unknown kind caches nothing and gives 0, unlike a missing id of a known kind, which gives
    // 1.
    EXPECT_EQ(s->load("sounds", "bat"), 0u);
}

TEST(ImageStoreGet, LoadCachesOnePictureOnDemand) {
    Store s({{"pictures/map.png", dot('G')}}, {});
    EXPECT_TRUE(s.isFallback("pictures", "map"));
    EXPECT_EQ(s->load("pictures", "map"), 1u);
    EXPECT_EQ(s.colour("pictures", "map"), kGreen);
    // A picture no place has is cached as the fallback alone.
    EXPECT_EQ(s->load("pictures", "missing"), 1u);
    EXPECT_EQ(s->frameCount("pictures", "missing"), 1u);
}

TEST(ImageStoreFallback, AFourByFourCheckerboardOfTheArtSize) {
    const Color magenta = Color::rgb(255, 0, 255);
    for (int artSize : {32, 30, 1}) {
        Store s({}, {}, std::nullopt, {}, artSize);
        const Image& fallback = s->fallback();
        ASSERT_EQ(fallback.width(), artSize);
        ASSERT_EQ(fallback.height(), artSize);
        for (int y = 0; y < artSize; ++y) {
            for (int x = 0; x < artSize; ++x) {
                // Integer division sorts each coordinate into one of four bands. With 30, x = 7
                // gives 28 / 30 = 0 and x = 8 gives 32 / 30 = 1, so the colour changes there. With
                // 1 the only pixel is in band 0 and is magenta.
                const bool even = (4 * x / artSize + 4 * y / artSize) % 2 == 0;
                ASSERT_EQ(fallback.colorAt(x, y), even ? magenta : Color::black())
                    << artSize << ": " << x << "," << y;
            }
        }
    }
    // With 30 the squares are 7.5 pixels: columns 0-7 magenta, 8-14 black, 15 magenta.
    Store s({}, {}, std::nullopt, {}, 30);
    EXPECT_EQ(s->fallback().colorAt(7, 0), magenta);
    EXPECT_EQ(s->fallback().colorAt(8, 0), Color::black());
    EXPECT_EQ(s->fallback().colorAt(14, 0), Color::black());
    EXPECT_EQ(s->fallback().colorAt(15, 0), magenta);
}

TEST(ImageStoreFrameArt, OnlyADecodedFramePictureCounts) {
    Files assets = {{"assets/ui/frame.png", dot('R')}};
    {
        Store s({}, {});
        s->preloadAll();
        EXPECT_EQ(s->loaded(), nullptr);
    }
    {
        // The three bytes are no PNG. A broken file in the module still wins over the good one in
        // the base, so the result is null and not the red picture.
        Store s({{"ui/frame.png", {1, 2, 3}}}, assets);  // the module's hides the base's
        s->preloadAll();
        EXPECT_EQ(s->loaded(), nullptr);
    }
    {
        // Numbered files work for the frame art too, and loaded() gives the first of them.
        Store s({{"ui/frame_0.png", dot('G')}, {"ui/frame_1.png", dot('B')}}, assets);
        s->preloadAll();
        ASSERT_NE(s->loaded(), nullptr);
        EXPECT_EQ(s->loaded()->colorAt(0, 0), kGreen);
    }
    {
        Store s({}, assets);
        EXPECT_EQ(s->loaded(), nullptr);  // not loaded yet
        s->preloadAll();
        ASSERT_NE(s->loaded(), nullptr);
        EXPECT_EQ(s->loaded()->colorAt(0, 0), kRed);
    }
}

TEST(ImageStoreFrameArt, ExistsTellsWhetherAnyPlaceHasADungeonPicture) {
    Store s({{"dungeon/crypt_wall.png", dot('R')}},
            {{"assets/dungeon/wall.png", dot('G')},
             {"assets/themes/dark/dungeon/dark_door_0.png", dot('B')}},
            "dark");
    // No preloadAll comes before these calls: exists answers without any picture being loaded. It
    // takes the id without its folder, and dark_door counts through its frame 0.
    EXPECT_TRUE(s->exists("crypt_wall"));
    EXPECT_TRUE(s->exists("wall"));
    EXPECT_TRUE(s->exists("dark_door"));
    EXPECT_FALSE(s->exists("crypt_door"));
    EXPECT_FALSE(s->exists("tiles/wall"));
}

TEST(ImageStoreBudget, PicturesPastTheBudgetShowTheFallbackAndSaySoOnce) {
    // Room for two 16 by 16 pictures: the kinds are taken in order, so the
    // tiles come before the sprite, and the third picture is refused.
    Store s({{"sprites/a.png", square(16, 16, kRed)},
             {"tiles/b.png", square(16, 16, kGreen)},
             {"tiles/c_0.png", square(16, 16, kBlue)},
             {"tiles/c_1.png", square(8, 8, kBlue)}},
            {}, std::nullopt, {.pixelBudget = 16 * 16 * 2 + 63});
    ::testing::internal::CaptureStderr();
    s->preloadAll();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.colour("tiles", "b"), kGreen);
    // The budget is 575 pixels. The tiles b and c_0 take 256 each, which makes 512; the 64 of c_1
    // would make 576, one too many. The sprite's 256 do not fit either.
    EXPECT_EQ(s->frameCount("tiles", "c"), 1u);  // its second frame did not fit
    EXPECT_EQ(s.colour("tiles", "c"), kBlue);
    EXPECT_TRUE(s.isFallback("sprites", "a"));
    EXPECT_EQ(s->pixelsReserved(), 2 * 16 * 16);
    EXPECT_NE(said.find("tiles/c_1.png"), std::string::npos) << said;
    // Two pictures were refused but one line was written, and it names the first of them, c_1.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // A later refusal by the same store says nothing more.
    ::testing::internal::CaptureStderr();
    s->load("pictures", "none");
    // A new store may speak again, but also just once: its pictures of 1600 and 2500 pixels are
    // both over the budget of 100, and one line is expected.
    Store big({{"pictures/big.png", square(40, 40)}, {"pictures/bigger.png", square(50, 50)}}, {},
              std::nullopt, {.pixelBudget = 100});
    big->preloadAll();
    big->load("pictures", "late");
    const std::string again = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 1) << again;
}

TEST(ImageStoreBudget, TheHeaderDecidesBeforeDecoding) {
    // A damaged file that declares a picture of 64 Mi pixels: it cannot be
    // decoded, but its size was reserved, so no picture after it fits.
    std::vector<std::uint8_t> liar = square(1, 1);
    // In a PNG the width starts at byte 16 and the height at byte 20, four bytes each with the
    // highest first, so 0x20 in the third byte is 32 * 256 = 8192.
    liar[16] = 0, liar[17] = 0, liar[18] = 0x20, liar[19] = 0;  // width 8192
    liar[20] = 0, liar[21] = 0, liar[22] = 0x20, liar[23] = 0;  // height 8192
    Store s({{"tiles/a.png", liar}, {"tiles/b.png", square(2, 2)}}, {});
    ::testing::internal::CaptureStderr();
    s->preloadAll();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.isFallback("tiles", "a"));
    EXPECT_TRUE(s.isFallback("tiles", "b"));
    // The reservation stays after the decoding has failed. It leaves fewer than the four pixels
    // that b needs under the default budget.
    EXPECT_EQ(s->pixelsReserved(), 8192 * 8192);
    // Files that are no PNG, or declare no decodable size, reserve nothing.
    Store t({{"tiles/a.png", {'n', 'o'}}, {"tiles/b.png", square(2, 2)}}, {});
    t->preloadAll();
    EXPECT_EQ(t->pixelsReserved(), 4);
    EXPECT_FALSE(t.isFallback("tiles", "b"));
}

// Writes down every read: the path and how many bytes it may take.
class ReadsSeen : public testing::ServedFiles {
  public:
    explicit ReadsSeen(const Files& files) : ServedFiles(contents(files)) {}

    // Notes the limit that was asked for, then serves at most that many bytes. A path without
    // bytes passes its null on unchanged.
    Future<SharedBytes> readAtMost(const std::string& path, std::uint64_t limit) const override {
        {
            // The store may read from several workers at once, so adding to the map needs the
            // lock. The test looks at the map only after preloadAll has returned.
            std::lock_guard lock(mutex_);
            reads.emplace(path, limit);
        }
        SharedBytes bytes = bytesOf(path);
        if (bytes && bytes->size() > limit)
            bytes = std::make_shared<const Bytes>(bytes->begin(),
                                                  bytes->begin() + std::ptrdiff_t(limit));
        return readyFuture(bytes);
    }

    // A multimap, because a picture is read twice. Entries are sorted by path, and those of one
    // path keep the order in which they were added, so the header's read stands before the full
    // one.
    mutable std::multimap<std::string, std::uint64_t> reads;

  private:
    static std::vector<std::pair<std::string, SharedBytes>> contents(const Files& files) {
        std::vector<std::pair<std::string, SharedBytes>> out;
        for (const auto& [path, bytes] : files)
            out.emplace_back(path, std::make_shared<const Bytes>(bytes));
        return out;
    }
    mutable std::mutex mutex_;
};

TEST(ImageStoreBudget, AFileLargerThanAnyPictureOfItsSidesIsNotRead) {
    // With 100 bytes beside the pixels, a 2 by 2 picture's file holds at most
    // its rows at 16-bit RGBA with their filter bytes ((2 * 8 + 2) * 2 + 7),
    // a sixty-fourth of that, and the 100.
    constexpr std::uint64_t kLargest = 43 + 0 + 100;
    // Fills the file up with zero bytes after the picture's own end, which changes its size but
    // not what it decodes to. The size must be no smaller than the real file, or resize would cut
    // it.
    auto padded = [](std::uint64_t size) {
        std::vector<std::uint8_t> file = square(2, 2, kGreen);
        file.resize(size, 0);
        return file;
    };
    auto seen = std::make_shared<ReadsSeen>(Files{{"tiles/fits.png", padded(kLargest)},
                                                  {"tiles/over.png", padded(kLargest + 1)},
                                                  {"tiles/plain.png", square(3, 3, kRed)}});
    // Built without the Store helper, since it needs its own source, and with no asset bundle at
    // all. init must therefore be called here.
    ImageStore s(32, seen, std::nullopt, nullptr, {.pictureExtraBytes = 100});
    s.init();
    ::testing::internal::CaptureStderr();
    s.preloadAll();
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(s.get("tiles", "fits").colorAt(0, 0), kGreen);
    EXPECT_EQ(s.get("tiles", "plain").colorAt(0, 0), kRed);
    EXPECT_EQ(&s.get("tiles", "over"), &s.fallback());
    EXPECT_EQ(s.pixelsReserved(), 4 + 9);  // the refused file reserves nothing
    // Its header alone was read; the others were read after their headers,
    // no further than the largest such picture and a byte.
    using Read = std::pair<const std::string, std::uint64_t>;
    // The first 24 bytes reach just past the height. The limit of the second read is one byte
    // above the largest allowed size: 143 + 1 for the 2 by 2 picture. For the 3 by 3 one the rows
    // give 85, a sixty-fourth of that is 1, and with the 100 and the extra byte the limit is 187.
    EXPECT_EQ(std::vector<Read>(seen->reads.begin(), seen->reads.end()),
              (std::vector<Read>{{"tiles/fits.png", 24},
                                 {"tiles/fits.png", kLargest + 1},
                                 {"tiles/over.png", 24},
                                 {"tiles/plain.png", 24},
                                 {"tiles/plain.png", (3 * 8 + 2) * 3 + 7 + 1 + 100 + 1}}));
    EXPECT_NE(said.find("tiles/over.png is larger than any picture of its size"), std::string::npos)
        << said;
}

TEST(ImageStoreBudget, ManyWorkersGiveWhatOneAtATimeGives) {
    Files module, assets;
    for (int i = 0; i < 60; ++i) {
        // The sides run through 1 to 13 in mixed order (1, 8, 2, 9 and so on), so large and small
        // pictures compete for the budget.
        const int side = 1 + (i * 7) % 13;
        // Each number gives its own colour, so a picture stored under the wrong id would show in
        // the comparison.
        const Color color = Color::rgb(std::uint8_t(i), std::uint8_t(3 * i), 200);
        const std::string kind = i % 3 == 0 ? "sprites" : i % 3 == 1 ? "tiles" : "pictures";
        if (i % 4 == 0) {
            assets["assets/" + kind + "/p" + std::to_string(i) + ".png"] =
                square(side, side, color);
        } else {
            // Two neighbouring numbers share an id but not a kind: 2 gives pictures/p1_0.png and 3
            // gives sprites/p1_1.png. The second has no frame 0 in its kind, so the module offers
            // no candidate for it.
            module[kind + "/p" + std::to_string(i / 2) + "_" + std::to_string(i % 2) + ".png"] =
                square(side, side, color);
        }
    }
    ::testing::internal::CaptureStderr();
    Store one(module, assets, std::nullopt, {.pixelBudget = 1500, .workers = 1});
    one->preloadAll();
    // Repeated because the timing of the workers can differ from run to run, while the outcome
    // must not: which pictures fit has to depend on their order, not on which worker finishes
    // first.
    for (int round = 0; round < 3; ++round) {
        Store many(module, assets, std::nullopt, {.pixelBudget = 1500, .workers = 24});
        many->preloadAll();
        EXPECT_EQ(many->pixelsReserved(), one->pixelsReserved());
        for (std::string_view kind : ImageStore::kKinds) {
            for (const std::string& id : one->_kindIds(kind)) {
                ASSERT_EQ(many->frameCount(kind, id), one->frameCount(kind, id)) << id;
                for (std::size_t f = 0; f < one->frameCount(kind, id); ++f)
                    EXPECT_EQ(many->get(kind, id, std::int64_t(f)),
                              one->get(kind, id, std::int64_t(f)))
                        << kind << "/" << id;
            }
        }
    }
    ::testing::internal::GetCapturedStderr();
    // Shows that the budget really took part. The even numbers alone ask for 1668 pixels, more
    // than the 1500 allowed, so something must have been refused in both stores.
    EXPECT_LT(one->pixelsReserved(), 1500);
    EXPECT_GT(one->pixelsReserved(), 1000);
}

}  // namespace
}  // namespace quillmoor
