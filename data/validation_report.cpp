/*
 * Collects error and warning lines under caps on their number and bytes, and renders them as one
 * text. Ordinary errors and warnings share one adding routine, each passing its own list, overflow
 * counter and byte total. Only an error put in front edits its list directly, as it may have to
 * drop kept lines. Sizes are worked out before any text is built, so a refused line costs no
 * allocation.
 */
#include "data/validation_report.h"

#include <algorithm>

namespace quillmoor {
namespace {

std::size_t lineSize(std::string_view file, std::string_view path, std::string_view message) {
    // Must agree with what line() builds, because the byte totals add this size and later subtract
    // real string lengths: "a: b: c" is 1 + 2 + 1 + 2 + 1 = 7.
    return file.size() + 2 + (path.empty() ? 0 : path.size() + 2) + message.size();
}

}  // namespace

std::string ValidationReport::line(std::string_view file, std::string_view path,
                                   std::string_view message) {
    std::string out;
    out.reserve(lineSize(file, path, message));
    out.append(file).append(": ");
    if (!path.empty()) out.append(path).append(": ");
    out.append(message);
    return out;
}

void ValidationReport::add(std::vector<std::string>& lines, std::size_t& more, std::size_t& bytes,
                           std::string_view file, std::string_view path, std::string_view message) {
    if (more == 0 && lines.size() < kMaxLines) {
        std::size_t size = lineSize(file, path, message);
        // Compared by subtraction, which cannot wrap while bytes stays within the cap.
        if (size <= kMaxTextBytes - bytes) {
            lines.push_back(line(file, path, message));
            bytes += size;
            return;
        }
    }
    // Once this is above zero, even a short line that would still fit is only counted.
    ++more;
}

void ValidationReport::error(std::string_view file, std::string_view path,
                             std::string_view message) {
    add(errors, moreErrors, errorBytes_, file, path, message);
}

void ValidationReport::warn(std::string_view file, std::string_view path,
                            std::string_view message) {
    add(warnings, moreWarnings, warningBytes_, file, path, message);
}

void ValidationReport::errorFirst(std::string_view file, std::string_view path,
                                  std::string_view message) {
    std::size_t size = lineSize(file, path, message);
    // Tested before the loop below, which would otherwise drop every kept error and still find no
    // room.
    if (size > kMaxTextBytes) {
        // Not even alone would it fit: counted like any line past the cap.
        ++moreErrors;
        return;
    }
    // The latest kept lines give way, so that what is kept stays the lines a
    // player is shown first.
    while (!errors.empty() && (errors.size() >= kMaxLines || size > kMaxTextBytes - errorBytes_)) {
        // The min keeps the unsigned total from wrapping below zero.
        errorBytes_ -= std::min(errorBytes_, errors.back().size());
        errors.pop_back();
        ++moreErrors;
    }
    errors.insert(errors.begin(), line(file, path, message));
    errorBytes_ += size;
}

std::string ValidationReport::toString() const {
    std::string out;
    auto section = [&](const std::vector<std::string>& lines, std::size_t count, const char* what) {
        // count includes lines that were not kept, so a heading can appear with fewer lines
        // beneath it than it states.
        if (count == 0) return;
        if (!out.empty()) out += '\n';
        out += std::to_string(count) + what;
        for (const auto& l : lines)
            out += "\n  " + l;
    };
    section(errors, errorCount(), " error(s):");
    section(warnings, warningCount(), " warning(s):");
    if (moreErrors != 0 || moreWarnings != 0) {
        out += "\n...";
        if (moreErrors != 0) out += ' ' + std::to_string(moreErrors) + " more error(s)";
        if (moreErrors != 0 && moreWarnings != 0) out += " and";
        if (moreWarnings != 0) out += ' ' + std::to_string(moreWarnings) + " more warning(s)";
        out += " not listed";
    }
    return out;
}

}  // namespace quillmoor
