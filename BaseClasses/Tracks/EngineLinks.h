#pragma once
// What tracks and songs ask of the engines below the user interface: the plug-in roster's numbers and
// sharing, the MIDI outputs and the MIDI input. The session implements it over the roster and the MIDI
// engine and installs itself when the program starts; without it the engines count as not running.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <optional>

struct MidiInputTarget;
class Song;
class VSTiInstance;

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

    // The links in use: the session's once it is linked in, otherwise ones to no engine.
    static EngineLinks& Current();
    // Installs the links; null restores the ones to no engine. Returns the previous ones.
    static EngineLinks* SetCurrent(EngineLinks* links);
};
