#pragma once
// The chords and scales a generator reads from its generation context ('Clst', 'Slst'), with the stand-ins
// generators use without a context: a C major triad and the C major scale, both placed at the phrase start.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxList;

class GenerationHarmony {
public:
    GenerationHarmony(const uint32* codes, const int64* values, int32 phraseStart);

    // The last entry starting at or before the song tick; the first entry when the tick lies before them
    // all. A chord list's entries carry their start in `start`, a scale list's in `poolMark`.
    const Chord& ChordAt(int32 tick) const;
    const Scale& ScaleAt(int32 tick) const;
    // The first chord of the context's list; null when the context gives none.
    const Chord* FirstContextChord() const;

private:
    const CxList* mChords = nullptr;
    const CxList* mScales = nullptr;
    Chord mDefaultChord;
    Scale mDefaultScale;
};
