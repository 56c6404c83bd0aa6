#include "data/module_validator.h"

namespace quillmoor {

void ModuleValidator::validate(const GameModule& module, ValidationReport& report) {
    // The whole-module checks are not written yet: until they are, a module is
    // judged by its readers' lines alone.
    (void)module;
    (void)report;
}

}  // namespace quillmoor
