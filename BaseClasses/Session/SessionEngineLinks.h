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
};
