#pragma once
// Runs generators directly on a phrase of a given length, with or without a generation context, and reads the
// notes back in a compact form.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <memory>
#include <tuple>
#include <vector>

// start, length, level
using Event = std::tuple<int32, int32, int32>;

inline std::unique_ptr<Phrase> PhraseOfLength(int32 ticks) {
    auto phrase = std::make_unique<Phrase>(nullptr);
    phrase->SetLength(ticks);
    return phrase;
}

inline std::vector<Event> EventsOf(const PhraseDefinition& definition) {
    std::vector<Event> events;
    for (const PhraseNote& note : definition.notes)
        events.emplace_back(note.startbeat, note.notelength, note.level);
    return events;
}

inline std::vector<int32> StartsOf(const PhraseDefinition& definition) {
    std::vector<int32> starts;
    for (const PhraseNote& note : definition.notes)
        starts.push_back(note.startbeat);
    return starts;
}

// A context holding only the beats per bar.
struct SignatureContext {
    explicit SignatureContext(int32 beats) : values{beats, 0} {}
    uint32 codes[2] = {kContextSignature, 0};
    int64 values[2];
};

template <typename Define> GeneratorDescriptor Defined(Define define) {
    GeneratorDescriptor descriptor;
    define(descriptor);
    return descriptor;
}

inline std::vector<Event> RunGenerator(GeneratorDescriptor& descriptor, int32 ticks,
                                       const uint32* codes = nullptr, const int64* values = nullptr) {
    auto phrase = PhraseOfLength(ticks);
    descriptor.Process(phrase.get(), codes, values);
    return EventsOf(phrase->definition);
}

inline std::vector<int32> StartsAfter(GeneratorDescriptor& descriptor, int32 ticks) {
    std::vector<int32> starts;
    for (const Event& event : RunGenerator(descriptor, ticks))
        starts.push_back(std::get<0>(event));
    return starts;
}
