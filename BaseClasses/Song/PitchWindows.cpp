/*
 * Cuts a phrase into windows of equal length that list the notes sounding in them, then reshapes
 * the windows so that one chord can be chosen for each. BuildPitchWindows makes the list, and
 * PrepareHarmonyWindows splits or joins windows, weighs and thins their entries and fills the
 * merged lists. MelodyNote reads the merged list, so the preparation has to come first. Windows
 * own their entries, so a helper that moves one must leave it in a single list.
 */
#include "BaseClasses/Song/PitchWindows.h"

#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32 kBeatTicks = 256;
// A beat keeps its own chord only when a note begins this close after it.
constexpr int32 kBeatOnsetTolerance = 23;

// Sorting must not depend on the library's sort: equal entries keep their order.
void StableSort(CxList& list, CxList::CompareFunction compare) {
    void** items = list.Items();
    // The compare functions expect the addresses of list slots, as with qsort, so the lambda
    // passes the addresses of its own arguments.
    std::stable_sort(items, items + list.CountItems(),
                     [compare](void* a, void* b) { return compare(&a, &b) < 0; });
}

// Appends the entries of from to to; from is left empty without deleting them.
void MoveEntries(NoteOverlapList& from, NoteOverlapList& to) {
    for (int32 i = 0; i < from.CountItems(); ++i)
        to.AddItem(from.ItemAt(i));
    // The qualified call goes past the owning list's version, which would free entries that the
    // target now holds.
    from.CxList::MakeEmpty();
}

NoteOverlap* EntryAt(const NoteOverlapList& list, int32 index) {
    return list.ItemAt(index);
}

void DeleteEntryAt(NoteOverlapList& list, int32 index) {
    delete static_cast<NoteOverlap*>(list.RemoveItem(index));
}

void DeleteWindowAt(PitchWindowList& windows, int32 index) {
    delete static_cast<PitchWindow*>(windows.RemoveItem(index));
}

// Cuts the window at the offset: it keeps [start, start + offset), the returned window takes the rest.
// An entry sounding across the cut is shared: cut to end there, with a copy for the rest.
PitchWindow* SplitWindow(PitchWindow& window, int32 offset) {
    const int32 splitPoint = window.start + offset;
    auto* second = new PitchWindow(splitPoint, window.length - offset);
    window.length = offset;
    for (int32 i = 0; i < window.overlaps.CountItems(); ++i) {
        NoteOverlap* entry = EntryAt(window.overlaps, i);
        if (entry->overlapStart >= splitPoint) {
            window.overlaps.RemoveItem(i);
            second->overlaps.AddItem(entry);
            // The removal moved the next entry into this index, so it is looked at again.
            --i;
        } else if (entry->OverlapEnd() >= splitPoint) {
            auto* rest = new NoteOverlap(*entry);
            rest->overlapStart = splitPoint;
            // Measured before the entry is shortened, since its end follows from its length. With
            // a cut at 512, an entry from 256 lasting 512 keeps 256 ticks and the rest gets 256
            // from 512 on.
            rest->overlapLength = int32(entry->OverlapEnd() - splitPoint);
            entry->overlapLength = splitPoint - entry->overlapStart;
            second->overlaps.AddItem(rest);
        }
    }
    return second;
}

// Each half holds a pitch class the other lacks.
bool HalvesDiffer(const PitchWindow& first, const PitchWindow& second) {
    // Pitch classes C and E against C and G differ; C and E against C alone do not, because the
    // second half has nothing of its own. An empty half therefore never counts as different.
    uint16 a[12];
    uint16 b[12];
    PitchClassCount(first, a);
    PitchClassCount(second, b);
    bool firstOwn = false;
    bool secondOwn = false;
    for (int32 pc = 0; pc < 12; ++pc) {
        firstOwn = firstOwn || (a[pc] > 0 && b[pc] == 0);
        secondOwn = secondOwn || (b[pc] > 0 && a[pc] == 0);
    }
    return firstOwn && secondOwn;
}

void AppendAndSort(PitchWindowList& windows, CxList& added) {
    for (int32 i = 0; i < added.CountItems(); ++i)
        windows.AddItem(added.ItemAt(i));
    StableSort(windows, ComparePitchWindowStart);
}

