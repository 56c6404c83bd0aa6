#pragma once

// Audio files made on the spot for the audio tests and benchmarks, so that
// none of any length need be kept in the sources: Ogg Vorbis through
// libvorbisenc, MP3 frame by frame (each frame's one spectral line makes a
// steady buzz; no encoder is needed for that), WAV of any coding, and files
// that are broken or lie in the ways found in the wild.

#include <cstdint>
#include <string>
#include <vector>

namespace quillmoor::testing {

using AudioFile = std::vector<std::uint8_t>;

// A sine tone of the given length, rate and channels, with white noise of
// the given amplitude over it (which the encoder spends its bits on, as on
// music), in Ogg Vorbis at a quality from -0.1 to 1.0.
AudioFile oggTone(double seconds, int rate, int channels, double quality = 0.4,
                  double frequency = 440, double noise = 0);

// MPEG audio layer III frames at a constant bitrate (kbit/s). MPEG-1 rates
// (32000, 44100, 48000), MPEG-2 (16000, 22050, 24000) and MPEG-2.5 (8000,
// 11025, 12000) are all allowed; so are 1 or 2 channels. The file begins with
// an Xing frame when xingFrames is above 0, claiming that many frames.
struct Mp3Frames {
    int rate = 44100;
    int channels = 2;
    int kbps = 128;
    long frames = 0;
    long xingFrames = 0;
    // The first frame (after any Xing frame) at this bitrate instead: what a
    // player that takes the length from the first frame is misled by.
    int firstKbps = 0;
};
AudioFile mp3Frames(const Mp3Frames& shape);
// Frames of the given shape that last about seconds.
AudioFile mp3Tone(double seconds, int rate = 44100, int channels = 2, int kbps = 128);
// Samples per MP3 frame at the rate.
int mp3FrameSamples(int rate);

// A RIFF WAVE file: the format chunk as given (tag 0xfffe writes the
// extensible form with the coding in its sub-format), then the data chunk,
// whose declared length may differ from the bytes it holds.
struct WavShape {
    int tag = 1;
    int channels = 1;
    int rate = 44100;
    int bits = 16;
    int container = 2;  // bytes per sample
    int subTag = 1;     // the coding, for tag 0xfffe
    std::int64_t declaredData = -1;  // -1: the data's own length
};
AudioFile wavFile(const WavShape& shape, const std::vector<std::uint8_t>& data);
// 16-bit mono PCM at the rate: a square wave.
AudioFile squareWav(double seconds, int rate = 22050, int amplitude = 16000);

// The positions (byte offsets) of the Ogg pages of a file.
std::vector<std::size_t> oggPages(const AudioFile& file);

}  // namespace quillmoor::testing
