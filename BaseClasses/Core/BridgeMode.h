#pragma once
// Set when the companion plug-in started the application, or on the first connection of a companion:
// the engines then follow the host instead of a device. The shell sets it; the engines read it.

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> gVSTBridgeMode;

// Set while the user has stopped playback in the application's own window (the application's transport
// then leads the bridged blocks instead of the host's); cleared when the user starts it there or a
// companion registers.
extern std::atomic<bool> gTransportStopFlag;
