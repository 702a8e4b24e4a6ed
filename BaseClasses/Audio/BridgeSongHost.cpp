#include "BaseClasses/Audio/BridgeSongHost.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"

#include <cstring>
#include <utility>

BridgeSongHost::BridgeSongHost(RTAudioEngine* engine, Hooks hooks)
    : mEngine(engine), mHooks(std::move(hooks)), mSync(this) {}

RTAudioEngine* BridgeSongHost::Engine() const {
    return mEngine != nullptr ? mEngine : RTAudioEngine::Get();
}

Song* BridgeSongHost::CurrentSong() {
    if (mHooks.currentSong)
        return mHooks.currentSong();
    RTAudioEngine* engine = Engine();
    SongPlayer* main = engine != nullptr ? engine->FirstPlayer() : nullptr;
    return main != nullptr ? main->GetSong() : nullptr;
}

void BridgeSongHost::ProcessBlock(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                                  int32* eventCount, int32 capacity, int32 client) {
    mSync.Process(time, frames, incomingCount, events, eventCount, capacity, client);
}

bool BridgeSongHost::BuildCompositionChunk(CxBuffer& chunk) {
    Song* song = CurrentSong();
    if (song == nullptr)
        return false;
    {
        CxAutoLock guard(song->GetLock());
        if (!guard.IsLocked())
            return false;
        song->UpdateStructure();
        if (mHooks.storeViewState)
            mHooks.storeViewState(song);
    }
    return song->Write(chunk) == 0;
}

void BridgeSongHost::ApplyBridgeConnection() {
    HostConnected = 1;
    if (mHooks.connectionChanged)
        mHooks.connectionChanged();
}

void BridgeSongHost::SetSampleRate(int32 rate) {
    if (Engine() != nullptr)
        SetEngineSampleRate(rate);
}

void BridgeSongHost::BringMainWindowToFront() {
    if (mHooks.bringToFront)
        mHooks.bringToFront();
}

void BridgeSongHost::PostQuit() {
    if (mHooks.quit)
        mHooks.quit();
}

bool BridgeSongHost::IsReady() {
    return Engine() != nullptr && CurrentSong() != nullptr;
}

int64 BridgeSongHost::QuarterToSample(double quarter) {
    Song* song = CurrentSong();
    return song != nullptr ? song->BeatToSample(quarter) : 0;
}

int64 BridgeSongHost::TickToSample(int32 tick) {
    Song* song = CurrentSong();
    return song != nullptr ? song->TickToSample(tick) : 0;
}

void BridgeSongHost::RebuildTempoMap() {
    // The host's tempo is the compositions' default from now on, heard from this block on: the map is
    // timed again here, without the song's lock or an allocation (the tracks' ticks stay as they are).
    HostTempo = mSync.HostTempo();
    if (Song* song = CurrentSong())
        song->RetimeTempoMap();
}

int32 BridgeSongHost::PlayheadTick() {
    return mHooks.playheadTick ? mHooks.playheadTick() : 0;
}

int32 BridgeSongHost::EngineSampleRate() {
    RTAudioEngine* engine = Engine();
    return engine != nullptr ? engine->SampleRate() : 0;
}

void BridgeSongHost::SetEngineSampleRate(int32 rate) {
    RTAudioEngine* engine = Engine();
    if (engine == nullptr || rate <= 0)
        return;
    engine->SetFormat(rate, 0);
    // Bridged compositions count in the engine's samples: the map follows the new rate.
    Song::SetEngineSampleRate(rate);
    if (Song* song = CurrentSong())
        song->RetimeTempoMap();
}

void BridgeSongHost::RaiseTempoChanged() {
    if (RTAudioEngine* engine = Engine())
        engine->RaiseBridgeTempoChanged();
}

void BridgeSongHost::Render(bool playing, int64 songPosition, int32 offset, int32 count, int32* eventCount,
                            VstMidiEvent* events, int32 capacity, int32 client) {
    RTAudioEngine* engine = Engine();
    if (engine == nullptr)
        return;
    // In bridge mode the host's blocks alone drive the players: an engine that still has its own output
    // (made before the switch, or in a program the companion started) gives it up now.
    if (gVSTBridgeMode.load() != 0 && !engine->IsBridged())
        engine->SetBridged();
    // The host's start plays the main player, unless the window's own transport leads or an export
    // renders it.
    if (playing && !SongPlayer::LocalTransport() && !engine->MainPlayerHeldForExport() &&
        engine->CountPlayers() > 0) {
        SongPlayer* main = engine->FirstPlayer();
        if (main != nullptr && !main->running.load() && !main->disposeRequested.load() &&
            main->GetSource() != nullptr)
            main->Cue(0, 0, -1, false);
    }
    engine->ProcessBridgeBlock(playing, songPosition, offset, count, eventCount, events, capacity, client);
}

void BridgeSongHost::MidiInput(uint32 message) {
    // As if it came from an input device; without a MIDI engine there is nobody to play it.
    if (RTMidiEngine* midi = ExistingMidiEngine())
        RTMidiEngine::ProcessInput(message, uint32(-1), midi);
}

void BridgeSongHost::PostHostChange(const char* field, int32 value) {
    if (std::strcmp(field, "sig") == 0)
        HostBeatsPerBar = value;
    if (mHooks.hostChanged)
        mHooks.hostChanged(field, value);
}
