#pragma once
// DrumMap: the named notes of one drum kit ("Closed Hi-hat" on 42 ...), in display order. What the phrase
// model asks of a drum map; the drum map library's editor adds the rest.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <array>
#include <vector>

class DrumMap {
public:
    struct DrumNote {
        CxString name;
        int16 pitch = 0;
    };

    void AddNote(const char* noteName, int16 pitch);
    int32 CountNotes() const { return int32(notes.size()); }
    // Null outside 0..count-1.
    const DrumNote* NoteAt(int32 index) const;
    // The index of the first drum note on the pitch; -1 when there is none or the pitch is outside 0..127.
    // The pitch table is built on the first call after a change.
    int32 IndexOfPitch(int32 pitch) const;

    CxString name;

private:
    std::vector<DrumNote> notes;
    mutable std::array<int16, 128> pitchTable{};
    mutable bool tableValid = false;
};
