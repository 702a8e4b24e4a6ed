#pragma once
// The word-aligned chunks records are stored in: a size word, a four-character name, a version word, the
// fields, padding to a word. ChunkReader reads fields without ever passing its limit, since chunks come
// from files; ChunkWriter frames a chunk being written.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBuffer;

struct ChunkReader {
    const uint8* bytes;
    int64 position;
    int64 limit;

    // False, with nothing read, when fewer than four bytes are left.
    bool Word(int32& out);
    // A NUL-terminated text; false when no terminator comes before the limit. out is cleared and keeps at
    // most size - 1 characters; the position moves past the whole text.
    bool Text(char* out, int32 size);
    bool Text(CxString& out);

    static int64 AlignUp(int64 value);
    // Moves the buffer's offset to the next word boundary at or after it and reads the size, name and
    // version there. False when the buffer holds no data, the data ends first or the name is not name;
    // start is the chunk's offset.
    static bool ReadHeader(CxBuffer& buffer, const char* name, int64& start, int32& size, int32& version);
};

struct ChunkWriter {
    static void PadToWord(CxBuffer& buffer);
    // Pads to a word and writes a provisional size, the name and the version; the chunk's offset.
    static int32 Begin(CxBuffer& buffer, const char* name, int32 version);
    // Pads to a word and stores the chunk's real size in its first word.
    static void End(CxBuffer& buffer, int32 start);
};
