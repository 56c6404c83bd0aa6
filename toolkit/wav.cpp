/*
 * Builds a whole WAV file in memory: a 44-byte header with sizes taken from the sample count, then
 * the samples, low byte first.
 */
#include "toolkit/wav.h"

namespace quillmoor::toolkit {

std::vector<std::uint8_t> encodeWav(std::span<const std::int16_t> samples, int rate) {
    std::vector<std::uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const std::uint32_t data = std::uint32_t(samples.size() * 2);
    tag("RIFF");
    // Counts the bytes after this field: 100 samples make 200 data bytes, so 236 here and 244 in
    // all.
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // one channel
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate) * 2);  // bytes a second
    u16(2);                        // bytes a frame
    u16(16);
    tag("data");
    u32(data);
    // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
    for (std::int16_t sample : samples)
        u16(std::uint16_t(sample));
    return out;
}

}  // namespace quillmoor::toolkit
