// Audio phrases: a definition that holds a clip of float samples at the engine's rate instead of notes.
// Files are untrusted: the format is checked before anything is allocated, the read is bounded by the
// file's size, and the resampled size is bounded by the rates the loader accepts.

#include "BaseClasses/Core/SoundFile.h"
#include "BaseClasses/Phrases/AudioSampleConversion.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxFile.h"

#include <libresample.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// LoadAudio and SetAudioSamples assign this value whole, so any other flag bits the definition
// carried are dropped.
constexpr uint32 kAudioPhraseFlags = PhraseDefinition::kAudio;
// The resampler is fed and drained in pieces of this many samples, so its buffers stay small.
constexpr int32 kResampleChunk = 64;
// File rates outside this range are refused: the resampled clip's size grows with the rate ratio.
constexpr int32 kLowestFileRate = 4000;
// At the lowest accepted rate of 4000, an engine rate of 48000 makes the clip twelve times longer,
// which is the kind of growth these two limits hold down.
constexpr int32 kHighestFileRate = 384000;
// Blocks of the peak table are the rate / 128 frames long.
constexpr int32 kPeakBlockShift = 7;

// Guards the text behind LoadErrors, which hands out a reference, so every caller takes this lock
// first and keeps it while using the string.
std::mutex gLoadErrorLock;
CxString& LoadErrors() {
    static CxString text;
    return text;
}

// The line is formatted before the lock is taken, which keeps the locked part down to the append.
// Messages pile up over several loads until ClearLoadErrorText empties them.
void AppendLoadError(const char* format, const char* path) {
    const CxString line(format, path);
    const std::lock_guard<std::mutex> guard(gLoadErrorLock);
    LoadErrors() += line;
}

// Only the text is lowered, so the ending must be passed in lower case. No dot is required: "aif"
// matches "LOOP.AIF" as well as a name that merely ends in those letters.
bool EndsWithNoCase(const char* text, const char* ending) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(ending);
    // Without this test the unsigned n - m below would wrap around for a text shorter than the
    // ending.
    if (m > n)
        return false;
    for (size_t i = 0; i < m; ++i) {
        // The cast matters because tolower is undefined for negative values, which plain char can
        // hold for non-ASCII bytes.
        if (std::tolower(static_cast<unsigned char>(text[n - m + i])) != ending[i])
            return false;
    }
    return true;
}

// The result points into path and lives no longer than it. A backslash counts as a separator only
// when the path has no forward slash.
const char* FileNameOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = std::strrchr(path, '\\');
    return backslash != nullptr ? backslash + 1 : path;
}

// The trailing parentheses zero the buffer, so samples that a short pass never writes stay silent.
// Running out of memory gives null instead of an exception, which callers have to check, and a
// count of zero still allocates one element.
std::unique_ptr<float[]> Floats(int64 count) {
    return std::unique_ptr<float[]>(new (std::nothrow) float[size_t(std::max<int64>(count, 1))]());
}

// One channel through the resampler at the fixed factor; the number of samples produced. An error of the
// resampler ends the pass with what it produced so far.
int32 Resample(float* input, int32 inputCount, double factor, float* output, int32 capacity) {
    // The factor is output rate over input rate. Passing it as both minimum and maximum fixes the
    // ratio for the life of the handle.
    void* handle = resample_open(1, factor, factor);
    if (handle == nullptr)
        return 0;
    int32 consumed = 0;
    int32 produced = 0;
    // A pass that neither takes nor gives anything this often in a row has stalled.
    int32 idle = 0;
    while (produced < capacity) {
        // Once all input is consumed this becomes 0, and the loop goes on calling with empty
        // pieces to drain what the resampler still holds.
        const int32 pieceIn = std::min(kResampleChunk, inputCount - consumed);
        const int32 room = std::min(kResampleChunk, capacity - produced);
        int32 used = 0;
        // The last-piece flag is set as soon as this piece reaches the end of the input, which
        // tells the resampler to flush its tail instead of waiting for more samples.
        const int got =
            resample_process(handle, factor, input + consumed, pieceIn,
                             consumed + pieceIn >= inputCount ? 1 : 0, &used, output + produced, room);
        if (got < 0)
            break;
        // The reported counts are limited to what was offered, so neither offset can pass the end
        // of its buffer.
        consumed += std::clamp(used, 0, pieceIn);
        produced += std::min(got, room);
        if (got == 0 && consumed >= inputCount)
            break;
        idle = (got == 0 && used == 0) ? idle + 1 : 0;
        if (idle > 16)
            break;
    }
    resample_close(handle);
    return produced;
}

} // namespace

