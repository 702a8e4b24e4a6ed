#pragma once
// "Strings Staccato Generator": a string section of up to twelve voices, each on one chord note in its own
// octave, each repeating a short rhythm pattern drawn from a built-in set of the chosen density.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr const char* kStringsStaccatoName = "Strings Staccato Generator";

void DefineStringsStaccato(GeneratorDescriptor& descriptor);
void StringsStaccatoProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
