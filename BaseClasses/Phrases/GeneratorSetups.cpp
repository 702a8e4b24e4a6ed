#include "BaseClasses/Phrases/GeneratorSetups.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How many shared-rhythm references the current thread is inside.
thread_local int32 tSharedRhythmDepth = 0;
// Not owned: the descriptor must outlive the SharedRhythmStandIn scope that put it here. Null
// means that only the track is searched.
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
    // NaN has to be caught here, because std::clamp would not bring it into range before the
    // conversion to an integer.
    if (std::isnan(value))
        return 0;
    // Clamping comes before truncation, so even huge values convert within range: 200 gives 127,
    // -5 gives 0 and 1.5 gives 1.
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
    // Links by id instead of copying points, so later edits of the shared rhythm show up the next
    // time this descriptor is processed. The length, by contrast, is copied once.
    descriptor.referencedRhythmId = shared.sharedRhythmId;
    descriptor.process = SharedRhythmProcess;
}

void DefineSharedRhythmGenerator(GeneratorDescriptor& descriptor) {
    // Sets the process function alone; the name, length and referenced id stay as the descriptor
    // has them.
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
    // The length counts beats of 256 ticks, so length 4 ends the pattern at tick 1024.
    const int64 patternEnd = int64(descriptor->length) * 256;
    int32 tick = 0;
    float value = 0.0f;
    int32 length = 0;
    // A nonzero result from GetPoint ends the loop.
    for (int32 i = 0; descriptor->GetPoint(0, i, &tick, &value, &length) == 0; ++i) {
        // Length 0 means no end. Stopping at the first point on or past the end, instead of
        // skipping it, relies on the points being in tick order.
        if (descriptor->length != 0 && tick >= patternEnd)
            break;
        PhraseNote note = RhythmEvent(tick, length, OnsetLevel(value));
        // Replaces whatever flags RhythmEvent set.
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
    // A direct reference to itself is refused here, while longer loops, such as two rhythms naming
    // each other, are ended by the depth limit. In each of these cases the phrase keeps its notes.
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
    // Only flags and pitch fields are overwritten, so the notes keep their timing and level but
    // all end up on the same pitch.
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

namespace {

// A beat of bass drum, snare and closed hi-hat (General MIDI pitches, whatever the track's drum map).
struct DrumHit {
    int32 tick;
    int32 pitch;
    int32 velocity;
};
// Eight hits 128 ticks apart, which fills 1024 ticks, or four beats of 256.
constexpr DrumHit kHiHats[] = {{0, 42, 127},   {128, 42, 123}, {256, 42, 127}, {384, 42, 119},
                               {512, 42, 123}, {640, 42, 123}, {768, 42, 127}, {896, 42, 122}};
// Listed drum by drum, not in time order; SetDrumPattern sorts after adding them.
constexpr DrumHit kBasicOne[] = {
    {0, 36, 127}, {512, 36, 127}, {640, 36, 127}, {256, 40, 123}, {768, 40, 120}};
constexpr DrumHit kBasicThree[] = {{0, 36, 127}, {640, 36, 127}, {256, 40, 123}, {768, 40, 120}};
constexpr int32 kDrumHitLength = 64;

template <size_t N> void SetDrumPattern(PhraseDefinition& definition, const DrumHit (&hits)[N]) {
    definition.ClearNotes();
    for (const DrumHit& hit : hits)
        definition.AddNote(PhraseNote(hit.tick, kDrumHitLength, hit.pitch, hit.velocity));
    for (const DrumHit& hit : kHiHats)
        definition.AddNote(PhraseNote(hit.tick, kDrumHitLength, hit.pitch, hit.velocity));
    // Needed because the hi-hats are added after all the other hits, although they start at tick 0
    // again.
    definition.SortNotes();
}

bool Named(const CxString& name, const char* wanted) {
    // The null check comes first because strcmp must not be given a null pointer.
    return name.Text() != nullptr && std::strcmp(name.Text(), wanted) == 0;
}

} // namespace

void PrepareForDrumTrack(Phrase& phrase) {
    GeneratorDescriptor* generator = phrase.definition.generator.get();
    if (generator == nullptr)
        return;
    auto is = [&](const char* name) {
        // Either name is enough, so a renamed phrase is still recognised by its generator, and the
        // reverse.
        return Named(phrase.definition.name, name) || Named(generator->name, name);
    };
    if (is("Phrase Container")) {
        if (generator->phraseDefinitions == nullptr)
            return;
        // A container with fewer than two definitions gets only the patterns it has room for.
        if (PhraseDefinition* first = generator->phraseDefinitions->ItemAt(0)) {
            first->name = "BeatGM_Basic1";
            SetDrumPattern(*first, kBasicOne);
        }
        if (PhraseDefinition* second = generator->phraseDefinitions->ItemAt(1)) {
            second->name = "BeatGM_Basic3";
            SetDrumPattern(*second, kBasicThree);
        }
    } else if (is("Rodave Variruv")) {
        // Parameter 0 is left alone, and a generator with fewer parameters stops the loop early.
        for (int32 p = 1; p <= 5 && p < generator->parameterCount; ++p) {
            // An existing first point keeps its tick and only its value becomes 0; an empty slot
            // gets a new point at tick 0.
            if (generator->slots[p].count > 0 && generator->slots[p].Points() != nullptr)
                generator->slots[p].Points()[0].value = 0;
            else
                generator->SetValueAt(p, 0, 0);
        }
    }
}

bool HasMelodyGenerator(const PhraseDefinition& definition) {
    return definition.generator != nullptr && Named(definition.generator->name, "Melody Generator");
}
