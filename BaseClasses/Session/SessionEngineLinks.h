#pragma once
// What tracks and songs ask of the engines, answered by the plug-in roster and the MIDI engine. Installed
// as the current EngineLinks when the program starts.

#include "BaseClasses/Tracks/EngineLinks.h"

class SessionEngineLinks : public EngineLinks {
public:
    std::optional<int32> RegisteredInstanceId(VSTiInstance* instance) override;
    int32 InstanceIndex(VSTiInstance* instance, Song* song) override;
    int32 ProgramCount(const VSTiInstance* instance) override;
    CxString EffectName(const VSTiInstance* instance) override;
    std::optional<bool> InstanceShared(const VSTiInstance* instance, const Song* song) override;
    std::optional<int32> OpenMidiOutput(const char* name) override;
    void CloseMidiOutput(int32 port) override;
    void SetMidiInputTarget(const MidiInputTarget* target) override;
    std::vector<PluginState> SaveSongPluginStates(const Song* song) override;
    void RestoreSongPluginState(Song* song, int32 number, const char* fileName, float gain,
                                const uint8* state, int32 length) override;
    void FinishSongPluginStates(Song* song, bool anyRead) override;
    std::optional<PluginState> SavePluginState(VSTiInstance* instance) override;
    void LoadTemplatePlugin(Track& track, Song* owner, const char* fileName, float gain, const uint8* state,
                            int32 length) override;
};
