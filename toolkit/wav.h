#pragma once

// WAV files of 16-bit mono samples, as the sound generator writes them and
// the audio tests make them.

#include <cstdint>
#include <span>
#include <vector>

namespace quillmoor::toolkit {

// A RIFF WAVE file of PCM samples, one channel, at rate frames a second.
std::vector<std::uint8_t> encodeWav(std::span<const std::int16_t> samples, int rate);

}  // namespace quillmoor::toolkit
