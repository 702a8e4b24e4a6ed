#pragma once
// What tracks and songs ask of the engines below the user interface: the plug-in roster's numbers and
// sharing, the MIDI outputs and the MIDI input. The session implements it over the roster and the MIDI
// engine and installs itself when the program starts; without it the engines count as not running.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <optional>
#include <vector>

struct MidiInputTarget;
class Song;
class Track;
class VSTiInstance;

// A plug-in instance's state as composition files and track templates keep it.
struct PluginState {
    int32 number = 0;      // the roster's number of the instance
    int32 boundTrack = -1; // the track the instance is bound to; -1 when the song's tracks share it
    CxString fileName;
    float gain = 0.0f;
    std::vector<uint8> state;
};

class EngineLinks {
public:
    virtual ~EngineLinks() = default;

    // The instance's number in the roster; none while no roster runs.
    virtual std::optional<int32> RegisteredInstanceId(VSTiInstance* instance) = 0;
    // The instance's place among the song's instances of its plug-in (below 1 when it has no number
    // there), starting the roster if need be.
    virtual int32 InstanceIndex(VSTiInstance* instance, Song* song) = 0;
    // The programs the instance reports and its effect name.
    virtual int32 ProgramCount(const VSTiInstance* instance) = 0;
    virtual CxString EffectName(const VSTiInstance* instance) = 0;
    // Whether the song shares the instance among several tracks rather than binding it to one; none while
    // no roster runs.
    virtual std::optional<bool> InstanceShared(const VSTiInstance* instance, const Song* song) = 0;

    // A MIDI output opened by name: its port (negative when it would not open); none while no MIDI engine
    // runs. Closing gives a port back.
    virtual std::optional<int32> OpenMidiOutput(const char* name) = 0;
    virtual void CloseMidiOutput(int32 port) = 0;
    // Where notes from the MIDI input go; null for nowhere.
    virtual void SetMidiInputTarget(const MidiInputTarget* target) = 0;

    // The states of the roster's instances the song owns, in the roster's order, each marked saved; none
    // while no roster runs.
    virtual std::vector<PluginState> SaveSongPluginStates(const Song* song) = 0;
    // A state read from the song's file: given to the roster's instance of that number (unless the song
    // keeps its instruments' states), or to a new instance of a plug-in known by its bare file name.
    // Nothing while no roster runs.
    virtual void RestoreSongPluginState(Song* song, int32 number, const char* fileName, float gain,
                                        const uint8* state, int32 length) = 0;
    // After the states are read: the roster links the song's tracks to their instances and, when any state
    // was read, lets go of the instances the song no longer uses.
    virtual void FinishSongPluginStates(Song* song, bool anyRead) = 0;
    // The state of one instance (number and bound track left as they are); none while no roster runs.
    virtual std::optional<PluginState> SavePluginState(VSTiInstance* instance) = 0;
    // A track template's instance: a new instance of the plug-in, known by its bare file name, for the
    // track of the song, with the state and gain given; it replaces the one the track's instrument holds.
    // Nothing while no roster runs or for an unknown plug-in.
    virtual void LoadTemplatePlugin(Track& track, Song* owner, const char* fileName, float gain,
                                    const uint8* state, int32 length) = 0;

    // The links in use: the session's once it is linked in, otherwise ones to no engine.
    static EngineLinks& Current();
    // Installs the links; null restores the ones to no engine. Returns the previous ones.
    static EngineLinks* SetCurrent(EngineLinks* links);
};

// The links while no engine runs: no roster numbers, no outputs, nowhere for the input to go. Tests
// derive from it to answer one question otherwise.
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
