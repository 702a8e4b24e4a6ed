#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <vector>

void PhraseDefinition::ClearSection(int32 start, int32 length, bool restart, bool removeWhole) {
    if (length == 0)
        return;
    const int64 sectionEnd = int64(start) + length;
    // Restarted copies go in after the walk, so indexes stay valid while it marks.
    std::vector<PhraseNote> restarted;
    bool marked = false;
    for (PhraseNote& note : notes) {
        if (note.IsDeleted())
            continue;
        const int64 b = note.startbeat;
        const int64 e = b + note.notelength;
        if (b >= sectionEnd || e <= start)
            continue;
        if (b >= start) {
            if (e < sectionEnd || removeWhole || !restart) {
                note.noteflags = PhraseNote::kDeleted;
                marked = true;
                continue;
            }
            note.startbeat = int32(sectionEnd);
            note.notelength = int32(e - sectionEnd);
            if (note.notelength <= 0) {
                note.noteflags = PhraseNote::kDeleted;
                marked = true;
            }
            continue;
        }
        if (removeWhole) {
            note.noteflags = PhraseNote::kDeleted;
            marked = true;
            continue;
        }
        note.notelength = int32(start - b);
        if (e > sectionEnd && restart) {
            PhraseNote copy = note;
            copy.startbeat = int32(sectionEnd);
            copy.notelength = int32(e - sectionEnd);
            restarted.push_back(copy);
        }
    }
    // Only what this call took out goes: a note's stale rendered pitch says nothing about its place here.
    if (marked)
        RemoveMarkedNotes();
    for (const PhraseNote& copy : restarted)
        InsertNote(copy, false);
}
