/*
 * Turns a WAV, Ogg Vorbis or MP3 file held in memory into PCM at one output rate and channel
 * count. openAudio picks a decoder by the file's first bytes, proves it by decoding a first block
 * and rewinds it. PcmConverter then pulls blocks from the decoder, pushes them through an SDL
 * audio stream and hands out 16-bit frames, looping if asked; decodeWhole runs that to the end
 * under a size bound. The decoders share one contract: read gives a byte count, 0 at the end or a
 * negative value with the error text set, and reports the format with each block because it can
 * change midway.
 */
#include "audio/audio_decoder.h"

#include <SDL.h>
#include <mpg123.h>
// Not the header's ready-made callbacks over stdio files, which go unused.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace quillmoor {

namespace {

// The rates a file may have: beyond them a converter would stretch one input
// frame into thousands, or squeeze thousands into one.
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 8;
// About this many output frames come of one block of input.
constexpr std::int64_t kBlockOutputFrames = 4096;
// WAV codings that only SDL's own reader knows (ADPCM) are decoded whole by
// it, so only a file this small, whose samples take at most four times as
// much, is given to it.
constexpr std::size_t kMaxWholeWavBytes = std::size_t(4) << 20;

// An empty result means the format plays. openWav relies on this refusing 0 channels before it
// divides by the channel count.
std::string formatProblem(int channels, int rate) {
    if (channels < 1 || channels > kMaxChannels)
        return "it has " + std::to_string(channels) + " channels (at most " +
               std::to_string(kMaxChannels) + " play)";
    if (rate < kMinRate || rate > kMaxRate)
        return "its rate of " + std::to_string(rate) + " samples a second is not one that plays";
    return {};
}

// Put together byte by byte, so the pointer needs no alignment and the machine's byte order does
// not matter. The casts come before the shifts because a top byte of 0x80 or more would not fit a
// signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// The file's bytes, read from the front like a file.
struct MemoryFile {
    AudioBytes bytes;
    // Never beyond bytes->size(): read and mp3Seek both keep to that, and the subtraction in read
    // would wrap otherwise.
    std::size_t position = 0;

    // Gives fewer bytes than asked near the end and 0 at the end, which both libraries take as the
    // end of the file.
    std::size_t read(void* out, std::size_t count) {
        const std::size_t left = bytes->size() - position;
        const std::size_t n = std::min(count, left);
        if (n > 0) std::memcpy(out, bytes->data() + position, n);
        position += n;
        return n;
    }
};

// ------------------------------------------------------------------- WAV

enum class WavCoding { pcm, floating, alaw, mulaw };

// G.711 A-law and μ-law bytes to 16-bit samples.
std::int16_t alawSample(std::uint8_t code) {
    // A-law bytes are stored with every other bit flipped; this undoes it. 0xD5 becomes 0x80:
    // segment 0, magnitude 8, sign bit set, so +8.
    code ^= 0x55;
    int magnitude = (code & 0x0f) << 4;
    const int segment = (code & 0x70) >> 4;
    // The 8 puts the sample in the middle of its step; segments above 0 also get their implied
    // leading bit, 0x100. 0xAA becomes 0xFF: 240 + 264 = 504, shifted by 6 to 32256.
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1) magnitude <<= segment - 1;
    return std::int16_t((code & 0x80) ? magnitude : -magnitude);
}
std::int16_t mulawSample(std::uint8_t code) {
    // μ-law bytes are stored inverted. 0x00 becomes 0xFF: (120 + 132) << 7 is 32256, less the bias
    // of 132 is 32124, and the sign bit makes it -32124. 0xFF comes out as 0.
    code = std::uint8_t(~code);
    int magnitude = (((code & 0x0f) << 3) + 0x84) << ((code & 0x70) >> 4);
    magnitude -= 0x84;
    return std::int16_t((code & 0x80) ? -magnitude : magnitude);
}

