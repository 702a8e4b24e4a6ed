#pragma once
// Byte positions in UTF-8 text: where a character starts and ends, how far a text may be cut without
// splitting one, and the form untrusted bytes take before they enter a one-line text. A byte that does
// not start a well-formed sequence counts as a character of its own, so every position is reachable
// and no walk can run past the end.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class Utf8Text {
public:
    // Bytes of the well-formed sequence at text[position] (1 to 4), or 1 for a byte that starts none.
    static int32 SequenceLength(const char* text, int32 length, int32 position);
    // The start of the character after the one at position (length at most).
    static int32 Next(const char* text, int32 length, int32 position);
    // The start of the character before position (0 at least).
    static int32 Previous(const char* text, int32 length, int32 position);
    // The longest prefix of at most limit bytes that ends between two characters.
    static int32 CutLength(const char* text, int32 length, int32 limit);
    // Well-formed and without control characters: malformed bytes, NUL and the other control characters
    // are dropped, a line break ends the text (a one-line text keeps its first line), a tab becomes a
    // space; the result is cut to at most limit bytes between two characters.
    static std::string OneLine(const char* data, size_t size, int32 limit);
    // True when every byte belongs to a well-formed sequence.
    static bool IsWellFormed(const char* text, size_t size);
    // The number of characters (malformed bytes count one each).
    static int32 CountCharacters(const char* text, int32 length);
};
