#include "data/validation_report.h"

namespace quillmoor {

std::string ValidationReport::line(std::string_view file, std::string_view path,
                                   std::string_view message) {
    std::string out;
    out.reserve(file.size() + path.size() + message.size() + 4);
    out.append(file).append(": ");
    if (!path.empty()) out.append(path).append(": ");
    out.append(message);
    return out;
}

void ValidationReport::error(std::string_view file, std::string_view path,
                             std::string_view message) {
    errors.push_back(line(file, path, message));
}

void ValidationReport::warn(std::string_view file, std::string_view path,
                            std::string_view message) {
    warnings.push_back(line(file, path, message));
}

std::string ValidationReport::toString() const {
    std::string out;
    auto section = [&](const std::vector<std::string>& lines, const char* what) {
        if (lines.empty()) return;
        if (!out.empty()) out += '\n';
        out += std::to_string(lines.size()) + what;
        for (const auto& l : lines)
            out += "\n  " + l;
    };
    section(errors, " error(s):");
    section(warnings, " warning(s):");
    return out;
}

}  // namespace quillmoor
