// Cutting notes of PhraseDefinition in two at a tick: the phrase editor's split and the split at a list of
// ticks.

#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <algorithm>
#include <utility>

namespace {

bool SplitsAt(const PhraseNote& note, int32 tick) {
    return note.startbeat < tick && tick < note.End();
}

// The two complete copies of the note on either side of the tick.
void CutInTwo(const PhraseNote& note, int32 tick, PhraseNote& first, PhraseNote& second) {
    const int32 end = note.End();
    first = note;
    first.notelength = tick - note.startbeat;
    second = note;
    second.startbeat = tick;
    second.notelength = end - tick;
}

} // namespace

void PhraseDefinition::SplitNote(int32 index, int32 tick, bool clearFirstMark) {
    if (notes.count == 0)
        return;
    index = std::clamp(index, 0, notes.count - 1);
    const PhraseNote note = notes[index];
    if (!SplitsAt(note, tick))
        return;
    PhraseNote first;
    PhraseNote second;
    CutInTwo(note, tick, first, second);
    if (clearFirstMark && !first.IsDeleted())
        first.noteflags &= ~PhraseNote::kSelected;
    notes[index] = first;
    notes.Insert(second, index + 1);
}

void PhraseDefinition::SplitNotesAtTick(int32 tick, bool selectedOnly) {
    const auto eligible = [&](const PhraseNote& note) {
        return !selectedOnly || (!note.IsDeleted() && (note.noteflags & PhraseNote::kSelected) != 0);
    };
    // The walk ends at the first eligible note that starts after the tick; only notes before it split.
    int32 stop = notes.count;
    int32 splits = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        const PhraseNote& note = notes[i];
        if (!eligible(note))
            continue;
        if (note.startbeat > tick) {
            stop = i;
            break;
        }
        if (SplitsAt(note, tick))
            ++splits;
    }
    if (splits == 0)
        return;
    // One rebuild, so many splits stay linear; each second part follows its first part.
    PhraseNoteArray result;
    result.EnsureCapacity(notes.count + splits);
    for (int32 i = 0; i < notes.count; ++i) {
        const PhraseNote& note = notes[i];
        if (i < stop && eligible(note) && SplitsAt(note, tick)) {
            PhraseNote first;
            PhraseNote second;
            CutInTwo(note, tick, first, second);
            result.Add(first);
            result.Add(second);
        } else {
            result.Add(note);
        }
    }
    notes = std::move(result);
}

void PhraseDefinition::SplitNotesAt(const IndexList& ticks, bool selectedOnly) {
    for (const int32 tick : ticks)
        SplitNotesAtTick(tick, selectedOnly);
    SortNotes();
}
