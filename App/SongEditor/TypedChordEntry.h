#pragma once
// Typed chord entry over the master track: chord names separated by blanks, each optionally preceded by
// a scale in parentheses, "(c minor) gm (g minor) cm". The reader lays the items over chord sections;
// it is bounded by the text it is given and never reads past it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class Song;
class SongFragment;

namespace TypedChordEntry {

// Longer texts are read up to here.
constexpr size_t kMaxText = 4096;

// The root of a scale item: a letter A to H in either case (H is B), "b" a semitone down, "#" up, the
// value kept within 0..11 (so "Cb" is 11 and "B#" 0), followed by a blank or the end; no root gives 0.
// used receives the characters read.
int32 ParseRoot(const char* text, size_t length, size_t* used);

struct Outcome {
    // The names not recognised, joined by ", ".
    std::string unrecognized;
    // Where reading ended: the last section written (Enter form) or the section given.
    SongFragment* current = nullptr;
    // The sections whose chord was set.
    int32 chordsSet = 0;
    // The scale items read (an unknown name still clears the section's own scale).
    int32 scalesSet = 0;
};

// Enter form (advance): one section per chord item, moving to the section that starts where the current
// one ends after each item followed by more text, and after a scale item followed by another; reading
// stops at the song's end or at an unclosed parenthesis. Tab form: every item into the section given.
// The sections moved over lose their selection, the one reading ends on gets it.
Outcome Apply(Song& song, SongFragment* section, const std::string& text, bool advance);

} // namespace TypedChordEntry
