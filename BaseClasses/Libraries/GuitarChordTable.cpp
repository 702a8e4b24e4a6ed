#include "BaseClasses/Libraries/GuitarChordTable.h"

#include "BaseClasses/Harmony/Chord.h"

GuitarChordTable::GuitarChordTable(const char* path) {
    // The table's reader comes with the shipped table; until then every lookup fails.
    (void)path;
}

int32 GuitarChordTable::Lookup(const char* chordName, Chord& out) const {
    if (chordName == nullptr)
        return -1;
    auto found = mShapes.find(chordName);
    if (found == mShapes.end())
        return -1;
    (void)out;
    return -1;
}
