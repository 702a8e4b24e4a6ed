/*
 * Holds what the variations share: builders for switch and choice rows, and lookups of the chords
 * and scale passed in with a call. The row builders fill in kind, range and options, so a setup
 * function gives little more than texts and values. The lookups fetch a list from the context's
 * codes and values and then pick an item from it, accepting a missing or empty list.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Variations/VariationSetups.h"

// Sets the height to 100 for each parameter whose capabilities are not exactly one value plus
// lane. It covers only parameters already added, so call it after AddParameters.
void KeepDefaultRowHeights(GeneratorDescriptor& descriptor) {
    for (int32 i = 0; i < descriptor.parameterCount; ++i) {
        ParameterDefinition& definition = descriptor.definitions[i];
        if (definition.capabilities !=
            (ParameterDefinition::kMayBeOneValue | ParameterDefinition::kMayBeLane))
            definition.rowHeight = 100;
    }
}

namespace {

constexpr uint32 kFixedRow = 0x1;
// Includes the bit of kFixedRow.
constexpr uint32 kHeldRow = 0x39;

ParameterSpec OnOff(const char* key, const char* label, const char* help, float value, uint32 flags,
                    uint32 options) {
    return {.key = key,
            .label = label,
            .help = help,
            .format = "%.0f",
            .flags = flags,
            .options = options,
            .kind = ParameterDefinition::kKindOnOff,
            .minimum = 0.0f,
            .maximum = 1.0f,
            .value = value};
}

// The range runs from 0 to the index of the last choice, so the five strumming directions pass 4.
ParameterSpec Choice(const char* key, const char* label, const char* help, const char* format, float last,
                     float value, uint32 flags, uint32 options) {
    return {.key = key,
            .label = label,
            .help = help,
            .format = format,
            .flags = flags,
            .options = options,
            .kind = ParameterDefinition::kKindChoice,
            .minimum = 0.0f,
            .maximum = last,
            .value = value};
}

} // namespace

ParameterSpec SwitchRow(const char* key, const char* label, float value) {
    return OnOff(key, label, "", value, kOneValueRow, kFixedRow);
}

ParameterSpec HeldSwitchRow(const char* key, const char* label, const char* help, float value, uint32 flags) {
    return OnOff(key, label, help, value, flags, kHeldRow);
}

ParameterSpec ChoiceRow(const char* key, const char* label, const char* help, float last, float value,
                        uint32 flags) {
    return Choice(key, label, help, "%.0f", last, value, flags, kFixedRow);
}

ParameterSpec HeldChoiceRow(const char* key, const char* label, const char* help, float last, float value,
                            uint32 flags) {
    return Choice(key, label, help, "", last, value, flags, kHeldRow);
}

// The cast is unchecked: whoever fills the context must store a CxList under this code.
const CxList* ContextChordList(const uint32* codes, const int64* values) {
    return static_cast<const CxList*>(ContextGetPointer(codes, values, kContextChordList));
}

const CxList* ContextScaleList(const uint32* codes, const int64* values) {
    return static_cast<const CxList*>(ContextGetPointer(codes, values, kContextScaleList));
}

// Returns the last chord that starts at or before the tick. The list must be sorted by start,
// because the search stops at the first later chord: with starts 0, 512 and 1024, tick 600 gives
// the second. The result points into the list and is not a copy.
Chord* ChordAtTick(const CxList* chords, int32 tick) {
    if (chords == nullptr || chords->CountItems() == 0)
        return nullptr;
    // The first chord is the answer even when the tick lies before its start.
    auto* found = static_cast<Chord*>(chords->ItemAt(0));
    for (int32 i = 1; i < chords->CountItems(); ++i) {
        auto* chord = static_cast<Chord*>(chords->ItemAt(i));
        // An empty slot ends the search just as a later chord does.
        if (chord == nullptr || chord->start > tick)
            break;
        found = chord;
    }
    return found;
}

// Takes the first scale of the list, whatever the position in the song.
const Scale* ScaleInForce(const CxList* scales) {
    if (scales == nullptr || scales->CountItems() == 0)
        return nullptr;
    return static_cast<const Scale*>(scales->ItemAt(0));
}
