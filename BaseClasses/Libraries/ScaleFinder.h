#pragma once
// Which scales explain a body of notes, and which contain every chord of a progression, asked of the scale
// library through ScaleLibrary::ScaleAt in record order. Candidates are copies of library scales on each
// base note 0..11; the library's own scales are never changed. Result lists own the scales put into them.
// The scale library delegates its finders and its "scalekind" column here.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class Scale;
class ScaleLibrary;
template <typename TItem> class CxOwningList;

using ScaleList = CxOwningList<Scale>;

class ScaleFinder {
public:
    // Start of every best score: candidates score the weight that falls outside them.
    static constexpr int64 kStartScore = int64(1) << 52;

    // `mode` of CandidateScalesForNotes
    static constexpr uint32 kOnlyMajorAndMinor = 0;
    static constexpr uint32 kMajorAndMinorFamilies = 1;
    static constexpr uint32 kAllScales = 2;

    // "scalekind" bits: the reference sets a scale contains (modulo 12, from its own base).
    static constexpr int32 kKindMajor = 1;
    static constexpr int32 kKindHarmonicMajor = 2;
    static constexpr int32 kKindMelodicMajor = 4;
    static constexpr int32 kKindNaturalMinor = 8;
    static constexpr int32 kKindHarmonicMinor = 16;
    static constexpr int32 kKindMelodicMinor = 32;
    static constexpr int32 kKindOther = 64;

    // The best 7-note candidate for the weights (12 per pitch class, C first); ties go to the higher base
    // priority, or without priorities to the last found. out (may be null) receives it, or an empty scale.
    static void BestScaleForNotes(const ScaleLibrary& library, const int64* weights, Scale* out,
                                  const int32* basePriorities);
    // Every candidate reaching the best score, the preferred first; the list is emptied first.
    static void CandidateScalesForNotes(const ScaleLibrary& library, const int64* weights, ScaleList& out,
                                        const int32* basePriorities, uint32 mode);
    // The three best bases of "Major", the key whose tonic weighs more first on a tie of the best two.
    static void BestMajorKeys(const ScaleLibrary& library, const int64* weights, Scale* first, Scale* second,
                              Scale* third);
    // Appends every candidate containing the chord; "None" when nothing was appended and addNone is set.
    static void ScalesForChord(const ScaleLibrary& library, const Chord& chord, ScaleList& out,
                               bool majorMinorOnly, bool addNone);
    // The candidates containing every chord, in the order of the first chord's answer; nothing happens
    // without chords. Only the low byte of flags counts: non-zero is major/minor only.
    static void FindMatchingScales(const ScaleLibrary& library, const Chord* chords, int32 chordCount,
                                   ScaleList& out, uint32 flags, bool addNone);

    // The "scalekind" value of a scale.
    static int32 ScaleKind(const Scale& scale);
};
