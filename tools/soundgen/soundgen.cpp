// Makes the application's sounds from the text tables in sounds/.
//
//   quillmoor_soundgen <sound folder> <output folder> [--preview <png>]
//
// Every .txt file of the folder is read in name order. Outside a sound every
// line is a comment; inside, a line whose first word begins with "#" is one. A sound runs from
// "sound NAME" to "end"; NAME is its path below the output folder without ".wav" (sfx/step,
// music/town). Inside:
//
//   tempo BPM          beats a minute; note lengths are in beats (default 60,
//                      so that a beat is a second)
//   volume V           the whole sound's gain (default 1)
//   loop on            the sound repeats seamlessly (music): it lasts exactly
//                      its notes, which every part must fill alike, and what
//                      rings past the end (a delayed part's tail too) sounds
//                      again at the start; its mix is centred on zero, as
//                      a chip's output was
//   instrument NAME key=value ...
//                      wave=square|triangle|saw|sine|noise|metal (default
//                      square); duty=0.5 (square); attack=0.002 decay=0.1
//                      sustain=0.7 release=0.05 (seconds; sustain a level);
//                      gain=0.5; vibrato=SEMITONES@HZ; arp=SECONDS (one step
//                      of a chord's arpeggio, default 1/60); lowpass=HZ;
//                      bits=N (the wave's levels cut to 2^N); delay=SECONDS
//                      (when the instrument's first note starts)
//   voice INSTRUMENT: NOTES
//                      one part; its notes play one after another, and the
//                      parts of a sound play together. A line beginning with
//                      "&" carries on the part above.
//
// A note is PITCH/LENGTH: C4/1, F#3/0.5, Bb5/0.25 (C4 is middle C), or a
// frequency in hertz (880/0.1); PITCH>PITCH glides from the one to the other
// over the note; PITCH+PITCH+... plays a chord as a fast arpeggio; -/LENGTH is
// a rest. For noise the pitch is how fast the noise changes: high hisses, low
// rumbles. "( ... )*N" repeats what it holds N times; "|" marks a bar and is
// skipped. A part's note cuts the one before short, as on the old sound chips.
//
// The parts are added together and cut off at full scale: keep the gains of
// parts that sound at once (a looping sound's tail included) under 1 in sum.
// Sounds are written as 16-bit mono WAV at 22,050 Hz. Noise comes from a
// fixed shift register, so every build writes the same bytes. --preview also
// draws every sound's waveform, one strip a sound in the order listed, to
// check by eye.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/canvas.h"
#include "toolkit/image.h"
#include "toolkit/png.h"
#include "toolkit/wav.h"

namespace {

namespace fs = std::filesystem;
using quillmoor::toolkit::Canvas;
using quillmoor::toolkit::Color;
using quillmoor::toolkit::Image;

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

enum class Wave { square, triangle, saw, sine, noise, metal };

struct Instrument {
    Wave wave = Wave::square;
    double duty = 0.5;
    double attack = 0.002;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.05;
    double gain = 0.5;
    double vibratoDepth = 0;  // semitones
    double vibratoRate = 0;   // hertz
    double arp = 1.0 / 60;
    double lowpass = 0;  // hertz; 0: none
    int bits = 0;        // 0: none
    double delay = 0;
};

struct Note {
    std::vector<double> pitches;  // hertz; empty for a rest
    double glideTo = 0;           // hertz; 0: no glide
    double beats = 0;
};

struct Voice {
    std::string instrument;
    std::vector<Note> notes;
};

struct Sound {
    std::string name;
    double tempo = 60;
    double volume = 1;
    bool loop = false;
    std::map<std::string, Instrument> instruments;
    std::vector<Voice> voices;
};

[[noreturn]] void fail(const std::string& where, const std::string& why) {
    throw std::runtime_error(where + ": " + why);
}

double number(const std::string& text, const std::string& where) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        fail(where, "not a number: " + text);
    }
    if (used != text.size() || !std::isfinite(value)) fail(where, "not a number: " + text);
    return value;
}

