#pragma once
// Framing of the phrase model's chunks ('phrs', 'pdef', 'hist', 'ctrl', 'cont', 'mctr'): a 4-aligned start,
// a size word covering header, payload, nested chunks and end padding, a four-character identifier in file
// order. Readers see a chunk through a view that ends at min(data end, chunk end), so nothing they read can
// pass either; they never write their input. Nested chunks are read through a depth guard, because phrase,
// definition and descriptor chunks can hold each other.

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstring>

// Rounds the write offset up to a multiple of 4, writes the size (8 + payload size) and the identifier, and
// the payload when one is given; a chunk opened without payload is finished by ChunkEndWrite. Returns the
// chunk's start offset.
int32 ChunkBeginWrite(CxBuffer& buffer, const char* id, const void* payload, int32 size);
// Pads to a multiple of 4 and stores the chunk's size at its start.
void ChunkEndWrite(CxBuffer& buffer, int32 start);
// Pads the write offset to a multiple of 4 with zero bytes.
void ChunkPadWrite(CxBuffer& buffer);

int64 ChunkAlign(int64 offset);

// A chunk found at a buffer's read offset.
struct ChunkSpan {
    int32 start = 0;
    // The stored size.
    int32 size = 0;
    // min(data end, start + size): no read of this chunk goes past it.
    int32 end = 0;
    char id[4] = {};

    bool Is(const char* name) const;
    // A read-only view of the chunk's bytes, its offset just past the header.
    CxBuffer View(const CxBuffer& buffer) const;
    // Where the reader leaves the buffer: the chunk's end rounded up to 4.
    int32 Next() const;
};

// How many chunks this thread has entered (through ChunkSpan::View) whose stored size ran past the bytes
// they sit in, so that they were read cut short. A reader compares the count before and after.
int32 ChunkClampCount();

// Finds the chunk at the next multiple of 4 from the read offset, without moving it. False when there is no
// data, no whole header fits, or the size cannot cover its header.
bool PeekChunk(const CxBuffer& buffer, ChunkSpan& span);
// PeekChunk that also demands the identifier.
bool PeekChunk(const CxBuffer& buffer, const char* name, ChunkSpan& span);

// Counts nested chunk reads on this thread; a reader refuses when Allowed() is false.
class ChunkNesting {
public:
    static constexpr int32 kMaxDepth = 16;
    ChunkNesting();
    ~ChunkNesting();
    ChunkNesting(const ChunkNesting&) = delete;
    ChunkNesting& operator=(const ChunkNesting&) = delete;
    bool Allowed() const;
};

// Bounded field reads: a value past the end of the view reads as 0 (a text as empty). The integer reads are
// inline: files hold millions of them.
inline int32 ChunkReadInt32(CxBuffer& view) {
    if (view.buffer == nullptr || view.offset < 0 || int64(view.allocated) - view.offset < 4)
        return 0;
    int32 value = 0;
    std::memcpy(&value, view.buffer + view.offset, sizeof value);
    view.offset += 4;
    return value;
}
inline uint32 ChunkReadUInt32(CxBuffer& view) {
    return uint32(ChunkReadInt32(view));
}
float ChunkReadFloat(CxBuffer& view);
