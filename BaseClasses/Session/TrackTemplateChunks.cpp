// A track template's chunks: the track's 'trak' chunk and, for a track on a VST instrument, a 'Tvst' chunk
// with the instance's gain, plug-in file and state. They join the track to the plug-in roster, so they
// live with the session.

#include "BaseClasses/Phrases/ChunkFrame.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kPluginChunkName = "Tvst";
constexpr int32 kPluginVersion = 1;
constexpr int32 kPluginNameLimit = 256;

void AlignRead(CxBuffer& in) {
    in.offset = int32(std::min<int64>(ChunkAlign(in.offset), in.allocated));
}

// Copies a stored text into out, cut at limit - 1 bytes.
void ReadLimited(CxBuffer& in, CxString& out, int32 limit) {
    CxString text;
    in.ReadString(text);
    std::string cut(text.Text());
    if (int32(cut.size()) > limit - 1)
        cut.resize(size_t(limit - 1));
    out.SetTo(cut.c_str());
}

} // namespace

int32 Track::WriteTemplateChunks(CxBuffer& buffer) {
    WriteChunk(buffer);
    VSTiInstance* instance = instrument.GetVSTi();
    VSTiRoster* roster = VSTiRoster::Existing();
    if (instrumentKind != kVstInstrument || instance == nullptr || roster == nullptr)
        return 0;
    std::vector<uint8> state;
    roster->GetPluginState(instance, state);
    CxBuffer payload;
    payload.WriteInt32(kPluginVersion);
    payload.WriteFloat(instance->gain);
    payload.WriteString(instance->fileName.Text());
    ChunkBeginWrite(payload, "stat", state.data(), int32(state.size()));
    ChunkBeginWrite(buffer, kPluginChunkName, payload.buffer, payload.offset);
    return 0;
}

int32 Track::ReadTemplateChunks(CxBuffer& buffer, Song* owner) {
    ReadChunk(buffer);
    ChunkSpan span;
    if (owner != nullptr && instrumentKind == kVstInstrument && PeekChunk(buffer, kPluginChunkName, span)) {
        CxBuffer in = span.View(buffer);
        int32 version = 0;
        if (in.ReadInt32(version) && version == kPluginVersion) {
            const float gain = ChunkReadFloat(in);
            CxString fileName;
            ReadLimited(in, fileName, kPluginNameLimit);
            AlignRead(in);
            int32 stateSize = 0;
            const int32 stateStart = in.offset;
            // The state must lie wholly inside the chunk: 8 <= its size <= the bytes left.
            const bool stateFits =
                in.ReadInt32(stateSize) && stateSize >= 8 && stateSize - 4 <= in.Remaining();
            // A plug-in is loaded only by a bare name, from the scanned plug-in folders.
            const char* text = fileName.Text();
            const bool bare = text[0] != '\0' && std::strchr(text, '/') == nullptr &&
                              std::strchr(text, '\\') == nullptr && std::strstr(text, "..") == nullptr;
            VSTiRoster* roster = VSTiRoster::Existing();
            if (stateFits && bare && roster != nullptr && roster->FindPluginIndex(text) >= 0) {
                if (VSTiInstance* instance = InstantiateVSTi(text, true, owner, id, true, roster->NextId())) {
                    // The instance comes referenced for this track; the one the track chunk's instrument
                    // took is given back, so the template holds exactly one.
                    if (instrument.vsti != nullptr && instrument.vsti != instance)
                        roster->ReleaseInstance(instrument.vsti);
                    instrument.vsti = instance;
                    pluginInstanceId = roster->InstanceId(instance);
                    roster->SetPluginState(instance, in.buffer + stateStart + 8, stateSize - 8);
                    instance->stateChanged = 0;
                    instance->gain = gain;
                }
            }
        }
        buffer.offset = span.Next();
    }
    id = -1;
    return 0;
}