// A note name (C4, F#3, Bb5) or a frequency in hertz.
double pitch(const std::string& text, const std::string& where) {
    if (text.empty()) fail(where, "a note without a pitch");
    const char letter = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G') return number(text, where);
    static const std::map<char, int> semitones = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                  {'G', 7}, {'A', 9}, {'B', 11}};
    int semitone = semitones.at(letter);
    std::size_t at = 1;
    if (at < text.size() && text[at] == '#') {
        ++semitone;
        ++at;
    } else if (at < text.size() && text[at] == 'b') {
        --semitone;
        ++at;
    }
    const int octave = int(number(text.substr(at), where));
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

Note note(const std::string& token, const std::string& where) {
    const std::size_t slash = token.rfind('/');
    if (slash == std::string::npos) fail(where, "a note without a length: " + token);
    Note result;
    result.beats = number(token.substr(slash + 1), where);
    if (result.beats <= 0) fail(where, "a note of no length: " + token);
    const std::string head = token.substr(0, slash);
    if (head == "-") return result;
    std::string from = head;
    if (const std::size_t glide = head.find('>'); glide != std::string::npos) {
        from = head.substr(0, glide);
        result.glideTo = pitch(head.substr(glide + 1), where);
    }
    std::stringstream chord(from);
    for (std::string part; std::getline(chord, part, '+');)
        result.pitches.push_back(pitch(part, where));
    return result;
}

// The notes of a part, with its repeated groups spelled out.
std::vector<Note> notes(const std::string& text, const std::string& where) {
    std::string spaced;
    for (char c : text) {
        if (c == '(') {
            spaced += " ( ";
        } else if (c == ')') {
            spaced += " )";
        } else {
            spaced += c;
        }
    }
    std::vector<std::vector<Note>> stack(1);
    std::stringstream tokens(spaced);
    for (std::string token; tokens >> token;) {
        if (token == "|") continue;
        if (token == "(") {
            stack.emplace_back();
        } else if (token[0] == ')') {
            if (stack.size() < 2) fail(where, "a ) without its (");
            int times = 1;
            if (token.size() > 1) {
                if (token[1] != '*') fail(where, "after ) comes *N: " + token);
                times = int(number(token.substr(2), where));
                if (times < 1 || times > 1000) fail(where, "a repeat out of range: " + token);
            }
            std::vector<Note> group = std::move(stack.back());
            stack.pop_back();
            for (int i = 0; i < times; ++i)
                stack.back().insert(stack.back().end(), group.begin(), group.end());
        } else {
            stack.back().push_back(note(token, where));
        }
    }
    if (stack.size() != 1) fail(where, "a ( without its )");
    return stack.front();
}

Instrument instrument(std::stringstream& settings, const std::string& where) {
    Instrument made;
    for (std::string setting; settings >> setting;) {
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) fail(where, "a setting without =: " + setting);
        const std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
        if (key == "wave") {
            static const std::map<std::string, Wave> waves = {
                {"square", Wave::square}, {"triangle", Wave::triangle}, {"saw", Wave::saw},
                {"sine", Wave::sine},     {"noise", Wave::noise},       {"metal", Wave::metal}};
            auto it = waves.find(value);
            if (it == waves.end()) fail(where, "no such wave: " + value);
            made.wave = it->second;
        } else if (key == "vibrato") {
            const std::size_t at = value.find('@');
            if (at == std::string::npos) fail(where, "vibrato is SEMITONES@HZ");
            made.vibratoDepth = number(value.substr(0, at), where);
            made.vibratoRate = number(value.substr(at + 1), where);
        } else {
            const double v = number(value, where);
            if (key == "duty")
                made.duty = v;
            else if (key == "attack")
                made.attack = v;
            else if (key == "decay")
                made.decay = v;
            else if (key == "sustain")
                made.sustain = v;
            else if (key == "release")
                made.release = v;
            else if (key == "gain")
                made.gain = v;
            else if (key == "arp")
                made.arp = v;
            else if (key == "lowpass")
                made.lowpass = v;
            else if (key == "bits")
                made.bits = int(v);
            else if (key == "delay")
                made.delay = v;
            else
                fail(where, "no such setting: " + key);
        }
    }
    // No clicks: every note eases in and out a little.
    made.attack = std::max(made.attack, 0.001);
    made.release = std::max(made.release, 0.003);
    return made;
}

