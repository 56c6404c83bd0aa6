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

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "data/game_module.h"
#include "data/module_language.h"
#include "data/module_source.h"
#include "data/validation_report.h"

namespace quillmoor {

struct ModuleLoadResult {
    // Null only when module.json is missing or is not JSON, or when the load
    // ran out of memory. A module with errors in its report is built all the
    // same but must not be played.
    std::shared_ptr<const GameModule> module;
    ValidationReport report;

    // Whether the module may be played: there is one and nothing is in error.
    // Counted, not kept, lines count too: a line too long for the report is
    // still an error.
    bool playable() const { return module && report.errorCount() == 0; }
};

class ModuleLoader {
  public:
    // The loader reads each file's text from its bytes as
    // ModuleSource::readText does, after it has checked their size. The
    // source and the language must outlive the loader. maxJsonBytes: the cap
    // on the JSON text of one load (below); only tests choose another.
    ModuleLoader(const ModuleSource& source, const ModuleLanguage& language,
                 std::size_t maxJsonBytes = kMaxJsonBytes)
        : source_(&source), language_(&language), maxJsonBytes_(maxJsonBytes) {}

    // Never throws on bad module data and never stops on a failed read: a read
    // that fails for any reason counts as a missing file. Running out of
    // memory ends the load with no module and one error, placed first, at the
    // file being read ("not enough memory to load the module"). Each call
    // starts from nothing; the loader keeps no state between loads.
    ModuleLoadResult load() const;

    // The text of all JSON files parsed in one load adds up to at most this
    // many bytes, far above any real module: a file that would pass it is
    // reported ("file too large: ...") and left unread, as if it were
    // missing, so that no package can make the load's memory or time run away.
    // Where the source can tell a file's size without reading it, a file
    // larger than the room left is refused unread, no read takes more than
    // that room and a byte, and the reads started ahead of their turn add up
    // to no more than the cap.
    static constexpr std::size_t kMaxJsonBytes = 32u * 1024 * 1024;

  private:
    const ModuleSource* source_;
    const ModuleLanguage* language_;
    std::size_t maxJsonBytes_;
};

}  // namespace quillmoor
