#pragma once
// MIDI Start, Continue, Stop and Song Position Pointer from the MIDI input: with "rec_midistart" the
// first three start, resume and stop playback, with "rec_midispp" the pointer moves the playhead. The
// MIDI engine calls the callback on its input thread; the callback only posts the command to the main
// window, whose thread runs it.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class RTMidiEngine;
class ShellServices;

inline constexpr uint32 kMidiTransportCode = FourCC("MTrn");

// Makes the engine hand its transport commands to the main window of the editor; RemoveMidiTransport
// (before the window goes) stops that. Commands arriving without a window are dropped.
void InstallMidiTransport(RTMidiEngine* engine, ShellServices* editor);
void RemoveMidiTransport();

// The engine's callback: 0 Start, 1 Continue, 2 Stop, or (position << 4) | 3 for a Song Position Pointer
// in sixteenth notes. Always 1.
int32 HandleMidiTransport(uint32 command);

// The posted command, on the main window's thread; false for other codes.
bool HandleMidiTransportMessage(ShellServices* editor, CxMessage* message);
