#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

namespace {

// Links whose roster holds one plug-in instance of the song being written: its state goes into the image
// as a saved composition's does.
class OnePluginLinks : public EngineLinks {
public:
    std::optional<int32> RegisteredInstanceId(VSTiInstance*) override { return std::nullopt; }
    int32 InstanceIndex(VSTiInstance*, Song*) override { return 0; }
    int32 ProgramCount(const VSTiInstance*) override { return 0; }
    CxString EffectName(const VSTiInstance*) override { return CxString(); }
    std::optional<bool> InstanceShared(const VSTiInstance*, const Song*) override { return std::nullopt; }
    std::optional<int32> OpenMidiOutput(const char*) override { return std::nullopt; }
    void CloseMidiOutput(int32) override {}
    void SetMidiInputTarget(const MidiInputTarget*) override {}
    std::vector<PluginState> SaveSongPluginStates(const Song*) override {
        PluginState saved;
        saved.number = 3;
        saved.boundTrack = 1;
        saved.fileName = "synth.so";
        saved.gain = 0.8f;
        saved.state = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        return {saved};
    }
    void RestoreSongPluginState(Song*, int32, const char*, float, const uint8*, int32) override {}
    void FinishSongPluginStates(Song*, bool) override {}
    std::optional<PluginState> SavePluginState(VSTiInstance*) override { return std::nullopt; }
    void LoadTemplatePlugin(Track&, Song*, const char*, float, const uint8*, int32) override {}
};

} // namespace

VELLATONE_FUZZ_SEEDS(SongFile) {
    const StandardHarmonyLibraries libraries;
    // Seeds written at one fixed time stay the same bytes from one run to the next.
    CxManualClock clock;
    Song empty;
    seeds.Add("new-song", songfixture::Image(empty));
    Song fixture;
    songfixture::BuildFixtureSong(fixture);
    std::vector<uint8> image = songfixture::Image(fixture);
    seeds.Add("fixture", image);
    OnePluginLinks plugin;
    EngineLinks* previous = EngineLinks::SetCurrent(&plugin);
    seeds.Add("fixture-with-plugin-state", songfixture::Image(fixture));
    EngineLinks::SetCurrent(previous);
    ScrambleBuffer(image.data(), uint32(image.size()));
    seeds.Add("fixture-scrambled", image);
}
