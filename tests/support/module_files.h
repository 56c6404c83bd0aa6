#pragma once

// Loading modules in tests: from files held in memory, or from a fixture folder
// under tests/fixtures/modules/.

#include <map>
#include <string>

#include "data/module_loader.h"

namespace quillmoor::testing {

// Relative path to the file's text.
using ModuleFiles = std::map<std::string, std::string>;

// Loads the files through a MemoryModuleSource and its loader.
ModuleLoadResult loadModuleFiles(const ModuleFiles& files);

// The folder of a fixture module by name ("emberford").
std::string fixtureModulePath(const std::string& name);

// Loads a fixture module from its folder.
ModuleLoadResult loadFixtureModule(const std::string& name);

// The text files of a fixture module, to be changed and loaded again with
// loadModuleFiles.
ModuleFiles fixtureModuleFiles(const std::string& name);

}  // namespace quillmoor::testing
