#pragma once
// The layout of the block the companion plug-in and the application share, and bounded access to its
// fields. The block is written by another process at any time, so every field is read once, by value,
// and every offset or count it holds is checked against the block before use.
//
// Layout (little-endian, offsets from the start):
//   0 "VST1"  4 block size  8 client process id  16 reply token  24 instance key  32 command
//   36 data offset  40 data length  44 value  48 chunk total  56 host time info (88 bytes)
//   144 event count  148 1024 MIDI event records of 32 bytes  32920 chunk data (229,224 bytes)

#include "BaseClasses/Core/VstAbi.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstring>

namespace BridgeBlock {

constexpr uint32 kSize = 262144;
constexpr char kMagic[4] = {'V', 'S', 'T', '1'};

constexpr uint32 kMagicOffset = 0;
constexpr uint32 kBlockSizeOffset = 4;
constexpr uint32 kProcessIdOffset = 8;
constexpr uint32 kReplyOffset = 16;
constexpr uint32 kKeyOffset = 24;
constexpr uint32 kCommandOffset = 32;
constexpr uint32 kDataOffsetOffset = 36;
constexpr uint32 kDataLengthOffset = 40;
constexpr uint32 kValueOffset = 44;
constexpr uint32 kChunkTotalOffset = 48;
constexpr uint32 kTimeInfoOffset = 56;
constexpr uint32 kEventCountOffset = 144;
constexpr uint32 kEventsOffset = 148;
constexpr int32 kMaxEvents = 1024;
constexpr uint32 kChunkOffset = 32920;
constexpr uint32 kMaxChunkPiece = kSize - kChunkOffset;
constexpr int32 kMaxClientName = 127;

static_assert(kTimeInfoOffset + sizeof(VstTimeInfo) == kEventCountOffset, "time info ends at the count");
static_assert(kEventsOffset + kMaxEvents * sizeof(VstMidiEvent) + 4 == kChunkOffset, "events end at 32916");
static_assert(kMaxChunkPiece == 229224, "chunk pieces");
static_assert(kEventsOffset % alignof(VstMidiEvent) == 0 && kTimeInfoOffset % alignof(VstTimeInfo) == 0,
              "records lie aligned in a page-aligned block");

// The commands at offset 32.
enum Command : uint32 {
    kRegister = 1,
    kUnregister = 2,
    kSetSampleRate = 3,
    kNoOperation = 4,
    kGetChunk = 5,
    kProcess = 6,
    kBringToFront = 7,
};
// An answer to command 6 may carry a key code for the companion's host: this plus the code.
constexpr uint32 kKeyCodeAnswer = 0xFF00;

template <typename T> T Read(const uint8* block, uint32 offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

template <typename T> void Write(uint8* block, uint32 offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// The fields of one request, each read once. The event count is held to 0..1024.
struct Request {
    uint32 processId = 0;
    uint64 reply = 0;
    uint64 key = 0;
    uint32 command = 0;
    uint32 dataOffset = 0;
    int32 value = 0;
    int32 eventCount = 0;
};

inline int32 ClampEventCount(int32 count) {
    return count < 0 ? 0 : count > kMaxEvents ? kMaxEvents : count;
}

inline Request ReadRequest(const uint8* block) {
    Request request;
    request.processId = Read<uint32>(block, kProcessIdOffset);
    request.reply = Read<uint64>(block, kReplyOffset);
    request.key = Read<uint64>(block, kKeyOffset);
    request.command = Read<uint32>(block, kCommandOffset);
    request.dataOffset = Read<uint32>(block, kDataOffsetOffset);
    request.value = Read<int32>(block, kValueOffset);
    request.eventCount = ClampEventCount(Read<int32>(block, kEventCountOffset));
    return request;
}

// The zero-terminated text at offset, cut at maxLength characters and at the end of the block; out gets
// maxLength + 1 bytes, zero-filled after the text. False (and an empty text) for an offset outside it.
inline bool ReadText(const uint8* block, uint32 offset, char* out, int32 maxLength) {
    std::memset(out, 0, size_t(maxLength) + 1);
    if (offset >= kSize)
        return false;
    const uint32 room = kSize - offset;
    const uint32 limit = room < uint32(maxLength) ? room : uint32(maxLength);
    for (uint32 i = 0; i < limit; ++i) {
        const char c = char(block[offset + i]);
        if (c == 0)
            break;
        out[i] = c;
    }
    return true;
}

inline VstMidiEvent* Events(uint8* block) {
    return reinterpret_cast<VstMidiEvent*>(block + kEventsOffset);
}

// Writes the header the owner puts into a fresh block.
inline void WriteHeader(uint8* block) {
    std::memcpy(block + kMagicOffset, kMagic, sizeof kMagic);
    Write<uint32>(block, kBlockSizeOffset, kSize);
}

inline bool HasHeader(const uint8* block) {
    return std::memcmp(block + kMagicOffset, kMagic, sizeof kMagic) == 0 &&
           Read<uint32>(block, kBlockSizeOffset) == kSize;
}

// A MIDI record as the bridge writes it.
inline VstMidiEvent MakeMidiEvent(int32 deltaFrames, uint8 status, uint8 data1, uint8 data2) {
    VstMidiEvent event = {};
    event.type = kVstMidiType;
    event.byteSize = int32(sizeof(VstMidiEvent));
    event.deltaFrames = deltaFrames;
    event.midiData[0] = char(status);
    event.midiData[1] = char(data1);
    event.midiData[2] = char(data2);
    return event;
}

} // namespace BridgeBlock
