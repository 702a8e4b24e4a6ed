#pragma once
// Set when the companion plug-in started the application, or on the first connection of a companion:
// the engines then follow the host instead of a device. The shell sets it; the engines read it.

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> gVSTBridgeMode;
