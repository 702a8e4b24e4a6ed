#include "BaseClasses/Tracks/EngineLinks.h"

namespace {

// No engine runs: no roster numbers, no outputs, nowhere for the input to go.
class NoEngineLinks : public EngineLinks {
public:
    std::optional<int32> RegisteredInstanceId(VSTiInstance*) override { return std::nullopt; }
    int32 InstanceIndex(VSTiInstance*, Song*) override { return 0; }
    int32 ProgramCount(const VSTiInstance*) override { return 0; }
    CxString EffectName(const VSTiInstance*) override { return CxString(); }
    std::optional<bool> InstanceShared(const VSTiInstance*, const Song*) override { return std::nullopt; }
    std::optional<int32> OpenMidiOutput(const char*) override { return std::nullopt; }
    void CloseMidiOutput(int32) override {}
    void SetMidiInputTarget(const MidiInputTarget*) override {}
    std::vector<PluginState> SaveSongPluginStates(const Song*) override { return {}; }
    void RestoreSongPluginState(Song*, int32, const char*, float, const uint8*, int32) override {}
    void FinishSongPluginStates(Song*, bool) override {}
    std::optional<PluginState> SavePluginState(VSTiInstance*) override { return std::nullopt; }
    void LoadTemplatePlugin(Track&, Song*, const char*, float, const uint8*, int32) override {}
};

NoEngineLinks gNoEngine;
EngineLinks* gLinks = &gNoEngine;

} // namespace

EngineLinks& EngineLinks::Current() {
    return *gLinks;
}

EngineLinks* EngineLinks::SetCurrent(EngineLinks* links) {
    EngineLinks* previous = gLinks;
    gLinks = links != nullptr ? links : &gNoEngine;
    return previous;
}
