#pragma once
// PhraseNote: one note of a phrase. Its timing, its kind (chord-relative, scale-relative, bass, absolute),
// the relative fields that resolution turns into a pitch against the harmony in force, the rendered pitch
// and velocity, articulation words and editor state. A plain record, copied as a whole.

#include "BaseClasses/Core/TArray.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <climits>

struct PhraseNote {
    // `noteflags` bits.
    static constexpr uint32 kChordNote = 0x1;
    static constexpr uint32 kScaleNote = 0x2;
    static constexpr uint32 kNonChordScaleNote = 0x4;
    static constexpr uint32 kFixedPitch = 0x8;
    static constexpr uint32 kSemitoneOffset = 0x10;
    static constexpr uint32 kStepOffset = 0x40;
    static constexpr uint32 kBassNote = 0x80;
    static constexpr uint32 kHideMissing = 0x100;
    static constexpr uint32 kCountFromTop = 0x200;
    static constexpr uint32 kSelected = 0x400;
    static constexpr uint32 kEditMark = 0x800;
    static constexpr uint32 kHiddenSounded = 0x2000;
    static constexpr uint32 kAbsolute = 0x4000;
    static constexpr uint32 kConvertedFromAbsolute = 0x8000;
    static constexpr uint32 kSnapPrefersUp = 0x10000;
    static constexpr uint32 kIgnoreTranspose = 0x80000;
    static constexpr uint32 kSnapToScale = 0x100000;
    static constexpr uint32 kDerived = 0x200000;
    // The whole word: the note is marked for removal (a deleted slot).
    static constexpr uint32 kDeleted = 0xFFFFFFFFu;

    static constexpr int16 kSilentPitch = -1000;
    static constexpr uint32 kNoArticulation = 0xFFFFFFFFu;

    // `harmonyclass`
    static constexpr uint8 kNeitherTone = 0;
    static constexpr uint8 kScaleTone = 1;
    static constexpr uint8 kChordTone = 2;

    // The default note: everything 0 except velocity 1.0, the articulation words none and level -1.
    PhraseNote() = default;
    // An absolute note (offset counted in semitones).
    PhraseNote(int32 start, int32 length, int32 midiPitch, int32 noteLevel);

    // Whether b names the same note as a in the same way, by a's kind (chord, scale, bass, absolute).
    static bool IsSameNote(const PhraseNote& a, const PhraseNote& b);

    bool IsDeleted() const { return noteflags == kDeleted; }
    bool IsSounding() const { return pitch >= 0 && pitch <= 127; }
    // The position on the beat grid before an anticipation shift, held to the 32-bit range like End.
    int32 NominalStart() const {
        const int64 nominal = int64(startbeat) - startoffset;
        return nominal > INT32_MAX ? INT32_MAX : (nominal < INT32_MIN ? INT32_MIN : int32(nominal));
    }
    // Held to the 32-bit range: a damaged length must not wrap the end before the start.
    int32 End() const {
        const int64 end = int64(startbeat) + notelength;
        return end > INT32_MAX ? INT32_MAX : (end < INT32_MIN ? INT32_MIN : int32(end));
    }

    int32 startbeat = 0;
    int32 startoffset = 0;
    int32 notelength = 0;
    float velocity = 1.0f;
    uint32 noteflags = 0;
    int16 pitch = 0;
    int16 pitch2 = 0;
    uint32 articulation1 = kNoArticulation;
    int32 artihash1 = 0;
    uint32 articulation2 = kNoArticulation;
    int32 artihash2 = 0;
    int32 controllerset = 0;
    int32 articulationset = 0;
    int8 noteindex = 0;
    int8 noteoffsetsteps = 0;
    int8 noteoffsetsemi = 0;
    int8 octaveoffset = 0;
    int8 level = -1;
    uint8 harmonyclass = 0;
    uint8 editmark1 = 0;
    uint8 editmark2 = 0;
    // References held by the phrase editor; copied shallowly with the note.
    void* editref1 = nullptr;
    void* editref2 = nullptr;
};

// A level as a MIDI velocity: 0..127 itself, the accents -1, -2, -3 as 127, 101, 76, other negatives 100.
int32 NoteLevelToVelocity(int8 level);

using PhraseNoteArray = TArray<PhraseNote>;
