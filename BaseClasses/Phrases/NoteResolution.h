#pragma once
// The one place where a note becomes a pitch. Resolution works in two steps: the harmony is prepared once
// (the chord's pitches copied, and with a transposition re-voiced, the scale degrees shifted and the bass
// moved), then each note is resolved against it. The piano roll, previews, playback and the conversions all
// call it, so they agree on what sounds.

#include "BaseClasses/Core/PhraseNote.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class Scale;

// Transposition modes of a phrase.
constexpr int32 kTransposeDisable = 0;
constexpr int32 kTransposeNotes = 1;
constexpr int32 kTransposePhrase = 2;
constexpr int32 kTransposeOctave = 3;

// Amounts beyond this many semitones are held to it, so re-voicing stays within the pitch range.
constexpr int32 kMaxTransposeAmount = 127;

// The harmony a list of notes is resolved against.
struct PreparedHarmony {
    static constexpr int32 kMaxChordPitches = 32;
    static constexpr int32 kMaxScaleNotes = 12;

    // False when the chord or the scale was missing or the chord rendered no pitches: every note is silent
    // and stays untouched.
    bool valid = false;
    // The chord's pitches after the transposition, in the order it leaves them.
    int32 chordCount = 0;
    int16 chordPitches[kMaxChordPitches] = {};
    int32 chordList[kMaxChordPitches] = {};
    // The scale as given: steps, the snap, non-chord notes and the tone classes use it.
    int32 scaleCount = 0;
    int32 scaleBase = 0;
    int32 scaleIntervals[kMaxScaleNotes] = {};
    // The pitch of each degree after the transposition (base + 60 + its shifted interval).
    int32 degreePitches[kMaxScaleNotes] = {};
    // Scale notes that are no chord tone, as base + interval.
    int32 nonChordCount = 0;
    int32 nonChordPitches[kMaxScaleNotes] = {};
    int32 bassPitch = 0;
    // Added to absolute notes without their own exemption.
    int32 absoluteAmount = 0;
    // Added to every sounding pitch (a variation's transposition).
    int32 extraSemitones = 0;
    bool showHidden = false;
    // Pitch classes present in the chord and in the scale, bit per class.
    uint32 chordClasses = 0;
    uint32 scaleClasses = 0;
};

struct HarmonyRequest {
    bool applyTranspose = false;
    // Whether absolute notes take the amount; the phrase withholds it from absolute-curve generators.
    bool transposeAbsolute = false;
    int32 mode = kTransposeDisable;
    int32 amount = 0;
    bool showHidden = false;
    bool renderChord = false;
    // Set for phrases of tracks playing guitar chords: their harmony moves only while "guitxpose" is on.
    bool guitarGuard = false;
    int32 extraSemitones = 0;
};

// Step 1: renders the chord when asked (the only change to it) and prepares the harmony.
PreparedHarmony PrepareHarmony(Chord* chord, const Scale* scale, const HarmonyRequest& request);
// Step 2: the note's pitch, or PhraseNote::kSilentPitch. Writes only bit 0x2000 and `harmonyclass`; an
// invalid harmony leaves the note untouched.
int16 ResolvePreparedNote(PhraseNote& note, const PreparedHarmony& harmony);

// Both steps for one note.
int16 ResolveNotePitch(PhraseNote& note, Chord* chord, const Scale* scale, bool applyTranspose,
                       bool showHidden, int32 mode, int32 amount, bool renderChord, bool guitarGuard = false,
                       int32 extraSemitones = 0);

// Re-voices chord pitches for a transposition: mode 3 moves them by whole octaves (the nearest octave,
// halves away from zero); other modes move the lowest (highest) notes up (down) by octaves until the lowest
// (highest) has moved by the amount, mode 2 then sorting them. Nothing for mode 0, amount 0, or with the
// guard while "guitxpose" is off.
void TransposeChordNotes(int32 mode, int32 amount, int32 n, int16* pitches, bool guitarGuard);

// The lowest (highest) of count values and, when index is given, where it first occurs; no values give 1000
// (-1000) and index 0.
int16 LowestValue(int32 count, const int16* values, uint32* index);
int16 HighestValue(int32 count, const int16* values, uint32* index);
