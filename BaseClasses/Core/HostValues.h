#pragma once
// What the plug-in bridge shares with the model: the tempo and beats per bar of the host sequencer that
// drives the program through the companion plug-in, and whether the bridge is connected. All start at 0;
// the bridge thread writes them and the model reads them without a lock, seeing either the old or the
// new value.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

extern std::atomic<float> HostTempo;
extern std::atomic<int32> HostBeatsPerBar;
extern std::atomic<uint8> HostConnected;
// Whether the bridge takes the host's tempo changes over (on at start): the master track page's "Use Host
// Tempo" switches it for the whole program.
extern std::atomic<bool> FollowHostTempo;
