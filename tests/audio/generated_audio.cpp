/*
 * Builds complete sound files in memory as byte vectors, in three formats. MP3 needs no encoder: a
 * tone's length becomes a frame count, each frame is sized and appended as zeros, and a bit writer
 * then sets the header, side information and a few coded bits in place. Ogg Vorbis runs the usual
 * libvorbisenc pipeline, where blocks become packets and packets become pages, and the pages are
 * copied out as they appear. WAV is appended field by field in little-endian order, with the outer
 * size filled in last. A separate walk over Ogg page headers finds where each page starts.
 */
#include "tests/audio/generated_audio.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "toolkit/wav.h"

namespace quillmoor::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bits written most significant first, as MPEG audio wants them.
class BitWriter {
  public:
    // The buffer is borrowed and its length is not known here. It must be zeroed beforehand, since
    // put() sets bits but does not clear them.
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    // Writes the low bits of value and moves on by that many, across byte borders where needed.
    // After the 11 sync bits, put(3, 2) sets bits 11 and 12 of the stream, which are masks 0x10
    // and 0x08 of the second byte.
    void put(std::uint32_t value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            if ((value >> b) & 1) out_[position_ / 8] |= std::uint8_t(0x80 >> (position_ % 8));
            ++position_;
        }
    }
    int position() const { return position_; }

  private:
    std::uint8_t* out_;
    int position_ = 0;
};

// Everything about a frame that follows from the sample rate alone. In id, 3 stands for MPEG-1, 2
// for MPEG-2 and 0 for MPEG-2.5.
struct MpegVersion {
    int id;          // the header's two version bits
    int rateIndex;   // the header's two rate bits
    bool lsf;        // MPEG-2 or 2.5: one granule a frame, half the samples
};

// Halving a rate keeps its rate index and changes the version: 44100, 22050 and 11025 all have
// index 0. The order within a version is the header's, not ascending.
MpegVersion mpegVersion(int rate) {
    switch (rate) {
        case 44100: return {3, 0, false};
        case 48000: return {3, 1, false};
        case 32000: return {3, 2, false};
        case 22050: return {2, 0, true};
        case 24000: return {2, 1, true};
        case 16000: return {2, 2, true};
        case 11025: return {0, 0, true};
        case 12000: return {0, 1, true};
        case 8000: return {0, 2, true};
    }
    // Both mp3FrameSamples() and mp3Frames() come through here first, so an unlisted rate throws
    // before any byte is written.
    throw std::invalid_argument("no MPEG rate " + std::to_string(rate));
}

// The place in the table is the header's four-bit code, so 128 kbit/s is 9 for MPEG-1 but 12 for
// the lower rates.
int bitrateIndex(bool lsf, int kbps) {
    static const int mpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Code 0 means free format in the header, so the search starts at 1 and a bitrate of 0 throws
    // like any unlisted one.
    for (int i = 1; i < 15; ++i)
        if ((lsf ? mpeg2 : mpeg1)[i] == kbps) return i;
    throw std::invalid_argument("no MPEG bitrate " + std::to_string(kbps));
}

// One frame of length bytes at the given place of out: the header, and side
// information whose every granule holds one spectral line of magnitude 1 (a
// quadruple of the count1 region, Huffman table B) unless silent.
void mp3Frame(std::uint8_t* out, const MpegVersion& version, int kbpsIndex, bool padding,
              int channels, bool silent) {
    // The fields below add up to 32 bits, so the side information can start at out + 4. For MPEG-1
    // the first two bytes come out as 0xff 0xfb.
    BitWriter header(out);
    header.put(0x7ff, 11);
    header.put(std::uint32_t(version.id), 2);
    header.put(1, 2);  // layer III
    // A set bit means there is no checksum. Clearing it would put two CRC bytes between the header
    // and the side information.
    header.put(1, 1);  // no CRC
    header.put(std::uint32_t(kbpsIndex), 4);
    header.put(std::uint32_t(version.rateIndex), 2);
    header.put(padding ? 1 : 0, 1);
    header.put(0, 1);
    header.put(channels == 1 ? 3 : 0, 2);  // mono, or plain stereo
    header.put(0, 2);
    header.put(0, 1);
    header.put(1, 1);
    header.put(0, 2);

    const int granules = version.lsf ? 1 : 2;
    // These sizes must agree with the bits put below. MPEG-1 stereo has 9 + 3 + 8 shared bits and
    // 59 for each of four granule-channel pairs, 256 bits or 32 bytes. A field of the wrong width
    // would shift everything after it.
    const int sideBytes = version.lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
    // Lines 0 to 7 zero (two quadruples coded 1111), then line 8 at +1
    // (quadruple 1000 coded 0111, its sign bit 0).
    const int lineBits = 4 + 4 + 4 + 1;
    BitWriter side(out + 4);
    // A zero offset means that no frame borrows bits from the ones before it, so each can be
    // decoded by itself.
    side.put(0, version.lsf ? 8 : 9);  // main data begins in this frame
    side.put(0, version.lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3));
    if (!version.lsf) side.put(0, 4 * channels);  // no scale factors shared
    for (int g = 0; g < granules; ++g) {
        for (int c = 0; c < channels; ++c) {
            // The scale factors take no bits, so this length is just the 13 Huffman bits, or
            // nothing in a silent frame.
            side.put(silent ? 0 : std::uint32_t(lineBits), 12);  // part2_3_length
            side.put(0, 9);                                      // big_values
            side.put(silent ? 0 : 202, 8);                       // global gain
            side.put(0, version.lsf ? 9 : 4);                    // no scale factors
            side.put(0, 1);                                      // long blocks
            side.put(0, 15);                                     // table_select
            side.put(0, 4);                                      // region0_count
            side.put(0, 3);                                      // region1_count
            if (!version.lsf) side.put(0, 1);                    // preflag
            side.put(0, 1);                                      // scalefac_scale
            // Table B codes every quadruple in exactly four bits, which is what makes lineBits a
            // fixed sum.
            side.put(1, 1);                                      // count1 table B
        }
    }
    // Zero part lengths already describe silence, and the rest of the frame keeps the zeros it was
    // created with.
    if (silent) return;
    BitWriter main(out + 4 + sideBytes);
    // Same order as the side information, granule outside and channel inside. The 13-bit pieces
    // follow each other without byte alignment.
    for (int g = 0; g < granules; ++g) {
        for (int c = 0; c < channels; ++c) {
            main.put(0xf, 4);
            main.put(0xf, 4);
            main.put(0x7, 4);
            main.put(0, 1);
        }
    }
}

}  // namespace

