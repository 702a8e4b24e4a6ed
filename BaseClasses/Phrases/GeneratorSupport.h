#pragma once
// The small helpers every generator and variation set-up shares: repeatable random draws from a parameter's
// own random state, parameter set-up from a table row, integer parameter reads, the rhythm span and the
// event-note conventions of rhythm generators. GeneratorDescriptor::InitValue and
// GeneratorDescriptor::ResetRandomState are defined beside them, and so is
// PhraseDefinition::SetDrumDummyNotes.

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Core/TArray.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <initializer_list>
#include <utility>

class GeneratorDescriptor;
class Phrase;
class PhraseDefinition;

// An index into count choices from a unit value: 0 below 0, count - 1 above 0.99, else trunc(u x count).
int32 RandomIndex(int32 count, float unit);

// Restarts parameter i's random state from its stored seed (a seed of 0 is replaced once and kept).
void SeedParameterRandom(GeneratorDescriptor* descriptor, int32 parameter);
// The same for parameter 1, the conventional holder of a generator's random state.
void SeedFirstParameterRandom(GeneratorDescriptor* descriptor);
// Value slot i becomes one point {tick 0, value} in its inline storage.
void InitParameterValue(GeneratorDescriptor* descriptor, int32 parameter, float value);

// Calls fn with every note of the array, in array order.
template <typename Fn> void ForEachNote(PhraseNoteArray& notes, Fn fn) {
    for (PhraseNote& note : notes)
        fn(note);
}

// Nothing when n is the current count; otherwise the array holds n zeros (one zero slot when n < 1 with
// count n clamped at 0). The old contents are not kept.
void ResizeIntArray(IndexList& array, int32 n);
// out[i] = RandomUnit(state) x scale + offset for i below count.
void FillRandom(int32 count, float* out, float offset, float scale, RandomState* state);
// Every note lasts until the start of the next; the last one until endTick. Notes are taken in array order.
void LegatoToNext(PhraseDefinition& definition, int32 endTick);

// One row of a generator's parameter table, in the order every definition function fills them.
struct ParameterSpec {
    const char* key = "";
    const char* label = "";
    const char* help = "";
    const char* format = "";
    uint32 flags = 1;
    uint32 options = 57;
    uint32 kind = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float value = 0.0f;
    const char* minLabel = "";
    const char* midLabel = "";
    const char* maxLabel = "";
};

// A choice shown as a row of buttons (kind 15): the label holds the choices after its first "|" and the
// maximum is the last choice's index; flags, options and format stay as a table row leaves them.
constexpr uint32 kKindButtonList = 15;
ParameterSpec ButtonListChoice(const char* key, const char* label, const char* help, float last,
                               float value = 0.0f);

// Starts a definition: the name, no parameters, the descriptor flags and the process function.
void BeginDefinition(GeneratorDescriptor& descriptor, const char* name, uint32 flags);
// Appends the parameters with their default values (every set-up row height is 48).
void AddParameters(GeneratorDescriptor& descriptor, std::initializer_list<ParameterSpec> parameters);

// A parameter's value at the tick, truncated toward zero.
int32 ParameterInt(const GeneratorDescriptor& descriptor, int32 parameter, int32 tick);

// The span of a rhythm generator's run: the pattern length in beats when the descriptor fixes one (capped
// so that the tick count stays representable), else the phrase's length.
int32 RhythmSpan(const GeneratorDescriptor& descriptor, Phrase& phrase);
// A rhythm event: a new note with the start, length and level (flags and index as constructed).
PhraseNote RhythmEvent(int32 start, int32 length, int8 level);
// A rhythm event that sounds as it stands, when the rhythm generator is the phrase's own: an absolute
// middle C.
PhraseNote MiddleCRhythmEvent(int32 start, int32 length, int8 level);
// A stored parameter value taken into [low, high] where a generator reads it as a step, count or index.
int32 ClampParameter(int32 value, int32 low, int32 high);

// The advance of the triplet-aware rhythm grids: pos + step, nudged so 1/16T, 1/8T and 1/4T stay on the beat.
int32 AdvanceOnBeatGrid(int32 position, int32 step);
