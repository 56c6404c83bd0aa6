#include "embedder/sdl_services.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

namespace quillmoor::embedder {
namespace {

// SDL's event queue alone: no window or display is needed.
class SdlMainThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        wake = SDL_RegisterEvents(1);
    }
    void TearDown() override { SDL_Quit(); }
    std::uint32_t wake = 0;
};

TEST_F(SdlMainThreadTest, TasksFromAnyThreadWakeTheLoopAndRunInOrder) {
    SdlMainThread main(wake);
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            main.post([&ran, i] { ran.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(ran.empty());  // nothing runs inside post
    SDL_Event event;
    ASSERT_EQ(SDL_WaitEventTimeout(&event, 1000), 1);
    EXPECT_EQ(event.type, wake);
    // A task may post another: it waits for the next turn of the loop.
    main.post([&] { main.post([&ran] { ran.push_back(9); }); });
    EXPECT_EQ(main.runQueued(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(main.runQueued(), 1u);
    EXPECT_EQ(ran.back(), 9);
}

TEST_F(SdlMainThreadTest, AfterTheLoopHasEndedTasksAreDroppedUnrun) {
    SdlMainThread main(wake);
    int ran = 0;
    auto token = std::make_shared<int>(0);
    main.post([&ran, token] { ++ran; });
    main.close();
    main.post([&ran, token] { ++ran; });
    EXPECT_EQ(token.use_count(), 1);  // both tasks destroyed
    EXPECT_EQ(main.runQueued(), 0u);
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace quillmoor::embedder