// Returns by value: the result is built while the guard still holds the lock, so another thread's
// append cannot change it halfway.
CxString PhraseDefinition::LoadErrorText() {
    const std::lock_guard<std::mutex> guard(gLoadErrorLock);
    return LoadErrors();
}

void PhraseDefinition::ClearLoadErrorText() {
    const std::lock_guard<std::mutex> guard(gLoadErrorLock);
    LoadErrors().SetTo("");
}

// The path is stored even when loading fails. An empty path clears the clip and returns 0, as
// LoadAudio treats it as nothing to load.
int32 PhraseDefinition::SetAudioFile(const char* path, float tempo) {
    audiofile.SetTo(path);
    return LoadAudio(tempo);
}

// Drops the old clip first, then checks, reads, converts and if needed resamples the file into
// local buffers, and sets the members only at the end. After a failure the clip is therefore
// empty, while length, flags, name and notes keep their earlier values.
int32 PhraseDefinition::LoadAudio(float tempo) {
    samples.reset();
    peaks.reset();
    frames = 0;
    channels = 0;
    peakcount = 0;
    if (audiofile.Length() == 0)
        return 0;
    const char* path = audiofile.Text();
    // The reader type is chosen from the file name alone; anything that doesn't end like an AIFF
    // file is opened as WAVE.
    const bool aiff = EndsWithNoCase(path, "aif") || EndsWithNoCase(path, "aiff");

    int64 fileSize = 0;
    {
        // Only plain files: a stored path naming a pipe or a device must not block or stream the load.
        CxFile file(path, kCxFileReadOnly);
        if (!file.IsFile()) {
            AppendLoadError("Audio file not found:\n%s\n", path);
            return kCxError;
        }
        fileSize = file.GetSize();
    }
    SoundFile sound(path, aiff ? SoundFile::kAiffType : SoundFile::kWaveType, kSoundFileRead);
    const SoundFormat* format = sound.Status() == kSoundFileOk ? sound.GetFormat() : nullptr;
    if (sound.Status() != kSoundFileOk || format == nullptr || fileSize <= 0) {
        AppendLoadError("Audio file not found:\n%s\n", path);
        return kCxError;
    }
    const int32 bits = format->bitsPerSample;
    const int32 fileChannels = format->channels;
    const int32 fileRate = format->sampleRate;
    // The encoding and depths accepted here match what ConvertSamplesToFloat handles. It returns
    // without writing for others, which would leave a silent clip instead of an error.
    if (format->encoding != kEncodingPcm || (bits != 16 && bits != 24 && bits != 32) || fileChannels < 1 ||
        fileChannels > 2 || fileRate < kLowestFileRate || fileRate > kHighestFileRate) {
        AppendLoadError("Unsupported audio format:\n%s\n", path);
        return kCxError;
    }
    // Bytes for one sample of every channel, for example 2 * (24 / 8) = 6 for 24-bit stereo.
    const int32 frameSize = fileChannels * (bits / 8);
    // The file cannot hold more frames than its size; the reader delivers fewer when the data is shorter.
    const int64 framesInFile = std::min<int64>(fileSize / frameSize, kMaxAudioFrames);
    // From here on failures return kCxError without adding a line to the load error text.
    if (framesInFile < 1)
        return kCxError;
    std::unique_ptr<uint8[]> raw(new (std::nothrow) uint8[size_t(framesInFile * frameSize)]);
    if (raw == nullptr)
        return kCxError;
    // Goes in as the number of frames the buffer can hold and comes back as the number read. A
    // larger result is refused below, since the conversion would run past raw.
    int32 framesRead = int32(framesInFile);
    if (sound.ReadFrames(raw.get(), &framesRead) != kSoundFileOk || framesRead <= 0 ||
        framesRead > framesInFile)
        return kCxError;
    // The AIFF reader turns 16-bit words to this machine's order; deeper samples are read in the file's
    // big-endian order, so the words go back first.
    const bool bigEndian = aiff && bits != 16;
    if (bigEndian)
        SwapInt16Words(raw.get(), raw.get(),
                       int32(std::min<int64>(int64(framesRead) * frameSize / 2, INT32_MAX)));

    // Read once, so that the resampling factor, the length in ticks and the peak blocks all rest
    // on the same rate.
    const int32 rate = EngineSampleRate();
    // Counts single samples, not frames: 1000 stereo frames are 2000 samples.
    const int64 sampleCount = int64(framesRead) * fileChannels;
    int32 resultFrames = framesRead;
    std::unique_ptr<float[]> result;
    if (fileRate == rate) {
        result = Floats(int64(2) * framesRead);
        if (result == nullptr)
            return kCxError;
        ConvertSamplesToFloat(raw.get(), *format, sampleCount, result.get(), bigEndian);
    } else {
        const double factor = double(rate) / double(fileRate);
        // The extra chunk leaves space for rounding and the resampler's tail. For example, 1000
        // frames from 22050 to 44100 have factor 2 and get room for 2064 frames.
        const int64 room =
            std::min<int64>(int64(double(framesRead) * factor) + kResampleChunk, kMaxAudioFrames);
        std::unique_ptr<float[]> converted = Floats(sampleCount);
        if (converted == nullptr)
            return kCxError;
        ConvertSamplesToFloat(raw.get(), *format, sampleCount, converted.get(), bigEndian);
        // The raw bytes are no longer needed, and freeing them before the resampling buffers are
        // allocated lowers the peak memory use.
        raw.reset();
        if (fileChannels == 1) {
            result = Floats(room);
            if (result == nullptr)
                return kCxError;
            resultFrames = Resample(converted.get(), framesRead, factor, result.get(), int32(room));
            // A clip too short for the resampler to give anything holds no frames.
            if (resultFrames < 1)
                return kCxError;
        } else {
            std::unique_ptr<float[]> left = Floats(framesRead);
            std::unique_ptr<float[]> right = Floats(framesRead);
            std::unique_ptr<float[]> leftOut = Floats(room);
            std::unique_ptr<float[]> rightOut = Floats(room);
            if (left == nullptr || right == nullptr || leftOut == nullptr || rightOut == nullptr)
                return kCxError;
            // Resample handles one channel per pass, so stereo is split here and interleaved again
            // afterwards. Both passes get the same frame count, factor and room.
            for (int32 i = 0; i < framesRead; ++i) {
                left[i] = converted[2 * size_t(i)];
                right[i] = converted[2 * size_t(i) + 1];
            }
            converted.reset();
            Resample(left.get(), framesRead, factor, leftOut.get(), int32(room));
            resultFrames = Resample(right.get(), framesRead, factor, rightOut.get(), int32(room));
            if (resultFrames < 1)
                return kCxError;
            result = Floats(int64(2) * resultFrames);
            if (result == nullptr)
                return kCxError;
            for (int32 i = 0; i < resultFrames; ++i) {
                result[2 * size_t(i)] = leftOut[size_t(i)];
                result[2 * size_t(i) + 1] = rightOut[size_t(i)];
            }
        }
    }

    samples = std::move(result);
    frames = resultFrames;
    channels = fileChannels;
    // One second at tempo 120 gives 120 * 64 / 15 = 512 ticks, whatever the engine rate.
    const double ticks = (double(tempo) * 64.0 * double(frames)) / (double(rate) * 15.0);
    // A result outside the int32 range becomes 0, because converting such a double to an integer
    // is undefined.
    length = ticks > 0.0 && ticks < double(INT32_MAX) ? int32(ticks) : 0;
    flags = kAudioPhraseFlags;
    name.SetTo(FileNameOf(path));
    BuildPeaks(samples.get(), frames, rate);
    return 0;
}

