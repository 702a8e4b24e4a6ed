#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Variations/VariationSetups.h"

void KeepDefaultRowHeights(GeneratorDescriptor& descriptor) {
    for (int32 i = 0; i < descriptor.parameterCount; ++i) {
        ParameterDefinition& definition = descriptor.definitions[i];
        if (definition.capabilities !=
            (ParameterDefinition::kMayBeOneValue | ParameterDefinition::kMayBeLane))
            definition.rowHeight = 100;
    }
}

const CxList* ContextChordList(const uint32* codes, const int64* values) {
    return static_cast<const CxList*>(ContextGetPointer(codes, values, kContextChordList));
}

const CxList* ContextScaleList(const uint32* codes, const int64* values) {
    return static_cast<const CxList*>(ContextGetPointer(codes, values, kContextScaleList));
}

Chord* ChordAtTick(const CxList* chords, int32 tick) {
    if (chords == nullptr || chords->CountItems() == 0)
        return nullptr;
    auto* found = static_cast<Chord*>(chords->ItemAt(0));
    for (int32 i = 1; i < chords->CountItems(); ++i) {
        auto* chord = static_cast<Chord*>(chords->ItemAt(i));
        if (chord == nullptr || chord->start > tick)
            break;
        found = chord;
    }
    return found;
}

const Scale* ScaleInForce(const CxList* scales) {
    if (scales == nullptr || scales->CountItems() == 0)
        return nullptr;
    return static_cast<const Scale*>(scales->ItemAt(0));
}
