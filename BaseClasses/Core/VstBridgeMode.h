#pragma once
// The plug-in side's name for the one bridge flag the engines share (gVSTBridgeMode): set while the
// application runs as the companion plug-in's instance, when the plug-in's host drives the players and no
// message goes to a MIDI device.

#include "BaseClasses/Core/BridgeMode.h"

inline std::atomic<uint8_t>& VstBridgeMode = gVSTBridgeMode;
