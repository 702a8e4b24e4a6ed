#pragma once
// "Strum Pattern Generator": a guitar strum on every onset of its rhythm. The pattern is a list of strum
// events kept as the points of parameter 0 (tick: the event word, length: the string word, one per onset);
// missing events are composed by a fixed random chain, after which the user edits them.
//
// Event word: bits 0-1 direction (2: string 5 down to 0, else 0 up to 5), bit 2 muted, bits 3-4 a random
// velocity spread of the whole strum, bits 8-15 the delay in ticks between two sounding strings.
// String word: five bits per string (string 0 lowest): bits 0-2 the pluck (0 rings on, 1 stops, 2 soft,
// 3 normal, 4 hard, 5-7 a note at the default level), bits 3-4 that string's own velocity spread.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr const char* kStrumPatternName = "Strum Pattern Generator";
// Every string plucked normally.
constexpr uint32 kAllStringsNormal = 0x6318C63u;

void DefineStrumPattern(GeneratorDescriptor& descriptor);
void StrumPatternProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
// Appends the composed events of positions first .. end - 1 to parameter 0 (emptied first when first is 0),
// drawing from the random state; the mask's bits are taken out of every string word.
void ComposeStrumEvents(GeneratorDescriptor& descriptor, int32 first, int32 end, RandomState* random,
                        uint32 stringMask);
// The string mask the pattern editor keeps in parameter 0's definition.
uint32 StrumStringMask(const GeneratorDescriptor& descriptor);
void SetStrumStringMask(GeneratorDescriptor& descriptor, uint32 mask);
