#pragma once
// Set when the companion plug-in started the application: the engines then follow the host instead of a
// device. The shell sets it once at start-up; the engines read it.

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> gVSTBridgeMode;