// Copies frameCount interleaved stereo frames that are taken to be at the engine's rate already. A
// null pointer or a negative count makes an empty clip, and a count above kMaxAudioFrames is cut.
int32 PhraseDefinition::SetAudioSamples(const float* stereo, int32 frameCount) {
    samples.reset();
    peaks.reset();
    frameCount = stereo != nullptr ? std::clamp(frameCount, 0, kMaxAudioFrames) : 0;
    frames = frameCount;
    channels = 2;
    samples = Floats(int64(2) * frameCount);
    if (samples != nullptr && frameCount > 0)
        std::memcpy(samples.get(), stereo, sizeof(float) * 2 * size_t(frameCount));
    const int32 rate = EngineSampleRate();
    // The same formula as in LoadAudio with the tempo fixed at 120, since 120 * 64 = 7680.
    length = int32((double(frameCount) * 7680.0) / (double(rate) * 15.0));
    flags = kAudioPhraseFlags;
    name.SetTo("audio");
    BuildPeaks(samples.get(), frames, rate);
    return 0;
}

// Also clears the notes, as the definition now holds a clip. It reads the channels member for its
// stride, so channels must be set before the call.
void PhraseDefinition::BuildPeaks(const float* clip, int32 frameCount, int32 sampleRate) {
    notes.Clear();
    // At 44100 a block is 44100 >> 7 = 344 frames. The minimum of 1 prevents a division by zero
    // for rates below 128.
    const int32 block = std::max(sampleRate >> kPeakBlockShift, 1);
    frameCount = clip != nullptr ? std::max(frameCount, 0) : 0;
    peakcount = frameCount / block;
    // peakcount covers whole blocks only, while the loop also writes a slot for a partial last
    // block. 44100 frames in blocks of 344 give a peakcount of 128 and a 129th slot for the
    // remaining 68 frames.
    peaks = Floats(int64(peakcount) + 2);
    if (peaks == nullptr) {
        peakcount = 0;
        return;
    }
    const int32 stride = std::max(channels, 1);
    int32 slot = 0;
    for (int64 first = 0; first < frameCount; first += block, ++slot) {
        float peak = -100.0f;
        const int64 last = std::min<int64>(first + block, frameCount);
        // With two channels the stride skips every second sample, so the peaks follow the left
        // channel.
        for (int64 i = first; i < last; ++i)
            peak = std::max(peak, std::fabs(clip[i * stride]));
        peaks[size_t(slot)] = peak;
    }
}

