/*
 * Builds small WAVE and AIFF files in memory, writes them to a temporary folder and checks what
 * PhraseDefinition makes of them: frames, length in ticks, peaks, name and collected error
 * messages. The engine's sample rate and the load error text belong to the PhraseDefinition class
 * and not to one clip, so the fixture sets the rate, clears the text around each test and puts the
 * old rate back. Further tests feed samples from memory and mix clips into buffers. The last two
 * tests need no fixture, since they call the conversion functions directly and pass in formats and
 * rates.
 */
#include "BaseClasses/Core/SoundFileTestSupport.h"
#include "BaseClasses/Core/SoundFormat.h"
#include "BaseClasses/Phrases/AudioSampleConversion.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The engine's rate for one test.
class ScopedEngineRate {
public:
    // The old rate is read in the initializer list, which runs before the body sets the new one;
    // reading it later would save the test's own rate.
    explicit ScopedEngineRate(int32 rate) : previous_(PhraseDefinition::EngineSampleRate()) {
        PhraseDefinition::SetEngineSampleRate(rate);
    }
    ~ScopedEngineRate() { PhraseDefinition::SetEngineSampleRate(previous_); }

private:
    int32 previous_;
};

// Integer samples (already at the file's depth) as a WAVE or AIFF file.
std::vector<uint8> WaveBytes(int32 channels, int32 bits, int32 rate, const std::vector<int32>& values,
                             int32 encoding = 1, int32 claimedDataBytes = -1) {
    // Bytes per sample; the values must already fit the depth, as the loop below keeps only their
    // low bytes.
    const int32 width = bits / 8;
    ByteWriter data;
    for (int32 v : values) {
        // Low byte first, as RIFF wants: -32768 at 16 bits becomes 0x00, 0x80.
        for (int32 b = 0; b < width; ++b)
            data.Byte(uint32(v) >> (8 * b));
    }
    ByteWriter fmt;
    fmt.Text("fmt ").Le32(16).Le16(uint32(encoding)).Le16(uint32(channels)).Le32(uint32(rate));
    fmt.Le32(uint32(rate * channels * width)).Le16(uint32(channels * width)).Le16(uint32(bits));
    ByteWriter chunk;
    // A claimed size of zero or more replaces the true one in the header only, and the bytes that
    // follow stay the same. That lets a test declare more data than it writes.
    chunk.Text("data").Le32(claimedDataBytes >= 0 ? uint32(claimedDataBytes) : uint32(data.bytes.size()));
    chunk.bytes.insert(chunk.bytes.end(), data.bytes.begin(), data.bytes.end());
    // RIFF chunks start on even offsets, so odd data gets a pad byte that the size above does not
    // count. Three mono 24-bit samples are 9 bytes and need one.
    if (data.bytes.size() % 2 != 0)
        chunk.Byte(0);
    return Container("RIFF", "WAVE", {fmt.bytes, chunk.bytes}, false);
}

// Writes a rate as the 80-bit float that AIFF uses: a 16-bit exponent biased by 16383, then a
// 64-bit mantissa whose top bit is an explicit one. For 48000 the highest set bit is 15, so the
// exponent is 16398 and the mantissa is 48000 shifted left by 48.
void Extended80(ByteWriter& out, uint32 rate) {
    int32 top = 31;
    while (top > 0 && (rate & (1u << top)) == 0)
        --top;
    out.Be16(uint32(16383 + top));
    const uint64 mantissa = uint64(rate) << (63 - top);
    out.Be32(uint32(mantissa >> 32)).Be32(uint32(mantissa));
}

