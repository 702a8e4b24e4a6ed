/*
 * Builds small SoundFont 2 files in memory from computed waveforms. MakePreset computes the
 * points, loop and sample rate of one preset, and Build turns the collected presets into the
 * file's record tables and sample data. Each preset gets one instrument and one sample under the
 * same index, with one zone each, which keeps the links between the tables simple. Bytes is the
 * growing buffer beneath all of it; chunks are made by filling an inner buffer first and then
 * wrapping it, so sizes are known when they are written.
 */
#include "tools/sf2gen/SoundFontBuilder.h"

#include "CORVEX/UtilityKit/CxRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Sample points per loop; the sample rate is chosen so one cycle plays key 60 at its own pitch.
constexpr int32 kCycle = 128;
// Valid points kept before and after a loop, as the format asks.
constexpr int32 kGuard = 8;
// About 11 ms at 44100 Hz.
constexpr int32 kNoiseLength = 480;
// Frequency of key 60 in hertz.
constexpr double kMiddleC = 261.6255653005986;
// The format wants 46 zero points behind every sample.
constexpr int32 kSampleTail = 46;

// Generator numbers of the format.
constexpr uint16 kGenReleaseVolEnv = 38;
constexpr uint16 kGenInstrument = 41;
// The format wants this generator last in an instrument zone, as it wants kGenInstrument last in a
// preset zone.
constexpr uint16 kGenSampleId = 53;
constexpr uint16 kGenSampleModes = 54;

constexpr uint32 kRiff = FourCC("RIFF");
constexpr uint32 kList = FourCC("LIST");

// Numbers are stored low byte first, as RIFF files need, whatever the machine's own order.
class Bytes {
public:
    void U8(uint8 v) { data.push_back(v); }
    void U16(uint16 v) {
        U8(uint8(v));
        U8(uint8(v >> 8));
    }
    void U32(uint32 v) {
        U16(uint16(v));
        U16(uint16(v >> 16));
    }
    // Writes the top byte first, unlike U32, so the letters of a code appear in the file in
    // reading order.
    void Code(uint32 code) {
        for (int shift = 24; shift >= 0; shift -= 8)
            U8(uint8(code >> shift));
    }
    // Fills exactly width bytes and always ends in a zero: at width 20 a name is cut after 19
    // characters, and "Sine" is followed by 16 zeros.
    void Name(const std::string& name, size_t width) {
        for (size_t i = 0; i < width; ++i)
            U8(i + 1 < width && i < name.size() ? uint8(name[i]) : 0);
    }
    void Append(const Bytes& other) { data.insert(data.end(), other.data.begin(), other.data.end()); }
    // A chunk around the content, padded to an even length.
    void Chunk(uint32 id, const Bytes& content) {
        Code(id);
        U32(uint32(content.data.size()));
        Append(content);
        // The pad byte is not counted in the size field: five bytes of content give a size of 5
        // and take 14 bytes in all.
        if (content.data.size() % 2 != 0)
            U8(0);
    }
    // The list type is part of the content, so the size covers its four bytes too.
    void List(uint32 type, const Bytes& content) {
        Bytes inner;
        inner.Code(type);
        inner.Append(content);
        Chunk(kList, inner);
    }
    std::vector<uint8> data;
};

int16 ToSample(double value) {
    // Full scale is 30000 rather than 32767, which leaves some headroom; 0.9 becomes 27000.
    return int16(std::lround(std::clamp(value, -1.0, 1.0) * 30000.0));
}

double Wave(TestWaveform waveform, int32 index) {
    const double phase = double(index % kCycle) / kCycle;
    switch (waveform) {
    case TestWaveform::kSine:
        // A cosine, so the very first point is loud: onsets are visible in the first sample.
        return std::cos(2.0 * std::numbers::pi * phase);
    case TestWaveform::kSaw:
        return 1.0 - 2.0 * phase;
    case TestWaveform::kSquare:
        return phase < 0.5 ? 0.8 : -0.8;
    case TestWaveform::kNoise:
    case TestWaveform::kClick:
        // These two are not periodic; MakePreset computes them itself and does not call Wave for
        // them.
        break;
    }
    return 0.0;
}

} // namespace