// PCM, floating point, A-law and μ-law samples, read from the data chunk as
// they are asked for; a data chunk that claims more than the file holds ends
// where the file does.
class WavDecoder final : public AudioDecoder {
  public:
    // container is the bytes one channel's sample takes in the file. The length is cut to whole
    // frames, so 1003 bytes of 16-bit stereo count as 1000; channels and container must not be 0
    // here, which openWav has checked.
    WavDecoder(AudioBytes file, WavCoding coding, int channels, int rate, int container,
               std::size_t start, std::size_t length)
        : file_(std::move(file)),
          coding_(coding),
          container_(container),
          start_(start),
          length_(length - length % std::size_t(channels * container)) {
        format_.channels = channels;
        format_.rate = rate;
        switch (coding_) {
            case WavCoding::pcm:
                // The LSB formats name the file's own byte order, since read copies these samples
                // without swapping them.
                format_.sample = container == 1   ? AUDIO_U8
                                 : container == 2 ? AUDIO_S16LSB
                                                  : AUDIO_S32LSB;  // 24 bits widened
                break;
            case WavCoding::floating:
                format_.sample = AUDIO_F32LSB;  // 64 bits narrowed
                break;
            case WavCoding::alaw:
            case WavCoding::mulaw:
                // In the machine's byte order, unlike the cases above, because read computes these
                // samples as integers and copies them out as they lie in memory.
                format_.sample = AUDIO_S16SYS;
                break;
        }
    }

    std::ptrdiff_t read(std::uint8_t* out, std::size_t capacity, PcmFormat& format) override {
        format = format_;
        const std::size_t inFrame = std::size_t(format_.channels * container_);
        const std::size_t outFrame = std::size_t(format_.frameBytes());
        // Counted in frames because a frame's size in and out can differ: 24-bit stereo takes 6
        // bytes in and 8 out, so a capacity of 16384 gives 2048 frames from 12288 bytes of input.
        // The capacity must hold at least one frame, else the result is 0, which callers take as
        // the end.
        const std::size_t frames = std::min(capacity / outFrame, (length_ - done_) / inFrame);
        const std::uint8_t* in = file_->data() + start_ + done_;
        const std::size_t samples = frames * std::size_t(format_.channels);
        if (coding_ == WavCoding::pcm && container_ != 3) {
            std::memcpy(out, in, frames * inFrame);
        } else if (coding_ == WavCoding::pcm) {
            for (std::size_t i = 0; i < samples; ++i) {
                // The three bytes become the upper ones of a little-endian 32-bit word: 0x123456
                // turns into 0x12345600, which keeps the sign and the loudness relative to full
                // scale.
                out[4 * i] = 0;
                std::memcpy(out + 4 * i + 1, in + 3 * i, 3);
            }
        } else if (coding_ == WavCoding::floating && container_ == 4) {
            std::memcpy(out, in, frames * inFrame);
        } else if (coding_ == WavCoding::floating) {
            for (std::size_t i = 0; i < samples; ++i) {
                // The 64-bit value is built from its highest byte down and the narrowed word is
                // written lowest byte first, so the result is little-endian on any machine, as
                // AUDIO_F32LSB says.
                std::uint64_t bits = 0;
                for (int b = 7; b >= 0; --b)
                    bits = bits << 8 | in[8 * i + std::size_t(b)];
                double value;
                std::memcpy(&value, &bits, 8);
                // Only NaN differs from itself, and it becomes silence. The clamp keeps huge
                // values and infinities out of the narrowing while leaving room for peaks above
                // full scale, which is 1.0.
                const float narrow = value == value ? float(std::clamp(value, -4.0, 4.0)) : 0.0f;
                std::uint32_t word;
                std::memcpy(&word, &narrow, 4);
                for (int b = 0; b < 4; ++b)
                    out[4 * i + std::size_t(b)] = std::uint8_t(word >> (8 * b));
            }
        } else {
            for (std::size_t i = 0; i < samples; ++i) {
                const std::int16_t value =
                    coding_ == WavCoding::alaw ? alawSample(in[i]) : mulawSample(in[i]);
                std::memcpy(out + 2 * i, &value, 2);
            }
        }
        // Counts bytes as the file codes them, while the returned count is of output bytes; the
        // two differ for widened and narrowed samples.
        done_ += frames * inFrame;
        return std::ptrdiff_t(frames * outFrame);
    }

    bool rewind() override {
        done_ = 0;
        return true;
    }
    PcmFormat format() const override { return format_; }

