// A controller lane's value set from its header slider is heard at once: sent to the track's plug-in,
// SoundFont or MIDI output on the track's channel, or, run for the companion plug-in, to the companion.

#include "App/SongEditor/SongEditor.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Tracks/Track.h"

#include <cmath>

bool SongEditor::SendLaneValueNow(const MidiControllerLane& lane, Track& track, float value) {
    const int32 whole = int32(std::trunc(value));
    const int32 status = lane.GetStatus();
    const int32 number = lane.GetControllerNumber();
    const bool bend = status == MidiControllerLane::kPitchBend;
    const bool pressure = status == 0xD0;
    if (!bend && !pressure && number < 0)
        return false;
    const int32 channel = (int32(track.GetMidiChannel()) - 1) & 0x0F;
    const Instrument& instrument = track.GetInstrument();
    if (VSTiInstance* vsti = instrument.GetVSTi()) {
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine == nullptr)
            return false;
        if (bend)
            engine->VstPitchBend(vsti, channel, whole);
        else if (pressure)
            engine->VstChannelPressure(vsti, channel, whole & 255);
        else
            engine->VstControlChange(vsti, channel, number, whole & 255);
        return true;
    }
    if (track.GetInstrumentKind() == int32(Instrument::kSoundFont)) {
        SF2Synth* synth = SF2Synth::Existing();
        if (synth == nullptr)
            return false;
        if (bend)
            synth->PitchBend(instrument.sfont_id, channel, whole);
        else if (pressure)
            synth->ChannelPressure(instrument.sfont_id, channel, whole & 255);
        else
            synth->ControlChange(instrument.sfont_id, channel, number, whole & 255);
        return true;
    }
    RTMidiEngine* midi = ExistingMidiEngine();
    if (track.GetInstrumentKind() != int32(Instrument::kMidi) || midi == nullptr)
        return false;
    const auto port = uint32(track.midiPort);
    // Run for the companion plug-in the engine plays no device: the companion of the track's port takes
    // the value with its next block, as it takes the clock's messages.
    if (MidiClock* clock = midi->Clock(); clock != nullptr && clock->IsHostDriven()) {
        const int32 data1 = bend ? whole & 0x7F : pressure ? whole & 255 : number;
        const int32 data2 = bend ? (whole >> 7) & 0x7F : pressure ? 0 : whole & 255;
        return clock->ScheduleAtSample(0, false, &RTMidiEngine::SendClockEvent, midi,
                                       uint8(bend       ? 0xE0
                                             : pressure ? 0xD0
                                                        : 0xB0),
                                       uint8(channel), uint8(data1), uint8(data2), port) == 0;
    }
    if (bend)
        midi->PitchBend(uint32(channel), uint32(whole), port);
    else if (pressure)
        midi->ChannelPressure(channel, whole & 255, int32(port));
    else
        midi->ControlChange(uint32(channel), uint32(number), uint32(whole & 255), port);
    return true;
}
