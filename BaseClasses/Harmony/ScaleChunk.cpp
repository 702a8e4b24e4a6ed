#include "BaseClasses/Harmony/ChunkReader.h"
#include "BaseClasses/Harmony/Scale.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <cstring>

namespace {

constexpr char kChunkName[4] = {'s', 'c', 'a', 'l'};
constexpr int32 kReservedWords = 3;

} // namespace

int32 Scale::WriteChunk(CxBuffer& buffer) const {
    const int32 start = ChunkWriter::Begin(buffer, kChunkName, kChunkVersion);
    buffer.WriteBytes(name, int32(strnlen(name, sizeof(name) - 1)));
    buffer.WriteByte(0);
    const int32 n = UsedIntervalCount();
    // The words as WriteInt32 stores them, in one append: every phrase of a composition holds a scale.
    int32 words[3 + kMaxIntervals + kReservedWords] = {base, n};
    for (int32 i = 0; i < n; ++i)
        words[2 + i] = intervals[i];
    words[2 + n] = enabled ? 0 : 1;
    buffer.WriteBytes(words, int32(sizeof(int32)) * (3 + n + kReservedWords));
    ChunkWriter::End(buffer, start);
    return kCxOk;
}

int32 Scale::ReadChunk(CxBuffer& buffer) {
    int64 start = 0;
    int32 size = 0;
    int32 version = 0;
    if (!ChunkReader::ReadHeader(buffer, kChunkName, start, size, version) || (version != 1 && version != 2))
        return kCxError;
    const int64 end = buffer.allocated;

    // Everything is read into a scratch record first: a chunk that is cut short, claims more than it
    // holds or more notes than a scale has is refused and leaves this record as it was.
    ChunkReader in{buffer.buffer, buffer.offset, end};
    char readName[kNameSize] = {};
    if (!in.Text(readName, kNameSize))
        return kCxError;
    int32 readBase = 0;
    int32 readCount = 0;
    if (!in.Word(readBase) || !in.Word(readCount))
        return kCxError;
    if (readCount < 0 || readCount > kMaxIntervals)
        return kCxError;
    int16 readIntervals[kMaxIntervals] = {};
    for (int32 i = 0; i < readCount; ++i) {
        int32 value = 0;
        if (!in.Word(value))
            return kCxError;
        readIntervals[i] = int16(value);
    }
    int32 flag = 0;
    if (version >= 2) {
        int32 reserved = 0;
        if (!in.Word(flag))
            return kCxError;
        for (int32 i = 0; i < kReservedWords; ++i) {
            if (!in.Word(reserved))
                return kCxError;
        }
    }
    // The stored size must cover the fields; only the final padding may be missing at the end of data.
    const int64 declaredEnd = start + int64(size);
    if (declaredEnd < in.position || declaredEnd > ChunkReader::AlignUp(end))
        return kCxError;

    std::memcpy(name, readName, sizeof(name));
    base = int16(readBase);
    count = readCount;
    std::memset(intervals, 0, sizeof(intervals));
    std::memcpy(intervals, readIntervals, sizeof(int16) * size_t(readCount));
    if (version >= 2)
        enabled = flag == 0;
    // Continue after the whole stored chunk, so fields a newer version appends are skipped.
    const int64 finish = ChunkReader::AlignUp(declaredEnd);
    buffer.offset = int32(finish < end ? finish : end);
    return kCxOk;
}
