// Selection and editing operations of PhraseDefinition: what the piano roll, the song editor and the
// inspectors do to a phrase's notes.

#include "BaseClasses/Phrases/PhraseDefinition.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

// A deleted placeholder has every bit set, the selection bit included; it is never selected.
bool IsSelected(const PhraseNote& note) {
    return !note.IsDeleted() && (note.noteflags & PhraseNote::kSelected) != 0;
}

// Leaves deleted placeholders alone, since clearing a single bit would break the all-bits-set
// pattern that marks them.
void ClearFlag(PhraseNote& note, uint32 flag) {
    if (!note.IsDeleted())
        note.noteflags &= ~flag;
}

// How far before a note the backward join looks for the end of its neighbour.
constexpr int64 kJoinReach = 256;

// Stops at the ends of the int8 range instead of wrapping: 120 + 12 gives 127, not -124.
int8 ClampToInt8(int32 value) {
    return int8(std::clamp(value, int32(INT8_MIN), int32(INT8_MAX)));
}

// Inserts the notes one after the other in start order, as InsertNote does. Into notes in start order
// without deleted slots that is a stable merge, done at once so a large paste stays O(n log n).
void InsertAllInOrder(PhraseDefinition& definition, std::vector<PhraseNote>& added) {
    PhraseNoteArray& notes = definition.notes;
    // One deleted slot or one pair out of order is enough to rule the merge out, as std::merge
    // needs both inputs sorted.
    bool mergeable = true;
    for (int32 i = 0; i < notes.count && mergeable; ++i)
        mergeable = !notes[i].IsDeleted() && (i == 0 || notes[i - 1].startbeat <= notes[i].startbeat);
    if (!mergeable) {
        for (const PhraseNote& note : added)
            definition.InsertNote(note, false);
        return;
    }
    const auto byStart = [](const PhraseNote& a, const PhraseNote& b) { return a.startbeat < b.startbeat; };
    // Stable, so added notes with equal starts keep the order they were given in.
    std::stable_sort(added.begin(), added.end(), byStart);
    PhraseNoteArray result;
    // std::merge writes straight into the storage, so the room must be there beforehand and the
    // count is set by hand afterwards. It also needs an output apart from its inputs, hence the
    // separate array.
    result.EnsureCapacity(notes.count + int32(added.size()));
    // On equal starts the notes already there come first, as each insertion goes after them.
    std::merge(notes.begin(), notes.end(), added.begin(), added.end(), result.begin(), byStart);
    result.count = notes.count + int32(added.size());
    notes = std::move(result);
}

} // namespace

// Clears the selection and tells whether there was one.
bool PhraseDefinition::TakeMarkFlags() {
    bool any = false;
    for (PhraseNote& note : notes) {
        // The test has to come before the bit is cleared.
        any = any || IsSelected(note);
        ClearFlag(note, PhraseNote::kSelected);
    }
    return any;
}

// Deleted placeholders need no check here: their bits are all set already, so the OR changes
// nothing.
void PhraseDefinition::SelectAll() {
    for (PhraseNote& note : notes)
        note.noteflags |= PhraseNote::kSelected;
}

// Adds to the selection; an index out of range is ignored.
void PhraseDefinition::SelectNote(int32 index) {
    if (index >= 0 && index < notes.count)
        notes[index].noteflags |= PhraseNote::kSelected;
}

