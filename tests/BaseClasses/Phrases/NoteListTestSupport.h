#pragma once
// Builders the note-list tests share: notes, definitions of notes in the order given, and the spans a
// definition ends up with.

#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace notelisttest {

using Span = std::pair<int32, int32>;

inline PhraseNote Note(int32 start, int32 length, int16 pitch = 60, int8 level = -1) {
    PhraseNote note(start, length, pitch, level);
    note.pitch = pitch;
    return note;
}

// A definition holding the notes, in the order given.
struct Def : PhraseDefinition {
    Def(std::initializer_list<PhraseNote> list, int32 definitionLength = 4096) {
        length = definitionLength;
        for (const PhraseNote& note : list)
            AddNote(note);
    }
};

inline std::vector<Span> Spans(const PhraseDefinition& definition) {
    std::vector<Span> spans;
    for (const PhraseNote& note : definition.notes)
        spans.emplace_back(note.startbeat, note.End());
    return spans;
}

} // namespace notelisttest
