#pragma once

// Checks a loaded module as a whole: references between records, cells against
// the grids they lie on, ids that must be unique, the shape of actions and
// conditions, and the tokens of texts. It only appends lines to the load's
// report and never changes the module.

#include "data/game_module.h"
#include "data/validation_report.h"

namespace quillmoor {

class ModuleValidator {
  public:
    // Runs every check once, in a fixed order, after the readers' lines.
    static void validate(const GameModule& module, ValidationReport& report);
};

}  // namespace quillmoor