SoundFontPreset SoundFontBuilder::MakePreset(TestWaveform waveform, const char* name, uint16 bank,
                                             uint16 program) {
    SoundFontPreset preset;
    preset.name = name;
    preset.bank = bank;
    preset.program = program;
    if (waveform == TestWaveform::kClick) {
        // 40 ms of a 1.5 kHz tone dying away fast: heard as a tick at any key.
        constexpr int32 kClickLength = 1764;
        for (int32 i = 0; i < kClickLength; ++i) {
            // Falls to 1/e every 220 points, about 5 ms, so the tone has all but vanished when the
            // sample ends.
            const double decay = std::exp(-double(i) / 220.0);
            preset.samples.push_back(
                ToSample(0.9 * decay * std::sin(2.0 * std::numbers::pi * 1500.0 * i / 44100.0)));
        }
        preset.sampleRate = 44100;
        return preset;
    }
    if (waveform == TestWaveform::kNoise) {
        // A fixed seed gives the same noise on each run. It also resets the generator for whoever
        // draws from it next.
        RanmarSeed(4711, 815);
        preset.samples.push_back(ToSample(0.9));
        for (int32 i = 1; i < kNoiseLength; ++i) {
            const double fade = 1.0 - double(i) / kNoiseLength;
            preset.samples.push_back(ToSample((RanmarUniform() * 2.0 - 1.0) * fade));
        }
        preset.sampleRate = 44100;
        return preset;
    }
    // 8 + 128 + 8 = 144 points. The guards continue the wave: point 136, the loop's end, equals
    // point 8, its start, so the loop closes without a step.
    for (int32 i = 0; i < kGuard + kCycle + kGuard; ++i)
        preset.samples.push_back(ToSample(Wave(waveform, i)));
    preset.loopStart = kGuard;
    preset.loopEnd = kGuard + kCycle;
    // 128 points per cycle times 261.63 Hz gives 33488 Hz.
    preset.sampleRate = uint32(std::lround(kCycle * kMiddleC));
    return preset;
}

