// The phrase editor's copies of a phrase: preparing the editable notes, hearing them, taking the processed
// notes back, and committing the edits into the main definition.

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <climits>

namespace {

// The note flags an edit comparison looks at: kind and offsets, not the editor's marks beyond the
// selection.
constexpr uint32 kComparedNoteFlags = 0x43FF;

bool SameEdit(const PhraseNote& a, const PhraseNote& b) {
    return a.notelength == b.notelength && a.level == b.level &&
           (a.noteflags & kComparedNoteFlags) == (b.noteflags & kComparedNoteFlags) &&
           a.noteindex == b.noteindex && a.noteoffsetsteps == b.noteoffsetsteps &&
           a.noteoffsetsemi == b.noteoffsetsemi && a.octaveoffset == b.octaveoffset &&
           a.articulation1 == b.articulation1 && a.artihash1 == b.artihash1 &&
           a.controllerset == b.controllerset && a.articulationset == b.articulationset &&
           a.startbeat == b.startbeat;
}

bool SameEdits(const PhraseDefinition& a, const PhraseDefinition& b) {
    if (a.length != b.length || a.CountNotes() != b.CountNotes())
        return false;
    for (int32 i = 0; i < a.CountNotes(); ++i) {
        if (!SameEdit(a.notes[i], b.notes[i]))
            return false;
    }
    return true;
}

} // namespace

void Phrase::PrepareEditBase() {
    if ((definition.flags & PhraseDefinition::kGenerated) == 0) {
        flattened.Copy(definition);
        return;
    }
    flattened.Copy(processed);
    flattened.flags &= ~PhraseDefinition::kGenerated;
}

void Phrase::EditBaseToProcessed() {
    processed.Copy(flattened);
}

void Phrase::ProcessedToEditBase() {
    flattened.Copy(processed);
}

void Phrase::ConvertToEdited(bool keepStart) {
    if ((definition.flags & PhraseDefinition::kGenerated) != 0) {
        // Nothing was edited: the phrase stays generated.
        if (SameEdits(processed, flattened))
            return;
        definition.CopyFrom(flattened, true);
        definition.DetachGenerator();
        definition.name = "Edited";
        flattened.name = "Edited";
        // The edit base was the phrase as it plays, stretch included: the notes now stand where they
        // play, so stretching them again would move every one of them.
        length = flattened.length;
        resizedlength = 0;
        return;
    }
    if (flattened.CountNotes() > 0) {
        int64 latestEnd = INT64_MIN;
        int32 earliestStart = INT32_MAX;
        for (const PhraseNote& note : flattened.notes) {
            latestEnd = std::max(latestEnd, int64(note.startbeat) + note.notelength);
            earliestStart = std::min(earliestStart, note.startbeat);
        }
        const int32 firstBeat = SnapTimeFloor(earliestStart, kTicksPerBeat);
        const int64 span = std::clamp<int64>(latestEnd - firstBeat, INT32_MIN / 2, INT32_MAX / 2);
        const int32 spanLength = SnapTimeCeil(int32(span), kTicksPerBeat);
        if (keepStart) {
            const int32 kept = spanLength > flattened.length ? spanLength : flattened.length;
            length = kept;
            definition.length = kept;
            flattened.length = kept;
        } else {
            for (PhraseNote& note : flattened.notes)
                note.startbeat -= firstBeat;
            length = spanLength;
            definition.length = spanLength;
            flattened.length = spanLength;
            start += firstBeat;
        }
    }
    definition.CopyFrom(flattened, true);
    definition.DetachGenerator();
}
