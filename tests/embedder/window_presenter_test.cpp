#include "embedder/window_presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quillmoor::embedder {
namespace {

using toolkit::Color;
using toolkit::Image;

TEST(ChangedBands, EachBandWithAChangeFromItsFirstToItsLastChangedColumn) {
    Image before(20, 20), now(20, 20);
    EXPECT_TRUE(changedBands(now.pixels().data(), before.pixels().data(), 20, 20).empty());
    now.setColor(3, 1, Color::rgb(255, 0, 0));   // band 0
    now.setColor(12, 6, Color::rgb(0, 255, 0));  // band 0 too
    now.setColor(19, 17, Color::rgb(0, 0, 255));  // band 2, the last column, a short band
    EXPECT_EQ(changedBands(now.pixels().data(), before.pixels().data(), 20, 20),
              (std::vector<PictureRect>{{3, 0, 10, 8}, {19, 16, 1, 4}}));
}

// On SDL's dummy video driver, whose windows have pixels in memory.
class WindowPresenterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("test", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // The window's pixel at (x, y) as 0xRRGGBB.
    std::uint32_t at(int x, int y) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        const auto* line = static_cast<const std::uint8_t*>(surface->pixels) +
                           std::size_t(y) * std::size_t(surface->pitch);
        std::uint32_t value = reinterpret_cast<const std::uint32_t*>(line)[x];
        std::uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    }
    std::vector<std::uint32_t> all() {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                pixels.push_back(at(x, y));
        return pixels;
    }

    SDL_Window* window = nullptr;
};

TEST_F(WindowPresenterTest, ThePictureEnlargedOnTheBackdropAndLaterOnlyItsChanges) {
    Image picture(10, 8);
    picture.fill(Color::rgb(10, 20, 30));
    picture.setColor(0, 0, Color::rgb(255, 255, 255));
    picture.setColor(9, 7, Color::rgb(255, 0, 0, 0));    // clear: the backdrop shows
    toolkit::Frame frame{&picture, 1, Color::rgb(0, 0, 200), 5, 4, 3};
    WindowPresenter presenter(window);
    ASSERT_TRUE(presenter.present(frame, false));
    EXPECT_EQ(at(0, 0), 0x0000C8u);   // backdrop
    EXPECT_EQ(at(5, 4), 0xFFFFFFu);   // the first pixel, 3 by 3
    EXPECT_EQ(at(7, 6), 0xFFFFFFu);
    EXPECT_EQ(at(8, 4), 0x0A141Eu);
    EXPECT_EQ(at(5 + 29, 4 + 23), 0x0000C8u);  // the clear last pixel
    EXPECT_EQ(at(35, 28), 0x0000C8u);          // past the picture

    // A blink: one pixel changes; what shows is what a whole redraw shows.
    picture.setColor(4, 3, Color::rgb(0, 255, 0));
    frame.version = 2;
    ASSERT_TRUE(presenter.present(frame, false));
    EXPECT_EQ(at(5 + 12, 4 + 9), 0x00FF00u);
    const std::vector<std::uint32_t> partial = all();
    WindowPresenter fresh(window);
    SDL_FillRect(SDL_GetWindowSurface(window), nullptr, 0);
    ASSERT_TRUE(fresh.present(frame, true));
    EXPECT_EQ(all(), partial);

    // Moved: the old place is backdrop again.
    frame.x = 20;
    ASSERT_TRUE(presenter.present(frame, false));
    EXPECT_EQ(at(5, 4), 0x0000C8u);
    EXPECT_EQ(at(20, 4), 0xFFFFFFu);
}

}  // namespace
}  // namespace quillmoor::embedder
