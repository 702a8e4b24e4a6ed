/*
 * Builds absolute notes from a MIDI pitch, compares notes by how their pitch is specified, and
 * turns stored levels into velocities.
 */
#include "BaseClasses/Core/PhraseNote.h"

PhraseNote::PhraseNote(int32 start, int32 length, int32 midiPitch, int32 noteLevel)
    : startbeat(start), notelength(length), noteflags(kAbsolute | kSemitoneOffset),
      noteindex(int8(midiPitch)), level(int8(noteLevel)) {}

// The first kind flag set in a, tested in the order chord, scale, bass, absolute, picks the rule;
// b must carry it too.
bool PhraseNote::IsSameNote(const PhraseNote& a, const PhraseNote& b) {
    const auto sameRelative = [&] {
        return a.noteindex == b.noteindex && a.noteoffsetsteps == b.noteoffsetsteps &&
               a.noteoffsetsemi == b.noteoffsetsemi && a.octaveoffset == b.octaveoffset;
    };
    if ((a.noteflags & kChordNote) != 0)
        return (b.noteflags & kChordNote) != 0 && sameRelative();
    if ((a.noteflags & kScaleNote) != 0)
        return (b.noteflags & kScaleNote) != 0 && sameRelative();
    // Bass notes match whatever their index and offsets.
    if ((a.noteflags & kBassNote) != 0)
        return (b.noteflags & kBassNote) != 0;
    if ((a.noteflags & kAbsolute) != 0)
        return (b.noteflags & kAbsolute) != 0 && a.noteindex == b.noteindex;
    return false;
}

// Level 90 passes through unchanged, -2 gives 101, and -4 or lower falls back to 100.
int32 NoteLevelToVelocity(int8 level) {
    if (level >= 0)
        return level;
    switch (level) {
    case -1:
        return 127;
    case -2:
        return 101;
    case -3:
        return 76;
    default:
        return 100;
    }
}
