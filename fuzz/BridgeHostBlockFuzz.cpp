// Host blocks as a companion sends them (time info, block length, client), through the program's side of
// the bridge over the real engine, song player and a composition: whatever the host's positions, tempi,
// rates, loops and lengths, the answer stays within the event area, every event is a MIDI message inside
// its block, the written-back position is a number and the engine's rate stays plausible.
#include "BaseClasses/Audio/BridgeSharedBlock.h"
#include "BaseClasses/Audio/BridgeSongHost.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SongFileFixtures.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One host block of the input: the time info, then the frames and the client number.
constexpr size_t kRecord = sizeof(VstTimeInfo) + 8;
constexpr size_t kMaxBlocks = 64;

class QuietHost : public BridgeSongHost {
public:
    using BridgeSongHost::BridgeSongHost;
    void Wait(Pause, int64) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const StandardHarmonyLibraries libraries;
    HostTempo = 0.0f;
    HostBeatsPerBar = 0;
    gVSTBridgeMode = 1;
    Song::SetEngineSampleRate(48000);

    Song song;
    songfixture::BuildFixtureSong(song);
    song.GetRoot()->tempo = 0.0f; // the host's tempo
    for (int32 i = 0; i < song.CountTracks(); ++i) {
        Instrument output;
        output.name.SetTo(i == 0 ? "Plug-in #1 in Host" : "Plug-in #2 in Host");
        output.source_index = i;
        song.TrackAt(i)->SetInstrument(&output, 1);
    }
    RTAudioEngine engine;
    engine.SetFormat(48000, 512);
    SongPlayer player(&song, false, false, false);
    engine.AddPlayer(&player, 1);
    BridgeSongHost::Hooks hooks;
    hooks.currentSong = [&song] { return &song; };
    QuietHost host(&engine, hooks);

    std::vector<VstMidiEvent> events(BridgeBlock::kMaxEvents);
    for (size_t at = 0; at + kRecord <= size && at / kRecord < kMaxBlocks; at += kRecord) {
        VstTimeInfo time;
        std::memcpy(&time, data + at, sizeof time);
        int32 frames = 0;
        int32 client = 0;
        std::memcpy(&frames, data + at + sizeof time, 4);
        std::memcpy(&client, data + at + sizeof time + 4, 4);
        client &= 3;
        int32 count = 0;
        host.ProcessBlock(time, frames, 0, events.data(), &count, BridgeBlock::kMaxEvents, client);
        FUZZ_CHECK(count >= 0 && count <= BridgeBlock::kMaxEvents);
        FUZZ_CHECK(std::isfinite(time.ppqPos));
        // A host that starts a few frames after 0 has them added to its block.
        const int32 longest = (frames < 0 ? 0 : frames > (1 << 20) ? (1 << 20) : frames) + 4;
        for (int32 i = 0; i < count; ++i) {
            const VstMidiEvent& event = events[size_t(i)];
            FUZZ_CHECK(event.type == kVstMidiType && uint8(event.midiData[0]) >= 0x80);
            FUZZ_CHECK(event.deltaFrames >= 0 && event.deltaFrames <= longest);
        }
        FUZZ_CHECK(engine.SampleRate() >= 8000 && engine.SampleRate() <= 192000);
    }
    engine.RemovePlayer(&player);
    HostTempo = 0.0f;
    HostBeatsPerBar = 0;
    gVSTBridgeMode = 0;
    return 0;
}
