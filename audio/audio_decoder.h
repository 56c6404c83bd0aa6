#pragma once

// Audio files decoded as they are read: WAV (read here), Ogg Vorbis
// (libvorbisfile) and MP3 (libmpg123), each from the file's bytes held in
// memory, and their samples converted to the mixer's output format by SDL's
// audio streams.
//
// Nothing here trusts what a file says of its own length: samples come out a
// block at a time, as far as the file really goes, so that whoever takes them
// can stop at a bound of its own (the effects' room) or keep only a little
// ahead of the listener (music). Every block of input is small enough that
// its conversion stays small too, whatever the file's rate and channels.
//
// A decoder and a converter belong to one thread at a time; nothing in them
// is shared.

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillmoor {

using AudioBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Samples as one decoder gives them: SDL's sample format, interleaved.
struct PcmFormat {
    SDL_AudioFormat sample = AUDIO_S16SYS;
    int channels = 0;
    int rate = 0;
    bool operator==(const PcmFormat&) const = default;
    int frameBytes() const { return int(SDL_AUDIO_BITSIZE(sample) / 8) * channels; }
};

class AudioDecoder {
  public:
    virtual ~AudioDecoder() = default;

    // Decodes the next samples, whole frames of at most capacity bytes, into
    // out, and tells their format (which a chained Ogg file may change from
    // one block to the next). Gives the bytes written; 0 at the end of the
    // file; -1 when the file turns out broken (error() says how).
    virtual std::ptrdiff_t read(std::uint8_t* out, std::size_t capacity, PcmFormat& format) = 0;
    // Back to the first sample; false when that cannot be done.
    virtual bool rewind() = 0;
    // The format of the samples that read gives next, as far as known: what
    // the converter sizes its input blocks by.
    virtual PcmFormat format() const = 0;
    const std::string& error() const { return error_; }

  protected:
    std::string error_;
};

// Opens the file's decoder by its contents (the name's extension is not
// trusted), checks that its first samples decode, and checks an Ogg file's
// pages through to the end: a file cut short fails here, not in the middle of
// play. Null with the reason in error when the file is not one that plays.
std::unique_ptr<AudioDecoder> openAudio(AudioBytes file, std::string& error);

// The channels and rate that the converter gives, always in signed 16-bit
// samples of the machine's byte order (the mixer's format).
struct OutputSpec {
    int rate = 44100;
    int channels = 2;
    int frameBytes() const { return channels * 2; }
};

// A decoder's samples in the output format, in order, and looping back to the
// start at the end of the file when asked, without a gap: the converter keeps
// its state across the loop.
class PcmConverter {
  public:
    PcmConverter(std::unique_ptr<AudioDecoder> decoder, OutputSpec output, bool loop);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Writes whole output frames, at most capacity bytes; gives how many
    // bytes. 0 only when the sound has ended (or failed, when error() is not
    // empty); never 0 while it goes on.
    std::size_t read(std::uint8_t* out, std::size_t capacity);
    const std::string& error() const { return error_; }

  private:
    bool _feed();
    bool _restart(const PcmFormat& format);

    std::unique_ptr<AudioDecoder> decoder_;
    OutputSpec output_;
    bool loop_;
    SDL_AudioStream* stream_ = nullptr;
    PcmFormat streamFormat_;
    std::vector<std::uint8_t> block_;
    // Output of a format that has given way to another, not yet read.
    std::vector<std::uint8_t> carry_;
    // Bytes decoded since the start or the last loop: a file that gives none
    // in a whole pass has ended, looping or not.
    std::uint64_t decodedSincePass_ = 0;
    bool ended_ = false;
    std::string error_;
};

// A whole sound in the output format, for the effects, which are kept
// decoded: decoding stops as soon as the samples pass limit bytes.
struct DecodedSound {
    std::vector<std::uint8_t> pcm;
    bool overLimit = false;
    std::string error;  // when the file does not decode
};
DecodedSound decodeWhole(AudioBytes file, OutputSpec output, std::size_t limit);

}  // namespace quillmoor