double beatsOf(const Voice& voice) {
    double beats = 0;
    for (const Note& n : voice.notes)
        beats += n.beats;
    return beats;
}

// A loop lasts exactly its notes, so every part must fill it: a part a beat
// short would leave a gap at each repeat, a bar long would be cut off.
void checkLoop(const Sound& sound) {
    if (!sound.loop) return;
    const double first = beatsOf(sound.voices.front());
    for (std::size_t i = 1; i < sound.voices.size(); ++i) {
        const double beats = beatsOf(sound.voices[i]);
        if (std::abs(beats - first) > 1e-6)
            fail(sound.name, "part " + std::to_string(i + 1) + " lasts " + std::to_string(beats) +
                                 " beats, the first " + std::to_string(first) +
                                 ": the parts of a loop last alike");
    }
}

void readFile(const fs::path& file, std::vector<Sound>& sounds) {
    std::ifstream in(file);
    std::optional<Sound> open;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::string where = file.filename().string() + ":" + std::to_string(lineNumber);
        std::stringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (!open) {
            if (word == "sound") {
                open.emplace();
                if (!(words >> open->name)) fail(where, "a sound without a name");
            }
            continue;  // anything else outside a sound is a comment
        }
        if (word == "end") {
            if (open->voices.empty()) fail(where, open->name + " has no voice");
            checkLoop(*open);
            sounds.push_back(std::move(*open));
            open.reset();
        } else if (word == "tempo" || word == "volume") {
            std::string value;
            words >> value;
            (word == "tempo" ? open->tempo : open->volume) = number(value, where);
            if (open->tempo <= 0) fail(where, "a tempo above 0");
        } else if (word == "loop") {
            std::string value;
            words >> value;
            open->loop = value == "on";
        } else if (word == "instrument") {
            std::string name;
            words >> name;
            open->instruments[name] = instrument(words, where);
        } else if (word == "voice") {
            std::string name;
            words >> name;
            if (name.empty() || name.back() != ':') fail(where, "voice NAME: notes");
            name.pop_back();
            if (!open->instruments.contains(name)) fail(where, "no such instrument: " + name);
            std::string rest;
            std::getline(words, rest);
            open->voices.push_back({name, notes(rest, where)});
        } else if (word == "&") {
            if (open->voices.empty()) fail(where, "& with no voice above");
            std::string rest;
            std::getline(words, rest);
            std::vector<Note> more = notes(rest, where);
            open->voices.back().notes.insert(open->voices.back().notes.end(), more.begin(),
                                             more.end());
        } else {
            fail(where, "unknown line: " + word);
        }
    }
    if (open) fail(file.filename().string(), open->name + " has no end");
}

// One part's oscillator: phase, noise register and filter carry from note to
// note as they would on a sound chip.
struct Oscillator {
    double phase = 0;
    std::uint16_t lfsr = 1;
    double noise = 1;
    double filtered = 0;

