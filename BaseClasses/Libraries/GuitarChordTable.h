#pragma once
// GuitarChordTable: the guitar shapes stored under chord names ("C#m7", "Bbmaj7"), read from the data
// folder's guitar chord file. Chord rendering reaches it through the GuitarChordLibrary interface. A
// missing or unreadable file gives an empty table whose lookups fail.

#include <string>
#include <unordered_map>
#include <vector>

#include "BaseClasses/Harmony/GuitarChordLibrary.h"

class GuitarChordTable : public GuitarChordLibrary {
public:
    explicit GuitarChordTable(const char* path);

    int32 Lookup(const char* chordName, Chord& out) const override;
    int32 CountEntries() const { return int32(mShapes.size()); }

private:
    // Per chord name the fret of each of the six strings, lowest string first; -1 unplayed.
    std::unordered_map<std::string, std::vector<int8>> mShapes;
};
