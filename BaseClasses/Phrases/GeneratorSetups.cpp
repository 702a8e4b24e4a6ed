#include "BaseClasses/Phrases/GeneratorSetups.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <cmath>

namespace {

// How many shared-rhythm references the current thread is inside.
thread_local int32 tSharedRhythmDepth = 0;
thread_local GeneratorDescriptor* tSharedRhythmStandIn = nullptr;

} // namespace

SharedRhythmStandIn::SharedRhythmStandIn(GeneratorDescriptor* standIn) : mPrevious(tSharedRhythmStandIn) {
    if (standIn != nullptr)
        tSharedRhythmStandIn = standIn;
}

SharedRhythmStandIn::~SharedRhythmStandIn() {
    tSharedRhythmStandIn = mPrevious;
}

int8 OnsetLevel(float value) {
    if (value == 1.0f || value == -1.0f)
        return -1;
    if (value == 2.0f || value == -2.0f)
        return -2;
    if (value == 3.0f || value == -3.0f)
        return -3;
    if (std::isnan(value))
        return 0;
    return int8(TruncateToInt32(std::clamp(value, 0.0f, 127.0f)));
}

void DefineDummyGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kDummyGeneratorName, 0);
    descriptor.process = DummyProcess;
}

void DefineManualEditingGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kManualEditingName, 0);
    descriptor.referencedRhythmId = 0;
    AddParameters(
        descriptor,
        {{.key = "snap", .label = "Snap|1/4|1/8|1/16|1/32|1/64", .flags = 0x41, .kind = 3, .maximum = 4.0f}});
    // The slot holds the onsets, not a value.
    descriptor.ClearPoints(0);
    descriptor.process = ManualEditingProcess;
}

void DefineSharedRhythmGenerator(GeneratorDescriptor& descriptor, const GeneratorDescriptor& shared,
                                 const char* name) {
    BeginDefinition(descriptor, name != nullptr ? name : "", 0);
    descriptor.length = shared.length;
    descriptor.referencedRhythmId = shared.sharedRhythmId;
    descriptor.process = SharedRhythmProcess;
}

void DefineSharedRhythmGenerator(GeneratorDescriptor& descriptor) {
    descriptor.process = SharedRhythmProcess;
}

void DefineRestGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kRestGeneratorName, kRestFlags);
    descriptor.process = RestProcess;
}

void ManualEditingProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                          const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    PhraseDefinition& definition = target.phrase->definition;
    definition.ClearNotes();
    const int64 patternEnd = int64(descriptor->length) * 256;
    int32 tick = 0;
    float value = 0.0f;
    int32 length = 0;
    for (int32 i = 0; descriptor->GetPoint(0, i, &tick, &value, &length) == 0; ++i) {
        if (descriptor->length != 0 && tick >= patternEnd)
            break;
        PhraseNote note = RhythmEvent(tick, length, OnsetLevel(value));
        note.noteflags = PhraseNote::kChordNote | PhraseNote::kSemitoneOffset;
        definition.AddNote(note);
    }
}

void SharedRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    GeneratorDescriptor* standIn = tSharedRhythmStandIn;
    GeneratorDescriptor* shared = standIn != nullptr && descriptor->referencedRhythmId > 0 &&
                                          standIn->sharedRhythmId == descriptor->referencedRhythmId
                                      ? standIn
                                  : target.phrase->track != nullptr
                                      ? target.phrase->track->FindSharedRhythm(descriptor->referencedRhythmId)
                                      : nullptr;
    if (shared == nullptr || shared == descriptor || shared->process == nullptr ||
        tSharedRhythmDepth >= kMaxSharedRhythmDepth)
        return;
    ++tSharedRhythmDepth;
    // The shared rhythm's own bypass flag is not consulted on this path.
    shared->process(shared, target, codes, values);
    --tSharedRhythmDepth;
}

void DummyProcess(GeneratorDescriptor*, const ProcessTarget& target, const uint32*, const int64*) {
    if (target.phrase == nullptr)
        return;
    ForEachNote(target.phrase->definition.notes, [](PhraseNote& note) {
        note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
        note.noteindex = 60;
        note.noteoffsetsteps = 0;
        note.noteoffsetsemi = 0;
        note.octaveoffset = 0;
    });
}

void RestProcess(GeneratorDescriptor*, const ProcessTarget& target, const uint32*, const int64*) {
    if (target.phrase != nullptr)
        target.phrase->definition.ClearNotes();
}
