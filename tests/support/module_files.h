#pragma once

// Loading modules in tests: from files held in memory, or from a fixture folder
// under tests/fixtures/modules/.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/module_loader.h"
#include "data/module_source.h"

namespace quillmoor::testing {

// Relative path to the file's text.
using ModuleFiles = std::map<std::string, std::string>;

// Loads the files through a MemoryModuleSource and its loader.
ModuleLoadResult loadModuleFiles(const ModuleFiles& files);

// Files served from memory as a module folder serves them: each file's size
// is told, and every read, whole or not, goes through readAtMost, which a
// test overrides to watch reads (bytesOf gives a file's bytes).
class ServedFiles : public ModuleSource {
  public:
    explicit ServedFiles(std::vector<std::pair<std::string, SharedBytes>> contents)
        : inner_(std::move(contents), ModuleSourceKind::folder, "served") {}
    explicit ServedFiles(const ModuleFiles& files);

    ModuleSourceKind kind() const override { return inner_.kind(); }
    const std::string& location() const override { return inner_.location(); }
    const std::vector<std::string>& files() const override { return inner_.files(); }
    bool hasFile(const std::string& path) const override { return inner_.hasFile(path); }
    std::optional<std::uint64_t> sizeOf(const std::string& path) const override {
        return inner_.sizeOf(path);
    }
    Future<SharedBytes> readBytes(const std::string& path) const override {
        return readAtMost(path, UINT64_MAX);
    }
    Future<SharedBytes> readAtMost(const std::string& path, std::uint64_t) const override {
        return readyFuture(bytesOf(path));
    }

  protected:
    SharedBytes bytesOf(const std::string& path) const { return inner_.readBytes(path).get(); }

  private:
    MemoryModuleSource inner_;
};

// The folder of a fixture module by name ("emberford").
std::string fixtureModulePath(const std::string& name);

// Loads a fixture module from its folder.
ModuleLoadResult loadFixtureModule(const std::string& name);

// The text files of a fixture module, to be changed and loaded again with
// loadModuleFiles.
ModuleFiles fixtureModuleFiles(const std::string& name);

}  // namespace quillmoor::testing