int mp3FrameSamples(int rate) {
    return mpegVersion(rate).lsf ? 576 : 1152;
}

AudioFile mp3Frames(const Mp3Frames& shape) {
    const MpegVersion version = mpegVersion(shape.rate);
    // Samples per frame divided by 8 bits: 1152 / 8 or 576 / 8.
    const int slot = version.lsf ? 72 : 144;  // bytes per frame per bit a second, times rate
    AudioFile out;
    auto frame = [&](int kbps, long index, bool silent) {
        // Padding spreads the fraction of a byte over the frames.
        const std::int64_t bits = std::int64_t(slot) * kbps * 1000;
        // The whole bytes in a frame. At 44100 Hz and 128 kbit/s that is 18432000 / 44100 = 417,
        // with about 0.96 of a byte left over.
        const std::int64_t base = bits / shape.rate;
        // Compares the running totals at this frame's end and start. In the 44100 Hz example frame
        // 0 ends at 417 and stays unpadded, while frame 1 ends at 835 and so takes 418 bytes. At
        // 48000 Hz a frame is exactly 384 bytes and is not padded.
        const bool padding = (bits * (index + 1)) / shape.rate - (bits * index) / shape.rate > base;
        const std::size_t length = std::size_t(base + (padding ? 1 : 0));
        const std::size_t at = out.size();
        // The new bytes must be zero for BitWriter. Resizing may move the buffer, so the lambda
        // returns an offset and takes the pointer only afterwards.
        out.resize(at + length, 0);
        mp3Frame(out.data() + at, version, bitrateIndex(version.lsf, kbps), padding,
                 shape.channels, silent);
        return at;
    };
    if (shape.xingFrames > 0) {
        // The frame is silent so that its main data area is free for the tag, which goes right
        // after the side information.
        const std::size_t at = frame(shape.kbps, 0, true);
        const int sideBytes =
            version.lsf ? (shape.channels == 1 ? 9 : 17) : (shape.channels == 1 ? 17 : 32);
        std::uint8_t* tag = out.data() + at + 4 + sideBytes;
        std::memcpy(tag, "Xing", 4);
        // The lowest bit of a four-byte big-endian flags field.
        tag[7] = 1;  // the frame count is given
        // The count is big-endian too: 1000 is stored as 00 00 03 e8. It is the claimed number and
        // need not match the frames that follow.
        for (int b = 0; b < 4; ++b)
            tag[8 + b] = std::uint8_t(shape.xingFrames >> (8 * (3 - b)));
    }
    for (long i = 0; i < shape.frames; ++i)
        frame(i == 0 && shape.firstKbps > 0 ? shape.firstKbps : shape.kbps, i, false);
    return out;
}

AudioFile mp3Tone(double seconds, int rate, int channels, int kbps) {
    // Rounding up makes the tone at least as long as asked. One second at 44100 Hz needs 38.28
    // frames and gets 39.
    return mp3Frames({.rate = rate,
                      .channels = channels,
                      .kbps = kbps,
                      .frames = long(std::ceil(seconds * rate / mp3FrameSamples(rate)))});
}

