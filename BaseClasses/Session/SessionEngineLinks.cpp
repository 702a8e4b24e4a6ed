/*
 * Answers questions about plug-in instances and MIDI outputs by passing them to the plug-in roster
 * or the MIDI engine, through one object installed during static initialisation. Where either is
 * looked up and found absent, the call returns nullopt or an empty list, or does nothing.
 * Restoring a song is a sequence: RestoreSongPluginState for each stored state, then
 * FinishSongPluginStates to relink the song. Saving a song's states clears each saved instance's
 * stateChanged mark; SavePluginState leaves the mark alone.
 */
#include "BaseClasses/Session/SessionEngineLinks.h"

#include "BaseClasses/Core/MidiInputTarget.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <cstring>

namespace {

// Roster records are walked up to here; the roster never holds as many.
constexpr int32 kMaxRosterRecords = 65536;

// Only plug-ins of the scanned folders load: a stored name with a folder in it is refused.
bool IsBarePluginName(const char* name) {
    // "Synth.so" passes; "", "sub/Synth.so", "sub\Synth.so" and "Synth..so" are refused. Both
    // separators count on every platform, and the name must not be null.
    return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr &&
           std::strstr(name, "..") == nullptr;
}

// Must stay defined before gInstalled: objects of one source file are initialised in order of
// definition, so this one is constructed before its address is handed out.
SessionEngineLinks gSessionLinks;
// Linked into every program of the model (the session's objects are linked whole).
[[maybe_unused]] EngineLinks* const gInstalled = EngineLinks::SetCurrent(&gSessionLinks);

} // namespace

// nullopt means only that there is no roster; with one, its own answer is passed on unchanged.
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
    // The song must match as well as the instance. A record of this song with track -1 gives true
    // and one with track 5 gives false; an instance listed only under another song runs to the end
    // of the list and gives false.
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

// nullopt stands for a missing engine, so callers can tell it from whatever number the engine
// itself returns.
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

// The leading :: is needed: without it the name would find this one-parameter member instead of
// the global function.
void SessionEngineLinks::SetMidiInputTarget(const MidiInputTarget* target) {
    ::SetMidiInputTarget(target, nullptr, nullptr);
}

std::vector<PluginState> SessionEngineLinks::SaveSongPluginStates(const Song* song) {
    std::vector<PluginState> states;
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return states;
    for (int32 index = 0; index < kMaxRosterRecords; ++index) {
        PluginState saved;
        Song* owner = nullptr;
        VSTiInstance* instance = roster->InstanceRecordAt(index, &saved.number, &owner, &saved.boundTrack);
        if (instance == nullptr)
            break;
        // Records of other songs are passed over, not taken as the end; only a null instance ends
        // the walk.
        if (owner != song)
            continue;
        roster->GetPluginState(instance, saved.state);
        // The state has just been captured, so the instance counts as unchanged from here on.
        instance->stateChanged = 0;
        saved.fileName = instance->fileName;
        saved.gain = instance->gain;
        states.push_back(std::move(saved));
    }
    return states;
}

void SessionEngineLinks::RestoreSongPluginState(Song* song, int32 number, const char* fileName, float gain,
                                                const uint8* state, int32 length) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return;
    VSTiInstance* instance = roster->FindInstanceById(number);
    if (instance == nullptr) {
        // The name matters only when a plug-in has to be loaded. A refused or unknown name drops
        // this one state and leaves the song without that instance.
        if (!IsBarePluginName(fileName) || roster->FindPluginIndex(fileName) < 0)
            return;
        instance = InstantiateVSTi(fileName, true, song, -1, false, number);
        if (instance != nullptr)
            roster->SetPluginState(instance, state, length);
    } else {
        // An instance already in the roster under this number is handed to the song, bound to no
        // track (-1). With keepInstrumentStates set it keeps its running state, yet still takes
        // the stored gain below.
        roster->AssignInstanceById(number, song, -1);
        if (song->keepInstrumentStates == 0)
            roster->SetPluginState(instance, state, length);
    }
    if (instance != nullptr) {
        // Cleared after the state is set, so a restored instance ends up unmarked even if setting
        // the state marks it.
        instance->stateChanged = 0;
        instance->gain = gain;
    }
}

void SessionEngineLinks::FinishSongPluginStates(Song* song, bool anyRead) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return;
    // Call this once all states are restored. Relinking happens even when none was read, but
    // unused instances are released only if anyRead is true.
    roster->RelinkSong(song);
    if (anyRead)
        roster->ReleaseUnused(song);
}

std::optional<PluginState> SessionEngineLinks::SavePluginState(VSTiInstance* instance) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return std::nullopt;
    PluginState saved;
    roster->GetPluginState(instance, saved.state);
    saved.gain = instance->gain;
    saved.fileName = instance->fileName;
    return saved;
}

void SessionEngineLinks::LoadTemplatePlugin(Track& track, Song* owner, const char* fileName, float gain,
                                            const uint8* state, int32 length) {
    VSTiRoster* roster = VSTiRoster::Existing();
    const char* text = fileName;
    // Leaving here keeps the instrument that the track already has.
    if (roster == nullptr || roster->FindPluginIndex(text) < 0)
        return;
    Instrument& instrument = track.GetInstrument();
    if (VSTiInstance* instance = InstantiateVSTi(text, true, owner, track.GetId(), true, roster->NextId())) {
        // The instance comes referenced for this track; the one the track chunk's instrument took is given
        // back, so the template holds exactly one.
        if (instrument.vsti != nullptr && instrument.vsti != instance)
            roster->ReleaseInstance(instrument.vsti);
        instrument.vsti = instance;
        track.pluginInstanceId = roster->InstanceId(instance);
        roster->SetPluginState(instance, state, length);
        instance->stateChanged = 0;
        instance->gain = gain;
    }
}
