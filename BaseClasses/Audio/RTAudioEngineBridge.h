#pragma once
// The engine as the bridged block work sees it (the engine's own files include this): its timeline,
// its player list and the disposal of players, taken on the bridge's thread.

#include "BaseClasses/Audio/BridgeBlockProcessor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"

class RTAudioEngine::BridgeLink : public BridgeBlockEngine {
public:
    explicit BridgeLink(RTAudioEngine* engine) : engine(engine), blocks(this, nullptr) {}

    uint64 OutputSampleCounter() override;
    void SetOutputSampleCounter(uint64 counter) override;
    int32 CountPlayers() override;
    BridgeBlockPlayer* PlayerAt(int32 index) override;
    bool DisposePlayerAt(int32 index) override;
    void PurgeDisposedPlayers() override;
    bool IsBridged() override;
    bool ApplicationTransportLeads() override;
    bool MainPlayerHeld() override;

    RTAudioEngine* engine;
    BridgeBlockProcessor blocks;
};
