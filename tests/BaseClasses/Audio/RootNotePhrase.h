#pragma once
// A phrase for the playback tests: quarter notes of the chord's root (chord note 0) at the ticks.

#include "BaseClasses/Phrases/Phrase.h"

#include <initializer_list>

inline Phrase* RootNotes(std::initializer_list<int32> ticks, int32 length) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(length);
    for (int32 tick : ticks) {
        PhraseNote note;
        note.startbeat = tick;
        note.notelength = 256;
        note.noteflags = PhraseNote::kChordNote;
        note.noteindex = 0;
        phrase->definition.AddNote(note);
    }
    return phrase;
}
