/*
 * Compares two chords by root, notes, bass or name, with several degrees of strictness. The
 * comparisons that take a scale first resolve copies of both chords, so a degree chord can match
 * one written with a letter root and neither original changes. ExtendsChord takes no scale and
 * works on the stored notes. In each comparison a null chord matches nothing.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"

#include <cstring>

namespace {

// With a null or empty scale FromScaleDegrees changes nothing, so the copy keeps its degree
// numbers.
Chord Resolved(const Chord& chord, const Scale* scale) {
    Chord copy(chord);
    if (copy.degree != 0)
        copy.FromScaleDegrees(scale, false);
    return copy;
}

// The count must not exceed the used notes of either chord; callers compare the counts first.
bool SameIntervals(const Chord& a, const Chord& b, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        if (a.notes[i] != b.notes[i])
            return false;
    }
    return true;
}

bool HasIntervalAmong(const Chord& chord, int16 interval) {
    const int32 n = chord.UsedNoteCount();
    for (int32 i = 0; i < n; ++i) {
        if (chord.notes[i] == interval)
            return true;
    }
    return false;
}

// Octave, name and voicing take no part, so chords that differ only in these are the same.
bool SameResolvedChord(const Chord& a, const Chord& b, bool withBass) {
    if (a.UsedNoteCount() != b.UsedNoteCount() || a.base != b.base)
        return false;
    if (withBass && a.bass != b.bass)
        return false;
    return SameIntervals(a, b, a.UsedNoteCount());
}

} // namespace

bool Chord::IsSameChord(const Chord* other, const Scale* scale) const {
    if (other == nullptr)
        return false;
    return SameResolvedChord(Resolved(*this, scale), Resolved(*other, scale), false);
}

bool Chord::IsSameRootAndName(const Chord* other, const Scale* scale) const {
    if (other == nullptr)
        return false;
    const Chord a = Resolved(*this, scale);
    const Chord b = Resolved(*other, scale);
    // A chord without notes is given root 0, so two empty chords are compared by name alone,
    // whatever their bases.
    const int32 rootA = a.notecount == 0 ? 0 : a.base % 12;
    const int32 rootB = b.notecount == 0 ? 0 : b.base % 12;
    if (rootA != rootB)
        return false;
    return std::strncmp(a.name, b.name, sizeof(a.name)) == 0;
}

bool Chord::IsSameChordAndBass(const Chord* other, const Scale* scale) const {
    if (other == nullptr)
        return false;
    return SameResolvedChord(Resolved(*this, scale), Resolved(*other, scale), true);
}

// The notes must agree from the first one on: 0 4 7 10 starts with 0 4 7 but not with 0 7, which
// ContainsChord would accept.
bool Chord::StartsWithChord(const Chord* other, const Scale* scale) const {
    if (other == nullptr)
        return false;
    const Chord a = Resolved(*this, scale);
    const Chord b = Resolved(*other, scale);
    // A chord cannot begin with a longer one.
    if (a.base != b.base || b.UsedNoteCount() > a.UsedNoteCount())
        return false;
    return SameIntervals(a, b, b.UsedNoteCount());
}

bool Chord::ContainsChord(const Chord* other, const Scale* scale) const {
    if (other == nullptr)
        return false;
    const Chord a = Resolved(*this, scale);
    const Chord b = Resolved(*other, scale);
    if (SameResolvedChord(a, b, false))
        return true;
    if (a.UsedNoteCount() < b.UsedNoteCount())
        return false;
    // From here on only intervals above each chord's own root are compared, in any order and
    // without regard to the roots. A chord without notes is contained in every other.
    const int32 n = b.UsedNoteCount();
    for (int32 i = 0; i < n; ++i) {
        if (!HasIntervalAmong(a, b.notes[i]))
            return false;
    }
    return true;
}

// Needs strictly more notes than the other chord. The surplus goes to extra only on success: 0 4 7
// 10 14 against 0 4 7 gives 2.
bool Chord::ExtendsChord(const Chord* other, int32* extra) const {
    if (other == nullptr || other->UsedNoteCount() >= UsedNoteCount())
        return false;
    const int32 difference = UsedNoteCount() - other->UsedNoteCount();
    const int32 n = other->UsedNoteCount();
    const int32 mine = UsedNoteCount();
    for (int32 i = 0; i < n; ++i) {
        const int16 wanted = other->notes[i];
        if (HasIntervalAmong(*this, wanted))
            continue;
        bool byPitchClass = false;
        // A note may stand in another octave, so a wanted 14 is met by 2. Adding 120, a multiple
        // of 12, keeps the remainder of notes below the root from turning negative.
        for (int32 j = 0; j < mine && !byPitchClass; ++j)
            byPitchClass = (notes[j] + 120) % 12 == wanted % 12;
        if (!byPitchClass)
            return false;
    }
    if (extra != nullptr)
        *extra = difference;
    return true;
}