// Returns -1 both when nothing is selected and when more than one note is, so the result alone
// does not tell these apart.
int32 PhraseDefinition::SingleSelectedIndex() const {
    int32 found = -1;
    for (int32 i = 0; i < notes.count; ++i) {
        if (!IsSelected(notes[i]))
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

int32 PhraseDefinition::CountSelected() const {
    return int32(std::count_if(notes.begin(), notes.end(), IsSelected));
}

// With a null list it only counts.
int32 PhraseDefinition::ListSelected(CxList* list) const {
    int32 selected = 0;
    for (const PhraseNote& note : notes) {
        if (!IsSelected(note))
            continue;
        ++selected;
        // The list gets pointers into the notes array, not copies. They hold only until that array
        // is changed or replaced, and the notes still belong to the phrase.
        if (list != nullptr)
            list->AddItem(const_cast<PhraseNote*>(&note));
    }
    // The listed notes may be written through: the history's copy of this list is no longer proof.
    if (list != nullptr && selected > 0)
        notes.MarkChanged();
    return selected;
}

// Appends to refs without emptying it, so the selections of several phrases can be gathered in one
// array. The two pointers are stored as given, to tell the entries apart, and the result counts
// only the entries added by this call.
int32 PhraseDefinition::CollectSelectedRefs(TArray<SelectedNoteRef>& refs, void* first, void* second) const {
    int32 appended = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        if (!IsSelected(notes[i]))
            continue;
        SelectedNoteRef ref;
        ref.second = second;
        ref.first = first;
        ref.index = i;
        refs.Add(ref);
        ++appended;
    }
    return appended;
}

// Gives 0 for a phrase without notes but -1 when notes exist and none is selected. The note found
// is the first in list order, which is the earliest one only while the notes are sorted.
int32 PhraseDefinition::FirstSelectedStart() const {
    if (notes.count == 0)
        return 0;
    for (const PhraseNote& note : notes) {
        if (IsSelected(note))
            return note.startbeat;
    }
    return -1;
}

void PhraseDefinition::ClearSecondMarks() {
    for (PhraseNote& note : notes)
        ClearFlag(note, PhraseNote::kEditMark);
}

// Each view has its own mark, but editref1 is shared and is cleared whatever the view; a view
// other than 0 or 1 clears nothing else.
void PhraseDefinition::ClearEditorMarks(int32 view) {
    for (PhraseNote& note : notes) {
        if (view == 0)
            note.editmark1 = 0;
        else if (view == 1)
            note.editmark2 = 0;
        note.editref1 = nullptr;
    }
}

// Copies the source's notes, moved by the offset, and leaves exactly the pasted ones selected.
void PhraseDefinition::PasteNotes(const PhraseDefinition& source, int32 offset) {
    std::vector<PhraseNote> pasted;
    for (const PhraseNote& note : source.notes) {
        PhraseNote copy = note;
        copy.startbeat += offset;
        copy.noteflags |= PhraseNote::kSelected;
        // Ends the whole loop, not just this note, so the source must be in start order. The limit
        // is the receiving phrase's length: at 1024 with an offset of 512, a note at 256 lands at
        // 768, while one at 512 would land at 1024 and stops the paste. Only the start is tested,
        // so a pasted note may ring past the end.
        if (copy.startbeat >= length)
            break;
        pasted.push_back(copy);
    }
    // The copies are taken first, so pasting a definition into itself pastes what it held before.
    TakeMarkFlags();
    InsertAllInOrder(*this, pasted);
}

// Puts a copy right behind each selected note, at the same start, so start order is kept without a
// sort.
void PhraseDefinition::DuplicateSelected() {
    const int32 selected = CountSelected();
    if (selected == 0)
        return;
    PhraseNoteArray result;
    result.EnsureCapacity(notes.count + selected);
    for (PhraseNote& note : notes) {
        if (IsSelected(note)) {
            // Copied before the bit is cleared: the copy stays selected and the original does not,
            // so an edit that follows moves the copies.
            const PhraseNote copy = note;
            note.noteflags &= ~PhraseNote::kSelected;
            result.Add(note);
            result.Add(copy);
        } else {
            result.Add(note);
        }
    }
    notes = std::move(result);
}

// The copies must be made before the removal, which drops the same notes from the phrase.
void PhraseDefinition::ExtractUnselected(CxOwningList<PhraseNote>& list) {
    for (const PhraseNote& note : notes) {
        if (!IsSelected(note))
            list.AddItem(new PhraseNote(note));
    }
    RemoveWhere([](const PhraseNote& note) { return !IsSelected(note); });
}

// Takes over the list's notes by value and leaves the list empty. The items are freed either way,
// so pointers to them are dead after this call.
void PhraseDefinition::TakeNotesFromList(CxOwningList<PhraseNote>& list) {
    std::vector<PhraseNote> taken;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        if (const PhraseNote* note = list.ItemAt(i))
            taken.push_back(*note);
    }
    InsertAllInOrder(*this, taken);
    // An owning list frees its items itself when emptied; deleting them here too would free them
    // twice.
    if (!list.ownsItems) {
        for (int32 i = 0; i < list.CountItems(); ++i)
            delete list.ItemAt(i);
    }
    list.MakeEmpty();
}

// Leaves the list and its items as they are. All copies are made before the first insertion, so
// the items may point into this phrase's own notes, as those from ListSelected do. The items are
// cast without a check and must be PhraseNote objects.
void PhraseDefinition::InsertNotesFromList(const CxList& list) {
    std::vector<PhraseNote> copies;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        if (const PhraseNote* note = static_cast<const PhraseNote*>(list.ItemAt(i)))
            copies.push_back(*note);
    }
    InsertAllInOrder(*this, copies);
}