// The big-endian counterpart of WaveBytes. The number of values must be a multiple of the
// channels, because COMM stores whole frames and the division drops a remainder.
std::vector<uint8> AiffBytes(int32 channels, int32 bits, int32 rate, const std::vector<int32>& values) {
    const int32 width = bits / 8;
    ByteWriter comm;
    comm.Text("COMM").Be32(18).Be16(uint32(channels)).Be32(uint32(values.size() / size_t(channels)));
    comm.Be16(uint32(bits));
    Extended80(comm, uint32(rate));
    ByteWriter ssnd;
    // The 8 extra bytes in the size are the two zero fields, offset and block size, that stand
    // before the samples.
    ssnd.Text("SSND").Be32(uint32(8 + values.size() * size_t(width))).Be32(0).Be32(0);
    for (int32 v : values) {
        // High byte first, so 0x0102 is stored as 0x01, 0x02; a reader that mixed up the orders
        // would give 513 instead of 258.
        for (int32 b = width - 1; b >= 0; --b)
            ssnd.Byte(uint32(v) >> (8 * b));
    }
    if (ssnd.bytes.size() % 2 != 0)
        ssnd.Byte(0);
    return Container("FORM", "AIFF", {comm.bytes, ssnd.bytes}, true);
}

class AudioPhraseTest : public ::testing::Test {
protected:
    // Messages add up across loads, so text left by an earlier test would break the exact
    // comparisons here.
    void SetUp() override { PhraseDefinition::ClearLoadErrorText(); }
    void TearDown() override { PhraseDefinition::ClearLoadErrorText(); }

