/*
 * Finds the object that carries live MIDI events to an instrument's sound source. One shared sink
 * serves the SoundFont instruments; plug-in sinks are made on demand, kept in a mutex-guarded list
 * and matched by instance address and serial. The sinks look up their receiver at each event
 * instead of holding on to it, so an event without a receiver is simply dropped.
 */
#include "BaseClasses/Audio/LiveInstrumentSinks.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/MidiInputTarget.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Tracks/Track.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// The one synthesiser plays every SoundFont instrument; its channel's preset is the instrument's.
class SoundFontSink final : public MidiLiveSink {
public:
    void NoteOn(uint8 channel, uint8 key, uint8 velocity) override {
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->NoteOn(-1, channel, key, velocity);
    }
    // The release velocity goes no further, as the synthesiser's NoteOff takes none.
    void NoteOff(uint8 channel, uint8 key, uint8) override {
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->NoteOff(-1, channel, key);
    }
    void ControlChange(uint8 channel, uint8 controller, uint8 value) override {
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->ControlChange(-1, channel, controller, value);
    }
    void PitchBend(uint8 channel, uint32 bend) override {
        // A MIDI bend has 14 bits, 0 to 16383 with the centre at 8192; the mask drops higher bits,
        // so 0x6000 becomes 0x2000.
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->PitchBend(-1, channel, int32(bend & 0x3FFF));
    }
    void ChannelPressure(uint8 channel, uint8 value) override {
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->ChannelPressure(-1, channel, value);
    }
};

// One plug-in instance, known by its address and serial so that a sink outliving it sends nothing.
class PluginSink final : public MidiLiveSink {
public:
    PluginSink(VSTiInstance* instance, uint32 serial) : mInstance(instance), mSerial(serial) {}
    bool Plays(const VSTiInstance* instance, uint32 serial) const {
        return instance == mInstance && serial == mSerial;
    }

    void NoteOn(uint8 channel, uint8 key, uint8 velocity) override {
        if (RTAudioEngine* engine = Engine())
            engine->VstNoteOn(mInstance, channel, key, velocity);
    }
    void NoteOff(uint8 channel, uint8 key, uint8 velocity) override {
        if (RTAudioEngine* engine = Engine())
            engine->VstNoteOff(mInstance, channel, key, velocity);
    }
    void ControlChange(uint8 channel, uint8 controller, uint8 value) override {
        if (RTAudioEngine* engine = Engine())
            engine->VstControlChange(mInstance, channel, controller, value);
    }
    void PitchBend(uint8 channel, uint32 bend) override {
        if (RTAudioEngine* engine = Engine())
            engine->VstPitchBend(mInstance, channel, int32(bend & 0x3FFF));
    }
    void ChannelPressure(uint8 channel, uint8 value) override {
        if (RTAudioEngine* engine = Engine())
            engine->VstChannelPressure(mInstance, channel, value);
    }

private:
    // Asked anew for each event. The serial goes with the address because a new instance may be
    // allocated where a freed one was.
    RTAudioEngine* Engine() const {
        return VSTiInstance::IsLive(mInstance, mSerial) ? RTAudioEngine::Get() : nullptr;
    }

    VSTiInstance* mInstance;
    uint32 mSerial;
};

SoundFontSink gSoundFontSink;

// Entries are added and not removed. Each sink is allocated on its own, so the pointers handed out
// stay valid when the vector grows.
struct PluginSinks {
    std::mutex mutex;
    std::vector<std::unique_ptr<PluginSink>> sinks;
};

PluginSinks& Plugins() {
    static PluginSinks sinks;
    return sinks;
}

} // namespace

namespace LiveInstrumentSinks {

MidiLiveSink* ForInstrument(const Instrument& instrument) {
    if (instrument.kind == Instrument::kSoundFont)
        return &gSoundFontSink;
    // An instrument of another kind, or one without an instance, ends here with null and leaves no
    // entry behind.
    VSTiInstance* instance = instrument.GetVSTi();
    if (instance == nullptr)
        return nullptr;
    PluginSinks& plugins = Plugins();
    std::lock_guard guard(plugins.mutex);
    for (const std::unique_ptr<PluginSink>& sink : plugins.sinks) {
        // An instance loaded again under another serial does not match its old sink and gets a new
        // one.
        if (sink->Plays(instance, instance->serial))
            return sink.get();
    }
    plugins.sinks.push_back(std::make_unique<PluginSink>(instance, instance->serial));
    return plugins.sinks.back().get();
}

MidiLiveSink* ForTrack(Track* track) {
    return track != nullptr ? ForInstrument(track->GetInstrument()) : nullptr;
}

} // namespace LiveInstrumentSinks
