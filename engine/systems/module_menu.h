#pragma once

// The list of modules on the title's modules page, made afresh for every game
// by the module resources.

#include <vector>

#include "engine/core/module_request.h"

namespace quillmoor {

struct ModuleMenu {
    std::vector<ModuleChoice> choices;  // the built-in modules first, then remembered ones
    ModuleChoice current;               // the module that is open
    bool allowFolder = true;            // offer opening a module folder
};

}  // namespace quillmoor
