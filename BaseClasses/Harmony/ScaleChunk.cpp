#include "BaseClasses/Harmony/Scale.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <cstring>

namespace {

constexpr char kChunkName[4] = {'s', 'c', 'a', 'l'};
constexpr int32 kHeaderBytes = 8;
constexpr int32 kReservedWords = 3;

int64 AlignUp(int64 value) {
    return (value + 3) & ~int64(3);
}

void PadToWord(CxBuffer& buffer) {
    while (buffer.offset % 4 != 0)
        buffer.WriteByte(0);
}

} // namespace

int32 Scale::WriteChunk(CxBuffer& buffer) const {
    if (buffer.buffer == nullptr || buffer.offset < 0)
        buffer.offset = 0;
    PadToWord(buffer);
    const int32 start = buffer.offset;
    buffer.WriteInt32(kHeaderBytes);
    buffer.WriteBytes(kChunkName, 4);
    buffer.WriteInt32(kChunkVersion);
    buffer.WriteBytes(name, int32(strnlen(name, sizeof(name) - 1)));
    buffer.WriteByte(0);
    buffer.WriteInt32(base);
    const int32 n = count < 0 ? 0 : (count > kMaxIntervals ? kMaxIntervals : count);
    buffer.WriteInt32(n);
    for (int32 i = 0; i < n; ++i)
        buffer.WriteInt32(intervals[i]);
    buffer.WriteInt32(enabled ? 0 : 1);
    for (int32 i = 0; i < kReservedWords; ++i)
        buffer.WriteInt32(0);
    PadToWord(buffer);
    const int32 size = buffer.offset - start;
    std::memcpy(buffer.buffer + start, &size, sizeof(size));
    return kCxOk;
}

int32 Scale::ReadChunk(CxBuffer& buffer) {
    if (buffer.buffer == nullptr || buffer.offset < 0 || buffer.allocated <= 0)
        return kCxError;
    const int64 end = buffer.allocated;
    const int64 start = AlignUp(buffer.offset);
    if (start >= end)
        return kCxError;
    buffer.offset = int32(start);

    int32 size = 0;
    char id[4] = {};
    if (!buffer.ReadInt32(size) || !buffer.ReadBytes(id, 4) || std::memcmp(id, kChunkName, 4) != 0)
        return kCxError;
    int32 version = 0;
    if (!buffer.ReadInt32(version) || (version != 1 && version != 2))
        return kCxError;

    // Everything is read into a scratch record first: a chunk that is cut short, claims more than it
    // holds or more notes than a scale has is refused and leaves this record as it was.
    const uint8* bytes = buffer.buffer;
    int64 position = buffer.offset;
    const void* terminator = std::memchr(bytes + position, 0, size_t(end - position));
    if (terminator == nullptr)
        return kCxError;
    const int64 nameLength = static_cast<const uint8*>(terminator) - (bytes + position);
    char readName[kNameSize] = {};
    std::memcpy(readName, bytes + position, size_t(nameLength < kNameSize - 1 ? nameLength : kNameSize - 1));
    position += nameLength + 1;

    auto readWord = [&](int32& out) {
        if (end - position < 4)
            return false;
        std::memcpy(&out, bytes + position, 4);
        position += 4;
        return true;
    };
    int32 readBase = 0;
    int32 readCount = 0;
    if (!readWord(readBase) || !readWord(readCount))
        return kCxError;
    if (readCount < 0 || readCount > kMaxIntervals)
        return kCxError;
    int16 readIntervals[kMaxIntervals] = {};
    for (int32 i = 0; i < readCount; ++i) {
        int32 value = 0;
        if (!readWord(value))
            return kCxError;
        readIntervals[i] = int16(value);
    }
    int32 flag = 0;
    if (version >= 2) {
        int32 reserved = 0;
        if (!readWord(flag))
            return kCxError;
        for (int32 i = 0; i < kReservedWords; ++i) {
            if (!readWord(reserved))
                return kCxError;
        }
    }
    // The stored size must cover the fields; only the final padding may be missing at the end of data.
    const int64 declaredEnd = start + int64(size);
    if (declaredEnd < position || declaredEnd > AlignUp(end))
        return kCxError;

    std::memcpy(name, readName, sizeof(name));
    base = int16(readBase);
    count = readCount;
    std::memset(intervals, 0, sizeof(intervals));
    std::memcpy(intervals, readIntervals, sizeof(int16) * size_t(readCount));
    if (version >= 2)
        enabled = flag == 0;
    const int64 finish = AlignUp(position);
    buffer.offset = int32(finish < end ? finish : end);
    return kCxOk;
}
