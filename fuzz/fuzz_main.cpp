// The libFuzzer entry of one target, chosen when the program is built
// (QUILLMOOR_FUZZ_TARGET, a function of fuzz_targets.h).

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quillmoor::fuzz::QUILLMOOR_FUZZ_TARGET({data, size});
    return 0;
}