void PhraseDefinition::MixAudio(int64 firstFrame, float* output, int32 frameCount, float startGain,
                                float endGain) const {
    MixSamples(samples.get(), channels, frames, firstFrame, output, frameCount, startGain, endGain);
}

// Adds to what output, always interleaved stereo, already holds. The requested range may start
// before the clip or run past its end; only the overlap is mixed, and a mono clip goes equally to
// both sides.
void PhraseDefinition::MixSamples(const float* clip, int32 channels, int64 frames, int64 firstFrame,
                                  float* output, int32 frameCount, float startGain, float endGain) {
    if (clip == nullptr || output == nullptr || frameCount <= 0 || firstFrame >= frames ||
        firstFrame + frameCount < 1)
        return;
    int64 count = frameCount;
    // A start of -10 with 64 frames skips ten output frames (20 floats) and mixes 54 frames from
    // the clip's beginning.
    if (firstFrame < 0) {
        output += 2 * (-firstFrame);
        count += firstFrame;
        firstFrame = 0;
    }
    count = std::min<int64>(count, frames - firstFrame);
    if (count <= 0)
        return;
    const bool ramp = startGain != endGain;
    // The ramp spans the frames left after clipping and stops one step short of endGain: 0 to 1
    // over four frames gives 0, 0.25, 0.5 and 0.75.
    const float step = ramp ? (endGain - startGain) / float(count) : 0.0f;
    for (int64 k = 0; k < count; ++k) {
        const float gain = ramp ? startGain + float(k) * step : startGain;
        const int64 frame = firstFrame + k;
        if (channels == 2) {
            output[2 * k] += clip[2 * frame] * gain;
            output[2 * k + 1] += clip[2 * frame + 1] * gain;
        } else if (channels == 1) {
            const float value = clip[frame] * gain;
            output[2 * k] += value;
            output[2 * k + 1] += value;
        }
    }
}