  private:
    AudioBytes file_;
    WavCoding coding_;
    int container_;
    std::size_t start_;
    std::size_t length_;
    // Bytes already read, counted from start_. A multiple of the input frame and never more than
    // length_.
    std::size_t done_ = 0;
    PcmFormat format_;
};

// Samples SDL decoded whole: the WAV codings it alone reads.
class WholeWavDecoder final : public AudioDecoder {
  public:
    // Takes over the buffer SDL allocated and frees it with SDL_FreeWAV, so the object must not be
    // copied. The format has to have passed formatProblem, since its frame size is a divisor here.
    WholeWavDecoder(Uint8* samples, Uint32 length, PcmFormat format)
        : samples_(samples), length_(length - length % Uint32(format.frameBytes())), format_(format) {}
    ~WholeWavDecoder() override { SDL_FreeWAV(samples_); }
    WholeWavDecoder(const WholeWavDecoder&) = delete;
    WholeWavDecoder& operator=(const WholeWavDecoder&) = delete;

    std::ptrdiff_t read(std::uint8_t* out, std::size_t capacity, PcmFormat& format) override {
        format = format_;
        std::size_t n = std::min<std::size_t>(capacity, length_ - done_);
        // A capacity that is no multiple of the frame would otherwise split a frame between two
        // reads.
        n -= n % std::size_t(format_.frameBytes());
        std::memcpy(out, samples_ + done_, n);
        done_ += n;
        return std::ptrdiff_t(n);
    }
    bool rewind() override {
        done_ = 0;
        return true;
    }
    PcmFormat format() const override { return format_; }

  private:
    Uint8* samples_;
    std::size_t length_;
    std::size_t done_ = 0;
    PcmFormat format_;
};

// Finds the format and data chunks in either order, then chooses the decoder by coding tag and
// sample size. Gives null with error set when the file cannot play; the caller has already checked
// the 12-byte RIFF header.
std::unique_ptr<AudioDecoder> openWav(const AudioBytes& file, std::string& error) {
    const std::vector<std::uint8_t>& bytes = *file;
    const std::uint8_t* fmt = nullptr;
    std::uint32_t fmtLength = 0;
    std::size_t dataStart = 0, dataLength = 0;
    bool data = false;
    // Chunks after the RIFF header, each padded to an even length.
    std::uint64_t at = 12;
    // The position has 64 bits, so a chunk claiming nearly 4 GiB cannot wrap it; it just ends the
    // loop. Each turn moves on by at least the 8 bytes of a chunk header.
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::uint64_t length = le32(chunk + 4);
        const std::uint64_t body = at + 8;
        // The format chunk must lie wholly in the file because its fields are read straight from
        // it below. A data chunk may overrun and is clipped instead.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && body + length <= bytes.size()) {
            fmt = bytes.data() + body;
            fmtLength = std::uint32_t(length);
        } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
            data = true;
            dataStart = std::size_t(body);
            dataLength = std::size_t(std::min<std::uint64_t>(length, bytes.size() - body));
        }
        if (fmt && data) break;
        at = body + length + (length & 1);
    }
    // The fields read below reach up to byte 15 of the chunk.
    if (!fmt || fmtLength < 16) {
        error = "the WAV file has no format chunk";
        return nullptr;
    }
    if (!data) {
        error = "the WAV file has no data chunk";
        return nullptr;
    }
    std::uint16_t tag = le16(fmt);
    const int channels = le16(fmt + 2);
    // Capped so that it fits an int; the cap is far above kMaxRate, so formatProblem still refuses
    // such a rate.
    const int rate = int(std::min<std::uint32_t>(le32(fmt + 4), 1u << 30));
    const int blockAlign = le16(fmt + 12);
    const int bits = le16(fmt + 14);
    // In the extensible form the coding's GUID starts at byte 24, and its first two bytes hold the
    // plain tag. The chunk has to be 40 bytes long to contain it.
    if (tag == 0xfffe && fmtLength >= 40) tag = le16(fmt + 24);  // the extensible form's coding
    if (std::string problem = formatProblem(channels, rate); !problem.empty()) {
        error = problem;
        return nullptr;
    }
    // A block of 6 bytes with 2 channels gives 3 bytes a sample. A block of 7 also gives 3, but 3
    // * 2 is not 7, so it counts as not aligned; a block of 0 fails on the bits test.
    const int container = blockAlign / channels;
    const bool aligned = blockAlign == container * channels && bits >= 1 && bits <= container * 8;
    std::optional<WavCoding> coding;
    if (tag == 1 && aligned && container >= 1 && container <= 4) coding = WavCoding::pcm;
    if (tag == 3 && aligned && (container == 4 || container == 8)) coding = WavCoding::floating;
    if (tag == 6 && aligned && container == 1) coding = WavCoding::alaw;
    if (tag == 7 && aligned && container == 1) coding = WavCoding::mulaw;
    if (coding) {
        // Less than one frame: the decoder would round the length down to nothing.
        if (dataLength < std::size_t(blockAlign)) {
            error = "the WAV file holds no samples";
            return nullptr;
        }
        return std::make_unique<WavDecoder>(file, *coding, channels, rate, container, dataStart,
                                            dataLength);
    }
    if (tag == 2 || tag == 0x11) {
        // ADPCM: SDL's reader decodes it whole; a small file only.
        if (bytes.size() > kMaxWholeWavBytes) {
            error = "an ADPCM WAV file larger than " + std::to_string(kMaxWholeWavBytes >> 20) +
                    " MiB does not play";
            return nullptr;
        }
        SDL_AudioSpec spec;
        Uint8* samples = nullptr;
        Uint32 length = 0;
        // The size bound above also makes the cast to int fit.
        SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        // The argument 1 has SDL close the reader itself, whether or not the load succeeds.
        if (!in || !SDL_LoadWAV_RW(in, 1, &spec, &samples, &length)) {
            error = SDL_GetError();
            return nullptr;
        }
        PcmFormat format{spec.format, spec.channels, spec.freq};
        // The samples still belong to this function until WholeWavDecoder takes them, so a refusal
        // has to free them. The format tested is the one SDL decoded to, which need not match the
        // file's header.
        if (std::string problem = formatProblem(format.channels, format.rate);
            !problem.empty() || length < Uint32(format.frameBytes())) {
            SDL_FreeWAV(samples);
            error = problem.empty() ? "the WAV file holds no samples" : problem;
            return nullptr;
        }
        return std::make_unique<WholeWavDecoder>(samples, length, format);
    }
    error = "the WAV file's coding (" + std::to_string(tag) + ", " + std::to_string(bits) +
            " bits) is not one that plays";
    return nullptr;
}

