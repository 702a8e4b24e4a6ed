/*
 * Reads and writes word-aligned, named chunks. The reader checks each field against limit before
 * touching it and moves position only on success, so a failed read can be tried as something else.
 * Writing goes Begin, fields, End, with Begin's return value handed to End to fill in the size.
 */
#include "BaseClasses/Harmony/ChunkReader.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// The provisional size: the size word and the name, until End stores the real one.
constexpr int32 kHeaderBytes = 8;

} // namespace

bool ChunkReader::Word(int32& out) {
    if (limit - position < 4)
        return false;
    // Copied bytewise because a field after a text may start at any address.
    std::memcpy(&out, bytes + position, 4);
    position += 4;
    return true;
}

bool ChunkReader::Text(char* out, int32 size) {
    // The difference is used as an unsigned size, so position must not have passed limit.
    const void* terminator = std::memchr(bytes + position, 0, size_t(limit - position));
    if (terminator == nullptr)
        return false;
    const int64 length = static_cast<const uint8*>(terminator) - (bytes + position);
    std::memset(out, 0, size_t(size));
    // At most size - 1 bytes are copied into the cleared array, so the text stays terminated; size
    // must be at least 1. The position still skips the full text, which keeps later fields in
    // place.
    std::memcpy(out, bytes + position, size_t(std::min<int64>(length, size - 1)));
    position += length + 1;
    return true;
}

bool ChunkReader::Text(CxString& out) {
    const void* terminator = std::memchr(bytes + position, 0, size_t(limit - position));
    if (terminator == nullptr)
        return false;
    const int64 length = static_cast<const uint8*>(terminator) - (bytes + position);
    out.SetTo(reinterpret_cast<const char*>(bytes + position), int32(length));
    position += length + 1;
    return true;
}

int64 ChunkReader::AlignUp(int64 value) {
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return (value + 3) & ~int64(3);
}

bool ChunkReader::ReadHeader(CxBuffer& buffer, const char* name, int64& start, int32& size, int32& version) {
    if (buffer.buffer == nullptr || buffer.offset < 0 || buffer.allocated <= 0)
        return false;
    start = AlignUp(buffer.offset);
    if (start >= buffer.allocated)
        return false;
    // From here on the offset has moved, even if the header then proves too short or carries
    // another name.
    buffer.offset = int32(start);
    char id[4] = {};
    // The reads run in the stored order of the fields, and the first failure stops the rest.
    return buffer.ReadInt32(size) && buffer.ReadBytes(id, 4) && std::memcmp(id, name, 4) == 0 &&
           buffer.ReadInt32(version);
}

void ChunkWriter::PadToWord(CxBuffer& buffer) {
    while (buffer.offset % 4 != 0)
        buffer.WriteByte(0);
}

int32 ChunkWriter::Begin(CxBuffer& buffer, const char* name, int32 version) {
    if (buffer.buffer == nullptr || buffer.offset < 0)
        buffer.offset = 0;
    PadToWord(buffer);
    const int32 start = buffer.offset;
    buffer.WriteInt32(kHeaderBytes);
    buffer.WriteBytes(name, 4);
    buffer.WriteInt32(version);
    return start;
}

void ChunkWriter::End(CxBuffer& buffer, int32 start) {
    PadToWord(buffer);
    // The size counts from the size word itself and includes the padding: a chunk begun at 12
    // whose fields end at 41 is padded to 44 and stores 32.
    const int32 size = buffer.offset - start;
    // start is an offset into the storage as it is now, so it holds even if the buffer was moved
    // while growing.
    std::memcpy(buffer.buffer + start, &size, sizeof(size));
}
