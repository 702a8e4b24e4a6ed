#pragma once
// The harmony a generation context hands to a generator: the chord list ('Clst', Chord records) and the
// scale list ('Slst', Scale records) of the phrase's span, each record carrying the tick at which it
// begins, and the lookups of the chord or scale in force at a tick.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class CxList;
class Scale;

// The lists the context points at; null without a context or without the key.
const CxList* ContextChordList(const uint32* codes, const int64* values);
const CxList* ContextScaleList(const uint32* codes, const int64* values);

// The last chord of the list that starts at or before the tick, the first one when all start later; a
// shared plain major triad ("tmp") for an empty or missing list.
const Chord* ChordAtPosition(const CxList* chords, int32 tick);
// The same over the scale list; a shared chromatic scale ("tmp") for an empty or missing list.
const Scale* ScaleAtPosition(const CxList* scales, int32 tick);

// A scale record begins with a whole chord; the start tick of a scale-list entry is kept in that chord's
// start, so the list needs no record type of its own.
int32 ScalePosition(const Scale& scale);
void SetScalePosition(Scale& scale, int32 tick);