std::vector<uint8> SoundFontBuilder::Build(const char* soundFontName) const {
    Bytes info;
    Bytes version;
    // Major version, then minor: 2.01.
    version.U16(2);
    version.U16(1);
    info.Chunk(FourCC("ifil"), version);
    Bytes engine;
    engine.Name("EMU8000", 8);
    info.Chunk(FourCC("isng"), engine);
    Bytes title;
    const std::string name = soundFontName != nullptr ? soundFontName : "Test";
    // Leaves at least one zero and makes the length even: "Test" takes 6 bytes, "QVClick" takes 8.
    title.Name(name, name.size() + 2 - name.size() % 2);
    info.Chunk(FourCC("INAM"), title);

    Bytes samples, phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    // Running generator totals; each zone stores the total so far as the index of its first
    // generator.
    uint16 presetGen = 0, instrumentGen = 0;
    uint32 samplePosition = 0;
    for (size_t i = 0; i < presets.size(); ++i) {
        const SoundFontPreset& preset = presets[i];
        const auto index = uint16(i);
        phdr.Name(preset.name, 20);
        phdr.U16(preset.program);
        phdr.U16(preset.bank);
        phdr.U16(index);
        phdr.U32(0);
        phdr.U32(0);
        phdr.U32(0);
        pbag.U16(presetGen);
        pbag.U16(0);
        pgen.U16(kGenInstrument);
        pgen.U16(index);
        presetGen += 1;

        inst.Name(preset.name, 20);
        inst.U16(index);
        ibag.U16(instrumentGen);
        ibag.U16(0);
        const bool looped = preset.loopEnd > preset.loopStart;
        igen.U16(kGenReleaseVolEnv);
        // The release is in timecents: 2^(-2400 / 1200) is 0.25 seconds.
        igen.U16(uint16(int16(-2400)));
        igen.U16(kGenSampleModes);
        igen.U16(looped ? 1 : 0);
        igen.U16(kGenSampleId);
        igen.U16(index);
        // Must match the number of generators written above: the third instrument starts at 6.
        instrumentGen += 3;

        const uint32 start = samplePosition;
        const uint32 end = start + uint32(preset.samples.size());
        shdr.Name(preset.name, 20);
        shdr.U32(start);
        shdr.U32(end);
        // Loop points count from the start of all sample data, not of this sample. After a first
        // sample of 144 points and its 46 zeros, the second starts at 190 and loops from 198 to
        // 326.
        shdr.U32(looped ? start + preset.loopStart : start);
        shdr.U32(looped ? start + preset.loopEnd : end);
        shdr.U32(preset.sampleRate);
        shdr.U8(preset.rootKey);
        shdr.U8(0);
        shdr.U16(0);
        shdr.U16(1); // mono
        for (int16 sample : preset.samples)
            samples.U16(uint16(sample));
        for (int32 k = 0; k < kSampleTail; ++k)
            samples.U16(0);
        samplePosition = end + kSampleTail;
    }
    // The terminal records.
    phdr.Name("EOP", 20);
    phdr.U16(0);
    phdr.U16(0);
    phdr.U16(uint16(presets.size()));
    phdr.U32(0);
    phdr.U32(0);
    phdr.U32(0);
    // A reader finds where a zone ends from the next record's start, so the terminal records carry
    // the totals: four presets give 4 here and 12 in ibag.
    pbag.U16(presetGen);
    pbag.U16(0);
    // No modulators are used, so the table holds just its terminal record of ten bytes.
    for (int k = 0; k < 10; ++k)
        pmod.U8(0);
    pgen.U32(0);
    inst.Name("EOI", 20);
    inst.U16(uint16(presets.size()));
    ibag.U16(instrumentGen);
    ibag.U16(0);
    for (int k = 0; k < 10; ++k)
        imod.U8(0);
    igen.U32(0);
    shdr.Name("EOS", 20);
    // With the 20 bytes of the name this fills the 46 bytes of a sample header.
    for (int k = 0; k < 26; ++k)
        shdr.U8(0);

    Bytes sampleData;
    sampleData.Chunk(FourCC("smpl"), samples);
    Bytes hydra;
    // The format fixes the order of these nine tables.
    hydra.Chunk(FourCC("phdr"), phdr);
    hydra.Chunk(FourCC("pbag"), pbag);
    hydra.Chunk(FourCC("pmod"), pmod);
    hydra.Chunk(FourCC("pgen"), pgen);
    hydra.Chunk(FourCC("inst"), inst);
    hydra.Chunk(FourCC("ibag"), ibag);
    hydra.Chunk(FourCC("imod"), imod);
    hydra.Chunk(FourCC("igen"), igen);
    hydra.Chunk(FourCC("shdr"), shdr);

    Bytes body;
    body.Code(FourCC("sfbk"));
    body.List(FourCC("INFO"), info);
    body.List(FourCC("sdta"), sampleData);
    body.List(FourCC("pdta"), hydra);
    Bytes file;
    file.Chunk(kRiff, body);
    return file.data;
}

std::vector<uint8> SoundFontBuilder::TestSoundFont() {
    SoundFontBuilder builder;
    builder.AddPreset(MakePreset(TestWaveform::kSine, "Sine", 0, 0));
    builder.AddPreset(MakePreset(TestWaveform::kSaw, "Saw", 0, 1));
    builder.AddPreset(MakePreset(TestWaveform::kSquare, "Square", 0, 2));
    // Bank 128 is where synthesisers commonly look for percussion, so the noise stands in for a
    // drum kit.
    builder.AddPreset(MakePreset(TestWaveform::kNoise, "Noise", 128, 0));
    return builder.Build("Vellatone Test");
}

std::vector<uint8> SoundFontBuilder::ClickSoundFont() {
    SoundFontBuilder builder;
    builder.AddPreset(MakePreset(TestWaveform::kClick, "Click", 0, 0));
    return builder.Build("QVClick");
}
