/*
 * Gives generators their common groundwork: it builds parameter definitions, restarts and draws
 * from stored random states, and shapes rhythm notes and grids. A definition starts with
 * BeginDefinition, which empties the descriptor, and AddParameters then appends rows to it, so
 * that order matters. Random draws repeat because a parameter keeps its seed, and a restart
 * rebuilds the state from it. Rhythm positions are ticks, 256 to a beat.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxClock.h"

#include <algorithm>

namespace {

// A fixed pattern longer than this many beats is taken as this long: more than any phrase needs, and the
// tick count stays far from overflowing.
constexpr int32 kLongestPatternBeats = 1 << 16;

} // namespace

// The count must be at least 1. The cut at 0.99 keeps a unit of 1.0 from giving count itself: with
// 4 choices, 0.5 gives 2 and 1.0 gives 3.
int32 RandomIndex(int32 count, float unit) {
    if (unit < 0.0f)
        return 0;
    if (unit > 0.99f)
        return count - 1;
    return TruncateToInt32(unit * float(count));
}

void GeneratorDescriptor::InitValue(int32 parameter, float value) {
    if (!IsSlot(parameter))
        return;
    slots[parameter].InitValue(value);
}

// A replaced seed is written back into the definition, so later restarts repeat the same sequence.
void GeneratorDescriptor::ResetRandomState(int32 parameter) {
    if (!IsSlot(parameter))
        return;
    RandomState& random = definitions[parameter].random;
    // A seed whose low 31 bits are 0 would draw zeros for ever; it is replaced like an unset one.
    if ((random.seed & 0x7FFFFFFFu) == 0)
        random.seed = RandomNext() + uint32(uint64(SystemTime()));
    // The sum of draw and clock can itself end in 31 zero bits, so a fixed start value stands
    // behind it.
    if ((random.seed & 0x7FFFFFFFu) == 0)
        random.seed = kRandomStartState;
    SeedRandomState(&random, random.seed);
}

void PhraseDefinition::SetDrumDummyNotes() {
    for (PhraseNote& note : notes)
        MakeRhythmNote(note);
}

void SeedParameterRandom(GeneratorDescriptor* descriptor, int32 parameter) {
    if (descriptor != nullptr)
        descriptor->ResetRandomState(parameter);
}

void SeedFirstParameterRandom(GeneratorDescriptor* descriptor) {
    SeedParameterRandom(descriptor, 1);
}

void InitParameterValue(GeneratorDescriptor* descriptor, int32 parameter, float value) {
    if (descriptor != nullptr)
        descriptor->InitValue(parameter, value);
}

// When the size already matches, old values survive, so a caller cannot count on zeros after this
// call.
void ResizeIntArray(IndexList& array, int32 n) {
    if (n == array.count)
        return;
    array.ResetTo(n);
}

// A null array draws nothing, so the random state stays where it was.
void FillRandom(int32 count, float* out, float offset, float scale, RandomState* state) {
    if (out == nullptr)
        return;
    for (int32 i = 0; i < count; ++i)
        out[i] = RandomUnit(state) * scale + offset;
}

void LegatoToNext(PhraseDefinition& definition, int32 endTick) {
    const int32 n = definition.notes.count;
    for (int32 i = 0; i < n; ++i) {
        PhraseNote& note = definition.notes[i];
        // Starts 0, 100 and 256 with an end of 512 give lengths 100, 156 and 256. Two notes at one
        // tick leave the first with length 0.
        const int32 next = i + 1 < n ? definition.notes[i + 1].startbeat : endTick;
        note.notelength = int32(int64(next) - note.startbeat);
    }
}

// Slots are released before the definitions are reset. The pattern length is left alone, and no
// process function is set here.
void BeginDefinition(GeneratorDescriptor& descriptor, const char* name, uint32 flags) {
    for (ValueSlot& slot : descriptor.slots)
        slot.Release();
    for (int32 i = 0; i < GeneratorDescriptor::kMaxParameters; ++i)
        descriptor.definitions[i] = ParameterDefinition();
    descriptor.parameterCount = 0;
    descriptor.name = name;
    descriptor.flags = flags;
}

void AddParameters(GeneratorDescriptor& descriptor, std::initializer_list<ParameterSpec> parameters) {
    for (const ParameterSpec& spec : parameters) {
        ParameterDefinition definition;
        definition.key = spec.key;
        definition.label = spec.label;
        definition.help = spec.help;
        definition.format = spec.format;
        definition.flags = spec.flags;
        definition.capabilities = spec.options;
        definition.kind = spec.kind;
        definition.minimum = spec.minimum;
        definition.maximum = spec.maximum;
        definition.rowHeight = 48;
        definition.scaleTexts[0] = spec.minLabel;
        definition.scaleTexts[1] = spec.midLabel;
        definition.scaleTexts[2] = spec.maxLabel;
        descriptor.AddParameter(definition, spec.value);
    }
}

ParameterSpec ButtonListChoice(const char* key, const char* label, const char* help, float last,
                               float value) {
    return {
        .key = key, .label = label, .help = help, .kind = kKindButtonList, .maximum = last, .value = value};
}

int32 ParameterInt(const GeneratorDescriptor& descriptor, int32 parameter, int32 tick) {
    return TruncateToInt32(descriptor.GetValueAt(parameter, tick));
}

// A fixed length of 4 beats gives 1024 ticks, and a negative one gives 0. Only a length of exactly
// 0 hands the choice to the phrase.
int32 RhythmSpan(const GeneratorDescriptor& descriptor, Phrase& phrase) {
    if (descriptor.length != 0)
        return std::clamp(descriptor.length, 0, kLongestPatternBeats) * 256;
    // A length read from a file is held to the longest pattern too: the generators make a slot per grid
    // step of it.
    return std::clamp(phrase.Length(), 0, kLongestPatternBeats * 256);
}

PhraseNote RhythmEvent(int32 start, int32 length, int8 level) {
    PhraseNote note;
    note.startbeat = start;
    note.notelength = length;
    note.level = level;
    return note;
}

PhraseNote MiddleCRhythmEvent(int32 start, int32 length, int8 level) {
    PhraseNote note = RhythmEvent(start, length, level);
    note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
    note.noteindex = 60;
    return note;
}

int32 ClampParameter(int32 value, int32 low, int32 high) {
    return std::clamp(value, low, high);
}

// Whole ticks cannot split 256 into three or six equal parts, so the lost fractions are put back
// along the way. Step 42 runs 0, 42, 85, 128, 170, 212, 256; step 170 runs 0, 170, 341, 512.
int32 AdvanceOnBeatGrid(int32 position, int32 step) {
    int32 pos = position + step;
    const int32 r = pos & 255;
    // Three steps of 85 reach 255 and a run of 42 reaches 254; both are lifted to the next beat.
    if (r == 254)
        pos += 2;
    else if (r == 255)
        pos += 1;
    if (step == 42 && ((pos & 255) == 84 || (pos & 255) == 127))
        pos += 1;
    else if (step == 170 && (pos & 255) == 84)
        pos += 1;
    return pos;
}
