/*
 * Writes and reads size-prefixed chunks in a CxBuffer. A writer passes the start offset from
 * ChunkBeginWrite to ChunkEndWrite, which replaces the provisional size once nested content is in.
 * A reader peeks a header into a ChunkSpan, reads fields through its View, then moves on to Next.
 * The clamp count and nesting depth are kept per thread.
 */
#include "BaseClasses/Phrases/ChunkFrame.h"

#include "BaseClasses/Phrases/DeferredNotes.h"

#include <algorithm>
#include <cstring>

namespace {

thread_local int32 tNestingDepth = 0;
thread_local int32 tClampedChunks = 0;
constexpr int32 kHeaderBytes = 8;

} // namespace

int64 ChunkAlign(int64 offset) {
    // Takes 5 to 8 and leaves 8 alone; 64 bits keep an offset near INT32_MAX from overflowing.
    return (offset + 3) & ~int64(3);
}

void ChunkPadWrite(CxBuffer& buffer) {
    while (buffer.offset % 4 != 0)
        buffer.WriteByte(0);
}

int32 ChunkBeginWrite(CxBuffer& buffer, const char* id, const void* payload, int32 size) {
    if (buffer.buffer == nullptr || buffer.offset < 0)
        buffer.offset = 0;
    ChunkPadWrite(buffer);
    const int32 start = buffer.offset;
    const int32 payloadSize = std::max(size, 0);
    buffer.WriteInt32(payloadSize + kHeaderBytes);
    buffer.WriteBytes(id, 4);
    if (payload != nullptr && payloadSize > 0)
        buffer.WriteBytes(payload, payloadSize);
    return start;
}

void ChunkEndWrite(CxBuffer& buffer, int32 start) {
    // Padding comes first so that the size includes it: a chunk begun at 16 with content up to 38
    // is padded to 40 and stores 24, or 108 with one 84-byte note held back.
    ChunkPadWrite(buffer);
    // Records held back for a later pass count as written: the chunk holds them.
    const int32 size = int32(buffer.offset - start + DeferredNotes::HeldAfter(buffer, start));
    if (buffer.buffer != nullptr && start >= 0 && start + 4 <= buffer.allocated)
        std::memcpy(buffer.buffer + start, &size, sizeof(size));
}

bool ChunkSpan::Is(const char* name) const {
    return std::memcmp(id, name, 4) == 0;
}

int32 ChunkClampCount() {
    return tClampedChunks;
}

CxBuffer ChunkSpan::View(const CxBuffer& buffer) const {
    if (int64(start) + size > end)
        ++tClampedChunks;
    // The view starts at the data's start, not the chunk's, so offsets and their alignment stay
    // those of the whole buffer.
    CxBuffer view(buffer.buffer, end);
    view.offset = start + kHeaderBytes;
    return view;
}

int32 ChunkSpan::Next() const {
    return int32(std::min<int64>(ChunkAlign(end), INT32_MAX & ~3));
}

bool PeekChunk(const CxBuffer& buffer, ChunkSpan& span) {
    if (buffer.buffer == nullptr || buffer.allocated <= 0 || buffer.offset < 0)
        return false;
    const int64 start = ChunkAlign(buffer.offset);
    if (start + kHeaderBytes > buffer.allocated)
        return false;
    int32 size = 0;
    std::memcpy(&size, buffer.buffer + start, sizeof(size));
    // With a size of 0, Next would return this chunk's own start and a loop over chunks would
    // never advance.
    if (size < kHeaderBytes)
        return false;
    span.start = int32(start);
    span.size = size;
    span.end = int32(std::min<int64>(start + int64(size), buffer.allocated));
    std::memcpy(span.id, buffer.buffer + start + 4, 4);
    return true;
}

bool PeekChunk(const CxBuffer& buffer, const char* name, ChunkSpan& span) {
    return PeekChunk(buffer, span) && span.Is(name);
}

ChunkNesting::ChunkNesting() {
    ++tNestingDepth;
}
ChunkNesting::~ChunkNesting() {
    --tNestingDepth;
}
bool ChunkNesting::Allowed() const {
    // The constructor has already counted this object, so the sixteenth nested read passes and the
    // seventeenth is refused.
    return tNestingDepth <= kMaxDepth;
}

float ChunkReadFloat(CxBuffer& view) {
    float value = 0.0f;
    view.ReadFloat(value);
    return value;
}
