#pragma once
// ChordSuggestion: a chord the song editor offers in place of, or on the way to, a master-track chord:
// the chord as text Chord::Parse reads (a numeral relative to the scale, "IIIm7"), a preference weight
// (1.0, 0.5 or 0.1), a short tag "(Family)" and a one-line description.
//
// The suggestion operations append to a list the caller owns. A chord whose root is not a plain degree of
// the scale gets no suggestions: its degree would be read as the wrong one.
//
// Source files of this class: ChordSuggestion.cpp (record, family, inversion, tritone, approach chords),
// BorrowedChords.cpp (chords of the parallel modes).

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class Scale;

class ChordSuggestion {
public:
    ChordSuggestion(const char* chordText, float suggestionWeight, const char* labelText,
                    const char* descriptionText);

    CxString chord;
    float weight;
    CxString label;
    CxString description;
};

// Callers set ownsItems when the list is to delete its records.
using ChordSuggestionList = CxOwningList<ChordSuggestion>;

// Chords of the same harmonic function that the scale holds, inversions sharing the chord's notes, and the
// tritone substitute of a dominant seventh.
void SuggestFamilySubstitutions(const Chord& chord, const Scale* scale, ChordSuggestionList& out);
// Chords leading into the following chord: its secondary dominant (the dominant seventh a fifth above
// it) and the diminished and diminished-seventh chords a semitone below it. The chord before plays no part.
void SuggestApproachChords(const Chord* before, const Chord& following, const Scale* scale,
                           ChordSuggestionList& out);
// Chords of the chord's degree from the parallel modes that the scale does not hold.
void SuggestBorrowedChords(const Chord& chord, const Scale* scale, ChordSuggestionList& out);

// The copy of the chord in scale-degree form, when its root is a plain degree (0..6) of the scale; false
// otherwise (no scale, a root outside it or an altered degree).
bool DegreeFormOnPlainDegree(const Chord& chord, const Scale* scale, Chord& out);