void SplitAtStrongBeats(PitchWindowList& windows, int32 offset, bool onlyWhereHalvesDiffer) {
    // New halves wait here until the loop is over, so that a half still longer than the offset is
    // not cut a second time.
    CxList added;
    for (int32 i = 0; i < windows.CountItems(); ++i) {
        PitchWindow* window = windows.ItemAt(i);
        if (offset <= 0 || offset >= window->length)
            continue;
        if (!onlyWhereHalvesDiffer) {
            added.AddItem(SplitWindow(*window, offset));
            continue;
        }
        // A split cannot be undone, so it is tried on a copy, and the original is replaced only
        // when the halves differ.
        PitchWindow* trial = window->Copy();
        PitchWindow* second = SplitWindow(*trial, offset);
        if (HalvesDiffer(*trial, *second)) {
            windows.ReplaceItem(i, trial);
            delete window;
            added.AddItem(second);
        } else {
            delete trial;
            delete second;
        }
    }
    AppendAndSort(windows, added);
}

void JoinBeatsWithoutOnsets(PitchWindowList& windows) {
    // The first window has nothing before it to join, so it stays whatever it holds. After a join
    // the index stands still, because the next window has moved into it.
    for (int32 i = 1; i < windows.CountItems();) {
        PitchWindow* window = windows.ItemAt(i);
        bool onsetFound = false;
        int32 earliest = 0;
        for (int32 k = 0; k < window->overlaps.CountItems(); ++k) {
            const NoteOverlap* entry = EntryAt(window->overlaps, k);
            // Notes held over from an earlier window are no onset here. For a window at 256, a
            // first onset at 270 is 14 ticks late and keeps it; one at 290 is 34 late and joins it
            // to the window before.
            if (entry->noteStart >= window->start && (!onsetFound || entry->noteStart < earliest)) {
                earliest = entry->noteStart;
                onsetFound = true;
            }
        }
        if (onsetFound && int64(earliest) - window->start <= kBeatOnsetTolerance) {
            ++i;
            continue;
        }
        PitchWindow* previous = windows.ItemAt(i - 1);
        previous->length += window->length;
        MoveEntries(window->overlaps, previous->overlaps);
        StableSort(previous->overlaps, CompareNoteOverlapStart);
        DeleteWindowAt(windows, i);
    }
}

void JoinEmptyWindows(PitchWindowList& windows) {
    for (int32 i = 0; i < windows.CountItems();) {
        PitchWindow* window = windows.ItemAt(i);
        if (!window->overlaps.IsEmpty()) {
            ++i;
            continue;
        }
        // An empty first window gives its time to the one after it, whose start moves back; later
        // ones lengthen the window before. If no window has entries, the time gathers in one last
        // window, which is kept empty.
        if (i == 0) {
            PitchWindow* next = windows.ItemAt(1);
            if (next == nullptr)
                return;
            next->start -= window->length;
            next->length += window->length;
        } else {
            windows.ItemAt(i - 1)->length += window->length;
        }
        DeleteWindowAt(windows, i);
    }
}

void WeighEntries(PitchWindow& window) {
    // Replaces the fractions by shares of the summed overlaps: 256, 128 and 128 become 0.5, 0.25
    // and 0.25. The sort puts the heaviest first, which ThinEntries relies on.
    int64 total = 0;
    for (int32 i = 0; i < window.overlaps.CountItems(); ++i)
        total += EntryAt(window.overlaps, i)->overlapLength;
    // Entries that all end where they start weigh nothing rather than dividing by zero.
    for (int32 i = 0; i < window.overlaps.CountItems(); ++i) {
        NoteOverlap* entry = EntryAt(window.overlaps, i);
        entry->fraction = total > 0 ? float(double(entry->overlapLength) / double(total)) : 0.0f;
    }
    StableSort(window.overlaps, CompareNoteOverlapFraction);
}

void DropOutsideScale(PitchWindow& window, const Scale* scale) {
    if (scale == nullptr)
        return;
    // Runs backwards so that a removal does not shift entries still to be tested.
    for (int32 i = window.overlaps.CountItems() - 1; i >= 0; --i) {
        if (!scale->ContainsPitchClass(EntryAt(window.overlaps, i)->pitch))
            DeleteEntryAt(window.overlaps, i);
    }
}

