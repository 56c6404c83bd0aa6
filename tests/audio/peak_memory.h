#pragma once

// The most the process's resident memory grew above where it stood when the
// watch began, from Linux's high-water mark, which the watch resets.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace quillmoor::testing {

class PeakMemory {
  public:
    PeakMemory() {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        usable_ = bool(reset);
        start_ = field("VmRSS:");
    }
    // False where the high-water mark cannot be reset (no /proc).
    bool usable() const { return usable_ && start_.has_value(); }
    // Bytes above the start at the highest point since.
    std::int64_t growth() const {
        const std::optional<std::int64_t> peak = field("VmHWM:");
        return peak && start_ ? *peak - *start_ : 0;
    }

  private:
    static std::optional<std::int64_t> field(const std::string& name) {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word) {
            if (word == name) {
                std::int64_t kib = 0;
                status >> kib;
                return kib * 1024;
            }
        }
        return std::nullopt;
    }

    bool usable_ = false;
    std::optional<std::int64_t> start_;
};

}  // namespace quillmoor::testing
