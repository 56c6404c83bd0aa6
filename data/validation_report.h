#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// Every problem of one module load, as lines of text in the order they were
// found. Errors make the module unplayable; warnings are only shown.
struct ValidationReport {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    // "file: path: message", or "file: message" when the path is empty.
    static std::string line(std::string_view file, std::string_view path, std::string_view message);

    void error(std::string_view file, std::string_view path, std::string_view message);
    void warn(std::string_view file, std::string_view path, std::string_view message);

    // The errors under a count line, then the warnings under theirs, each line
    // behind two blanks; the empty text when there is nothing to say.
    std::string toString() const;
};

}  // namespace quillmoor
