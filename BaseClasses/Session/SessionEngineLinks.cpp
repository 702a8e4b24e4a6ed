#include "BaseClasses/Session/SessionEngineLinks.h"

#include "BaseClasses/Core/MidiInputTarget.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"

namespace {

SessionEngineLinks gSessionLinks;
// Linked into every program of the model (the session's objects are linked whole).
[[maybe_unused]] EngineLinks* const gInstalled = EngineLinks::SetCurrent(&gSessionLinks);

} // namespace

std::optional<int32> SessionEngineLinks::RegisteredInstanceId(VSTiInstance* instance) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return std::nullopt;
    return roster->InstanceId(instance);
}

int32 SessionEngineLinks::InstanceIndex(VSTiInstance* instance, Song* song) {
    return VSTiRoster::Get()->InstanceIndex(instance, song);
}

int32 SessionEngineLinks::ProgramCount(const VSTiInstance* instance) {
    return instance->numPrograms;
}

CxString SessionEngineLinks::EffectName(const VSTiInstance* instance) {
    return instance->effectName;
}

std::optional<bool> SessionEngineLinks::InstanceShared(const VSTiInstance* instance, const Song* song) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return std::nullopt;
    for (int32 index = 0;; ++index) {
        Song* owner = nullptr;
        int32 ownerTrack = -1;
        VSTiInstance* candidate = roster->InstanceAt(index, &owner, &ownerTrack);
        if (candidate == nullptr)
            break;
        if (owner == song && candidate == instance)
            return ownerTrack < 0;
    }
    return false;
}

std::optional<int32> SessionEngineLinks::OpenMidiOutput(const char* name) {
    RTMidiEngine* engine = ExistingMidiEngine();
    if (engine == nullptr)
        return std::nullopt;
    return int32(engine->OpenOutput(name));
}

void SessionEngineLinks::CloseMidiOutput(int32 port) {
    if (RTMidiEngine* engine = ExistingMidiEngine())
        engine->CloseOutput(uint32(port));
}

void SessionEngineLinks::SetMidiInputTarget(const MidiInputTarget* target) {
    ::SetMidiInputTarget(target, nullptr, nullptr);
}
