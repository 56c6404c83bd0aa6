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

    // Whether a remembered (not built-in) module is listed, so that the list
    // can be cleared.
    bool hasRecent() const {
        for (const ModuleChoice& choice : choices)
            if (choice.kind != ModuleSourceKind::bundled) return true;
        return false;
    }
    // A menu of the built-in choices alone, with the same current entry and
    // folder option.
    ModuleMenu bundledOnly() const {
        ModuleMenu menu;
        for (const ModuleChoice& choice : choices)
            if (choice.kind == ModuleSourceKind::bundled) menu.choices.push_back(choice);
        menu.current = current;
        menu.allowFolder = allowFolder;
        return menu;
    }
};

}  // namespace quillmoor
