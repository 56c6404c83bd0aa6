#pragma once

// What the embedder needs to start the application: where its pieces lie and
// what it is given. The host makes it from the data folder beside the program.

#include <filesystem>
#include <string>
#include <vector>

namespace quillmoor::embedder {

struct EngineProject {
    std::filesystem::path bundleFolder;  // data/bundle: the packaged assets
    std::filesystem::path appLibrary;    // data/app.so: the application
    std::vector<std::string> arguments;  // the program's arguments after its name

    // The project of an installation whose data folder is dataFolder.
    static EngineProject fromDataFolder(const std::filesystem::path& dataFolder,
                                        std::vector<std::string> arguments) {
        return {dataFolder / "bundle", dataFolder / "app.so", std::move(arguments)};
    }
};

}  // namespace quillmoor::embedder
