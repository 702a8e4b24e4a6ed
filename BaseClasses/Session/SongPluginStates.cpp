// The plug-in states of a composition file: one 'vsti' chunk per instance of the roster that the song owns,
// after the song's other chunks. They join the song to the plug-in roster, so they live with the session.

#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kPluginChunkName = "vsti";
constexpr const char* kStateChunkName = "stat";
constexpr int32 kPluginChunkVersion = 3;
constexpr int32 kPluginNameSize = 128;
// Roster records are walked up to here; the roster never holds as many.
constexpr int32 kMaxRosterRecords = 65536;

bool NextIs(const CxBuffer& in, const char* name) {
    // At least four bytes must be left before a chunk is looked for: with 100 bytes, offset 96 is
    // still tried and 97 is not.
    if (in.offset >= in.allocated - 3)
        return false;
    // Peeking goes through a second buffer object, so the caller's read offset stays where it is
    // whatever the outcome.
    CxBuffer probe(in.buffer, in.allocated);
    probe.offset = in.offset;
    ChunkSpan span;
    return PeekChunk(probe, name, span);
}

// Accepts a plain file name only: empty names, either kind of slash and ".." anywhere are refused.
// ReadPluginStates asks this before it loads a plug-in that the roster does not hold yet.
bool IsBarePluginName(const char* name) {
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr &&
           std::strstr(name, "..") == nullptr;
}

} // namespace

void Song::WritePluginStates(CxBuffer& buffer) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return;
    for (int32 index = 0; index < kMaxRosterRecords; ++index) {
        int32 number = 0;
        Song* owner = nullptr;
        int32 boundTrack = -1;
        VSTiInstance* instance = roster->InstanceRecordAt(index, &number, &owner, &boundTrack);
        if (instance == nullptr)
            break;
        if (owner != this)
            continue;
        std::vector<uint8> state;
        roster->GetPluginState(instance, state);
        instance->stateChanged = 0;
        // The field order here is the format that ReadPluginStates reads back: version, number,
        // track, file name, gain, then the nested state chunk. A change to it needs a new
        // kPluginChunkVersion, as the reader accepts just that one value.
        CxBuffer payload;
        payload.WriteInt32(kPluginChunkVersion);
        payload.WriteInt32(number);
        payload.WriteInt32(boundTrack);
        payload.WriteString(instance->fileName.Text());
        payload.WriteFloat(instance->gain);
        ChunkBeginWrite(payload, kStateChunkName, state.data(), int32(state.size()));
        ChunkBeginWrite(buffer, kPluginChunkName, payload.buffer, payload.offset);
    }
}

// Takes consecutive plug-in chunks until another chunk or the end of the data follows. Returns 0
// also when there are none, and -1 at once for a different version or a state that does not fit.
int32 Song::ReadPluginStates(CxBuffer& in) {
    VSTiRoster* roster = VSTiRoster::Existing();
    bool anyRead = false;
    while (NextIs(in, kPluginChunkName)) {
        ChunkSpan span;
        PeekChunk(in, span);
        CxBuffer payload = span.View(in);
        int32 chunkVersion = 0;
        if (!payload.ReadInt32(chunkVersion) || chunkVersion != kPluginChunkVersion)
            return -1;
        const int32 number = ChunkReadInt32(payload);
        // The stored track number is read only to step over it; instances are restored with track
        // -1 and the song is relinked after the loop.
        ChunkReadInt32(payload);
        CxString stored;
        payload.ReadString(stored);
        char fileName[kPluginNameSize];
        SongFragment::CopyName(fileName, kPluginNameSize, stored.Text());
        const float gain = ChunkReadFloat(payload);
        // The state must lie wholly inside the 'vsti' chunk: 8 <= its size <= the bytes left.
        payload.offset = int32(std::min<int64>(ChunkAlign(payload.offset), payload.allocated));
        int32 stateSize = 0;
        // The size counts its own 4 bytes and the 4 after it. A size of 20 needs 16 more bytes
        // here, and the state is the last 12 of them.
        if (!payload.ReadInt32(stateSize) || stateSize < 8 || stateSize - 4 > payload.Remaining())
            return -1;
        const uint8* state = payload.buffer + payload.offset + 4;
        const int32 stateLength = stateSize - 8;
        // Moves on before the plug-in is dealt with, so each continue below goes to the next chunk
        // instead of reading this one again. Without a roster the chunks are still checked and
        // stepped over.
        in.offset = span.Next();
        anyRead = true;
        if (roster == nullptr)
            continue;
        VSTiInstance* instance = roster->FindInstanceById(number);
        if (instance == nullptr) {
            if (!IsBarePluginName(fileName) || roster->FindPluginIndex(fileName) < 0)
                continue;
            instance = InstantiateVSTi(fileName, true, this, -1, false, number);
            if (instance != nullptr)
                roster->SetPluginState(instance, state, stateLength);
        } else {
            roster->AssignInstanceById(number, this, -1);
            // A non-zero keepInstrumentStates protects the state of an instance that is already
            // running; a newly loaded one gets the stored state regardless.
            if (keepInstrumentStates == 0)
                roster->SetPluginState(instance, state, stateLength);
        }
        if (instance != nullptr) {
            instance->stateChanged = 0;
            instance->gain = gain;
        }
    }
    if (roster != nullptr) {
        // Runs after the last chunk, when every instance that could be restored is in the roster.
        roster->RelinkSong(this);
        if (anyRead)
            roster->ReleaseUnused(this);
    }
    return 0;
}