void PhraseDefinition::InsertNotesByIndexes(IndexList& indexes, const PhraseDefinition& source,
                                            int32 offset) {
    // An empty source has only its default slot, which is no note to insert.
    std::vector<PhraseNote> copies;
    // Copying everything first also lets the source be this phrase itself, since no index shifts
    // while the copies are made.
    if (source.notes.count > 0) {
        for (const int32 index : indexes) {
            PhraseNote copy = source.notes.At(index);
            copy.startbeat += offset;
            copies.push_back(copy);
        }
    }
    InsertAllInOrder(*this, copies);
    // The list is used up by the call, even if the source was empty.
    indexes.count = 0;
}

void PhraseDefinition::RemoveNotesAt(int32 tick) {
    RemoveWhere([&](const PhraseNote& note) { return note.startbeat == tick; });
}

void PhraseDefinition::RemoveNotesByIndexes(const IndexList& indexes) {
    bool ascending = true;
    for (int32 k = 1; k < indexes.count && ascending; ++k)
        ascending = indexes[k - 1] < indexes[k];
    if (!ascending) {
        for (int32 k = 0; k < indexes.count; ++k)
            notes.RemoveAt(indexes[k] - k);
        return;
    }
    // Strictly ascending entries name the notes as they were before any removal: one compaction pass.
    std::unique_ptr<bool[]> doomed(new bool[size_t(std::max(notes.count, 1))]());
    for (const int32 index : indexes) {
        // Entries out of range are passed over.
        if (index >= 0 && index < notes.count)
            doomed[size_t(index)] = true;
    }
    int32 kept = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        if (doomed[size_t(i)])
            continue;
        // Kept notes slide down over the gaps in order. With five notes and indexes 1 and 3, note
        // 2 moves to 1, note 4 to 2, and the count becomes 3.
        if (kept != i)
            notes[kept] = notes[i];
        ++kept;
    }
    notes.count = kept;
}

// The tick itself is included.
void PhraseDefinition::RemoveNotesFrom(int32 tick) {
    RemoveWhere([&](const PhraseNote& note) { return note.startbeat >= tick; });
}

void PhraseDefinition::RemoveDerivedNotes() {
    RemoveWhere([](const PhraseNote& note) {
        // A placeholder's set bits would pass the flag test too, so it is ruled out first and
        // stays in the array.
        return !note.IsDeleted() && (note.noteflags & PhraseNote::kDerived) != 0;
    });
}

// The note at the index absorbs the nearest note of the same pitch, after it or before it, and any
// hole between them is filled. Overlapping neighbours (negative gap) do not count, and nothing
// changes if none is found.
void PhraseDefinition::JoinWithNeighbour(int32 index, bool backward) {
    if (notes.count == 0)
        return;
    // An index out of range acts on the first or last note.
    index = std::clamp(index, 0, notes.count - 1);
    PhraseNote& note = notes[index];
    int32 chosen = -1;
    int64 bestGap = INT64_MAX;
    if (!backward) {
        for (int32 j = index + 1; j < notes.count; ++j) {
            // Forward there is no limit on the gap, unlike the backward search with kJoinReach. On
            // equal gaps the lower index wins, as only a smaller gap replaces the choice.
            const int64 gap = int64(notes[j].startbeat) - note.End();
            if (notes[j].pitch == note.pitch && gap >= 0 && gap < bestGap) {
                bestGap = gap;
                chosen = j;
            }
        }
        if (chosen < 0)
            return;
        // A note at 0 with length 64 joined to one at 128 with length 64 gets length 192.
        note.notelength = notes[chosen].End() - note.startbeat;
    } else {
        for (int32 j = 0; j < index; ++j) {
            const int64 gap = int64(note.startbeat) - notes[j].End();
            if (notes[j].pitch == note.pitch && gap >= 0 && gap <= kJoinReach && gap < bestGap) {
                bestGap = gap;
                chosen = j;
            }
        }
        if (chosen < 0)
            return;
        // The end is read before the start moves, because it is derived from the start and must
        // stay where it is.
        const int32 end = note.End();
        note.startbeat = notes[chosen].startbeat;
        note.notelength = end - note.startbeat;
    }
    // Comes last: removing a slot shifts those behind it, after which the reference to the note
    // may name another one.
    notes.RemoveAt(chosen);
}

