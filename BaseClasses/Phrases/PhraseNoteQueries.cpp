// Read-only questions of PhraseDefinition about its notes.

#include "BaseClasses/Phrases/PhraseDefinition.h"

#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <functional>

namespace {

// Appends the matching indexes in note order and does not empty the list first, so results of
// several queries can gather in one list.
template <typename Test> void CollectWhere(const PhraseNoteArray& notes, IndexList& list, Test test) {
    for (int32 i = 0; i < notes.count; ++i) {
        if (test(notes[i]))
            list.Add(i);
    }
}

} // namespace

// Compares the actual start, shift included; the onset queries further down use the nominal start
// instead.
void PhraseDefinition::CollectNotesStartingAt(IndexList& list, int32 tick) const {
    CollectWhere(notes, list, [&](const PhraseNote& note) { return note.startbeat == tick; });
}

void PhraseDefinition::CollectNotesEndingAt(IndexList& list, int32 tick) const {
    CollectWhere(notes, list, [&](const PhraseNote& note) { return note.End() == tick; });
}

// Both bounds are inclusive, so a note ending exactly at from or at to is taken.
void PhraseDefinition::CollectNotesEndingIn(IndexList& list, int32 from, int32 to) const {
    CollectWhere(notes, list, [&](const PhraseNote& note) { return from <= note.End() && note.End() <= to; });
}

// The nominal start decides at the front and the actual end at the back: an unshifted note from 0
// to 256 lies within 0 to 256.
void PhraseDefinition::CollectNotesWithin(IndexList& list, int32 from, int32 to) const {
    CollectWhere(notes, list,
                 [&](const PhraseNote& note) { return note.NominalStart() >= from && note.End() <= to; });
}

// The range is half open, so adjoining ranges never take the same note twice. Returns the greatest
// end among the notes added, or 0 when there are none.
int32 PhraseDefinition::CollectNotesStartingIn(IndexList& list, int32 from, int32 to) const {
    int32 greatestEnd = 0;
    bool any = false;
    for (int32 i = 0; i < notes.count; ++i) {
        const PhraseNote& note = notes[i];
        if (from <= note.NominalStart() && note.NominalStart() < to) {
            list.Add(i);
            // The first match sets the value outright; compared with the initial 0, an end before
            // tick 0 would be lost.
            greatestEnd = any ? std::max(greatestEnd, note.End()) : note.End();
            any = true;
        }
    }
    return greatestEnd;
}

// Finds the length first, then takes every note that has it, so ties are all listed. The empty
// check is needed because ShortestNote returns index 0 even without notes.
void PhraseDefinition::CollectShortestNotes(IndexList& list) const {
    if (notes.count == 0)
        return;
    const int32 shortest = notes[ShortestNote()].notelength;
    CollectWhere(notes, list, [&](const PhraseNote& note) { return note.notelength == shortest; });
}

void PhraseDefinition::CollectLongestNotes(IndexList& list) const {
    if (notes.count == 0)
        return;
    const int32 longest = notes[LongestNote()].notelength;
    CollectWhere(notes, list, [&](const PhraseNote& note) { return note.notelength == longest; });
}

// Counts distinct nominal starts from the front for k >= 0 and from the back for k < 0. With
// starts 0, 0, 128, 256, k = 1 gives 128, k = -1 gives 256 and k = -3 gives 0. Only neighbours are
// compared, so notes sharing an onset must stand next to each other. When there is no such onset,
// the output is left untouched.
bool PhraseDefinition::FindOnset(int32 k, int32& onset) const {
    // Walks start from "no onset yet", so a nominal start of -1 counts like any other.
    const int32 target = k >= 0 ? k : -1 - k;
    bool havePrevious = false;
    int32 previous = 0;
    int32 counter = 0;
    for (int32 step = 0; step < notes.count; ++step) {
        const PhraseNote& note = notes[k >= 0 ? step : notes.count - 1 - step];
        const int32 start = note.NominalStart();
        if (havePrevious && start == previous)
            continue;
        if (counter == target) {
            onset = start;
            return true;
        }
        ++counter;
        previous = start;
        havePrevious = true;
    }
    return false;
}

void PhraseDefinition::CollectNotesAtOnset(IndexList& list, int32 k) const {
    int32 onset = 0;
    if (!FindOnset(k, onset))
        return;
    CollectWhere(notes, list, [&](const PhraseNote& note) { return note.NominalStart() == onset; });
}

// Hands out pointers into the note array, which hold only while the array is neither moved nor
// reordered. Silent notes at the onset are left out, so the list can stay empty although the onset
// exists.
void PhraseDefinition::ListNotesAtOnset(CxList& list, int32 k) const {
    int32 onset = 0;
    if (!FindOnset(k, onset))
        return;
    // The listed notes may be written through: the history's copy of this list is no longer proof.
    notes.MarkChanged();
    for (int32 i = 0; i < notes.count; ++i) {
        const PhraseNote& note = notes[i];
        if (note.NominalStart() == onset && note.IsSounding())
            list.AddItem(const_cast<PhraseNote*>(&note));
    }
}

// Uses the same neighbour comparison as FindOnset, so the valid k there run from -CountOnsets() to
// CountOnsets() - 1.
int32 PhraseDefinition::CountOnsets() const {
    int32 onsets = 0;
    bool havePrevious = false;
    int32 previous = 0;
    for (const PhraseNote& note : notes) {
        if (havePrevious && note.NominalStart() == previous)
            continue;
        ++onsets;
        previous = note.NominalStart();
        havePrevious = true;
    }
    return onsets;
}

