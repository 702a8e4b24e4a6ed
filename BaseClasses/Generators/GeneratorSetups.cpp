/*
 * Gives descriptors a process function and, for two of the set-ups, a name; the processes here do
 * nothing, so the target's notes stay as they are.
 */
#include "BaseClasses/Generators/GeneratorSetups.h"

namespace {

void NoProcess(GeneratorDescriptor*, const ProcessTarget&, const uint32*, const int64*) {}

void ManualEditingProcess(GeneratorDescriptor*, const ProcessTarget&, const uint32*, const int64*) {}

} // namespace

void DefineDummyGenerator(GeneratorDescriptor& descriptor) {
    descriptor.name = kDummyGeneratorName;
    descriptor.process = NoProcess;
}

void DefineManualEditingGenerator(GeneratorDescriptor& descriptor) {
    // Old slots are released and the count reset before AddParameter, so this can replace an
    // earlier set-up and "snap" becomes the only parameter.
    for (ValueSlot& slot : descriptor.slots)
        slot.Release();
    descriptor.parameterCount = 0;
    descriptor.name = kManualEditingName;
    ParameterDefinition snap;
    snap.key = "snap";
    snap.label = "Snap|1/4|1/8|1/16|1/32|1/64";
    snap.kind = ParameterDefinition::kKindChoice;
    snap.flags = ParameterDefinition::kOneValue;
    snap.capabilities = ParameterDefinition::kMayBeOneValue;
    snap.maximum = 4.0f;
    snap.rowHeight = 48;
    // Choices count from 0, so 4 selects the fifth, "1/64".
    descriptor.AddParameter(snap, 4.0f);
    descriptor.process = ManualEditingProcess;
}

// Changes the process alone; name and parameters stay as the caller left them.
void DefineSharedRhythmGenerator(GeneratorDescriptor& descriptor) {
    descriptor.process = SharedRhythmProcess;
}

void SharedRhythmProcess(GeneratorDescriptor*, const ProcessTarget&, const uint32*, const int64*) {}
