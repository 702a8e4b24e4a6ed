#pragma once
// The small helpers every generator and variation set-up shares. GeneratorDescriptor::InitValue and
// GeneratorDescriptor::ResetRandomState are defined beside them, and so is
// PhraseDefinition::SetDrumDummyNotes.

#include "CORVEX/UtilityKit/CxTypes.h"

// An index into count choices from a unit value: 0 below 0, count - 1 above 0.99, else trunc(u x count).
int32 RandomIndex(int32 count, float unit);
