#pragma once
// The sinks through which live MIDI input plays a SoundFont or plug-in instrument. Each event takes the
// path the previews take: the synthesiser's event queue, or the instance's live list; so the render
// thread picks it up in its next block, with or without a player running, and nothing here waits for it.

class Instrument;
class MidiLiveSink;
class Track;

namespace LiveInstrumentSinks {

// The sink of the instrument: null for a MIDI-device instrument, for audio and for a plug-in that is not
// loaded. Called on the window thread (a plug-in's sink is made on first use and kept while the
// program runs, so a target still naming it after its instance is gone plays nothing instead of
// reaching freed memory).
MidiLiveSink* ForInstrument(const Instrument& instrument);
// The same for a track's instrument: the finder the tracks use to route live input.
MidiLiveSink* ForTrack(Track* track);

} // namespace LiveInstrumentSinks
