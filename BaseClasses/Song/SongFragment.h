#pragma once
// SongFragment: a node of the composition's master-track tree (composition, part, line, chord section).
// Each node may set the chord-name notation its chords are shown in; nodes that leave it unset inherit
// it from the nearest ancestor that sets it.

#include "CORVEX/UtilityKit/CxTypes.h"

class SongFragment {
public:
    static constexpr int32 kNotationInherit = -1;

    SongFragment() = default;

    // The notation in force here: the first value of 0 or more from this node up to the root; -1 when
    // none is set. Passed as the notation of Chord::FormatName and Chord::FormatLabel.
    int32 GetChordNotation() const;

    // Not owned; null for the root.
    SongFragment* parent = nullptr;
    // 0 or more: set here; -1: inherit.
    int32 chordNotation = kNotationInherit;
};
