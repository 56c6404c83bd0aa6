// quillmoor_engine on Linux: finds the data folder beside the program, opens
// the window, starts the application in it with the program's arguments, runs
// the loop and ends the process.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "embedder/engine_project.h"
#include "embedder/view_controller.h"
#include "host/core/watchdog.h"
#include "host/host_window.h"

namespace {

using namespace quillmoor;

// The folder of the running program, as the kernel knows it; the working
// folder and argv[0] say nothing reliable about where the program lies.
std::filesystem::path programFolder(const char* argv0) {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) exe = std::filesystem::absolute(argv0 ? argv0 : "", error);
    return exe.parent_path();
}

int failToStart(const std::string& why) {
    std::fputs("Failed to create view controller.\n", stderr);
    if (!why.empty()) std::fprintf(stderr, "(%s)\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Every argument after the program's name, byte for byte: Linux hands
    // them over as the bytes typed, UTF-8 on any sane system.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    const embedder::EngineProject project = embedder::EngineProject::fromDataFolder(
        programFolder(argc > 0 ? argv[0] : nullptr) / "data", std::move(arguments));

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return failToStart(SDL_GetError());
    SDL_Window* window = host::createWindow("Quillmoor Engine", {10, 10, 1280, 720});
    if (!window) {
        const std::string why = SDL_GetError();
        SDL_Quit();
        return failToStart(why);
    }
    std::string error;
    std::unique_ptr<embedder::ViewController> controller =
        embedder::ViewController::create(window, project, &error);
    if (!controller) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return failToStart(error);
    }
    // Shown once there is something to show, never as an empty frame.
    controller->onNextFrame([window] { SDL_ShowWindow(window); });
    controller->forceRedraw();
    controller->run();

    host::startShutdownWatchdog();
    controller.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
