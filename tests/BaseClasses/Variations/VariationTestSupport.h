#pragma once
// Small builders shared by the variation tests: a variation from its set-up, rendered notes, and runs in
// phrase mode and over a track range of phrases.

#include "BaseClasses/Core/TrackRange.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Variations/VariationSetups.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace variationtest {

inline std::unique_ptr<GeneratorDescriptor> Made(void (*setup)(GeneratorDescriptor&)) {
    auto descriptor = std::make_unique<GeneratorDescriptor>();
    setup(*descriptor);
    return descriptor;
}

// A note as resolution leaves it: its pitch rendered, its velocity factor 1.0.
inline PhraseNote Rendered(int32 start, int32 length, int32 pitch, int32 level = 100) {
    PhraseNote note(start, length, pitch, level);
    note.pitch = int16(pitch);
    note.velocity = 1.0f;
    return note;
}

inline void ApplyToPhrase(GeneratorDescriptor& descriptor, Phrase& phrase, const uint32* codes = nullptr,
                          const int64* values = nullptr) {
    ProcessTarget target;
    target.phrase = &phrase;
    descriptor.Process(target, codes, values);
}

inline void ApplyToRange(GeneratorDescriptor& descriptor, const std::vector<Phrase*>& phrases) {
    CxList list;
    for (Phrase* phrase : phrases)
        list.AddItem(phrase);
    TrackRange range;
    range.phrases = &list;
    range.firstTick = INT32_MIN;
    range.endTick = INT32_MAX;
    ProcessTarget target;
    target.range = &range;
    descriptor.flags |= GeneratorDescriptor::kRunningOverRange;
    descriptor.Process(target, nullptr, nullptr);
}

// The bytes of the container's notes, to show that a container was not touched.
inline std::vector<uint8_t> RawNotes(const PhraseDefinition& container) {
    std::vector<uint8_t> bytes(sizeof(PhraseNote) * size_t(container.CountNotes()));
    if (!bytes.empty())
        std::memcpy(bytes.data(), &container.notes[0], bytes.size());
    return bytes;
}

inline std::vector<int32> Starts(const Phrase& phrase) {
    std::vector<int32> starts;
    for (const PhraseNote& note : phrase.processed.notes)
        starts.push_back(note.startbeat);
    return starts;
}

inline std::vector<int32> Lengths(const Phrase& phrase) {
    std::vector<int32> lengths;
    for (const PhraseNote& note : phrase.processed.notes)
        lengths.push_back(note.notelength);
    return lengths;
}

inline std::vector<int32> Pitches(const Phrase& phrase) {
    std::vector<int32> pitches;
    for (const PhraseNote& note : phrase.processed.notes)
        pitches.push_back(note.pitch);
    return pitches;
}

} // namespace variationtest