AudioFile oggTone(double seconds, int rate, int channels, double quality, double frequency,
                  double noise) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Only info exists at this point, so it is all there is to release before throwing.
    if (vorbis_encode_init_vbr(&info, channels, rate, float(quality)) != 0) {
        vorbis_info_clear(&info);
        throw std::invalid_argument("vorbisenc refuses the shape");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number, like the fixed noise seed below, keeps the output from varying
    // between runs.
    ogg_stream_init(&stream, 0x51ee);

    AudioFile out;
    // Copies at once, because a page points into the stream's own buffers, which later stream
    // calls reuse.
    auto write = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces the headers out even though they do not fill a page, so the audio starts on
    // a new page as Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        write(page);

    const long total = long(seconds * rate);
    auto drain = [&] {
        // One write may complete several blocks or none. Each block passes through the bitrate
        // manager, which hands over the packets; hence the null packet given to vorbis_analysis().
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    write(page);
            }
        }
    };
    std::uint32_t seed = 12345;
    for (long done = 0; done < total;) {
        // Feeds the encoder in pieces: 10000 samples go in as 4096, 4096 and 1808.
        const int n = int(std::min<long>(4096, total - done));
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int i = 0; i < n; ++i) {
            // The sample number counts from the start of the file, so the sine runs on smoothly
            // from one piece to the next.
            const double tone = 0.5 * std::sin(2 * kPi * frequency * double(done + i) / double(rate));
            for (int c = 0; c < channels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // The top 24 bits of the seed become a number from 0 up to 1, shifted to centre on
                // zero. A noise of 0.2 thus swings between -0.1 and 0.1, drawn separately for each
                // channel.
                const double hiss = noise * (double(seed >> 8) / double(1 << 24) - 0.5);
                buffer[c][i] = float(tone + hiss);
            }
        }
        vorbis_analysis_wrote(&dsp, n);
        drain();
        done += n;
    }
    // Writing zero samples marks the end of the stream. The encoder then releases its last blocks,
    // and the flush below writes the page they leave part filled.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        write(page);

    // Teardown runs opposite to setup: the block and the encoder state refer to info, so it goes
    // last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

AudioFile wavFile(const WavShape& shape, const std::vector<std::uint8_t>& data) {
    AudioFile out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint32_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(t[i]));
    };
    const bool extensible = shape.tag == 0xfffe;
    tag("RIFF");
    u32(0);  // set below
    tag("WAVE");
    tag("fmt ");
    // The extensible chunk is the 16 plain bytes, a two-byte size and the 22 bytes which that size
    // announces.
    u32(extensible ? 40 : 16);
    u16(std::uint32_t(shape.tag));
    u16(std::uint32_t(shape.channels));
    u32(std::uint32_t(shape.rate));
    u32(std::uint32_t(shape.rate * shape.channels * shape.container));
    u16(std::uint32_t(shape.channels * shape.container));
    u16(std::uint32_t(shape.bits));
    if (extensible) {
        u16(22);
        u16(std::uint32_t(shape.bits));
        u32(0);
        // The coding takes the first two bytes of the 16-byte sub-format GUID.
        u16(std::uint32_t(shape.subTag));
        // The rest of the sub-format's GUID.
        static const std::uint8_t guid[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        out.insert(out.end(), std::begin(guid), std::end(guid));
    }
    tag("data");
    // Any value from 0 up is written as declared, even when it disagrees with the bytes appended
    // next.
    u32(shape.declaredData >= 0 ? std::uint32_t(shape.declaredData) : std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Counts the real bytes after the first eight, whatever the data chunk declares. Plain format
    // with 100 data bytes gives 136.
    const std::uint32_t riff = std::uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + std::size_t(i)] = std::uint8_t(riff >> (8 * i));
    return out;
}

AudioFile squareWav(double seconds, int rate, int amplitude) {
    std::vector<std::int16_t> samples(std::size_t(seconds * rate));
    // The sign flips every 25 samples, so a period is 50 samples: 441 Hz at the default rate,
    // twice that at 44100.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i / 25) % 2 ? amplitude : -amplitude);
    return toolkit::encodeWav(samples, rate);
}

std::vector<std::size_t> oggPages(const AudioFile& file) {
    std::vector<std::size_t> pages;
    std::size_t at = 0;
    // A page has 27 fixed bytes, the last of which counts its segments. The walk ends at the first
    // place that does not begin a page and does not search further on.
    while (at + 27 <= file.size() && std::memcmp(file.data() + at, "OggS", 4) == 0) {
        pages.push_back(at);
        const std::size_t segments = file[at + 26];
        std::size_t length = 27 + segments;
        // The page's length is its header, its segment table and the sum of that table. Segments
        // of 255 and 10 give 27 + 2 + 265 = 294. The bound keeps a table cut off by the file's end
        // from being read past it.
        for (std::size_t s = 0; s < segments && at + 27 + s < file.size(); ++s)
            length += file[at + 27 + s];
        at += length;
    }
    return pages;
}

}  // namespace quillmoor::testing
