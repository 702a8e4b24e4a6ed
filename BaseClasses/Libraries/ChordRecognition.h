#pragma once
// Finding the chord type of a set of notes in the chord library: an exact pass over the intervals above
// the first note, then (on request) a pass over pitch classes that also gives back where the notes lay as
// a custom voicing. The chord library delegates its note searches here; the searches walk the library
// records in order through ChordLibrary::ChordAt, read only, and take no lock.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class ChordLibrary;

class ChordRecognition {
public:
    // Note sets longer than this are refused: the matching works in fixed buffers.
    static constexpr int32 kMaxNotes = 128;
    // Room of the voicing code: one count byte per chord note, one byte per matched note, the end byte.
    static constexpr int32 kVoicingCodeSize = 64;
    // A count byte's low five bits; the top three carry the extension mark.
    static constexpr int32 kMaxGroupCount = 31;

    // 0 when a chord was found and written to out, -1 otherwise (out untouched). The first note is the
    // reference; 16-bit pitches are searched by their low 8 bits.
    static int32 FindByNotes(const ChordLibrary& library, const int16* notes, int32 count, Chord& out,
                             bool byPitchClass);
    static int32 FindByIntervals(const ChordLibrary& library, const uint8* notes, int32 count, Chord& out,
                                 bool byPitchClass);
    // The chord whose pitch classes are the mask's (C is 0x800, B 0x001): first rooted on the bass (a
    // pitch, negative for none), then on the lowest root that fits. The library's chords are compared on
    // copies, so the library is left as it was.
    static int32 FindByPitchClassMask(const ChordLibrary& library, int32 mask, int32 bass, Chord& out);

    // "%d" offsets joined by ",", groups by ";": the text after "Custom@" of a voicing code (count byte,
    // that many signed offsets, ..., end byte 0). Reads no further than size bytes.
    static void FormatVoicingCode(const uint8* code, int32 size, char* out, int32 capacity);

    // The mean of the offsets rounded to the nearest whole number, halves toward zero.
    static int32 MeanShift(int32 sum, int32 count);
};
