#pragma once
// Set while the application runs as the companion plug-in's instance: the plug-in's host then drives
// the players and no message goes to a MIDI device.

#include <atomic>

extern std::atomic<bool> VstBridgeMode;
