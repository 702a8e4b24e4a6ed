#pragma once
// Cursor-based readers for simple line-oriented text: lines end with CR, LF or both, fields within a line
// are separated by ';', values may be wrapped in double quotes, numbers are decimal. Every function takes
// a cursor into a NUL-terminated text by reference and moves it over what it reads. The readers that copy
// text take the capacity of their buffer (terminator included) and never write past it.

#include "CORVEX/UtilityKit/CxTypes.h"

// Moves to the first character after the current line's break and any further line breaks.
// 0, or -1 when the text ends.
int32 SkipToNextLine(const char*& cursor);

// Reads a number (output may be null) and moves to the next field, or to the line end when the line ends
// before the next ';'. 0, or -1 when nothing but blanks and quotes is left.
int32 ReadIntField(const char*& cursor, int32* out);
int32 ReadFloatField(const char*& cursor, float* out);

// Copies the field up to the next ';' or the line end (a closing quote dropped) and steps over the ';'.
// 0, or -1 when nothing but blanks and quotes is left.
int32 ReadStringField(const char*& cursor, char* buffer, int32 capacity);
// As ReadStringField, but the cursor stops at the start of the field; an empty field leaves the buffer.
int32 PeekStringField(const char*& cursor, char* buffer, int32 capacity);

// Skips blanks; true at the end of the text, a line break or ';'.
bool AtLineEnd(const char*& cursor);

// At a double quote (after blanks): copies the text up to the closing quote and moves past it. Anything
// else leaves cursor and buffer as they were.
void ReadQuoted(const char*& cursor, char* buffer, int32 capacity);

// Skip blanks, convert the number there (0 when there is none) and move over the run of digits and signs
// (and points, for floats) that follows.
int32 ReadInt(const char*& cursor);
int32 ReadLong(const char*& cursor);
float ReadFloat(const char*& cursor);

// Spaces and tabs.
void SkipBlanks(const char*& cursor);
// Moves to the line end and over one line break: CR LF and LF CR count as one. A doubled CR or LF (an
// empty line follows) leaves the cursor on the first of the two.
void SkipLineBreak(const char*& cursor);
