/*
 * Searches a chord library by name, scale or intervals, and names chords that it does not hold.
 * The searches walk ChordAt from index 0 until it returns null, so the first matching entry wins.
 * Results are copied out, except that the interval search on int16 values returns the entry
 * itself. One library at a time is published to the whole program, with a revision number that
 * tells holders of earlier results that something changed.
 */
#include "BaseClasses/Harmony/ChordLibrary.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Null until a library is set, so users must test it. Replacing the pointer does not delete the
// previous library.
std::atomic<ChordLibrary*> gCurrentChordLibrary{nullptr};
std::atomic<uint64> gChordLibraryRevision{0};
} // namespace

ChordLibrary* ChordLibrary::Current() {
    return gCurrentChordLibrary.load(std::memory_order_acquire);
}

void ChordLibrary::SetCurrent(ChordLibrary* library) {
    gCurrentChordLibrary.store(library, std::memory_order_release);
    // The revision rises after the pointer is stored, so a thread that sees the new number also
    // sees the new library.
    NoteChange();
}

uint64 ChordLibrary::Revision() {
    return gChordLibraryRevision.load(std::memory_order_acquire);
}

void ChordLibrary::NoteChange() {
    gChordLibraryRevision.fetch_add(1, std::memory_order_acq_rel);
}

// The name must match exactly, including case; out is left untouched on failure.
int32 ChordLibrary::GetChord(const char* chordName, Chord& out) const {
    if (chordName == nullptr)
        return kCxError;
    for (int32 i = 0;; ++i) {
        const Chord* entry = ChordAt(i);
        if (entry == nullptr)
            return kCxError;
        if (std::strcmp(entry->name, chordName) == 0) {
            out = *entry;
            return kCxOk;
        }
    }
}

void ChordLibrary::ListChordsInScale(const Scale& scale, int16 root, CxOwningList<Chord>& out) const {
    // The list is made the owner because it receives newly allocated copies. Items already in it
    // are not removed here.
    out.ownsItems = true;
    for (int32 i = 0;; ++i) {
        const Chord* entry = ChordAt(i);
        if (entry == nullptr)
            return;
        Chord candidate(*entry);
        // Entries are tested at the requested root, since whether a chord fits the scale depends
        // on where it stands.
        candidate.SetRoot(root);
        if (scale.ContainsChord(candidate))
            out.AddItem(new Chord(candidate));
    }
}

void ChordLibrary::ListRelativeChords(CxOwningList<Chord>& out) const {
    out.ownsItems = true;
    for (int32 i = 0; const Chord* entry = ChordAt(i); ++i)
        if (entry->relative != 0)
            out.AddItem(new Chord(Chord::ChordCopy(entry)));
}

// The first pitch is taken as the root and the order of the rest matters. Pitches 60 64 67 become
// 0 4 7, found with root 0 and octave 5.
int32 ChordLibrary::FindByIntervals(const uint8* notes, int32 count, Chord& out, bool) const {
    if (notes == nullptr || count < 2 || count > Chord::kMaxNotes)
        return -1;
    int16 intervals[Chord::kMaxNotes];
    for (int32 i = 0; i < count; ++i)
        intervals[i] = int16(notes[i] - notes[0]);
    const Chord* found = FindByIntervals(intervals, count);
    if (found == nullptr)
        return -1;
    out = *found;
    out.SetRoot(int16(notes[0] % 12));
    out.octave = int32(notes[0] / 12);
    return 0;
}

const Chord* ChordLibrary::FindByIntervals(const int16* intervals, int32 count) const {
    if (intervals == nullptr || count < 1 || count > Chord::kMaxNotes)
        return nullptr;
    for (int32 i = 0;; ++i) {
        const Chord* entry = ChordAt(i);
        if (entry == nullptr)
            return nullptr;
        // Relative entries are passed over because their notes are scale steps, which could equal
        // semitone numbers by chance.
        if (entry->relative == 0 && entry->kind == Chord::kKeyboardChord && entry->notecount == count &&
            std::equal(intervals, intervals + count, entry->notes))
            return entry;
    }
}

// Despite the name nothing is stored in the library: target is renamed and normalised. A source
// without notes leaves it unchanged.
void ChordLibrary::AddUserDefinedChord(const Chord& source, Chord& target) const {
    const int32 n = source.UsedNoteCount();
    if (n == 0)
        return;
    std::vector<int16> intervals(source.notes, source.notes + n);
    std::sort(intervals.begin(), intervals.end());
    intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
    // Counting from the lowest note makes the chord comparable with the entries: 4 7 12 over root
    // 0 becomes 0 3 8, and the root moves to 4.
    const int16 lowest = intervals.front();
    for (int16& interval : intervals)
        interval = int16(interval - lowest);
    const int32 count = int32(intervals.size());

    const Chord* match = FindByIntervals(intervals.data(), count);

    // SetExtension passes one chord as both source and target, so the original values are kept
    // before target is written.
    const Chord from(source);
    if (match != nullptr) {
        std::memcpy(target.name, match->name, sizeof(target.name));
        std::memcpy(target.shortname, match->shortname, sizeof(target.shortname));
    } else {
        std::string listed;
        for (const int16 interval : intervals) {
            if (!listed.empty())
                listed += '-';
            listed += std::to_string(interval);
        }
        // Unmatched intervals 0 3 8 give the names "User 0-3-8" and "(0-3-8)"; a list too long for
        // the field is cut and still terminated.
        std::snprintf(target.name, sizeof(target.name), "User %s", listed.c_str());
        std::snprintf(target.shortname, sizeof(target.shortname), "(%s)", listed.c_str());
        target.bass = Chord::kNoBass;
    }
    target.notecount = count;
    // Clears the slots beyond the new count, which may hold notes of a longer chord.
    std::memset(target.notes, 0, sizeof(target.notes));
    std::copy(intervals.begin(), intervals.end(), target.notes);
    // A degree root cannot move by semitones; letter roots move onto the lowest note.
    if (from.degree == 0)
        target.base = int16(((from.base + from.basealter + lowest) % 12 + 12) % 12);
    target.octave = Chord::kOctaveUnset;
    // The notes may have changed, so a harmony value computed earlier no longer applies.
    target.ComputeHarmony();
}

void ChordLibrary::AddUserChordFromPitches(uint8* pitches, int32 count, Chord& out, bool, bool, bool) {
    // Null pitches count as no notes, and a count outside the range is clamped so the array cannot
    // be overrun. The three flags are not used.
    const int32 n = pitches == nullptr ? 0 : std::clamp(count, 0, int32(Chord::kMaxNotes));
    int16 notes[Chord::kMaxNotes] = {};
    for (int32 i = 0; i < n; ++i)
        notes[i] = int16(pitches[i]);
    const Chord played = Chord::ChordFromNotes("", n, notes, Chord::kKeyboardChord, Chord::kNoBass, true);
    AddUserDefinedChord(played, out);
}
