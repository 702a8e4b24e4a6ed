#include "BaseClasses/Generators/LineGenerators.h"

#include "BaseClasses/Generators/GeneratorSupport.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Variations/GeneratorDescriptor.h"

#include <memory>

namespace {

constexpr int32 kLinePhraseLength = 1024;
constexpr uint32 kLineFlags = 0x40B00;
constexpr uint32 kFreehandFlags = 0x80B00;
// The curve parameter: hidden from the lanes, values are MIDI notes.
constexpr uint32 kCurveFlags = 64;

const ParameterSpec kSnap = {.key = "hsnap",
                             .label = "Snap|No Snap|1/4|1/4 Offset By 1/8|Triplet|1/8|1/16|1/32|1/64|1/128",
                             .kind = 3,
                             .maximum = 9.0f};
const ParameterSpec kNoteUsage = {.key = "vsnap",
                                  .label = "Note Usage|Semitones|Nearest Scale Note|Nearest Chord Note",
                                  .kind = 3,
                                  .maximum = 2.0f,
                                  .value = 1.0f};
const ParameterSpec kNoteLength = {.key = "nlen",
                                   .label =
                                       "Note Length|Until Next Note|No Snap|Snap To 1/2|Snap To 1/4|Snap To "
                                       "1/8|Snap To 1/16|Snap To 1/32|Snap To 1/64|Snap To 1/128",
                                   .kind = 3,
                                   .maximum = 9.0f,
                                   .value = 1.0f};

// The drawn curve's starting shape: a rise from note 48 at tick 0 to note 60 at tick 512.
void StartCurve(GeneratorDescriptor& descriptor) {
    descriptor.ClearPoints(0);
    descriptor.SetValueAt(0, 0, 48.0f);
    descriptor.SetValueAt(0, 512, 60.0f);
}

void DefineCurvePhrase(PhraseDefinition& definition, const char* name, const char* group, uint32 flags) {
    definition.length = kLinePhraseLength;
    definition.name = name;
    definition.group = group;
    definition.flags = flags;
    definition.ClearNotes();
    definition.EnsureCapacity(1);
    // The callers pass definitions without a generator; one that had a generator loses it here.
    definition.generator = std::make_unique<GeneratorDescriptor>();
}

} // namespace

void DefineLineParameters(PhraseDefinition& definition) {
    if (definition.generator == nullptr)
        return;
    GeneratorDescriptor& descriptor = *definition.generator;
    BeginDefinition(descriptor, "Line", 0);
    AddParameters(descriptor,
                  {{.key = "line", .label = "Line", .flags = kCurveFlags, .options = 0, .maximum = 127.0f},
                   kSnap,
                   kNoteUsage,
                   kNoteLength,
                   {.key = "xpose",
                    .label = "Transpose Every 2nd Note|By Semitones:|By Scale Notes:",
                    .kind = 3,
                    .maximum = 1.0f,
                    .value = 1.0f},
                   {.key = "xamount", .flags = 4097, .options = 1, .minimum = -12.0f, .maximum = 12.0f}});
    StartCurve(descriptor);
}

void DefineFreehandParameters(PhraseDefinition& definition) {
    if (definition.generator == nullptr)
        return;
    GeneratorDescriptor& descriptor = *definition.generator;
    BeginDefinition(descriptor, "Freehand", 0);
    AddParameters(
        descriptor,
        {{.key = "free", .label = "Freehand", .flags = kCurveFlags, .options = 0, .maximum = 127.0f},
         kSnap,
         kNoteUsage,
         kNoteLength});
    StartCurve(descriptor);
}

void DefineLineGenerator(PhraseDefinition& definition) {
    DefineCurvePhrase(definition, "Line", "Generators", kLineFlags);
    DefineLineParameters(definition);
}

void DefineFreehandGenerator(PhraseDefinition& definition) {
    DefineCurvePhrase(definition, "Freehand", "", kFreehandFlags);
    DefineFreehandParameters(definition);
}