// Every test reads the fractions as weighed, so removing one entry never changes another's test.
void ThinEntries(PitchWindow& window) {
    NoteOverlapList& entries = window.overlaps;
    const int32 n = entries.CountItems();
    auto fractionAt = [&entries](int32 index) { return EntryAt(entries, index)->fraction; };
    // The bound depends on the number of entries left by the scale test, and index 0 is never
    // tested. Of two entries, 0.8 and 0.2 leave one, while 0.75 and 0.25 both stay.
    if (n == 2) {
        if (fractionAt(1) < 0.25f)
            DeleteEntryAt(entries, 1);
    } else if (n == 3) {
        if (fractionAt(2) < 0.2f)
            DeleteEntryAt(entries, 2);
        if (fractionAt(1) < 0.2f)
            DeleteEntryAt(entries, 1);
    } else if (n == 4) {
        for (int32 i = 3; i >= 1; --i) {
            if (fractionAt(i) <= 0.125f)
                DeleteEntryAt(entries, i);
        }
    } else if (n >= 5) {
        // The heaviest entry is the window's melody note and always stays.
        const float bound = 0.25f * fractionAt(0);
        // With a heaviest share of 0.4 the bound is 0.1, and an entry exactly on it goes too.
        for (int32 i = n - 1; i >= 1; --i) {
            if (fractionAt(i) <= bound)
                DeleteEntryAt(entries, i);
        }
    }
}

// Sums entries of equal pitch, not pitch class, so 60 and 72 stay apart. It works on copies and
// leaves the overlaps as they are.
void BuildMergedList(PitchWindow& window) {
    window.merged.MakeEmpty();
    for (int32 i = 0; i < window.overlaps.CountItems(); ++i) {
        const NoteOverlap* entry = EntryAt(window.overlaps, i);
        NoteOverlap* same = nullptr;
        for (int32 k = 0; k < window.merged.CountItems() && same == nullptr; ++k) {
            if (EntryAt(window.merged, k)->pitch == entry->pitch)
                same = EntryAt(window.merged, k);
        }
        if (same != nullptr) {
            same->overlapLength += entry->overlapLength;
            same->fraction += entry->fraction;
        } else {
            window.merged.AddItem(new NoteOverlap(*entry));
        }
    }
    // Sums can change the order: 0.4 for pitch 60 and twice 0.3 for pitch 64 put 64 first with
    // 0.6, and that becomes the melody note.
    StableSort(window.merged, CompareNoteOverlapFraction);
}

} // namespace

PitchWindow::PitchWindow(int32 windowStart, int32 windowLength) : start(windowStart), length(windowLength) {
    // Both lists free their entries, so merged must hold copies and never pointers taken from
    // overlaps.
    overlaps.ownsItems = true;
    merged.ownsItems = true;
}

PitchWindow* PitchWindow::Copy() const {
    auto* copy = new PitchWindow(start, length);
    for (int32 i = 0; i < overlaps.CountItems(); ++i)
        copy->overlaps.AddItem(new NoteOverlap(*overlaps.ItemAt(i)));
    for (int32 i = 0; i < merged.CountItems(); ++i)
        copy->merged.AddItem(new NoteOverlap(*merged.ItemAt(i)));
    copy->chord = chord;
    return copy;
}

NoteOverlap* PitchWindow::MelodyNote() const {
    if (overlaps.IsEmpty())
        return nullptr;
    return merged.ItemAt(0);
}

void BuildPitchWindows(const Phrase& phrase, PitchWindowList& out, int32 beats, int32 firstStart) {
    if (beats <= 0)
        return;
    const int64 windowLength = int64(beats) * kBeatTicks;
    if (windowLength > INT32_MAX)
        return;
    const int32 w = int32(windowLength);
    const int64 phraseStart = phrase.Start();
    const int64 phraseEnd = phraseStart + phrase.SourceLength();
    int64 t = firstStart;
    // Moves forward by whole windows to the last grid point not after the phrase's start: from 0
    // with windows of 1024 and a phrase at 2600, t becomes 2048. A first start later than the
    // phrase's start is kept, and notes that end before it are left out.
    if (t < phraseStart)
        t += ((phraseStart - t) / w) * w;

    const TArray<PhraseNote>& notes = phrase.processed.notes;
    for (; t <= phraseEnd; t += w) {
        auto* window = new PitchWindow(int32(t), w);
        for (int32 i = 0; i < notes.count; ++i) {
            const PhraseNote& note = notes[i];
            if (note.IsDeleted() || !note.IsSounding())
                continue;
            const int64 noteStart = phraseStart + note.startbeat;
            // Leaving the loop here relies on the notes being in order of their start.
            if (noteStart >= t + w)
                break;
            const int64 noteEnd = noteStart + note.notelength;
            if (noteEnd <= t)
                continue;
            auto* entry = new NoteOverlap();
            entry->pitch = note.pitch;
            entry->level = note.level;
            entry->overlapStart = int32(std::max(t, noteStart));
            entry->overlapLength = int32(noteEnd - entry->overlapStart);
            entry->noteStart = int32(noteStart);
            entry->noteLength = note.notelength;
            // A provisional value relative to the window's length; WeighEntries overwrites it.
            entry->fraction = float(double(entry->overlapLength) / double(w));
            entry->noteIndex = i;
            window->overlaps.AddItem(entry);
        }
        out.AddItem(window);
    }
}

