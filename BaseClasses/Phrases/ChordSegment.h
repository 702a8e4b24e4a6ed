#pragma once
// What chord detection keeps about one analysed span of beats of a phrase: the pitch classes heard there
// and the library chords that explain them.

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class ChordLibrary;

struct ChordSegment {
    // At most this many chords of each kind are kept.
    static constexpr int32 kMaxCandidates = 20;
    // `emptysegments` and `totalmissing` of a split not yet found.
    static constexpr int32 kNoSplit = 32767;
    // `missing` when the candidates were sorted instead of filtered.
    static constexpr int32 kSortedCandidates = 13;

    int32 firstbeat = 0;
    int32 beats = 0;
    // Distinct pitch classes heard, a detected bass excluded.
    int32 pitchclasses = 0;
    // Chords in `candidates`; 0 when no library chord holds every heard pitch class.
    int32 matches = 0;
    // Chord tones of the candidates that were not heard.
    int32 missing = 0;
    // Library chords (at a root) that hold every heard pitch class.
    int32 fullmatches = 0;
    // Kept in the first record of a split: its segments without a chord and the sum of the others'
    // `missing`.
    int32 emptysegments = 0;
    int32 totalmissing = 0;
    int32 partials = 0;
    // Chords holding every heard pitch class. With no match the first is a chord named "New" made of the
    // heard pitch classes.
    std::vector<Chord> candidates;
    // Chords all of whose notes were heard, with up to three heard pitch classes left over.
    std::vector<Chord> partialcandidates;
};

// Tries every library chord at every root against the pitches present (128 flags by MIDI pitch) and fills
// the record (when given; required with allCandidates). The lowest pitch below the bass limit whose pitch
// class nothing else repeats is the bass: it need not be a chord tone, and every candidate takes it as its
// bass. The presence array is rewritten: its first entries become the heard pitch classes, ascending.
// Returns their number. Runs on one thread at a time per thread (its scratch lists are the thread's).
int32 MatchLibraryChords(int32* presence, bool allCandidates, int16 bassLimit, const ChordLibrary& library,
                         ChordSegment* record);
