#pragma once
// "Generic Generator": gives every onset of its rhythm a note or a group of notes chosen by proportions:
// repeats of the event before or two before, full chords, partial chords and single notes, the single
// notes split between chord notes, hinted notes and chord notes moved by a scale step.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr const char* kGenericGeneratorName = "Generic Generator";

void DefineGenericGenerator(GeneratorDescriptor& descriptor);
void GenericGeneratorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                             const uint32* codes, const int64* values);
