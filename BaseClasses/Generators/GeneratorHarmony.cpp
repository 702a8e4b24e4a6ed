/*
 * Finds the chord or scale that applies at a tick by walking a context's list once, so a generator
 * asks by position and gets a record back even without a context. Both lookups share one template
 * and differ in how an entry's start is read and in the fallback record they keep.
 */
#include "BaseClasses/Generators/GeneratorHarmony.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Variations/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxList.h"

namespace {

// The entry in force at the tick; null for an empty or missing list. Null items are passed over.
template <typename Record, typename Position>
const Record* EntryAt(const CxList* list, int32 tick, Position position) {
    if (list == nullptr)
        return nullptr;
    const Record* first = nullptr;
    const Record* found = nullptr;
    for (int32 i = 0; i < list->CountItems(); ++i) {
        const auto* entry = static_cast<const Record*>(list->ItemAt(i));
        if (entry == nullptr)
            continue;
        if (first == nullptr)
            first = entry;
        // The scan runs on to the end, so list order decides between candidates: starts 0, 960 and
        // 1920 give the entry at 960 for tick 1000, and the one at 0 for tick -5.
        if (position(*entry) <= tick)
            found = entry;
    }
    return found != nullptr ? found : first;
}

} // namespace

const CxList* ContextChordList(const uint32* codes, const int64* values) {
    return static_cast<const CxList*>(ContextGetPointer(codes, values, kContextChordList));
}

const CxList* ContextScaleList(const uint32* codes, const int64* values) {
    return static_cast<const CxList*>(ContextGetPointer(codes, values, kContextScaleList));
}

const Chord* ChordAtPosition(const CxList* chords, int32 tick) {
    // Built on the first call and kept until the program ends, so the returned pointer is never
    // null and needs no freeing.
    static const Chord triad = Chord::ChordFromText("tmp");
    const Chord* chord = EntryAt<Chord>(chords, tick, [](const Chord& c) { return c.start; });
    return chord != nullptr ? chord : &triad;
}

const Scale* ScaleAtPosition(const CxList* scales, int32 tick) {
    static const Scale chromatic("tmp", 0, nullptr);
    const Scale* scale = EntryAt<Scale>(scales, tick, [](const Scale& s) { return ScalePosition(s); });
    return scale != nullptr ? scale : &chromatic;
}

int32 ScalePosition(const Scale& scale) {
    return scale.chord.start;
}

void SetScalePosition(Scale& scale, int32 tick) {
    scale.chord.start = tick;
}
