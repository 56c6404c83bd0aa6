// The benchmark programs that play generate their modules as JSON files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/game_module.h"
#include "data/json.h"
#include "data/module_loader.h"
#include "data/module_source.h"
#include "engine/core/module_language.h"

namespace quillmoor::bench {

// Loads a module made of the given files, as a package would hold them, with
// the engine's own checks; a module that does not load ends the program with
// its report, since every figure measured on it would be meaningless.
inline std::shared_ptr<const GameModule> loadModule(
    const std::vector<std::pair<std::string, Json>>& files) {
    std::vector<std::pair<std::string, SharedBytes>> contents;
    for (const auto& [path, json] : files) {
        const std::string text = json.dump();
        contents.emplace_back(path, std::make_shared<const Bytes>(text.begin(), text.end()));
    }
    MemoryModuleSource source(std::move(contents), ModuleSourceKind::file, "bench.zip");
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();
    if (!result.playable()) {
        std::fprintf(stderr, "bench module does not load:\n%s\n", result.report.toString().c_str());
        std::exit(1);
    }
    return result.module;
}

}  // namespace quillmoor::bench
