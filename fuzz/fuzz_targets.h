#pragma once

// The fuzz targets: each takes any bytes as outside input (a package, a
// module's files, a condition, a picture, a layout overlay) and runs it
// through the code that reads such input and through what is done with the
// result. Whatever the bytes, a target returns normally: it never crashes,
// never reads outside memory, never leaks and never runs away with time or
// memory.
//
// The same bodies serve the libFuzzer programs (fuzz_main.cpp, built with
// QUILLMOOR_FUZZ and clang) and the ordinary tests, which replay every input
// of fuzz/regressions/<target>/ and fuzz/worst_cases/<target>/ under limits
// of time and memory. Each gives a
// line that sums up what the input came to, for the tests to check where the
// outcome of an input is known.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data/validation_report.h"

namespace quillmoor::fuzz {

using Input = std::span<const std::uint8_t>;

// A ZIP package: decoded; when it makes a module source, every file is read
// as text and the module is loaded. "refused: " and the package's message, or
// the load's summary (loadSummary).
std::string zipPackage(Input input);
// A module's files in one input (see module_bundle.h), loaded from memory;
// the load's summary.
std::string moduleLoad(Input input);
// A condition: parsed; when it parses, its name lists are taken and it is
// evaluated against a made-up game. "error: ", the error's message and where
// it is, or the counts of names.
std::string expression(Input input);
// A PNG picture, its chunk checksums put right first: decoded; when it
// decodes, it is drawn, used as a font sheet for every glyph code, and encoded
// again. "error: " and why, or its size.
std::string pngFont(Input input);
// A layout overlay: parsed and laid over the base layout (and over the empty
// one), then checked and read through every getter. The number of problems
// check() finds in the merged layout, or "invalid JSON".
std::string layoutOverlay(Input input);

struct Target {
    std::string_view name;  // the folder name under fuzz/regressions/ and worst_cases/
    std::string (*run)(Input);
};

// "E error(s) (K kept), W warning(s) (K kept)", then, each on a line of its
// own, the kept lines of a report of 20 lines at most, or the last line of a
// longer report's text.
std::string reportSummary(const ValidationReport& report);

// Every target: zip_package, module_load, expression, png_font, layout.
std::span<const Target> targets();
// The target of that name, or null.
const Target* findTarget(std::string_view name);

}  // namespace quillmoor::fuzz