    double next(const Instrument& in, double frequency) {
        phase += frequency / kRate;
        const bool wrapped = phase >= 1;
        phase -= std::floor(phase);
        double out = 0;
        switch (in.wave) {
            case Wave::square:
                out = phase < in.duty ? 1 : -1;
                break;
            case Wave::triangle:
                out = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
                break;
            case Wave::saw:
                out = 2 * phase - 1;
                break;
            case Wave::sine:
                out = std::sin(2 * kPi * phase);
                break;
            case Wave::noise:
            case Wave::metal: {
                // Each wrap clocks the register; above the output rate the
                // register is clocked as often as the frequency asks.
                int clocks = wrapped ? 1 : 0;
                if (frequency > kRate) clocks = int(frequency / kRate);
                for (int i = 0; i < clocks; ++i) {
                    const int tap = in.wave == Wave::metal ? 6 : 1;
                    const std::uint16_t bit = ((lfsr ^ (lfsr >> tap)) & 1u);
                    lfsr = std::uint16_t((lfsr >> 1) | (bit << 14));
                    noise = (lfsr & 1u) ? -1 : 1;
                }
                out = noise;
                break;
            }
        }
        if (in.bits > 0) {
            const double levels = std::pow(2.0, in.bits) - 1;
            out = std::round((out + 1) / 2 * levels) / levels * 2 - 1;
        }
        if (in.lowpass > 0) {
            const double alpha = 1 - std::exp(-2 * kPi * in.lowpass / kRate);
            filtered += alpha * (out - filtered);
            out = filtered;
        }
        return out;
    }
};

double envelope(const Instrument& in, double t, double gate) {
    auto held = [&](double at) {
        if (at < in.attack) return at / in.attack;
        if (in.decay <= 0 || at >= in.attack + in.decay) return in.sustain;
        return 1 - (1 - in.sustain) * (at - in.attack) / in.decay;
    };
    if (t < gate) return held(t);
    const double after = t - gate;
    if (after >= in.release) return 0;
    return held(gate) * (1 - after / in.release);
}

// A narrow pulse sits off zero, and in a tune of many such notes the offset
// comes and goes with them, wasting headroom on one side. The old machines'
// output capacitor took it out; so does this gentle high-pass (about 5 Hz,
// far below any note). A loop is filtered twice round, so that its start
// carries on from its end without a step.
void centre(std::vector<double>& samples) {
    const double keep = 1 - 2 * kPi * 5.0 / kRate;
    double lastIn = 0, lastOut = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (double& sample : samples) {
            const double out = sample - lastIn + keep * lastOut;
            lastIn = sample;
            lastOut = out;
            if (pass == 1) sample = out;
        }
    }
}

std::vector<double> render(const Sound& sound) {
    const double beat = 60.0 / sound.tempo;
    std::size_t length = 0;
    for (const Voice& voice : sound.voices) {
        // A loop's delayed part wraps round to its start (an echo), so the
        // delay does not lengthen it.
        const double delay = sound.loop ? 0 : sound.instruments.at(voice.instrument).delay;
        const double seconds = delay + beatsOf(voice) * beat;
        length = std::max(length, std::size_t(std::lround(seconds * kRate)));
    }
    const std::size_t loopLength = length;
    std::vector<double> mix(length, 0.0);
    for (const Voice& voice : sound.voices) {
        const Instrument& in = sound.instruments.at(voice.instrument);
        Oscillator osc;
        double start = in.delay;
        for (std::size_t i = 0; i < voice.notes.size(); ++i) {
            const Note& n = voice.notes[i];
            const double gate = n.beats * beat;
            if (n.pitches.empty()) {
                start += gate;
                continue;
            }
            // Rings through the rests after it, to the part's next note.
            double until = start + gate;
            std::size_t j = i + 1;
            while (j < voice.notes.size() && voice.notes[j].pitches.empty())
                until += voice.notes[j++].beats * beat;
            const bool last = j >= voice.notes.size();
            const double ring =
                last ? gate + in.release : std::min(until - start, gate + in.release);
            const std::size_t first = std::size_t(std::lround(start * kRate));
            const std::size_t count = std::size_t(std::lround(ring * kRate));
            for (std::size_t s = 0; s < count; ++s) {
                const double t = double(s) / kRate;
                double frequency = n.pitches[0];
                if (n.pitches.size() > 1) {
                    frequency = n.pitches[std::size_t(t / in.arp) % n.pitches.size()];
                } else if (n.glideTo > 0) {
                    const double through = std::min(1.0, t / gate);
                    frequency = n.pitches[0] * std::pow(n.glideTo / n.pitches[0], through);
                }
                if (in.vibratoDepth != 0)
                    frequency *= std::pow(
                        2.0, in.vibratoDepth / 12 * std::sin(2 * kPi * in.vibratoRate * t));
                const double value = osc.next(in, frequency) * envelope(in, t, gate) * in.gain;
                std::size_t at = first + s;
                if (sound.loop && loopLength > 0) {
                    at %= loopLength;
                } else if (at >= mix.size()) {
                    mix.resize(at + 1, 0.0);
                }
                mix[at] += value;
            }
            start += gate;
        }
    }
    if (sound.loop) centre(mix);
    for (double& sample : mix)
        sample = std::clamp(sample * sound.volume, -1.0, 1.0);
    return mix;
}

