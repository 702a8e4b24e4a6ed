// The 'cprg' chunk of ChordProgression.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Phrases/ChunkFrame.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"

#include <algorithm>
#include <memory>

namespace {
constexpr const char* kChunkName = "cprg";
// The smallest 'chrd' chunk: its header and version.
constexpr int32 kMinChordChunk = 12;
} // namespace

int32 ChordProgression::WriteChunk(CxBuffer& buffer) const {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    buffer.WriteInt32(kChunkVersion);
    buffer.WriteString(name.Text());
    const int32 count = std::min(CountChords(), kMaxStoredChords);
    buffer.WriteInt32(count);
    for (int32 i = 0; i < count; ++i)
        ChordAt(i)->WriteChunk(buffer);
    ChunkEndWrite(buffer, start);
    return kCxOk;
}

int32 ChordProgression::ReadChunk(CxBuffer& buffer) {
    ChunkSpan span;
    if (!PeekChunk(buffer, kChunkName, span))
        return kCxError;
    CxBuffer in = span.View(buffer);
    int32 version = 0;
    if (!in.ReadInt32(version) || version != kChunkVersion)
        return kCxError;
    in.ReadString(name);
    Clear();
    const int32 count = ChunkReadInt32(in);
    if (count < 0 || count > kMaxStoredChords)
        return kCxError;
    for (int32 i = 0; i < count; ++i) {
        if (ChunkAlign(in.offset) + kMinChordChunk > in.allocated)
            break;
        // Taken as read, not copied, so that what is written again is what was read.
        auto chord = std::make_unique<Chord>();
        if (chord->ReadChunk(in) != kCxOk)
            break; // a damaged chord ends the list; the progression keeps the chords before it
        chords.AddItem(chord.release());
    }
    buffer.offset = span.Next();
    return kCxOk;
}

bool ChordProgression::FindInMessage(const CxMessage& message, const char* field, ChordProgression& out) {
    // A library's drag carries its record's progression by pointer (in-process drags only); the copy is
    // the receiver's, so the library may change its own afterwards.
    void* pointer = nullptr;
    if (message.FindPointer(field, &pointer) == kCxOk && pointer != nullptr) {
        out.Assign(static_cast<const ChordProgression*>(pointer), false);
        return true;
    }
    const void* data = nullptr;
    uint32 size = 0;
    if (message.FindData(field, kCxTypeBuffer, &data, &size) != kCxOk || data == nullptr)
        return false;
    CxBuffer buffer(data, int32(size));
    return out.ReadChunk(buffer) == kCxOk;
}
