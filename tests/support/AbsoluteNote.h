#pragma once
// An absolute note (a MIDI key, unchanged by chord and scale) for the piano-roll and phrase editor tests.

#include "BaseClasses/Core/PhraseNote.h"

inline PhraseNote Absolute(int16 pitch, int32 start, int32 length) {
    PhraseNote note;
    note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
    note.noteindex = int8(pitch);
    note.pitch = pitch;
    note.startbeat = start;
    note.notelength = length;
    return note;
}