    // Returns the full path, which the tests also expect to find inside the error messages. The
    // check is an EXPECT because gtest's ASSERT macros return without a value and do not compile
    // in a function that returns a string.
    std::string Write(const char* name, const std::vector<uint8>& bytes) {
        const std::string path = folder.Path() + "/" + name;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    TempFolder folder;
    // Built before each test body and destroyed after it, so every test of the fixture runs at
    // 48000 unless it changes the rate itself.
    ScopedEngineRate rate{48000};
};

std::vector<int32> Sine(int32 frames, double frequency, int32 rate, double amplitude) {
    std::vector<int32> values;
    for (int32 i = 0; i < frames; ++i)
        values.push_back(int32(std::lround(amplitude * std::sin(2.0 * kPi * frequency * i / rate))));
    return values;
}

// The frequency of a channel by its rising zero crossings, interpolated between samples.
double MeasuredFrequency(const PhraseDefinition& clip, int32 channel, int32 rate) {
    const int32 stride = clip.channels;
    const float* s = clip.samples.get();
    double first = -1.0;
    double last = -1.0;
    int32 crossings = 0;
    // The resampler's filter settles in the first and last few hundred samples.
    for (int32 i = 500; i + 1 < clip.frames - 500; ++i) {
        // Samples are interleaved, so a channel's neighbour in time lies one stride further on.
        const float a = s[i * stride + channel];
        const float b = s[(i + 1) * stride + channel];
        // Taking zero only on the right-hand side counts a sample of exactly 0 once and not in two
        // successive pairs.
        if (a < 0.0f && b >= 0.0f) {
            // The straight line between the two samples gives the fraction: a = -0.25 and b = 0.75
            // put the crossing at i + 0.25.
            const double at = i + double(-a) / double(b - a);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    // The first crossing only starts the span, so the count equals the whole periods between first
    // and last. With fewer than two crossings there is no span to divide by, and 0 makes the
    // caller's comparison fail.
    return crossings > 0 ? crossings * double(rate) / (last - first) : 0.0;
}

TEST_F(AudioPhraseTest, WaveAtTheEngineRateLoadsAsStored) {
    std::vector<int32> values;
    for (int32 i = 0; i < 96000; ++i) {
        // The cast wraps once the ramp passes 32767, giving a sawtooth over the 16-bit range; the
        // first value is -20000.
        values.push_back(int16(i * 3 - 20000));
        // The right channel is at full scale except in frame 5, whose right sample has index 5 * 2
        // + 1 = 11 and is checked below.
        values.push_back(i == 5 ? -32768 : 32767);
    }
    PhraseDefinition clip;
    // A note put in beforehand shows that loading audio clears the notes.
    clip.AddNote(PhraseNote(0, 256, 60, 100));
    ASSERT_EQ(clip.SetAudioFile(Write("clip.wav", WaveBytes(2, 16, 48000, values)).c_str(), 120.0f), 0);
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.frames, 96000);
    // 96000 frames at 48000 are 2 seconds, or 4 beats of 256 ticks.
    EXPECT_EQ(clip.length, 1024) << "four beats at 120 per minute";
    EXPECT_EQ(clip.flags, PhraseDefinition::kAudio);
    EXPECT_TRUE(clip.name == "clip.wav");
    EXPECT_EQ(clip.CountNotes(), 0);
    // 16-bit values are divided by 32768, so -32768 gives exactly -1 while 32767 stays just below
    // 1.
    EXPECT_FLOAT_EQ(clip.samples[0], -20000.0f / 32768.0f);
    EXPECT_FLOAT_EQ(clip.samples[1], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(clip.samples[11], -1.0f);
    // One peak covers 375 frames, and 96000 divides evenly into 256 blocks.
    EXPECT_EQ(clip.peakcount, 96000 / 375);
    EXPECT_TRUE(PhraseDefinition::LoadErrorText() == "");
}

// 1 s of a 441 Hz sine at 44.1 kHz into a 48 kHz phrase: 48000 frames, the same pitch, full amplitude.
TEST_F(AudioPhraseTest, ResampledClipKeepsItsLengthAndFrequency) {
    for (int32 channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<int32> left = Sine(44100, 441.0, 44100, 20000.0);
        // A different pitch and level on the right would show up if the channels were swapped or
        // blended.
        const std::vector<int32> right = Sine(44100, 1000.0, 44100, 10000.0);
        std::vector<int32> values;
        for (int32 i = 0; i < 44100; ++i) {
            values.push_back(left[size_t(i)]);
            if (channels == 2)
                values.push_back(right[size_t(i)]);
        }
        PhraseDefinition clip;
        ASSERT_EQ(
            clip.SetAudioFile(Write("sine.wav", WaveBytes(channels, 16, 44100, values)).c_str(), 120.0f), 0);
        EXPECT_EQ(clip.channels, channels);
        // The resampler's own count: 44100 x 48000 / 44100 and the end of its filter, a frame or two.
        EXPECT_GE(clip.frames, 48000);
        EXPECT_LE(clip.frames, 48002);
        // One second is 2 beats, 512 ticks; the frame or two extra add about 0.02 of a tick, which
        // truncation drops.
        EXPECT_EQ(clip.length, 512) << "ticks at 120 per minute, truncated";
        EXPECT_NEAR(MeasuredFrequency(clip, 0, 48000), 441.0, 0.5);
        if (channels == 2) {
            EXPECT_NEAR(MeasuredFrequency(clip, 1, 48000), 1000.0, 1.0);
        }
        // Peaks in blocks of 375 frames: a 441 Hz period is shorter, so every full block holds a crest.
        EXPECT_EQ(clip.peakcount, 128);
        // peakcount counts full blocks only, so the value of the remainder sits at index
        // peakcount, one past the counted ones.
        EXPECT_GE(clip.peaks[128], 0.0f) << "the partial last block has its value too";
        // The outermost two blocks on each side are left out because the filter has not settled
        // there.
        for (int32 i = 2; i < clip.peakcount - 2; ++i)
            EXPECT_NEAR(clip.peaks[size_t(i)], 20000.0f / 32768.0f, 0.01f) << i;
    }
}

TEST_F(AudioPhraseTest, DepthsAndByteOrders) {
    struct Row {
        const char* file;
        bool aiff;
        int32 bits;
        std::vector<int32> values;
        std::vector<float> expected;
    };
    // The expected values are the stored integers over 2 to the power of bits - 1. The mixed
    // spellings of the AIFF endings show that case does not matter, and the mono 24-bit rows have
    // 9 data bytes, so they also exercise the pad byte.
    const std::vector<Row> rows = {
        {"a.wav", false, 24, {-8388608, 4194304, 1}, {-1.0f, 0.5f, 1.0f / 8388608.0f}},
        {"b.wav", false, 32, {int32(0x80000000u), 0x40000000, -2}, {-1.0f, 0.5f, -2.0f / 2147483648.0f}},
        {"c.aif", true, 16, {-32768, 16384, 0x0102}, {-1.0f, 0.5f, 258.0f / 32768.0f}},
        {"d.AIFF",
         true,
         24,
         {-8388608, 0x123456, -1},
         {-1.0f, float(0x123456) / 8388608.0f, -1.0f / 8388608.0f}},
        {"e.Aif",
         true,
         32,
         {int32(0x80000000u), 0x01020304, 7},
         {-1.0f, float(0x01020304) / 2147483648.0f, 7.0f / 2147483648.0f}},
        // Without a known ending the file is taken for WAVE.
        {"noext", false, 16, {-32768, 16384, 1}, {-1.0f, 0.5f, 1.0f / 32768.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::vector<uint8> bytes =
            row.aiff ? AiffBytes(1, row.bits, 48000, row.values) : WaveBytes(1, row.bits, 48000, row.values);
        PhraseDefinition clip;
        ASSERT_EQ(clip.SetAudioFile(Write(row.file, bytes).c_str(), 120.0f), 0);
        // An ASSERT, because the loop below would index past the samples of a shorter clip.
        ASSERT_EQ(clip.frames, 3);
        for (size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_FLOAT_EQ(clip.samples[i], row.expected[i]) << i;
    }
    // An AIFF file under a WAVE name is not a WAVE file.
    PhraseDefinition wrong;
    EXPECT_EQ(wrong.SetAudioFile(Write("f.wav", AiffBytes(1, 16, 48000, {1, 2})).c_str(), 120.0f), -1);
}

TEST_F(AudioPhraseTest, RefusedFilesLeaveNoClip) {
    struct Row {
        const char* what;
        std::vector<uint8> bytes;
        const char* message; // null: refused without a message
    };
    // The float row holds the bits of 1.0f under encoding 3, which the loader refuses although
    // DeinterleaveSamples can convert it.
    const std::vector<Row> rows = {
        {"8-bit", WaveBytes(1, 8, 48000, {1, 2, 3, 4}), "Unsupported audio format:\n"},
        {"three channels", WaveBytes(3, 16, 48000, {1, 2, 3, 4, 5, 6}), "Unsupported audio format:\n"},
        {"float", WaveBytes(1, 32, 48000, {0x3F800000}, 3), "Unsupported audio format:\n"},
        {"rate 10 Hz", WaveBytes(1, 16, 10, {1, 2}), "Unsupported audio format:\n"},
        {"no frames", WaveBytes(1, 16, 48000, {}), nullptr},
        {"not a sound file", std::vector<uint8>(64, 'x'), "Audio file not found:\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PhraseDefinition::ClearLoadErrorText();
        PhraseDefinition clip;
        // The clip starts out with audio, so the null checks below prove that a refused load drops
        // the old samples and peaks, while the name survives.
        clip.SetAudioSamples(std::vector<float>(20, 0.5f).data(), 10);
        clip.name = "kept";
        const std::string path = Write("bad.wav", row.bytes);
        EXPECT_EQ(clip.SetAudioFile(path.c_str(), 120.0f), -1);
        EXPECT_EQ(clip.samples, nullptr);
        EXPECT_EQ(clip.peaks, nullptr);
        EXPECT_EQ(clip.frames, 0);
        EXPECT_TRUE(clip.name == "kept");
        const std::string expected = row.message != nullptr ? std::string(row.message) + path + "\n" : "";
        EXPECT_EQ(std::string(PhraseDefinition::LoadErrorText().Text()), expected);
    }
    PhraseDefinition::ClearLoadErrorText();
    PhraseDefinition missing;
    const std::string path = folder.Path() + "/missing.wav";
    EXPECT_EQ(missing.SetAudioFile(path.c_str(), 120.0f), -1);
    // The same failure twice on purpose: each load appends its own message, even for an identical
    // path.
    EXPECT_EQ(missing.SetAudioFile(path.c_str(), 120.0f), -1);
    const std::string line = "Audio file not found:\n" + path + "\n";
    EXPECT_EQ(std::string(PhraseDefinition::LoadErrorText().Text()), line + line) << "the messages collect";
    // A pipe named by a composition is not opened (a load from it would wait for a writer).
    PhraseDefinition::ClearLoadErrorText();
    const std::string pipe = folder.Path() + "/pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(missing.SetAudioFile(pipe.c_str(), 120.0f), -1);
    EXPECT_EQ(std::string(PhraseDefinition::LoadErrorText().Text()), "Audio file not found:\n" + pipe + "\n");
    EXPECT_EQ(missing.SetAudioFile(folder.Path().c_str(), 120.0f), -1) << "a folder";
    // A null path counts as success with an empty clip, unlike a path that cannot be loaded, which
    // returns -1.
    EXPECT_EQ(missing.SetAudioFile(nullptr, 120.0f), 0) << "no file, no clip";
    EXPECT_EQ(missing.samples, nullptr);
}

// A data chunk claiming far more than the file holds gives the frames the file has.
TEST_F(AudioPhraseTest, FrameCountIsBoundedByTheFile) {
    PhraseDefinition clip;
    ASSERT_EQ(
        clip.SetAudioFile(
            Write("short.wav", WaveBytes(2, 16, 48000, {1, 2, 3, 4, 5, 6}, 1, 0x7FFFFFF0)).c_str(), 120.0f),
        0);
    // 12 bytes of data at 4 bytes per stereo frame make 3 frames, whatever the header claims.
    EXPECT_EQ(clip.frames, 3);
    EXPECT_FLOAT_EQ(clip.samples[5], 6.0f / 32768.0f);
}

TEST_F(AudioPhraseTest, SamplesFromMemoryAndPeaks) {
    std::vector<float> stereo(2 * 48000);
    // i / 2 is the frame, so both channels dip to -0.75 in frames 999, 1999 and so on.
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = (i / 2) % 1000 == 999 ? -0.75f : 0.25f;
    PhraseDefinition clip;
    EXPECT_EQ(clip.SetAudioSamples(stereo.data(), 48000), 0);
    // No tempo is passed here; one second of samples still comes to 512 ticks.
    EXPECT_EQ(clip.length, 512);
    EXPECT_TRUE(clip.name == "audio");
    EXPECT_EQ(clip.flags, PhraseDefinition::kAudio);
    EXPECT_EQ(clip.channels, 2);
    EXPECT_EQ(clip.peakcount, 128);

    // 1000 frames: blocks of 375, 375 and 250.
    std::vector<float> peaks(2 * 1000, 0.1f);
    // A negative sample shows that a peak is the largest absolute value: block 0 must report 0.5.
    peaks[2 * 10] = -0.5f;
    peaks[2 * 400] = 0.6f;
    peaks[2 * 999] = 0.7f;
    peaks[2 * 999 + 1] = 0.9f; // the second channel is not measured
    clip.AddNote(PhraseNote(0, 256, 60, 100));
    clip.BuildPeaks(peaks.data(), 1000, 48000);
    // Only the two full blocks are counted; the peak of the last 250 frames is stored at index 2.
    EXPECT_EQ(clip.peakcount, 2);
    EXPECT_EQ(clip.CountNotes(), 0);
    EXPECT_FLOAT_EQ(clip.peaks[0], 0.5f);
    EXPECT_FLOAT_EQ(clip.peaks[1], 0.6f);
    EXPECT_FLOAT_EQ(clip.peaks[2], 0.7f);

    PhraseDefinition copy;
    copy.Copy(clip);
    ASSERT_NE(copy.samples, nullptr);
    // The copy must own its own buffer, not point into the source's.
    EXPECT_NE(copy.samples.get(), clip.samples.get());
    // Still the sample from SetAudioSamples: BuildPeaks measured another buffer and left the
    // clip's samples alone.
    EXPECT_FLOAT_EQ(copy.samples[2 * 999], -0.75f);
}

TEST_F(AudioPhraseTest, MixAudio) {
    std::vector<float> stereo;
    for (int32 i = 0; i < 30; ++i) {
        // Frame i holds i and -i, so each mixed value tells which clip frame and which channel it
        // came from.
        stereo.push_back(float(i));
        stereo.push_back(float(-i));
    }
    PhraseDefinition clip;
    clip.SetAudioSamples(stereo.data(), 30);

    std::vector<float> out(40, 1.0f);
    // Starting 10 frames before the clip leaves the first 10 output frames alone; output frame k
    // then gets clip frame k - 10. The buffer starts at 1, which shows that mixing adds and does
    // not overwrite.
    clip.MixAudio(-10, out.data(), 20, 1.0f, 1.0f);
    for (int32 k = 0; k < 20; ++k) {
        EXPECT_FLOAT_EQ(out[2 * size_t(k)], k < 10 ? 1.0f : 1.0f + float(k - 10)) << k;
        EXPECT_FLOAT_EQ(out[2 * size_t(k) + 1], k < 10 ? 1.0f : 1.0f - float(k - 10)) << k;
    }

    std::vector<float> ramp(8, 0.0f);
    clip.MixAudio(4, ramp.data(), 4, 0.0f, 1.0f);
    // The gain rises by 1/4 per frame and does not reach its end value inside the block: output
    // frame 3 gets 0.75 of clip frame 7, or 5.25.
    const float expected[4] = {0.0f, 0.25f * 5, 0.5f * 6, 0.75f * 7};
    for (int32 k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(ramp[2 * size_t(k)], expected[k]) << k;

    // The end is clipped: 2 frames remain from frame 28, and the ramp spreads over those.
    std::vector<float> tail(8, 0.0f);
    clip.MixAudio(28, tail.data(), 4, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(tail[0], 0.0f);
    // With 2 frames left the gains are 0 and 0.5, so clip frame 29 adds 14.5; spread over the 4
    // requested frames it would add 7.25.
    EXPECT_FLOAT_EQ(tail[2], 0.5f * 29);
    EXPECT_FLOAT_EQ(tail[4], 0.0f);

    std::vector<float> untouched(8, 3.0f);
    // Both ranges just miss the clip: one starts right after the last frame, the other ends right
    // before the first.
    clip.MixAudio(30, untouched.data(), 4, 1.0f, 1.0f);
    clip.MixAudio(-4, untouched.data(), 4, 1.0f, 1.0f);
    for (float v : untouched)
        EXPECT_FLOAT_EQ(v, 3.0f);

    // Mono adds its sample to both channels.
    PhraseDefinition mono;
    const std::vector<int32> values = {16384, -16384};
    ASSERT_EQ(mono.SetAudioFile(Write("mono.wav", WaveBytes(1, 16, 48000, values)).c_str(), 120.0f), 0);
    std::vector<float> both(4, 0.0f);
    mono.MixAudio(0, both.data(), 2, 1.0f, 1.0f);
    EXPECT_EQ(both, (std::vector<float>{0.5f, 0.5f, -0.5f, -0.5f}));
}

TEST(AudioSampleConversionTest, DeinterleaveTable) {
    struct Row {
        int32 encoding;
        int16 bits;
        std::vector<uint8> frame; // left, right
        float left;
        float right;
    };
    // Encoding 1 is signed, 2 is unsigned with its midpoint as silence, and 3 is float. Under
    // encoding 2 the 16-bit value 0x8000 therefore gives 0 and 0x0000 gives -1. All are read low
    // byte first.
    const std::vector<Row> rows = {
        {1, 16, {0x00, 0x80, 0xFF, 0x7F}, -1.0f, 32767.0f / 32768.0f},
        {1, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}, -1.0f, 0.5f},
        {1, 32, {0, 0, 0, 0x80, 0, 0, 0, 0x40}, -1.0f, 0.5f},
        {2, 16, {0x00, 0x80, 0x00, 0x00}, 0.0f, -1.0f},
        {2, 24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF}, 0.0f, 8388607.0f / 8388608.0f},
        {2, 32, {0, 0, 0, 0x80, 0, 0, 0, 0}, 0.0f, -1.0f},
        {3, 32, {0, 0, 0x80, 0x3F, 0, 0, 0, 0xBF}, 1.0f, -0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.encoding << "/" << row.bits);
        SoundFormat format;
        format.encoding = row.encoding;
        format.bitsPerSample = row.bits;
        // 9 lies outside the range of converted samples, so an output left unwritten is noticed.
        float left = 9.0f;
        float right = 9.0f;
        DeinterleaveSamples(row.frame.data(), format, 1, &left, &right);
        EXPECT_FLOAT_EQ(left, row.left);
        EXPECT_FLOAT_EQ(right, row.right);
    }
    // For a pair of encoding and depth it does not handle, the function leaves the outputs as they
    // were, so a caller cannot count on them being filled.
    for (const auto& [encoding, bits] : std::vector<std::pair<int32, int16>>{{1, 8}, {3, 16}, {4, 16}}) {
        SoundFormat format;
        format.encoding = encoding;
        format.bitsPerSample = bits;
        const uint8 frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        float left = 9.0f;
        float right = 9.0f;
        DeinterleaveSamples(frame, format, 1, &left, &right);
        EXPECT_EQ(left, 9.0f) << "nothing written";
        EXPECT_EQ(right, 9.0f);
    }
}

TEST(AudioSampleConversionTest, NearestSampleResampling) {
    // The step is source frames per output frame in 1/1024 units, rounded down: 44100 * 1024 /
    // 48000 = 940.8 gives 940. A target rate of 0 yields 0 instead of a division by zero.
    EXPECT_EQ(ResampleStep(44100, 48000), 940);
    EXPECT_EQ(ResampleStep(48000, 0), 0);
    const std::vector<int16> stereo = {0, 100, 1, 101, 2, 102, 3, 103, 4, 104, 5, 105};

    // 6 frames up by a step of 940/1024: the eighth position is 6580 / 1024 = frame 6, past the end.
    std::vector<float> out(32, -1.0f);
    EXPECT_EQ(ResampleStereoToFloat(stereo.data(), 6, 44100, out.data(), 32 * 4, 48000), 7);
    // The positions 0, 940, 1880 up to 5640, divided by 1024 and rounded down, pick frames 0, 0,
    // 1, 2, 3, 4, 5. The values are turned into floats without scaling to 1.
    const float lefts[7] = {0, 0, 1, 2, 3, 4, 5};
    for (int32 k = 0; k < 7; ++k) {
        EXPECT_EQ(out[2 * size_t(k)], lefts[k]) << k;
        EXPECT_EQ(out[2 * size_t(k) + 1], lefts[k] + 100.0f) << k;
    }
    // The destination's room ends it.
    EXPECT_EQ(ResampleStereoToFloat(stereo.data(), 6, 44100, out.data(), 3 * 8 + 4, 48000), 3);

    const std::vector<int16> mono = {7, 8, 9, 10};
    std::vector<float> both(8, 0.0f);
    // Halving the rate gives a step of 2048, so frames 0 and 2 are taken, each sample going to
    // both channels.
    EXPECT_EQ(ResampleMonoToStereoFloat(mono.data(), 4, 48000, both.data(), 8 * 4, 24000), 2);
    EXPECT_EQ(both[0], 7.0f);
    EXPECT_EQ(both[1], 7.0f);
    EXPECT_EQ(both[2], 9.0f);
    EXPECT_EQ(both[3], 9.0f);

    std::vector<int16> down(12, 0);
    EXPECT_EQ(ResampleStereo16(stereo.data(), 6, 48000, down.data(), 24, 24000), 3);
    EXPECT_EQ(down[2], 2);
    EXPECT_EQ(down[5], 104);

    // In place at equal rates the frames stay as they are; upsampling in place reads only frames not yet
    // overwritten.
    std::vector<int16> same = stereo;
    EXPECT_EQ(ResampleStereo16(same.data(), 6, 48000, same.data(), 24, 48000), 6);
    EXPECT_EQ(same, stereo);
    // Sized for the 12 result frames, with the 6 source frames at its start.
    std::vector<int16> doubled(24, 0);
    std::copy(stereo.begin(), stereo.end(), doubled.begin());
    // Order matters in place: going forwards, writing output frame 1 would destroy source frame 1
    // before output frames 2 and 3 had read it.
    EXPECT_EQ(ResampleStereo16(doubled.data(), 6, 24000, doubled.data(), 48, 48000), 12);
    const std::vector<int16> expected = {0, 100, 0, 100, 1, 101, 1, 101, 2, 102, 2, 102,
                                         3, 103, 3, 103, 4, 104, 4, 104, 5, 105, 5, 105};
    EXPECT_EQ(doubled, expected);
}

} // namespace
