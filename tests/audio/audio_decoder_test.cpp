#include "audio/audio_decoder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/audio/generated_audio.h"
#include "tests/audio/peak_memory.h"

namespace quillmoor {
namespace {

using testing::AudioFile;

AudioBytes shared(AudioFile file) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(file));
}

std::vector<std::int16_t> samples(const std::vector<std::uint8_t>& pcm) {
    std::vector<std::int16_t> out(pcm.size() / 2);
    std::memcpy(out.data(), pcm.data(), out.size() * 2);
    return out;
}

// Samples of one channel at 8000 a second, converted to the same: what the
// file's coding holds, as 16-bit samples.
TEST(AudioDecoder, WavCodingsDecodeToTheirSamples) {
    struct Case {
        std::string name;
        testing::WavShape shape;
        std::vector<std::uint8_t> data;
        std::vector<std::int16_t> expected;
    };
    auto le = [](std::initializer_list<std::uint64_t> values, int bytes) {
        std::vector<std::uint8_t> out;
        for (std::uint64_t v : values)
            for (int b = 0; b < bytes; ++b)
                out.push_back(std::uint8_t(v >> (8 * b)));
        return out;
    };
    auto floats = [](std::initializer_list<float> values) {
        std::vector<std::uint8_t> out(values.size() * 4);
        std::memcpy(out.data(), values.begin(), out.size());
        return out;
    };
    auto doubles = [](std::initializer_list<double> values) {
        std::vector<std::uint8_t> out(values.size() * 8);
        std::memcpy(out.data(), values.begin(), out.size());
        return out;
    };
    const std::vector<Case> cases = {
        {"unsigned 8 bits", {.bits = 8, .container = 1}, {0x00, 0x80, 0xff}, {-32768, 0, 32512}},
        {"16 bits", {}, le({0x8000, 0, 0x7fff, 0x1234}, 2), {-32768, 0, 32767, 0x1234}},
        {"24 bits",
         {.bits = 24, .container = 3},
         le({0x800000, 0, 0x7fffff, 0x123456}, 3),
         {-32768, 0, 32767, 0x1234}},
        {"32 bits", {.bits = 32, .container = 4}, le({0x80000000, 0, 0x12345678}, 4), {-32768, 0, 0x1234}},
        {"20 bits in 24", {.bits = 20, .container = 3}, le({0x7ffff0}, 3), {32767}},
        {"float", {.tag = 3, .bits = 32, .container = 4}, floats({-1.0f, 0.0f, 1.0f}), {-32767, 0, 32767}},
        {"double", {.tag = 3, .bits = 64, .container = 8}, doubles({-1.0, 0.0, 1.0}), {-32767, 0, 32767}},
        {"A-law", {.tag = 6, .bits = 8, .container = 1}, {0xd5, 0x55, 0x2a, 0xaa}, {8, -8, -32256, 32256}},
        {"mu-law", {.tag = 7, .bits = 8, .container = 1}, {0x00, 0x80, 0xff}, {-32124, 32124, 0}},
        {"extensible PCM", {.tag = 0xfffe, .subTag = 1}, le({0x7fff, 0x8000}, 2), {32767, -32768}},
        {"extensible float",
         {.tag = 0xfffe, .bits = 32, .container = 4, .subTag = 3},
         floats({0.5f}),
         {16383}},
    };
    for (Case c : cases) {
        c.shape.rate = 8000;
        const DecodedSound sound = decodeWhole(shared(testing::wavFile(c.shape, c.data)),
                                               {.rate = 8000, .channels = 1}, 1 << 20);
        EXPECT_EQ(sound.error, "") << c.name;
        const std::vector<std::int16_t> got = samples(sound.pcm);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        // Floating point may round either way.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1) << c.name << " sample " << i;
    }
}

