#pragma once
// A generation context copied out of a track: the table's values and the chord and scale lists it names,
// all owned here. A worker thread generates against it while the composition goes on changing.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <vector>

class GenerationSnapshot {
public:
    static constexpr int32 kMaxCodes = 64;

    GenerationSnapshot() = default;
    // The lists point into this object, so it is never copied or moved.
    GenerationSnapshot(const GenerationSnapshot&) = delete;
    GenerationSnapshot& operator=(const GenerationSnapshot&) = delete;

    // Copies the table (codes ended by 0, at most kMaxCodes - 1 of them). The chord list keeps at most
    // chordLimit entries (all of them when below 1); both lists become copies of their entries.
    void CopyFrom(const uint32* codes, const int64* values, int32 chordLimit);

    const uint32* Codes() const { return mCodes; }
    const int64* Values() const { return mValues; }
    int32 CountChords() const { return int32(mChords.size()); }
    int32 CountScales() const { return int32(mScales.size()); }

private:
    uint32 mCodes[kMaxCodes] = {0};
    int64 mValues[kMaxCodes] = {0};
    std::vector<std::unique_ptr<Chord>> mChords;
    std::vector<std::unique_ptr<Scale>> mScales;
    CxList mChordList;
    CxList mScaleList;
};