// ------------------------------------------------------------------- Ogg

// An Ogg file is whole pages from start to end, and its last page ends its
// stream. A file cut short (a copy that stopped, a download that broke off)
// ends inside a page or on a page that does not end the stream; it is
// refused rather than played up to the cut, looping with a jump.
std::string oggCutShort(const std::vector<std::uint8_t>& bytes) {
    // Hops from page to page by the lengths in the page headers, decoding nothing. Leaving the
    // loop normally means that the last page ended exactly at the end of the file.
    std::size_t at = 0;
    bool ended = false;
    while (at < bytes.size()) {
        if (bytes.size() - at < 27 || std::memcmp(bytes.data() + at, "OggS", 4) != 0) {
            // Bytes that are no page: a tag after a whole stream is let be.
            if (ended) return {};
            return "the Ogg file is cut short or broken";
        }
        const std::uint8_t* page = bytes.data() + at;
        const std::size_t segments = page[26];
        if (bytes.size() - at < 27 + segments) return "the Ogg file is cut short";
        // A page is a 27-byte header, a table with one length byte per segment, then the segments:
        // two segments of 255 and 10 bytes make 27 + 2 + 265 = 294.
        std::size_t length = 27 + segments;
        for (std::size_t s = 0; s < segments; ++s)
            length += page[27 + s];
        if (bytes.size() - at < length) return "the Ogg file is cut short";
        // Bit 0x04 of the header's flags marks the last page of a stream. It is set anew for each
        // page, so in a file of chained streams the final page decides.
        ended = (page[5] & 0x04) != 0;
        at += length;
    }
    return ended ? std::string() : "the Ogg file is cut short";
}

std::size_t oggRead(void* out, std::size_t size, std::size_t count, void* source) {
    // vorbisfile expects what fread gives, a count of whole items rather than bytes, hence the
    // division below and this guard for it.
    if (size == 0) return 0;
    return static_cast<MemoryFile*>(source)->read(out, size * count) / size;
}