// Broken files are refused when opened, with a reason; files that claim more
// than they hold play what they hold.
TEST(AudioDecoder, BrokenFilesAreRefusedAndShortOnesPlayWhatTheyHold) {
    const AudioFile ogg = testing::oggTone(3.0, 22050, 1, 0.4, 440, 0.2);
    const std::vector<std::size_t> pages = testing::oggPages(ogg);
    ASSERT_GT(pages.size(), 4u);
    const std::vector<std::uint8_t> pcm(2000, 0x10);
    auto garbled = ogg;
    garbled[pages[1] + 30] ^= 0xff;  // the comment header's page no longer checks out
    auto wav = [&](testing::WavShape shape) { return testing::wavFile(shape, pcm); };
    struct Case {
        std::string name;
        AudioFile file;
        std::string error;  // the start of the reason
    };
    const std::vector<Case> broken = {
        {"empty", {}, "the file is empty"},
        {"noise", {'n', 'o', 'i', 's', 'e'}, "not a WAV, Ogg Vorbis or MP3 file"},
        {"Ogg cut inside a page", AudioFile(ogg.begin(), ogg.begin() + pages[3] + 40),
         "the Ogg file is cut short"},
        {"Ogg cut between pages", AudioFile(ogg.begin(), ogg.begin() + pages[3]),
         "the Ogg file is cut short"},
        {"Ogg with a broken header", garbled, "the Ogg file"},
        {"WAV without format", AudioFile{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
         "the WAV file has no format chunk"},
        {"WAV without samples", testing::wavFile({}, {}), "the WAV file holds no samples"},
        {"WAV of no channels", wav({.channels = 0}), "it has 0 channels"},
        {"WAV of nine channels", wav({.channels = 9}), "it has 9 channels"},
        {"WAV of one sample a second", wav({.rate = 1}), "its rate of 1 samples"},
        {"WAV of an unknown coding", wav({.tag = 0x55}), "the WAV file's coding (85, 16 bits)"},
    };
    for (const Case& c : broken) {
        std::string error;
        EXPECT_EQ(openAudio(shared(c.file), error), nullptr) << c.name;
        EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
    }

    // A data chunk that claims more than the file holds, even the most a
    // WAV can claim.
    for (std::int64_t declared : {100'000LL, 0xffffffffLL}) {
        const DecodedSound sound = decodeWhole(shared(wav({.rate = 22050, .declaredData = declared})),
                                               {.rate = 22050, .channels = 1}, 1 << 20);
        EXPECT_EQ(sound.error, "") << declared;
        EXPECT_EQ(sound.pcm, pcm) << declared;
    }
    // Something after an Ogg file's end (a tag) is let be.
    auto tagged = ogg;
    tagged.insert(tagged.end(), {'T', 'A', 'G', '!'});
    const DecodedSound sound = decodeWhole(shared(tagged), {.rate = 22050, .channels = 1}, 1 << 20);
    EXPECT_EQ(sound.error, "");
    EXPECT_FALSE(sound.pcm.empty());
}

// Looping starts again at the first sample with nothing lost or added at the
// seam: at the file's own rate the looped samples are the file's, over and
// over, exactly.
TEST(AudioDecoder, ALoopHasNoSeam) {
    struct Case {
        std::string name;
        AudioFile file;
    };
    const std::vector<Case> cases = {
        {"WAV", testing::squareWav(0.3, 44100)},
        {"Ogg", testing::oggTone(0.3, 44100, 2, 0.2, 300)},
        {"MP3", testing::mp3Tone(0.3)},
    };
    const OutputSpec output{.rate = 44100, .channels = 2};
    for (const Case& c : cases) {
        const DecodedSound once = decodeWhole(shared(c.file), output, 64 << 20);
        ASSERT_EQ(once.error, "") << c.name;
        ASSERT_GT(once.pcm.size(), 20'000u) << c.name;

        std::string error;
        PcmConverter looping(openAudio(shared(c.file), error), output, true);
        std::vector<std::uint8_t> played;
        std::vector<std::uint8_t> block(3000);  // not a divisor of the file's length
        while (played.size() < 3 * once.pcm.size()) {
            const std::size_t n = looping.read(block.data(), block.size());
            ASSERT_GT(n, 0u) << c.name;
            played.insert(played.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
        }
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_TRUE(std::equal(once.pcm.begin(), once.pcm.end(),
                                   played.begin() + std::ptrdiff_t(pass * once.pcm.size())))
                << c.name << " pass " << pass;
        }
    }

    // Converted to another rate, the converter runs on across the seam: the
    // wave goes on without a stretch of silence where the file starts again.
    std::string error;
    PcmConverter resampled(openAudio(shared(testing::squareWav(0.05, 22050)), error), output, true);
    std::vector<std::uint8_t> played(4 * 4410 * 4);  // four passes
    std::size_t filled = 0;
    while (filled < played.size()) {
        const std::size_t n = resampled.read(played.data() + filled, played.size() - filled);
        ASSERT_GT(n, 0u);
        filled += n;
    }
    const std::vector<std::int16_t> wave = samples(played);
    int quiet = 0, longestQuiet = 0;
    // Past the converter's first few samples, which rise from silence.
    for (std::size_t i = 200; i < wave.size(); ++i) {
        quiet = std::abs(wave[i]) < 1000 ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LT(longestQuiet, 8);
}

// An effect's decoding stops at its limit as it goes: a small MP3 that
// decodes for hours, whichever way its header understates that, costs no
// more memory or time than the limit's worth.
TEST(AudioDecoder, DecodingStopsAtTheLimitWhateverTheFileClaims) {
    const testing::Mp3Frames liars[] = {
        // An Xing frame that says the file has ten frames.
        {.rate = 8000, .channels = 1, .kbps = 8, .frames = 50'000, .xingFrames = 10},
        // A first frame at twenty times the bitrate of the rest.
        {.rate = 8000, .channels = 1, .kbps = 8, .frames = 50'000, .firstKbps = 160},
    };
    const OutputSpec output{.rate = 44100, .channels = 2};
    for (const testing::Mp3Frames& shape : liars) {
        const AudioBytes file = shared(testing::mp3Frames(shape));
        EXPECT_LT(file->size(), 4u << 20);  // about 700 MB of samples at the mixer's rate
        testing::PeakMemory peak;
        const DecodedSound sound = decodeWhole(file, output, 16 << 20);
        EXPECT_TRUE(sound.overLimit);
        EXPECT_TRUE(sound.pcm.empty());
        if (peak.usable()) {
            EXPECT_LT(peak.growth(), 96 << 20);
        }
    }
    // A WAV whose samples at the mixer's rate outgrow it.
    const DecodedSound wav =
        decodeWhole(shared(testing::squareWav(1.0, 8000)), output, 100'000);
    EXPECT_TRUE(wav.overLimit);
}

}  // namespace
}  // namespace quillmoor
