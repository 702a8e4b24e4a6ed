/*
 * Answers which chord and scale are in force at a tick. The constructor takes both lists from the
 * context and prepares a default chord and scale for use when a list is absent or empty. Lookups
 * return references into those lists or to the defaults, so they hold only while the lists and
 * this object live.
 */
#include "BaseClasses/Generators/GenerationHarmony.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxList.h"

namespace {

// An empty list counts as none.
const CxList* NonEmptyList(const uint32* codes, const int64* values, uint32 code) {
    const auto* list = static_cast<const CxList*>(ContextGetPointer(codes, values, code));
    return list != nullptr && list->CountItems() > 0 ? list : nullptr;
}

// Finds the last entry starting at or before the tick, or the first entry if the tick precedes
// them all. Entries must be in start order: with starts 0, 512, 1024, tick 600 gives 512.
template <typename Item, typename StartOf>
const Item* EntryAt(const CxList* list, int32 tick, StartOf startOf) {
    const Item* found = nullptr;
    for (int32 i = 0; i < list->CountItems(); ++i) {
        const auto* item = static_cast<const Item*>(list->ItemAt(i));
        if (item == nullptr)
            continue;
        if (found == nullptr || startOf(*item) <= tick)
            found = item;
        if (startOf(*item) > tick)
            break;
    }
    return found;
}

} // namespace

GenerationHarmony::GenerationHarmony(const uint32* codes, const int64* values, int32 phraseStart)
    : mChords(NonEmptyList(codes, values, kContextChordList)),
      mScales(NonEmptyList(codes, values, kContextScaleList)), mDefaultChord(Chord::ChordFromText("tmp")),
      mDefaultScale("Major", 0, nullptr) {
    mDefaultScale.SetBase(0);
    mDefaultScale.poolMark = phraseStart;
    mDefaultChord.start = phraseStart;
    // Rendered last, once the scale has its base.
    mDefaultChord.Render(&mDefaultScale);
}

const Chord& GenerationHarmony::ChordAt(int32 tick) const {
    if (mChords == nullptr)
        return mDefaultChord;
    const Chord* chord = EntryAt<Chord>(mChords, tick, [](const Chord& c) { return c.start; });
    return chord != nullptr ? *chord : mDefaultChord;
}

const Scale& GenerationHarmony::ScaleAt(int32 tick) const {
    if (mScales == nullptr)
        return mDefaultScale;
    const Scale* scale = EntryAt<Scale>(mScales, tick, [](const Scale& s) { return s.poolMark; });
    return scale != nullptr ? *scale : mDefaultScale;
}

const Chord* GenerationHarmony::FirstContextChord() const {
    // Unlike ChordAt, this returns null instead of the default chord.
    return mChords != nullptr ? static_cast<const Chord*>(mChords->ItemAt(0)) : nullptr;
}
