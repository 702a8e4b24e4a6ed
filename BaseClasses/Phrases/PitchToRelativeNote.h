#pragma once
// Pitch to relative note: a pitch played in, drawn, imported or computed is stored as a chord note, a
// scale degree or the bass plus offsets, so that it follows the harmony afterwards. Resolution
// (NoteResolution.h) turns the fields back into the pitch against the same harmony.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class Scale;

// Conversion modes, as a phrase's `conversionmode` holds them.
constexpr int32 kConvertScaleSemitones = 0;
constexpr int32 kConvertChordSemitones = 1;
constexpr int32 kConvertChordScaleOrSemitones = 2;
constexpr int32 kConvertChordScaleSteps = 3;
constexpr int32 kConvertBassScaleSteps = 4;
constexpr int32 kConvertBassSemitones = 5;
constexpr int32 kConvertAbsolute = 6;

// The relative form of `pitch` for a conversion mode. The five outputs are written in every case. The
// chord is rendered (its cached pitches change, its notes do not). Modes that need a chord or a scale and
// lack one, and unknown modes, give the absolute form, so the pitch is kept; absolute pitches are held to
// 0..127.
void PitchToRelativeNote(int32 mode, int32 pitch, const Scale* scale, Chord* chord, uint32* noteflags,
                         int8* noteindex, int8* noteoffsetsteps, int8* noteoffsetsemi, int8* octaveoffset);

// As PitchToRelativeNote for a chord whose degree notes resolve in `chordScale` while the note's own scale
// is `noteScale` (the piano roll's drawn notes). Every mode but 0 and 6 takes the chord-note path, and all
// but mode 1 count scale steps for scale tones.
void PitchToRelativeNoteWithScales(int32 mode, int32 pitch, const Scale* chordScale, const Scale* noteScale,
                                   Chord* chord, uint32* noteflags, int8* noteindex, int8* noteoffsetsteps,
                                   int8* noteoffsetsemi, int8* octaveoffset);

// `pitch` as the given chord note (counted from the top when asked) plus an offset: scale steps when the
// scale holds the pitch (flags 0x41), else semitones (0x11, or 0x211 from the top). Without a chord the
// offset is counted from 0.
void PitchToChordNoteOffset(int32 pitch, int32 chordNoteIndex, bool countFromTop, const Scale* scale,
                            Chord* chord, uint32* noteflags, int8* noteindex, int8* offset);
