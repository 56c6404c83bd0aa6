#pragma once

// What the embedder needs to start the application: where its pieces lie and
// what it is given. The host makes it from the data folder beside the program.

#include <filesystem>
#include <string>
#include <vector>

#include "toolkit/app_public.h"

namespace quillmoor::embedder {

struct EngineProject {
    std::filesystem::path bundleFolder;  // data/bundle: the packaged assets
    std::filesystem::path appLibrary;    // data/app.so: the application
    // data/icudtl.dat: the Unicode data of the application's ICU, where the
    // platform gives it none (Windows); empty where it does (Linux).
    std::filesystem::path icuDataFile;
    std::string entryPoint = toolkit::kAppEntryName;  // the symbol that starts it
    std::vector<std::string> arguments;  // the program's arguments after its name

    // The project of an installation whose data folder is dataFolder. The
    // Windows embedder takes a relative folder from the program's own.
    static EngineProject fromDataFolder(const std::filesystem::path& dataFolder,
                                        std::vector<std::string> arguments) {
        EngineProject project;
        project.bundleFolder = dataFolder / "bundle";
        project.appLibrary = dataFolder / "app.so";
        project.arguments = std::move(arguments);
        return project;
    }
};

}  // namespace quillmoor::embedder