// Returns the first of equally short notes. Index 0 also comes back for an empty array, so callers
// check the count before using it.
int32 PhraseDefinition::ShortestNote() const {
    int32 best = kFarAway;
    int32 index = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        if (notes[i].notelength < best) {
            best = notes[i].notelength;
            index = i;
        }
    }
    return index;
}

// The first of equally long notes wins; when no length is above 0, index 0 is returned.
int32 PhraseDefinition::LongestNote() const {
    int32 best = 0;
    int32 index = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        if (notes[i].notelength > best) {
            best = notes[i].notelength;
            index = i;
        }
    }
    return index;
}

// Walks the gaps twice, once for the extreme value and once to list each index that has it. With
// starts 64, 128, 320, length 512 and wrap, the gaps are 64, 64, 192, 192 under -1, 0, 1, 2: the
// smallest is 64 at -1 and 0, the largest 192 at 1 and 2.
int32 PhraseDefinition::StartGap(int32 phraseLength, bool wrap, IndexList* gaps, bool smallest) const {
    // Each gap with the index it is reported under: -1 from the phrase start, i from note i to note i + 1
    // (or to the phrase end for the last note).
    const auto forEachGap = [&](const std::function<void(int32, int32)>& visit) {
        const int32 n = notes.count;
        if (n == 0)
            return;
        // A first note at tick 0 leaves no leading gap, so no gap of 0 is reported for it.
        if (wrap && notes[0].startbeat >= 1)
            visit(-1, notes[0].startbeat);
        for (int32 i = 0; i + 1 < n; ++i)
            visit(i, notes[i + 1].startbeat - notes[i].startbeat);
        if (wrap)
            visit(n - 1, phraseLength - notes[n - 1].startbeat);
    };
    // This starting value is also the answer when there are no gaps, as with one note and no wrap:
    // kFarAway for the smallest, 0 for the largest. Notes starting together make gaps of 0, which
    // the smallest search does count.
    int32 result = smallest ? kFarAway : 0;
    forEachGap([&](int32, int32 gap) {
        if (smallest ? gap < result : gap > result)
            result = gap;
    });
    if (gaps != nullptr) {
        forEachGap([&](int32 index, int32 gap) {
            if (gap == result)
                gaps->Add(index);
        });
    }
    return result;
}

int32 PhraseDefinition::SmallestStartGap(int32 phraseLength, bool wrap, IndexList* gaps) const {
    return StartGap(phraseLength, wrap, gaps, true);
}

int32 PhraseDefinition::LargestStartGap(int32 phraseLength, bool wrap, IndexList* gaps) const {
    return StartGap(phraseLength, wrap, gaps, false);
}

// The table removes duplicates and yields the pitches in rising order. It is indexed by pitch
// directly, which relies on sounding notes having pitches from 0 to 127.
void PhraseDefinition::CollectUsedPitches(IndexList& list) const {
    bool used[128] = {};
    for (const PhraseNote& note : notes) {
        if (note.IsSounding())
            used[note.pitch] = true;
    }
    for (int32 pitch = 0; pitch < 128; ++pitch) {
        if (used[pitch])
            list.Add(pitch);
    }
}

// Replaces the list's content, unlike the collecting queries, which append.
void PhraseDefinition::DistinctPitchesDescending(TArray<int16>& list) const {
    list.count = 0;
    for (const PhraseNote& note : notes) {
        if (note.pitch == PhraseNote::kSilentPitch)
            continue;
        if (std::find(list.begin(), list.end(), note.pitch) == list.end())
            list.Add(note.pitch);
    }
    std::sort(list.begin(), list.end(), [](int16 a, int16 b) { return a > b; });
}

bool PhraseDefinition::HasOnsetIn(int32 from, int32 to) const {
    return std::any_of(notes.begin(), notes.end(), [&](const PhraseNote& note) {
        return from <= note.NominalStart() && note.NominalStart() < to;
    });
}

// Both comparisons are strict: a note from 0 to 256 counts at ticks 1 to 255, but not at its first
// tick or its end.
bool PhraseDefinition::IsSoundingAt(int32 tick) const {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const PhraseNote& note) { return note.startbeat < tick && tick < note.End(); });
}

// Two results stand for nothing found: 0 without notes, and -kFarAway when there are notes but
// none sounds.
int32 PhraseDefinition::LastSoundingEnd() const {
    if (notes.count == 0)
        return 0;
    int32 last = -kFarAway;
    for (const PhraseNote& note : notes) {
        if (note.IsSounding())
            last = std::max(last, note.End());
    }
    return last;
}

// Goes through all notes, so the answer does not depend on their order.
int32 PhraseDefinition::EarliestStart() const {
    if (notes.count == 0)
        return 0;
    int32 earliest = notes[0].startbeat;
    for (const PhraseNote& note : notes)
        earliest = std::min(earliest, note.startbeat);
    return earliest;
}

// Generated definitions answer false whatever flags their notes carry.
bool PhraseDefinition::HasAbsoluteNotes() const {
    if ((flags & kGenerated) != 0)
        return false;
    return std::any_of(notes.begin(), notes.end(),
                       [](const PhraseNote& note) { return (note.noteflags & PhraseNote::kAbsolute) != 0; });
}

bool PhraseDefinition::HasTransientMarks() const {
    if ((flags & kGenerated) != 0)
        return false;
    return std::any_of(notes.begin(), notes.end(), [](const PhraseNote& note) {
        return (note.noteflags & PhraseNote::kConvertedFromAbsolute) != 0;
    });
}

void PhraseDefinition::ClearTransientMarks() {
    for (PhraseNote& note : notes) {
        // Deletion is written as the whole value of noteflags, so a deleted note's flags are left
        // as they are.
        if (!note.IsDeleted())
            note.noteflags &= ~PhraseNote::kConvertedFromAbsolute;
    }
}
