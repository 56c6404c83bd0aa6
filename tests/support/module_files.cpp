/*
 * Turns module files, held in memory or kept in a fixture folder, into a load result by handing a
 * source to the loader with the engine's language. fixtureModuleFiles goes the other way: it reads
 * a folder into a map that a test can change and give to loadModuleFiles.
 */
#include "tests/support/module_files.h"

#include <memory>
#include <utility>
#include <vector>

#include "data/module_source.h"
#include "engine/core/module_language.h"

namespace quillmoor::testing {

namespace {

// Copies each text into bytes of its own, so the contents do not depend on the map afterwards.
std::vector<std::pair<std::string, SharedBytes>> contentsOf(const ModuleFiles& files) {
    std::vector<std::pair<std::string, SharedBytes>> contents;
    contents.reserve(files.size());
    for (const auto& [path, text] : files)
        contents.emplace_back(path, std::make_shared<const Bytes>(text.begin(), text.end()));
    return contents;
}

}  // namespace

ModuleLoadResult loadModuleFiles(const ModuleFiles& files) {
    MemoryModuleSource source(contentsOf(files), ModuleSourceKind::file, "test.zip");
    return source.loader(engineModuleLanguage()).load();
}

ServedFiles::ServedFiles(const ModuleFiles& files) : ServedFiles(contentsOf(files)) {}

std::string fixtureModulePath(const std::string& name) {
    return std::string(QUILLMOOR_FIXTURES_DIR) + "/modules/" + name;
}

ModuleLoadResult loadFixtureModule(const std::string& name) {
    DirectoryModuleSource source(fixtureModulePath(name));
    return source.loader(engineModuleLanguage()).load();
}

ModuleFiles fixtureModuleFiles(const std::string& name) {
    DirectoryModuleSource source(fixtureModulePath(name));
    ModuleFiles files;
    for (const std::string& path : source.files()) {
        // A file whose text cannot be read is left out of the map, and no failure is raised.
        if (auto text = source.readText(path).get()) files.emplace(path, std::move(*text));
    }
    return files;
}

}  // namespace quillmoor::testing
