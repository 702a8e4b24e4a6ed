/*
 * Adapts the settings of a descriptor to a phrase morph that is supplied from outside through an
 * atomic function pointer. Defining the generator creates six parameters and turns the first into
 * a holder for two phrase pointers, source and target. Processing reads the other five, packs them
 * into one option word, seeds the random state of parameter 0 and passes all of it to the
 * installed morph. The phrase pointers have to be set before processing, or the morph receives
 * null for them.
 */
#include "BaseClasses/Generators/RodaveVariruv.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"

#include <atomic>

namespace {

constexpr uint32 kMorpherFlags = 0x20000;
// Indexed by the "hsnap" value minus one, from 256 ticks for 1/4 down to 8 for 1/128. Each entry
// is a single bit within the low nine bits of the option word, so none can equal
// kMorphNoTimeMovement.
constexpr int32 kTimeGrids[] = {256, 128, 64, 32, 16, 8};
constexpr uint32 kFinestGrid = 4;

// Installed once by the song generator, read by every generation thread.
std::atomic<PhraseMorphFunction> gMorph{nullptr};

ParameterSpec Switch(const char* key, const char* label, const char* help, float value) {
    return {.key = key, .label = label, .help = help, .kind = 2, .maximum = 1.0f, .value = value};
}

// Yields null when the slot or the point is absent. The cast is unchecked, so the owner field of
// these points may hold nothing but Phrase pointers. The index is not tested for being negative.
Phrase* PointReference(const GeneratorDescriptor& descriptor, int32 index) {
    if (descriptor.parameterCount < 1 || descriptor.slots[0].count <= index ||
        descriptor.slots[0].Points() == nullptr)
        return nullptr;
    return static_cast<Phrase*>(descriptor.slots[0].Points()[index].owner);
}

// Reads point 0 whatever the position of the phrase, so later points of a parameter have no effect
// on the morph. The locals start at zero.
int32 FirstPointInt(const GeneratorDescriptor& descriptor, int32 parameter) {
    int32 tick = 0;
    float value = 0.0f;
    int32 length = 0;
    descriptor.GetPoint(parameter, 0, &tick, &value, &length);
    return TruncateToInt32(value);
}

} // namespace

void SetPhraseMorphFunction(PhraseMorphFunction morph) {
    gMorph.store(morph);
}

PhraseMorphFunction GetPhraseMorphFunction() {
    return gMorph.load();
}

// Time snap 2, pitch snap 2, pairing and transposition on, chord notes apart: 0x80 | 0x400 |
// 0x1000 | 0x8000 | 0x10000 = 0x19480.
uint32 PhraseMorphOptions(int32 timeSnap, int32 pitchSnap, bool pairChanges, bool chordNotesTogether,
                          bool transpose) {
    uint32 options;
    if (timeSnap == 0)
        options = kMorphNoTimeMovement;
    else if (timeSnap >= 1 && timeSnap <= 6)
        options = uint32(kTimeGrids[timeSnap - 1]);
    else
        options = kFinestGrid;
    // Value 0 sets neither pitch bit. At most one of the two is set.
    if (pitchSnap == 1)
        options |= kMorphSnapToSemitones;
    else if (pitchSnap != 0)
        options |= kMorphSnapToScale;
    if (pairChanges)
        options |= kMorphPairChanges;
    if (chordNotesTogether)
        options |= kMorphChordNotesTogether;
    options |= kMorphAlways;
    if (transpose)
        options |= kMorphTranspose;
    return options;
}

Phrase* MorphSource(const GeneratorDescriptor& descriptor) {
    return PointReference(descriptor, 0);
}

Phrase* MorphTarget(const GeneratorDescriptor& descriptor) {
    return PointReference(descriptor, 1);
}

void SetMorphPhrases(GeneratorDescriptor& descriptor, Phrase* source, Phrase* target) {
    if (descriptor.parameterCount < 1)
        return;
    ValueSlot& slot = descriptor.slots[0];
    // Tops the slot up to two points, so repeated calls reuse the same pair. Points() is fetched
    // again after the loop because appending may move the storage. The phrases are stored as plain
    // pointers, and nothing here keeps them alive.
    while (slot.count < 2)
        descriptor.AppendPoint(0, 0, 0.0f, 0);
    slot.Points()[0].owner = source;
    slot.Points()[1].owner = target;
}

// The order of this list fixes the indexes used elsewhere: 0 for the phrase pair, then 1 to 5 in
// the argument order of PhraseMorphOptions.
void DefinePhraseMorpher(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Rodave Variruv", kMorpherFlags);
    AddParameters(
        descriptor,
        {{.key = "src", .label = "Source phrase", .flags = 64, .options = 0},
         {.key = "hsnap",
          .label = "Quantization|Disable Note Movement In Time|1/4|1/8|1/16|1/32|1/64|1/128",
          .help =
              "Specify how horizontally moving notes are quantized.\nPlease note that allowing notes to move "
              "in time will\nchange the rhythm, so it is best to disable it if that is\nnot what you want.",
          .kind = 3,
          .maximum = 6.0f},
         {.key = "vsnap",
          .label = "Vertical Movement|Disable Vertical Note Movement|Snap To Semitones|Snap To Scale",
          .help = "Specify if vertically moving notes are allowed.\nWhen snapped to scale the notes will "
                  "guaranteed to be scale notes.",
          .kind = 3,
          .maximum = 1.0f,
          .value = 1.0f},
         Switch(
             "pair", "Pair Note Additions And Removals",
             "When checked adding a target note and removing a\nsource note will be paired to happen at the "
             "same time\n(as much as other conditions allow)\nThis results smoother transition.",
             1.0f),
         Switch("chord2gether", "Handle Chord Notes Together",
                "When checked chord notes with no offset will be\nhandled (added or removed) together.",
                0.0f),
         Switch("xpose", "Apply Automatic Transposition",
                "Specify if transposition is applied to the generated phrases.\nWhen applying transposition, "
                "the "
                "highest note of the source phrase\nwill approximate the highest note of the target "
                "phrase.\nThis setting is ignored when guitar chords are used.",
                1.0f)});
    // Slot 0 holds the two phrase references, not a value.
    descriptor.ClearPoints(0);
    // Leaves two points with null phrases in place, so MorphSource and MorphTarget return null
    // until real ones are stored.
    SetMorphPhrases(descriptor, nullptr, nullptr);
    descriptor.process = PhraseMorpherProcess;
}

void PhraseMorpherProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                          const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    const uint32 options = PhraseMorphOptions(
        FirstPointInt(*descriptor, 1), FirstPointInt(*descriptor, 2), FirstPointInt(*descriptor, 3) != 0,
        FirstPointInt(*descriptor, 4) != 0, FirstPointInt(*descriptor, 5) != 0);
    // Must come before the call, as the morph draws from this same state through the pointer it is
    // given.
    SeedParameterRandom(descriptor, 0);
    // Loaded once, so the null test and the call see the same function even if another thread
    // installs a different one in between.
    const PhraseMorphFunction morph = gMorph.load();
    if (morph != nullptr)
        morph(target.phrase, MorphSource(*descriptor), MorphTarget(*descriptor), options,
              &descriptor->definitions[0].random);
}