// Read front to back, as a stream: vorbisfile then reads the headers of one
// chained stream at a time, rather than every stream's at the start, and
// trusts no length the file gives.
class VorbisDecoder final : public AudioDecoder {
  public:
    explicit VorbisDecoder(AudioBytes file) : file_{std::move(file)} {}
    ~VorbisDecoder() override {
        if (open_) ov_clear(&vorbis_);
    }
    // Once open, vorbis_ keeps the address of file_ and owns library memory, so a copy would read
    // through the wrong object and free twice.
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // Serves both the first open and rewind. What an earlier open holds is released first, and
    // open_ becomes true again only on success, so ov_clear runs once for each successful open.
    bool open() {
        if (open_) ov_clear(&vorbis_);
        open_ = false;
        file_.position = 0;
        // Without a seek routine vorbisfile treats the source as a stream. No close routine is
        // given either, since the bytes belong to this object.
        const ov_callbacks callbacks{oggRead, nullptr, nullptr, nullptr};
        const int result = ov_open_callbacks(&file_, &vorbis_, nullptr, 0, callbacks);
        if (result != 0) {
            error_ = result == OV_ENOTVORBIS   ? "the Ogg file holds no Vorbis stream"
                     : result == OV_EBADHEADER ? "the Ogg file's Vorbis headers are broken"
                     : result == OV_EVERSION   ? "the Ogg file's Vorbis version is unknown"
                                               : "the Ogg file cannot be read";
            return false;
        }
        open_ = true;
        return _current(format_);
    }

    std::ptrdiff_t read(std::uint8_t* out, std::size_t capacity, PcmFormat& format) override {
        if (!open_) return -1;
        // The arguments 2 and 1 below ask for signed 16-bit samples; with the machine's byte order
        // they match the AUDIO_S16SYS that _current reports.
        const int bigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
        const int length = int(std::min<std::size_t>(capacity, 1 << 20));
        // A gap in the stream (a lost or damaged page) is passed over.
        for (int holes = 0; holes < 64; ++holes) {
            int stream = 0;
            const long n = ov_read(&vorbis_, reinterpret_cast<char*>(out), length, bigEndian, 2, 1,
                                   &stream);
            if (n == OV_HOLE) continue;
            if (n < 0) {
                error_ = "the Ogg file's Vorbis stream is broken";
                return -1;
            }
            // One call never mixes samples of two chained streams, so asking after each block
            // catches the change of rate or channels exactly where it happens. At the end (0) the
            // last format stays.
            if (n > 0 && !_current(format_)) return -1;
            format = format_;
            return std::ptrdiff_t(n);
        }
        error_ = "the Ogg file's Vorbis stream is broken";
        return -1;
    }

    bool rewind() override { return open(); }
    PcmFormat format() const override { return format_; }

  private:
    // The format of the chained stream now playing.
    bool _current(PcmFormat& format) {
        const vorbis_info* info = ov_info(&vorbis_, -1);
        if (!info) {
            error_ = "the Ogg file's Vorbis stream is broken";
            return false;
        }
        // A negative rate becomes 0, which formatProblem then refuses, and a huge one is cut to
        // fit an int.
        const int rate = int(std::clamp<long>(info->rate, 0, 1 << 30));
        if (std::string problem = formatProblem(info->channels, rate); !problem.empty()) {
            error_ = problem;
            return false;
        }
        format = {AUDIO_S16SYS, info->channels, rate};
        return true;
    }

    MemoryFile file_;
    OggVorbis_File vorbis_{};
    bool open_ = false;
    PcmFormat format_;
};

// ------------------------------------------------------------------- MP3

mpg123_ssize_t mp3Read(void* source, void* out, std::size_t count) {
    return mpg123_ssize_t(static_cast<MemoryFile*>(source)->read(out, count));
}

// Follows lseek: the new position, or -1 with the position left alone. In a file of 1000 bytes,
// -128 from the end gives 872. The end itself is allowed, anything beyond it is not, and an
// unknown whence is refused through the base of -1.
off_t mp3Seek(void* source, off_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(source);
    std::int64_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? std::int64_t(file->position)
                        : whence == SEEK_END ? std::int64_t(file->bytes->size())
                                             : -1;
    const std::int64_t target = base + std::int64_t(offset);
    if (base < 0 || target < 0 || target > std::int64_t(file->bytes->size())) return off_t(-1);
    file->position = std::size_t(target);
    return off_t(target);
}

