#pragma once
// Where notes played on the MIDI input go when no listener claims them: the instrument of the selected
// track. A MIDI-device instrument is played by the MIDI engine itself on the track's output port; a VST
// or SoundFont instrument through the sink that its engine provides.

#include "CORVEX/UtilityKit/CxTypes.h"

// Implemented by the engines that play VST and SoundFont instruments (immediate events, channel 0-15).
class MidiLiveSink {
public:
    virtual ~MidiLiveSink() = default;
    virtual void NoteOn(uint8 channel, uint8 key, uint8 velocity) = 0;
    virtual void NoteOff(uint8 channel, uint8 key, uint8 velocity) = 0;
    virtual void ControlChange(uint8 channel, uint8 controller, uint8 value) = 0;
    virtual void PitchBend(uint8 channel, uint32 bend) = 0;
    virtual void ChannelPressure(uint8 channel, uint8 value) = 0;
};

// What a track tells the engine of its instrument: kind, 1-based channel and output port.
struct MidiInputTarget {
    enum class Kind : int32 { kMidiDevice = 0, kVst = 1, kSoundFont = 2 };

    Kind kind = Kind::kMidiDevice;
    uint8 midiChannel = 1;        // 1..16
    int32 port = -1;              // MIDI output port; -1 = the main output
    int32 bridgedPort = -1;       // the port used while the application is bridged
    MidiLiveSink* sink = nullptr; // VST and SoundFont kinds; not owned
};
