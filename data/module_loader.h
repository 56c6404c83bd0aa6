#pragma once

// Turns a module source into a GameModule and the report of every problem
// found on the way.
//
// A load reads module.json first, because it names the map and dungeon files,
// then starts the reads of every other file at once and consumes them one file
// at a time in a fixed order: rules, the list files, the maps, the dungeons.
// The report's lines therefore never depend on which read finishes first. The
// module validator runs last, over the finished module, into the same report;
// it reads conditions and text tokens through the module language it is given
// (engineModuleLanguage() of engine/core/module_language.h).
//
// load() blocks on the source's reads, so the application runs it off its main
// thread and posts the result back.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/game_module.h"
#include "data/module_language.h"
#include "data/module_source.h"
#include "data/validation_report.h"

namespace quillmoor {

struct ModuleLoadResult {
    // Null only when module.json is missing or is not JSON. A module with
    // errors in its report is built all the same but must not be played.
    std::shared_ptr<const GameModule> module;
    ValidationReport report;

    // Whether the module may be played: there is one and nothing is in error.
    bool playable() const { return module && report.errors.empty(); }
};

class ModuleLoader {
  public:
    // Starts the read of one file: null text for a missing file.
    using ReadText = std::function<Future<std::optional<std::string>>(const std::string& path)>;

    // The language must outlive the loader.
    ModuleLoader(ReadText readText, const ModuleLanguage& language)
        : readText_(std::move(readText)), language_(&language) {}

    // Never throws on bad module data and never stops on a failed read: a read
    // that fails for any reason counts as a missing file. Each call starts from
    // nothing; the loader keeps no state between loads.
    ModuleLoadResult load() const;

  private:
    ReadText readText_;
    const ModuleLanguage* language_;
};

}  // namespace quillmoor
