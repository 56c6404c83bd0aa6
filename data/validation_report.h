#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

// Every problem of one module load, as lines of text in the order they were
// found. Errors make the module unplayable; warnings are only shown.
//
// A hostile module can make millions of problems, so each kind keeps at most
// kMaxLines lines and kMaxTextBytes bytes of text. Past either cap a line is
// only counted (moreErrors, moreWarnings) and its text is dropped, as is the
// text of every later line of its kind: the kept lines are always the first
// ones found. Below the caps nothing is counted apart and the lines are all
// there.
struct ValidationReport {
    static constexpr std::size_t kMaxLines = 10000;
    static constexpr std::size_t kMaxTextBytes = 16u * 1024 * 1024;

    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Lines found past the caps, counted but not kept.
    std::size_t moreErrors = 0;
    std::size_t moreWarnings = 0;

    // "file: path: message", or "file: message" when the path is empty.
    static std::string line(std::string_view file, std::string_view path, std::string_view message);

    void error(std::string_view file, std::string_view path, std::string_view message);
    void warn(std::string_view file, std::string_view path, std::string_view message);
    // An error placed ahead of every error so far: the one a player must see
    // first. At the cap the last kept line makes room for it.
    void errorFirst(std::string_view file, std::string_view path, std::string_view message);

    // Every error and warning found, kept or not.
    std::size_t errorCount() const { return errors.size() + moreErrors; }
    std::size_t warningCount() const { return warnings.size() + moreWarnings; }

    // Whether the next error (or warning) will only be counted. A caller that
    // builds costly text for a line may skip that work and pass empty texts:
    // once full, a kind never looks at a line's text again.
    bool errorsFull() const { return moreErrors != 0 || errors.size() >= kMaxLines; }
    bool warningsFull() const { return moreWarnings != 0 || warnings.size() >= kMaxLines; }

    // The errors under a count line, then the warnings under theirs, each line
    // behind two blanks; the empty text when there is nothing to say. Past the
    // caps the counts are of every line found, and a last line says how many
    // were not kept.
    std::string toString() const;

  private:
    void add(std::vector<std::string>& lines, std::size_t& more, std::size_t& bytes,
             std::string_view file, std::string_view path, std::string_view message);

    // Bytes of text kept in errors and warnings.
    std::size_t errorBytes_ = 0;
    std::size_t warningBytes_ = 0;
};

}  // namespace quillmoor
