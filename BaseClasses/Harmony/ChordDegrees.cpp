/*
 * Places chords written in scale degrees onto real pitches. While degree is nonzero, base and bass
 * are indexes into the scale's intervals; FromScaleDegrees rewrites them in place as pitches and
 * clears the flag, so a second call does nothing. The pitch queries do the placing on the fly and
 * leave the chord as it is.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"

namespace {

using PitchMath::FloorDiv;
using PitchMath::FloorMod;

// Without intervals there is nothing to index: conversion then leaves the chord alone, and the
// pitch queries fall back on the raw degree numbers.
bool CanPlaceDegrees(const Scale* scale) {
    return scale != nullptr && scale->count > 0;
}

// Semitones above the scale's base of a scale step; steps past either end continue by octaves.
int32 StepInterval(const Scale& scale, int32 step) {
    // In a major scale (0 2 4 5 7 9 11) step 9 is 4 + 12 = 16, and step -1 is 11 - 12 = -1.
    const int32 n = scale.UsedIntervalCount();
    return scale.intervals[FloorMod(step, n)] + 12 * FloorDiv(step, n);
}

} // namespace

void Chord::FromScaleDegrees(const Scale* scale, bool carryOctave) {
    if (degree == 0 || !CanPlaceDegrees(scale))
        return;
    const int32 n = scale->UsedIntervalCount();

    if (relative != 0) {
        // The whole chord is written in scale steps.
        basealter = 0;
        const int32 root = scale->base + scale->intervals[0];
        base = int16(root);
        if (bass >= 0)
            bass = int16(FloorMod(root + StepInterval(*scale, bass), 12));
        // Notes become semitones above the new root, so rendering does not add the root twice.
        const int32 first = scale->intervals[0];
        const int32 noteTotal = UsedNoteCount();
        // In a major scale the steps 0 2 4 become the semitones 0 4 7. Clearing degree afterwards
        // keeps them from being converted twice.
        for (int32 i = 0; i < noteTotal; ++i)
            notes[i] = int16(StepInterval(*scale, notes[i]) - first);
        degree = 0;
        return;
    }

    // Degrees outside the scale are held at its ends: 9 in a seven-note scale becomes 6.
    if (base < 0)
        base = 0;
    if (base >= n)
        base = int16(n - 1);
    const bool hasBass = bass >= 0;
    if (hasBass && bass >= n)
        bass = int16(n - 1);

    int32 rootPitch = scale->base + scale->DegreeInterval(base) + basealter;
    // The alteration is now part of the root pitch; left in place it would be added again by code
    // that sums base and basealter, as AddUserDefinedChord does.
    basealter = 0;
    int32 bassPitch = -1;
    if (hasBass) {
        bassPitch = int16(scale->base + scale->DegreeInterval(bass) + bassalter);
        bassalter = 0;
    }

    // A flattened first degree on C lands below 0: it folds into the octave below.
    const int32 q = FloorDiv(int16(rootPitch), 12);
    // A root pitch of 16 gives q = 1 and base 4, so a set octave rises by one. An unset octave
    // takes up the shift only when it goes upward and carryOctave asks for it.
    int32 newOctave = octave;
    if (octave >= 0)
        newOctave = octave + q;
    else if (q >= 1 && carryOctave)
        newOctave = kDefaultOctave + q;
    // The default octave is stored as unset, so both spellings of it end up equal.
    if (newOctave == kDefaultOctave)
        newOctave = kOctaveUnset;
    octave = newOctave;

    degree = 0;
    base = int16(FloorMod(rootPitch, 12));
    bass = hasBass ? int16(FloorMod(bassPitch, 12)) : kNoBass;
}

int32 Chord::RootPitch(const Scale* scale) const {
    if (notecount == 0)
        return 0;
    const int32 o = OctavePart();
    if (degree == 0)
        return o + FloorMod(base, 12);
    if (!CanPlaceDegrees(scale))
        return base;
    const int32 n = scale->UsedIntervalCount();
    const int32 d = base < 0 ? 0 : (base >= n ? n - 1 : base);
    return scale->base + scale->intervals[d] + o;
}

int32 Chord::BassPitch(const Scale* scale) const {
    const int32 o = OctavePart();
    if (degree == 0)
        return bass >= 0 ? o + bass % 12 : o + base;
    // Without a bass of its own the chord sounds its root there, and takes the root's alteration
    // with it.
    const bool hasBass = bass >= 0;
    const int32 d = hasBass ? bass : base;
    const int32 alter = hasBass ? bassalter : basealter;
    if (!CanPlaceDegrees(scale))
        return o + d + alter;
    const int32 n = scale->UsedIntervalCount();
    const int32 clamped = d < 0 ? 0 : (d >= n ? n - 1 : d);
    return scale->base + scale->DegreeInterval(clamped) + o + alter;
}

// The index goes to the scale unclamped, unlike in BassPitch.
int32 Chord::DegreePitch(const Scale& scale, int32 degreeIndex) const {
    return scale.base + OctavePart() + scale.DegreeInterval(degreeIndex);
}
