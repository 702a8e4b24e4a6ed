#include "BaseClasses/Audio/RTAudioEngineBridge.h"

#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"

#include <mutex>

uint64 RTAudioEngine::BridgeLink::OutputSampleCounter() {
    return engine->OutputSampleCounter();
}

void RTAudioEngine::BridgeLink::SetOutputSampleCounter(uint64 counter) {
    engine->SetOutputSampleCounter(counter);
}

int32 RTAudioEngine::BridgeLink::CountPlayers() {
    return engine->CountPlayers();
}

BridgeBlockPlayer* RTAudioEngine::BridgeLink::PlayerAt(int32 index) {
    return engine->PlayerAt(index);
}

bool RTAudioEngine::BridgeLink::DisposePlayerAt(int32 index) {
    return engine->TryDisposePlayerAt(index);
}

void RTAudioEngine::BridgeLink::PurgeDisposedPlayers() {
    engine->PurgeDisposedPlayers();
}

bool RTAudioEngine::BridgeLink::IsBridged() {
    return engine->IsBridged();
}

bool RTAudioEngine::BridgeLink::ApplicationTransportLeads() {
    // Only the transport's "Local" switch hands the lead to the window, whose transport buttons work only
    // then: were a stop in the window to take the lead, the host's start would go unheard until a start
    // in the window that its disabled buttons cannot give.
    return SongPlayer::LocalTransport();
}

bool RTAudioEngine::BridgeLink::MainPlayerHeld() {
    return engine->MainPlayerHeldForExport();
}

void RTAudioEngine::SetOutputSampleCounter(uint64 counter) {
    outputSampleCounter = counter;
}

bool RTAudioEngine::TryDisposePlayerAt(int32 index) {
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    if (!guard.owns_lock() || index < 0 || index >= players.CountItems() ||
        disposedCount >= kMaxDisposedPlayers)
        return false;
    SongPlayer* player = PlayerAt(index);
    players.RemoveItem(index);
    PublishPlayers();
    disposed[disposedCount++] = DisposedPlayer{SystemTime(), player};
    return true;
}

bool RTAudioEngine::BridgeHostPlaying() const {
    return bridgeLink != nullptr && bridgeLink->blocks.HostPlaying();
}

void RTAudioEngine::RaiseBridgeTempoChanged() {
    bridgeLink->blocks.RaiseTempoChanged();
}

void RTAudioEngine::ProcessBridgeBlock(bool hostPlaying, int64 hostSample, int32 offset, int32 frames,
                                       int32* eventCount, VstMidiEvent* events, int32 capacity, int32 port) {
    // The user's side adds, removes and deletes players under the lock; the host's block never waits for
    // it (the host waits for this answer), so a block that finds it taken renders no players. The clock's
    // messages then come with the next block, which takes everything due before its end.
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    RTMidiEngine* midi = ExistingMidiEngine();
    bridgeLink->blocks.SetClock(midi != nullptr ? midi->Clock() : nullptr);
    bridgeLink->blocks.Process(hostPlaying, hostSample, offset, frames, eventCount, events, capacity, port);
}
