/*
 * Edits a chord's interval list and answers questions about its notes. The list is kept ascending
 * and free of duplicates by AddInterval, which relies on finding it so. Lookups by actual pitch
 * resolve a copy through the scale and return -1 when a degree chord cannot be placed, while the
 * shared-note count and the mask read base as stored.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"

namespace {

using PitchMath::PitchClassOf;

// A copy whose root is a pitch class; false for a degree chord without a scale to place it.
bool ResolvedCopy(const Chord& chord, const Scale* scale, Chord& out) {
    // The copy is made before the scale is checked, so on false out holds the unresolved chord.
    out = chord;
    if (out.degree == 0)
        return true;
    if (scale == nullptr || scale->count <= 0)
        return false;
    out.FromScaleDegrees(scale, false);
    return true;
}

} // namespace

bool Chord::HasInterval(int16 interval) const {
    const int32 n = UsedNoteCount();
    for (int32 i = 0; i < n; ++i) {
        if (notes[i] == interval)
            return true;
    }
    return false;
}

// Does nothing when the interval is present or the chord is full. Name and harmony are left as
// they were; SetExtension has the library refresh them afterwards.
void Chord::AddInterval(int16 interval) {
    const int32 n = UsedNoteCount();
    int32 place = n;
    for (int32 i = 0; i < n; ++i) {
        if (notes[i] == interval)
            return;
        if (notes[i] > interval) {
            place = i;
            break;
        }
    }
    if (n >= kMaxNotes)
        return;
    // Shifting from the top down copies each note before its slot is overwritten: 10 put into 0 4
    // 7 14 moves 14 up first.
    for (int32 i = n; i > place; --i)
        notes[i] = notes[i - 1];
    notes[place] = interval;
    notecount = n + 1;
}

void Chord::RemoveInterval(int16 interval) {
    const int32 n = UsedNoteCount();
    for (int32 i = 0; i < n; ++i) {
        if (notes[i] == interval) {
            for (int32 j = i; j + 1 < n; ++j)
                notes[j] = notes[j + 1];
            // The last slot keeps its old value, so readers must stop at the count.
            notecount = n - 1;
            return;
        }
    }
}

int32 Chord::IndexOfInterval(int16 interval) const {
    const int32 n = UsedNoteCount();
    for (int32 i = 0; i < n; ++i) {
        if (notes[i] == interval)
            return i;
    }
    // Octave equivalents are tried only after an exact match has failed. In 0 2 7 14 a single
    // combined pass would answer 14 with index 1 instead of 3.
    for (int32 i = 0; i < n; ++i) {
        if ((notes[i] + 120) % 12 == interval % 12)
            return i;
    }
    return -1;
}

int32 Chord::NoteIndexOfPitchClass(int16 pitch, const Scale* scale) const {
    Chord copy;
    if (!ResolvedCopy(*this, scale, copy))
        return -1;
    const int32 n = copy.UsedNoteCount();
    for (int32 i = 0; i < n; ++i) {
        // For G major (base 7) pitch 62 gives 2, which 7 + 120 + 7 also leaves, so the index is 2.
        if ((copy.base + 120 + copy.notes[i]) % 12 == pitch % 12)
            return i;
    }
    return -1;
}

int32 Chord::NearestChordPitch(int16 pitch, const Scale* scale) const {
    Chord copy;
    if (!ResolvedCopy(*this, scale, copy))
        return -1;
    const int32 n = copy.UsedNoteCount();
    auto isChordTone = [&](int32 candidate) {
        for (int32 i = 0; i < n; ++i) {
            if (PitchClassOf(copy.base + copy.notes[i]) == PitchClassOf(candidate))
                return true;
        }
        return false;
    };
    if (isChordTone(pitch))
        return pitch;
    // The upper neighbour is tried first and wins ties: D (62) over C major gives 64, not 60. No
    // pitch class is more than 6 semitones away, so any chord with notes finds one.
    for (int32 d = 1; d <= 7; ++d) {
        if (isChordTone(pitch + d))
            return pitch + d;
        if (isChordTone(pitch - d))
            return pitch - d;
    }
    return -1;
}

int32 Chord::CommonPitchClassCount(const Chord* a, const Chord* b) {
    if (a == nullptr || b == nullptr)
        return 0;
    const int32 na = a->UsedNoteCount();
    const int32 nb = b->UsedNoteCount();
    int32 common = 0;
    for (int32 i = 0; i < na; ++i) {
        const int32 pa = PitchClassOf(a->base + a->notes[i]);
        for (int32 j = 0; j < nb; ++j) {
            if (PitchClassOf(b->base + b->notes[j]) == pa) {
                ++common;
                // Stops so that one note of a counts once even if b doubles it.
                break;
            }
        }
    }
    return common;
}

uint32 Chord::PitchClassMask() const {
    const int32 n = UsedNoteCount();
    uint32 mask = 0;
    for (int32 i = 0; i < n; ++i)
        mask |= 0x800u >> PitchClassOf(notes[i] + base);
    return mask;
}