void writeWav(const std::vector<double>& samples, const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::vector<std::int16_t> pcm;
    pcm.reserve(samples.size());
    for (double sample : samples)
        pcm.push_back(std::int16_t(std::lround(sample * 32767)));
    const std::vector<std::uint8_t> bytes = quillmoor::toolkit::encodeWav(pcm, kRate);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// One strip a sound: the envelope of its waveform, a column a few
// milliseconds, on a grid of tenths of a second.
void writePreview(const std::vector<std::pair<std::string, std::vector<double>>>& rendered,
                  const fs::path& path) {
    constexpr int kWidth = 900, kStrip = 48, kMsPerColumn = 2;
    Image image(kWidth, int(rendered.size()) * kStrip);
    Canvas canvas(image);
    canvas.clear(Color::rgb(16, 16, 24));
    for (std::size_t row = 0; row < rendered.size(); ++row) {
        const std::vector<double>& samples = rendered[row].second;
        const double top = double(row) * kStrip;
        canvas.fillRect({0, top, kWidth, kStrip - 2},
                        row % 2 ? Color::rgb(28, 28, 44) : Color::rgb(22, 22, 36));
        for (int x = 0; x < kWidth; x += 100 / kMsPerColumn)
            canvas.fillRect({double(x), top, 1, kStrip - 2}, Color::rgb(50, 50, 70));
        const std::size_t perColumn = kRate * kMsPerColumn / 1000;
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t from = std::size_t(x) * perColumn;
            if (from >= samples.size()) break;
            double low = 0, high = 0;
            for (std::size_t s = from; s < std::min(samples.size(), from + perColumn); ++s) {
                low = std::min(low, samples[s]);
                high = std::max(high, samples[s]);
            }
            const double middle = top + (kStrip - 2) / 2.0, half = (kStrip - 4) / 2.0;
            const double y0 = std::floor(middle - high * half), y1 = std::ceil(middle - low * half);
            canvas.fillRect({double(x), y0, 1, std::max(1.0, y1 - y0)}, Color::rgb(120, 220, 140));
        }
    }
    std::optional<std::vector<std::uint8_t>> bytes = quillmoor::toolkit::encodePng(image);
    if (!bytes) throw std::runtime_error("cannot encode the preview");
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--preview")) {
        std::fprintf(stderr, "usage: %s <sound folder> <output folder> [--preview <png>]\n",
                     argv[0]);
        return 2;
    }
    try {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(argv[1]))
            if (entry.is_regular_file() && entry.path().extension() == ".txt")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<Sound> sounds;
        for (const fs::path& file : files)
            readFile(file, sounds);
        std::vector<std::pair<std::string, std::vector<double>>> rendered;
        for (const Sound& sound : sounds) {
            std::vector<double> samples = render(sound);
            writeWav(samples, fs::path(argv[2]) / (sound.name + ".wav"));
            rendered.emplace_back(sound.name, std::move(samples));
        }
        if (argc == 5) {
            writePreview(rendered, argv[4]);
            for (std::size_t i = 0; i < rendered.size(); ++i) {
                double peak = 0;
                for (double s : rendered[i].second)
                    peak = std::max(peak, std::abs(s));
                std::printf("%2zu %-24s %5.0f ms  peak %.2f\n", i, rendered[i].first.c_str(),
                            1000.0 * double(rendered[i].second.size()) / kRate, peak);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soundgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
