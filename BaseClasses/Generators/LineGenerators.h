#pragma once
// "Line" and "Freehand": generators whose notes come from a curve drawn on the piano roll (points of tick
// and MIDI note in their first parameter), so their phrases are absolute-pitch generator phrases. The curve
// becomes one note at every semitone it crosses, optionally kept to the scale or chord in force, snapped to
// a time grid and given lengths by one of several rules.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class PhraseDefinition;

// Make the definition a one-bar (1024-tick) "Line" or "Freehand" generator phrase waiting for its first
// generation: no notes, flags 0x40B00 (Line) or 0x80B00 (Freehand), group "Generators" (Line) or none, and
// a new generator descriptor (replacing and deleting any earlier one) set up by the parameter definition.
void DefineLineGenerator(PhraseDefinition& definition);
void DefineFreehandGenerator(PhraseDefinition& definition);

// The parameter definitions: the descriptor of the definition (which must exist) is named after the
// generator and gets its parameters, the curve starting from note 48 at tick 0 up to note 60 at tick 512.
// Line: "line", "hsnap", "vsnap", "nlen", "xpose", "+12"; Freehand: "free", "hsnap", "vsnap", "nlen".
void DefineLineParameters(PhraseDefinition& definition);
void DefineFreehandParameters(PhraseDefinition& definition);
// The same on a bare descriptor (the registry's entries).
void DefineLineDescriptor(GeneratorDescriptor& descriptor);
void DefineFreehandDescriptor(GeneratorDescriptor& descriptor);

void LineProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                 const int64* values);
void FreehandProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);

// A segment never crosses more semitones than the pitch range holds.
constexpr int32 kMaxSegmentNotes = 128;

// The notes of one segment, its points taken in time order (values held to 0..127): ticks and pitches
// (room for kMaxSegmentNotes each); the count. Line rounds the values: nothing when both ends round to
// one pitch, else the early end's pitch and one note per semitone crossed. Freehand floors them, and a
// falling segment's crossing of m sounds m - 1.
int32 LineSegmentToNotes(int32 tick0, float value0, int32 tick1, float value1, int32* ticks, int32* pitches);
int32 CurveSegmentToNotes(int32 tick0, float value0, int32 tick1, float value1, int32* ticks, int32* pitches);

// The "Snap" choice applied to a song position: 0 none, 1 quarters, 2 the off-beat eighth on the
// position's side of the grid, 3 the quarter triplets of each half bar, 4 to 8 eighths to 128ths.
int32 SnapCurvePosition(int32 position, int32 snap);

// The registry's "Line" and "Freehand" descriptors: as above, the curve from note 60 at tick 0 to note 72
// at tick 512.
void DefineRegisteredLine(GeneratorDescriptor& descriptor);
void DefineRegisteredFreehand(GeneratorDescriptor& descriptor);