void mp3Library() {
    // Initialises the library once, even when several threads open their first MP3 together.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// 16-bit samples at the file's own rate; gapless where the encoder left its
// delay and padding in the file, so that a loop has no seam. Back to the
// start is a fresh open, which decodes the same samples as the first time.
class Mp3Decoder final : public AudioDecoder {
  public:
    explicit Mp3Decoder(AudioBytes file) : file_{std::move(file)} {}
    ~Mp3Decoder() override {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
    }
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // The handle is made and set up on the first call only; a rewind closes the source and opens
    // it again on the same handle with the same settings.
    bool open() {
        if (!handle_) {
            mp3Library();
            int result = MPG123_OK;
            handle_ = mpg123_new(nullptr, &result);
            if (!handle_) {
                error_ = "the MP3 decoder cannot start";
                return false;
            }
            mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
            // Clears the accepted formats, then allows only signed 16-bit, mono or stereo, at each
            // rate the library supports, so nothing is resampled here.
            mpg123_format_none(handle_);
            const long* rates = nullptr;
            std::size_t count = 0;
            mpg123_rates(&rates, &count);
            for (std::size_t i = 0; i < count; ++i)
                mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO,
                              MPG123_ENC_SIGNED_16);
            mpg123_replace_reader_handle(handle_, mp3Read, mp3Seek, nullptr);
        } else {
            mpg123_close(handle_);
        }
        // The format stays what it was: a reopened file need not announce it
        // again.
        file_.position = 0;
        // Only attaches the source. The format is learnt in read, so format() has 0 channels until
        // the first samples have been decoded.
        if (mpg123_open_handle(handle_, &file_) != MPG123_OK) {
            error_ = "the MP3 file cannot be read";
            return false;
        }
        return true;
    }

    std::ptrdiff_t read(std::uint8_t* out, std::size_t capacity, PcmFormat& format) override {
        // Each turn decodes at least a frame or ends; a file that is nothing
        // but new formats is broken.
        for (int turns = 0; turns < 64; ++turns) {
            std::size_t done = 0;
            const int result = mpg123_read(handle_, out, capacity, &done);
            // The second test covers samples that arrive without a format having been announced to
            // this object: the format is then asked for before they are handed on.
            if (result == MPG123_NEW_FORMAT || (done > 0 && format_.channels == 0)) {
                long rate = 0;
                int channels = 0, encoding = 0;
                if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK ||
                    encoding != MPG123_ENC_SIGNED_16) {
                    error_ = "the MP3 file's samples cannot be read";
                    return -1;
                }
                format_ = {AUDIO_S16SYS, channels, int(rate)};
                if (std::string problem = formatProblem(channels, int(rate)); !problem.empty()) {
                    error_ = problem;
                    return -1;
                }
                // A new format alone carries no samples, and returning 0 would look like the end
                // of the file.
                if (done == 0) continue;
            }
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT && result != MPG123_DONE) {
                const char* why = mpg123_strerror(handle_);
                error_ = std::string("the MP3 file is broken") + (why && *why ? ": " : "") +
                         (why ? why : "");
                return -1;
            }
            if (done > 0 && format_.channels == 0) {
                error_ = "the MP3 file's samples cannot be read";
                return -1;
            }
            // With no format known the frame size can be 0, as when the file ends before any
            // sound; the 1 keeps the remainder defined.
            done -= done % std::size_t(std::max(1, format_.frameBytes()));
            format = format_;
            // The end may come together with the last samples. They are returned first, and the
            // next call gives the 0.
            if (done > 0 || result == MPG123_DONE) return std::ptrdiff_t(done);
        }
        error_ = "the MP3 file is broken";
        return -1;
    }

    bool rewind() override { return open(); }
    PcmFormat format() const override { return format_; }

  private:
    MemoryFile file_;
    mpg123_handle* handle_ = nullptr;
    PcmFormat format_;
};

}  // namespace