int ComparePitchWindowStart(const void* a, const void* b) {
    const PitchWindow* first = *static_cast<PitchWindow* const*>(a);
    const PitchWindow* second = *static_cast<PitchWindow* const*>(b);
    return first->start < second->start ? -1 : (first->start > second->start ? 1 : 0);
}

// Puts the latest start first, so 512 comes before 256. The later stable sort by fraction keeps
// this order among ties in joined windows.
int CompareNoteOverlapStart(const void* a, const void* b) {
    const NoteOverlap* first = *static_cast<NoteOverlap* const*>(a);
    const NoteOverlap* second = *static_cast<NoteOverlap* const*>(b);
    return second->overlapStart < first->overlapStart ? -1
                                                      : (second->overlapStart > first->overlapStart ? 1 : 0);
}

int CompareNoteOverlapFraction(const void* a, const void* b) {
    const NoteOverlap* first = *static_cast<NoteOverlap* const*>(a);
    const NoteOverlap* second = *static_cast<NoteOverlap* const*>(b);
    // Heaviest first, compared in whole thousandths: 0.2504 and 0.2509 both become 250 and count
    // as equal.
    return int32(second->fraction * 1000.0f) - int32(first->fraction * 1000.0f);
}

int32 StrongBeatSplit(int32 beatsPerBar) {
    if (beatsPerBar < 4 || beatsPerBar > 12)
        return 2 * kBeatTicks;
    // The first part takes the larger half of an odd bar: 4 beats split at 512 ticks, 5 at 768 and
    // 7 at 1024.
    return (beatsPerBar + 1) / 2 * kBeatTicks;
}

int32 PitchClassCount(const PitchWindow& window, uint16* histogram) {
    uint16 counts[12] = {};
    // Counts entries, not their durations, and passes over pitches outside 0 to 127. The
    // histogram, when given, needs room for 12 values.
    for (int32 i = 0; i < window.overlaps.CountItems(); ++i) {
        const int16 pitch = window.overlaps.ItemAt(i)->pitch;
        if (pitch >= 0 && pitch <= 127)
            ++counts[pitch % 12];
    }
    if (histogram != nullptr)
        std::memcpy(histogram, counts, sizeof(counts));
    int32 used = 0;
    for (uint16 count : counts)
        used += count > 0 ? 1 : 0;
    return used;
}

void PrepareHarmonyWindows(PitchWindowList& windows, int32 mode, const Scale* scale) {
    // The low byte of the mode selects the chord positions and the bits above it hold the beats
    // per bar, so 0x400 plus a position means 4 beats. The split offset counts from each window's
    // start, which fits windows that begin on a bar.
    const int32 beatsPerBar = mode >> 8;
    const int32 positions = mode & 0xFF;
    if (positions == kChordOnStrongBeats && beatsPerBar > 3)
        SplitAtStrongBeats(windows, StrongBeatSplit(beatsPerBar), false);
    else if (positions == kChordOnBarsOrStrongBeats && beatsPerBar > 3)
        SplitAtStrongBeats(windows, StrongBeatSplit(beatsPerBar), true);

    if (positions == kChordOnBeats)
        JoinBeatsWithoutOnsets(windows);
    else
        JoinEmptyWindows(windows);

    for (int32 i = 0; i < windows.CountItems(); ++i) {
        PitchWindow* window = windows.ItemAt(i);
        WeighEntries(*window);
        // The scale test comes after the weighing, so the shares still count the dropped notes and
        // need not add up to 1 when thinning reads them.
        DropOutsideScale(*window, scale);
        ThinEntries(*window);
    }
    // The scale test can empty windows that held notes before, so empty ones are joined again.
    // Merged lists are built last, for the windows that remain.
    JoinEmptyWindows(windows);
    for (int32 i = 0; i < windows.CountItems(); ++i)
        BuildMergedList(*windows.ItemAt(i));
}
