#pragma once
// What happens when companion instances connect or leave: the first connection of a run switches the
// application into bridge mode (the host's instruments make the sound, the application is their MIDI
// source), and every change rebuilds the instrument library so that it holds exactly one "VST Output"
// instrument per connected instance, "Plug-in #<number + 1> in <host>", whose port is the instance's
// number, and points every track and preview at one of them.
//
// The main window's part (its views, mixer, transport, previews, the current song's tracks) comes
// through BridgeConnectionHost; runs on "VSTProcessor" after the client has had its answer.

#include "BaseClasses/Audio/PluginBridge.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <vector>

class Instrument;
class InstrumentDB;

class BridgeConnectionHost {
public:
    // Picks the "VST Output" instrument for a current instrument name: the one of that name, else the
    // first of the group (fellBack set), else null (the target keeps its instrument).
    using Picker = std::function<Instrument*(const char* name, bool* fellBack)>;

    virtual ~BridgeConnectionHost() = default;
    // Waits (at most ten seconds) until start-up has finished; false when it has not, or the
    // application is shutting down.
    virtual bool WaitForStartup() = 0;
    // The first connection's switch: the "VST bridge mode" notice, the mixer thread stopped, the MIDI
    // clock driven by the host, the application's transport and output off, the audio and MIDI settings
    // pages gone, MIDI clock sending off, the window on top when "vstontop" asks, a new composition.
    virtual void EnterBridgeMode() = 0;
    virtual InstrumentDB* InstrumentLibrary() = 0;
    // Under the song lock, each track of the current song, then each preview instrument: assign what
    // pick gives for the target's instrument name.
    virtual void RetargetInstruments(const Picker& pick) = 0;
    // The library's view pattern again, its listeners told (change code 2), the preview panel rebuilt.
    virtual void LibraryRebuilt() = 0;
};

class BridgeConnection {
public:
    static constexpr int32 kLibraryChanged = 2;

    explicit BridgeConnection(BridgeConnectionHost* host) : mHost(host) {}

    // ApplyBridgeConnection, with the registered clients in table order.
    void Apply(const std::vector<PluginBridge::ClientInfo>& clients);

    // Fills the library with one "VST Output" instrument per client (the library's lock held by the
    // caller or taken here). False when the lock is kept by another thread.
    static bool RebuildVSTOutputInstruments(InstrumentDB* library,
                                            const std::vector<PluginBridge::ClientInfo>& clients);
    // The instrument a target with that instrument name gets; null when the group is empty.
    static Instrument* PickVSTOutput(InstrumentDB* library, const char* name, bool* fellBack);
    // The name of a client's instrument.
    static std::string InstrumentName(int32 number, const char* host);

private:
    BridgeConnectionHost* mHost;
};
