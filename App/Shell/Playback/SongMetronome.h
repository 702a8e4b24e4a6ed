#pragma once
// The composition's metronome: its hidden track, rebuilt from the metronome settings at every start of
// playback and muted while the metronome is off. The track is never written to the composition file.

#include "CORVEX/UtilityKit/CxTypes.h"

class Instrument;
struct MetronomeOptions;
class Song;
class Track;

// The metronome options of the composition (the "Metronome" context), or null before the pages are up.
MetronomeOptions* SongMetronomeOptions();

// The instrument the metronome plays: the options' own; without it the click SoundFont's "Click", the
// General MIDI kit, then the default instrument. Null only without an instrument library.
const Instrument* MetronomeInstrument(const MetronomeOptions& options);

// Finds or creates the song's metronome track, fills it with one click per beat from the options, gives it
// their instrument (hosted: their channel) and mutes it unless the metronome is on. A plug-in metronome
// gets the stored gain, and the stored state once for each new instance; outside the hosted instance it
// plays on channel 1. Takes the song's lock itself. The track, or null when the song is busy.
Track* PrepareSongMetronome(Song* song, MetronomeOptions& options, bool hosted);

// Keeps a plug-in metronome's gain and state in the options, to be stored with them; for any other
// instrument the options store neither. Takes the song's lock itself.
void KeepMetronomePluginState(Song* song, MetronomeOptions& options);

// The phrase editor's click composition: bars of its signature at its tempo on its instrument; the
// caller owns it. Null without an instrument.
Song* CreatePhraseEditorMetronomeSong(const MetronomeOptions& options, int32 bars);

// The page's channel: a metronome track already in the song plays on it at once where a start would put
// it there (hosted, or on a plug-in). Takes the song's lock itself.
void SetSongMetronomeChannel(Song* song, MetronomeOptions& options, uint8 channel, bool hosted);

// Turns the metronome on or off; while the song has its track that track is muted or unmuted at once.
void SetSongMetronomeEnabled(Song* song, MetronomeOptions& options, bool on);

// The song's parts of the two above, for a caller that changed the options itself: the metronome track,
// while the song has one, muted or not, and on the channel. Each takes the song's lock itself.
void MuteSongMetronomeTrack(Song* song, bool muted);
void SetSongMetronomeTrackChannel(Song* song, uint8 channel, bool hosted);