// Gives a decoder standing at the first sample, or null with error set. MP3 is the fallback for
// whatever is neither RIFF/WAVE nor Ogg, so unknown files are judged by whether mpg123 gets sound
// out of them.
std::unique_ptr<AudioDecoder> openAudio(AudioBytes file, std::string& error) {
    if (!file || file->empty()) {
        error = "the file is empty";
        return nullptr;
    }
    const std::vector<std::uint8_t>& bytes = *file;
    std::unique_ptr<AudioDecoder> decoder;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        decoder = openWav(file, error);
    } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
        // Walks the whole file's pages before any decoding, so a cut file is refused at once and
        // not when playback reaches the cut.
        error = oggCutShort(bytes);
        if (!error.empty()) return nullptr;
        auto vorbis = std::make_unique<VorbisDecoder>(file);
        if (!vorbis->open()) {
            error = vorbis->error();
            return nullptr;
        }
        decoder = std::move(vorbis);
    } else {
        auto mp3 = std::make_unique<Mp3Decoder>(file);
        if (!mp3->open()) {
            error = mp3->error();
            return nullptr;
        }
        decoder = std::move(mp3);
    }
    if (!decoder) return nullptr;

    // The first samples must come out; then back to the start for the caller.
    std::array<std::uint8_t, 16384> first;
    PcmFormat format;
    // For MP3 this is the first real test, as opening it decodes nothing. It also leaves the
    // format known, which PcmConverter uses to size its first block.
    const std::ptrdiff_t n = decoder->read(first.data(), first.size(), format);
    if (n <= 0) {
        error = n < 0 ? decoder->error() : "not a WAV, Ogg Vorbis or MP3 file that holds sound";
        if (error.empty()) error = "not a WAV, Ogg Vorbis or MP3 file";
        return nullptr;
    }
    if (!decoder->rewind()) {
        error = decoder->error();
        return nullptr;
    }
    return decoder;
}

// ------------------------------------------------------------------- conversion

PcmConverter::PcmConverter(std::unique_ptr<AudioDecoder> decoder, OutputSpec output, bool loop)
    : decoder_(std::move(decoder)), output_(output), loop_(loop) {}

PcmConverter::~PcmConverter() {
    if (stream_) SDL_FreeAudioStream(stream_);
}

