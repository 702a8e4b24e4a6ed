/*
 * Expresses a computed pitch as a distance from a base pitch, in semitones or, when intervals are
 * given, by walking scale notes. It also supplies a pitch comparison for sorting.
 */
#include "BaseClasses/Phrases/ScaleStepNote.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Scale.h"

// Both values are widened first, so the difference cannot overflow.
int32 ComparePitches(const void* a, const void* b) {
    return int32(*static_cast<const int16*>(a)) - int32(*static_cast<const int16*>(b));
}

bool PitchToScaleStepNote(int16 pitch, bool useBass, int16 base, uint32& flags, int32& secondValue,
                          int32& offset, int32 intervalCount, const int16* intervals) {
    secondValue = 0;
    if (intervalCount < 1 || intervals == nullptr) {
        flags = useBass ? (PhraseNote::kBassNote | PhraseNote::kSemitoneOffset)
                        : (PhraseNote::kChordNote | PhraseNote::kSemitoneOffset);
        offset = int32(pitch) - base;
        return true;
    }
    flags = useBass ? (PhraseNote::kBassNote | PhraseNote::kStepOffset)
                    : (PhraseNote::kChordNote | PhraseNote::kStepOffset);
    offset = 0;
    if (pitch == base)
        return true;
    const Scale scale("noname", intervalCount, intervals);
    const int32 direction = pitch > base ? 1 : -1;
    // The walk is bounded by the distance: every candidate beyond the pitch stops it.
    for (int32 candidate = base + direction;
         direction > 0 ? candidate <= pitch + 12 : candidate >= pitch - 12; candidate += direction) {
        if (!scale.ContainsPitchClass(int16(candidate)))
            continue;
        // Counts scale notes alone. From base 60 with 62 and 64 in the scale, pitch 64 gives 2 and
        // true; pitch 63 stops at 64 with 2 and false.
        offset += direction;
        if (direction > 0 ? candidate >= pitch : candidate <= pitch)
            return candidate == pitch;
    }
    return false;
}