// Codes 2 and 3 multiply, -2 and -3 divide, and any other code leaves that part as it is. Starts
// are scaled by their distance from the origin, which stays in place.
void PhraseDefinition::ScaleTiming(int32 startCode, int32 lengthCode, bool selectedOnly) {
    constexpr int32 kShortestScaledNote = 16;
    if (startCode == 1 && lengthCode == 1)
        return;
    // With no note selected this is -1, but then the loop skips every note and it is not used.
    const int64 origin = selectedOnly ? FirstSelectedStart() : 0;
    for (PhraseNote& note : notes) {
        if (selectedOnly && !IsSelected(note))
            continue;
        const int64 start = note.startbeat;
        switch (startCode) {
        case 2:
            // The same as origin + 2 * (start - origin): with origin 256, a start of 384 goes to
            // 512.
            note.startbeat = int32(2 * start - origin);
            break;
        case 3:
            note.startbeat = int32(3 * start - 2 * origin);
            break;
        case -2:
            // The shift rounds down while the division by 3 rounds towards zero, which matters for
            // a start before the origin: a distance of -5 becomes -3 here and -1 there.
            note.startbeat = int32(origin + ((start - origin) >> 1));
            break;
        case -3:
            note.startbeat = int32(origin + (start - origin) / 3);
            break;
        default:
            break;
        }
        switch (lengthCode) {
        case 2:
            note.notelength *= 2;
            break;
        case 3:
            note.notelength *= 3;
            break;
        case -2:
            note.notelength >>= 1;
            break;
        case -3:
            note.notelength /= 3;
            break;
        default:
            break;
        }
        // Holds for every length code: when only the starts are scaled, a selected note of length
        // 10 still becomes 16.
        note.notelength = std::max(note.notelength, kShortestScaledNote);
    }
    // Scaling only some of the notes can carry them past others.
    SortNotes();
}

void PhraseDefinition::TransposeNotes(int32 semitones) {
    for (PhraseNote& note : notes) {
        // Relative notes take the shift in their offsets, absolute ones in their index. A deleted
        // placeholder has both flags set, so it falls through both branches unchanged.
        if ((note.noteflags & PhraseNote::kAbsolute) == 0) {
            // Only whole octaves go to the octave offset: 12 adds 1 there, while 14 goes entirely
            // to the semitone offset and is not split.
            if (semitones % 12 == 0)
                note.octaveoffset = ClampToInt8(note.octaveoffset + semitones / 12);
            else
                note.noteoffsetsemi = ClampToInt8(note.noteoffsetsemi + semitones);
        } else if ((note.noteflags & PhraseNote::kIgnoreTranspose) == 0) {
            note.noteindex = ClampToInt8(note.noteindex + semitones);
        }
    }
}

void PhraseDefinition::SetAbsolutePitch(int32 pitch) {
    if ((flags & kGenerated) != 0)
        return;
    for (PhraseNote& note : notes) {
        // The cast does not clamp, so the pitch must fit in an int8.
        if (!note.IsDeleted() && (note.noteflags & PhraseNote::kAbsolute) != 0)
            note.noteindex = int8(pitch);
    }
}

void PhraseDefinition::ClearSemitoneOffsets() {
    for (PhraseNote& note : notes)
        note.noteoffsetsemi = 0;
}

void PhraseDefinition::ResetVelocities() {
    for (PhraseNote& note : notes)
        note.velocity = 1.0f;
}

void PhraseDefinition::ResetArticulations() {
    if ((flags & kGenerated) != 0)
        return;
    for (PhraseNote& note : notes) {
        note.articulation1 = PhraseNote::kNoArticulation;
        note.artihash1 = 0;
        note.controllerset = 0;
        note.articulationset = 0;
    }
}

// Turns a generated phrase into a plain one that keeps its present notes. The phrase stops
// counting as generated, so SetAbsolutePitch and ResetArticulations, which refuse generated
// phrases, work on it from then on.
void PhraseDefinition::DetachGenerator() {
    if ((flags & kGenerated) == 0)
        return;
    // The forced regeneration goes too: plain notes have nothing to regenerate, and a phrase still marked
    // so would be taken for a generated neighbour phrase.
    flags &= ~(kHasRhythmGenerator | kGenerated | kFreezeProcessed | kForceRegenerate | kAbsoluteCurve |
               kAbsoluteCurve2);
    generator.reset();
    rgenerator.reset();
    for (PhraseNote& note : notes)
        ClearFlag(note, PhraseNote::kEditMark);
}