// An SDL stream has one input format for life, so a new one is made for the first block and at
// each change of format. The old stream is flushed and emptied into carry_ before it is freed,
// else the tail of the earlier sound would be lost.
bool PcmConverter::_restart(const PcmFormat& format) {
    if (stream_) {
        // What the old stream still holds comes out before the new format's
        // samples.
        SDL_AudioStreamFlush(stream_);
        const int left = SDL_AudioStreamAvailable(stream_);
        if (left > 0) {
            const std::size_t old = carry_.size();
            carry_.resize(old + std::size_t(left));
            const int got = SDL_AudioStreamGet(stream_, carry_.data() + old, left);
            // Shrinks to what was really delivered, so no filler bytes are played as sound.
            carry_.resize(old + std::size_t(std::max(0, got)));
        }
        SDL_FreeAudioStream(stream_);
    }
    stream_ = SDL_NewAudioStream(format.sample, Uint8(format.channels), format.rate, AUDIO_S16SYS,
                                 Uint8(output_.channels), output_.rate);
    streamFormat_ = format;
    if (!stream_) {
        error_ = std::string("the sound cannot be converted: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Moves one block from the decoder into the stream. True does not promise output: a rewind adds
// none, and a resampler may hold samples back, so read() keeps calling until something comes out
// or the end is reached.
bool PcmConverter::_feed() {
    // A block of input whose output is about kBlockOutputFrames frames.
    PcmFormat next = decoder_->format();
    // 1152 frames of 16-bit stereo: 1152 * 2 * 2.
    std::size_t bytes = 4608;  // an MP3 frame, while the format is not known yet
    // From 22050 to 44100 this asks for 4096 * 22050 / 44100 = 2048 frames, or 8192 bytes of
    // 16-bit stereo. From 384000 to 44100 it would be 35666 frames, so the clamp cuts it to 16384;
    // the lower bound of 1 keeps a request from being empty.
    if (next.channels > 0 && next.rate > 0) {
        const std::int64_t frames =
            std::clamp<std::int64_t>(kBlockOutputFrames * next.rate / output_.rate, 1, 16384);
        bytes = std::size_t(frames) * std::size_t(next.frameBytes());
    }
    if (block_.size() < bytes) block_.resize(bytes);

    PcmFormat format;
    const std::ptrdiff_t n = decoder_->read(block_.data(), bytes, format);
    if (n < 0) {
        error_ = decoder_->error().empty() ? "the sound is broken" : decoder_->error();
        return false;
    }
    if (n == 0) {
        // The end of the file: back to its start when looping, unless a
        // whole pass gave nothing.
        if (loop_ && decodedSincePass_ > 0) {
            // Counts afresh for the coming pass: if that one yields nothing, the next end of file
            // falls through to ended_ instead of rewinding forever. The stream is not flushed
            // here, so conversion runs on across the loop's seam.
            decodedSincePass_ = 0;
            if (decoder_->rewind()) return true;
            error_ = decoder_->error();
            return false;
        }
        // Frees the last samples the resampler is holding back; read() collects them before it
        // looks at ended_.
        if (stream_) SDL_AudioStreamFlush(stream_);
        ended_ = true;
        return true;
    }
    decodedSincePass_ += std::uint64_t(n);
    // Must come before the put: the stream would otherwise read the block's bytes in the old
    // format.
    if ((!stream_ || format != streamFormat_) && !_restart(format)) return false;
    if (SDL_AudioStreamPut(stream_, block_.data(), int(n)) != 0) {
        error_ = std::string("the sound cannot be converted: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Gives whole output frames, often fewer than there is room for. 0 means the end, a failure or a
// capacity below one frame, and error() tells a failure apart. Once an error is set, each later
// call gives 0.
std::size_t PcmConverter::read(std::uint8_t* out, std::size_t capacity) {
    const std::size_t frame = std::size_t(output_.frameBytes());
    capacity -= capacity % frame;
    if (capacity == 0 || !error_.empty()) return 0;
    for (;;) {
        // Bytes carried over from a replaced stream are older than anything in the present one, so
        // they go out first.
        if (!carry_.empty()) {
            std::size_t n = std::min(capacity, carry_.size());
            n -= n % frame;
            if (n == 0) {
                carry_.clear();  // a part frame left by a broken stream
                continue;
            }
            std::memcpy(out, carry_.data(), n);
            carry_.erase(carry_.begin(), carry_.begin() + std::ptrdiff_t(n));
            return n;
        }
        if (stream_) {
            // Whole frames only: the stream refuses to give part of one.
            const std::size_t most = std::min<std::size_t>(capacity, (1 << 20) - (1 << 20) % frame);
            const int got = SDL_AudioStreamGet(stream_, out, int(most));
            if (got < 0) {
                error_ = std::string("the sound cannot be converted: ") + SDL_GetError();
                return 0;
            }
            if (got > 0) return std::size_t(got);
        }
        // Tested only after the stream has given nothing, so the tail flushed at the end is still
        // played.
        if (ended_ || !_feed()) return 0;
    }
}

// Three outcomes: the samples, an error text, or overLimit with no samples. In the last two pcm is
// empty, so a sound is never handed on in part.
DecodedSound decodeWhole(AudioBytes file, OutputSpec output, std::size_t limit) {
    DecodedSound sound;
    std::unique_ptr<AudioDecoder> decoder = openAudio(std::move(file), sound.error);
    if (!decoder) return sound;
    PcmConverter converter(std::move(decoder), output, false);
    std::vector<std::uint8_t> block(65536);
    for (;;) {
        const std::size_t n = converter.read(block.data(), block.size());
        if (n == 0) break;
        // The right side is the room left, written so that it cannot wrap. With a limit of 100000
        // and 65536 bytes held, 34464 are left, and another full block is too much; reaching the
        // limit exactly is allowed.
        if (n > limit - std::min(limit, sound.pcm.size())) {
            // Past the bound: stopped here, whatever the file has left.
            sound.pcm = {};
            sound.overLimit = true;
            return sound;
        }
        sound.pcm.insert(sound.pcm.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    }
    // The loop ends on 0 for a failure as well as for the end of the sound, so the converter has
    // to be asked which it was.
    sound.error = converter.error();
    if (!sound.error.empty()) sound.pcm = {};
    return sound;
}

}  // namespace quillmoor
