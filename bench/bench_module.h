// The benchmark programs that play generate their modules as JSON files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Rows of grass with trees, water and walls scattered by a fixed generator
// (legend ".", "T", "~", "#"), so every run plays the same map; cells for
// which clear says so stay grass. The generator moves on at every cell, so
// clearing cells changes no other cell.
inline Json scatteredRows(int side, unsigned seed,
                          const std::function<bool(int x, int y)>& clear = {}) {
    Json out = Json::array();
    unsigned state = seed;
    for (int y = 0; y < side; ++y) {
        std::string row;
        for (int x = 0; x < side; ++x) {
            state = state * 1103515245u + 12345u;
            const unsigned roll = (state >> 16) % 100;
            char c = roll < 8 ? 'T' : roll < 12 ? '~' : roll < 14 ? '#' : '.';
            if (clear && clear(x, y)) c = '.';
            row += c;
        }
        out.push_back(row);
    }
    return out;
}

}  // namespace quillmoor::bench
