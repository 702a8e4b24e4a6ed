#pragma once
// The set-ups that readers of stored generators need before the generators themselves exist: the "Dummy"
// generator, the "Manual Editing" rhythm generator and the reference to a shared rhythm of the composition.

#include "BaseClasses/Variations/GeneratorDescriptor.h"

constexpr const char* kDummyGeneratorName = "Dummy";
constexpr const char* kManualEditingName = "Manual Editing";

// The name "Dummy" and a process that does nothing.
void DefineDummyGenerator(GeneratorDescriptor& descriptor);
// No parameters but "snap" ("Snap|1/4|1/8|1/16|1/32|1/64", value 4); the notes are the user's own, so its
// process leaves them as edited.
void DefineManualEditingGenerator(GeneratorDescriptor& descriptor);
// Installs the shared-rhythm process. The composition model resolves the referenced rhythm when it runs.
void DefineSharedRhythmGenerator(GeneratorDescriptor& descriptor);
// The process function DefineSharedRhythmGenerator installs.
void SharedRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
