/*
 * Keeps drum notes in the order they were added and finds them by position or by pitch, the latter
 * through a table that adding a note invalidates.
 */
#include "BaseClasses/Libraries/DrumMap.h"

void DrumMap::AddNote(const char* noteName, int16 pitch) {
    DrumNote note;
    note.name.SetTo(noteName);
    note.pitch = pitch;
    notes.push_back(note);
    tableValid = false;
}

const DrumMap::DrumNote* DrumMap::NoteAt(int32 index) const {
    if (index < 0 || index >= CountNotes())
        return nullptr;
    return &notes[size_t(index)];
}

int32 DrumMap::IndexOfPitch(int32 pitch) const {
    if (pitch < 0 || pitch >= int32(pitchTable.size()))
        return -1;
    if (!tableValid) {
        pitchTable.fill(-1);
        // Walks backwards so that the lowest index is written last and wins when notes share a
        // pitch. Indexes must fit the table's int16.
        for (int32 i = CountNotes() - 1; i >= 0; --i) {
            const int32 p = notes[size_t(i)].pitch;
            if (p >= 0 && p < int32(pitchTable.size()) && i < 0x7FFF)
                pitchTable[size_t(p)] = int16(i);
        }
        tableValid = true;
    }
    return pitchTable[size_t(pitch)];
}
