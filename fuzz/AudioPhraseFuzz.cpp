// Loading an audio clip from any bytes (as WAVE, or as AIFF when the bytes begin like one): the load
// refuses without leaving samples, or gives a clip within the model's bounds whose samples are finite and
// whose peak table fits its frames.
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Larger inputs only take longer (resampling is the slow part): the loader's bounds do not depend on
    // the size.
    if (size > (1u << 16))
        return 0;
    const bool aiff = size >= 4 && std::memcmp(data, "FORM", 4) == 0;
    const std::string path = FuzzScratchFolder() + (aiff ? "/clip.aif" : "/clip.wav");
    FuzzWriteFile(path, data, size);

    PhraseDefinition clip;
    clip.name = "before";
    const int32 result = clip.SetAudioFile(path.c_str(), 120.0f);
    PhraseDefinition::ClearLoadErrorText();
    if (result != 0) {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(clip.samples == nullptr && clip.peaks == nullptr && clip.frames == 0);
        FUZZ_CHECK(clip.name == "before");
        return 0;
    }
    FUZZ_CHECK(clip.samples != nullptr && clip.peaks != nullptr);
    FUZZ_CHECK(clip.channels == 1 || clip.channels == 2);
    FUZZ_CHECK(clip.frames >= 1 && clip.frames <= PhraseDefinition::kMaxAudioFrames);
    FUZZ_CHECK(clip.flags == PhraseDefinition::kAudio && clip.CountNotes() == 0);
    const int32 block = PhraseDefinition::EngineSampleRate() >> 7;
    FUZZ_CHECK(clip.peakcount == clip.frames / block);
    for (int64 i = 0; i < int64(clip.frames) * clip.channels; ++i)
        FUZZ_CHECK(std::isfinite(clip.samples[size_t(i)]) && std::fabs(clip.samples[size_t(i)]) <= 2.0f);
    for (int32 i = 0; i < (clip.frames + block - 1) / block; ++i)
        FUZZ_CHECK(clip.peaks[size_t(i)] >= 0.0f && clip.peaks[size_t(i)] <= 2.0f);
    float mixed[2 * 64] = {};
    clip.MixAudio(clip.frames - 32, mixed, 64, 0.0f, 1.0f);
    return 0;
}
