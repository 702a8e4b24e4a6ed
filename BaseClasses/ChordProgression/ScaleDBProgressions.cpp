// The scale library's search over a chord progression: it lives with the progressions, which the
// libraries do not include.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/ScaleFinder.h"

#include <vector>

void ScaleDB::FindMatchingScales(const ChordProgression* progression, CxOwningList<Scale>& out, uint32 flags,
                                 bool addNone) const {
    if (progression == nullptr || progression->CountChords() == 0)
        return;
    std::vector<Chord> chords;
    for (int32 i = 0; progression->ChordAt(i) != nullptr; ++i)
        chords.push_back(*progression->ChordAt(i));
    ScaleFinder::FindMatchingScales(*this, chords.data(), int32(chords.size()), out, flags, addNone);
}
