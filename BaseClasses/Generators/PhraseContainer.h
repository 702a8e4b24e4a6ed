#pragma once
// "Phrase Container" and "Percussion Generator": generators that build a phrase out of other material. The
// container picks up to four phrase definitions at random from its own list and lays them end to end by an
// arrangement pattern such as ABAC until the phrase is full; each placed copy is a real phrase processed
// with the container's context, so it follows the harmony. The percussion generator runs one rhythm
// generator per drum row and turns each onset into a note of that row.

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

#include <string>

void DefinePhraseContainer(GeneratorDescriptor& descriptor);
void DefinePercussionGenerator(GeneratorDescriptor& descriptor);

void PhraseContainerProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
void PercussionProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                       const int64* values);

// The arrangement of n phrases (n outside 1..3 counts as 4) by its menu index: "A" .. "D" per placement,
// "random" for the patterns that draw every placement; "A" for an index outside the row.
std::string PhraseContainerPattern(int32 phrases, int32 arrangement);

// The drum note of a percussion row: a pitch (0 and up), chord note -note - 1 (-1 to -9), or the chord's
// bass -note - 9 octaves down (-10 and below).
PhraseNote PercussionNote(const PhraseNote& onset, int16 rowNote);
