#include "data/module_loader.h"
#include "engine/core/module_language.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/module_bundle.h"

namespace quillmoor::fuzz {

std::string moduleLoad(Input input) {
    MemoryModuleSource source(splitModuleFiles(input), ModuleSourceKind::file, "fuzz.zip");
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();
    // Only a missing or broken module.json leaves no module; any module
    // carries its report.
    if (!result.module && result.report.errorCount() == 0) __builtin_trap();
    (void)result.playable();
    return reportSummary(result.report);
}

}  // namespace quillmoor::fuzz
