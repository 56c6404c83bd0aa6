/*
 * Decodes the input as a package held in memory, reads back the files it lists, then loads it with
 * the engine's language and returns a text summary of the report. A refused package gives its
 * message instead. A broken expectation traps, which a fuzzer records as a crash.
 */
#include "data/module_loader.h"
#include "data/module_package.h"
#include "data/validation_report.h"
#include "engine/core/module_language.h"
#include "fuzz/fuzz_targets.h"

namespace quillmoor::fuzz {

std::string zipPackage(Input input) {
    std::shared_ptr<MemoryModuleSource> source;
    try {
        source = ModulePackage::decode(input, ModuleSourceKind::file, "fuzz.zip");
    } catch (const ModulePackageException& refused) {
        // A refusal is an answer; it must carry a message for the player.
        if (refused.message.empty()) __builtin_trap();
        return "refused: " + refused.message;
    }
    for (const std::string& path : source->files()) {
        if (!source->readBytes(path).get()) __builtin_trap();  // every listed file reads
    }
    ModuleLoadResult result = source->loader(engineModuleLanguage()).load();
    return reportSummary(result.report);
}

std::string reportSummary(const ValidationReport& report) {
    std::string summary = std::to_string(report.errorCount()) + " error(s) (" +
                          std::to_string(report.errors.size()) + " kept), " +
                          std::to_string(report.warningCount()) + " warning(s) (" +
                          std::to_string(report.warnings.size()) + " kept)";
    // A short report whole, a long one by its last line.
    if (report.errors.size() + report.warnings.size() <= 20) {
        // The limit counts both lists together: 12 errors and 8 warnings are listed whole, 12 and
        // 9 are not.
        for (const std::string& line : report.errors)
            summary += "\n" + line;
        for (const std::string& line : report.warnings)
            summary += "\n" + line;
    } else {
        std::string text = report.toString();
        // With no newline, rfind gives npos and npos + 1 wraps to 0, so a one-line text is kept
        // whole.
        summary += "\n" + text.substr(text.rfind('\n') + 1);
    }
    return summary;
}

}  // namespace quillmoor::fuzz
