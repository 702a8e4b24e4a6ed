/*
 * Builds and adjusts the hidden track that plays a song's metronome clicks, driven by
 * MetronomeOptions. PrepareSongMetronome chooses an instrument, finds or creates the track by its
 * fixed id, fills it and settles plug-in state, channel and mute; the smaller setters later change
 * one property of that same track, found by the same id. KeepMetronomePluginState carries gain and
 * state the other way, from the live plug-in back into the options. Functions handed a song take
 * its lock themselves and leave the track alone when they don't get it.
 */
#include "App/Shell/Playback/SongMetronome.h"

#include "App/Shell/Services/InspectorOptions.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"

namespace {

constexpr const char* kClickGroup = "QVClick.sf2";
constexpr const char* kClickName = "Click";

// Limits a stored note to the MIDI range before narrowing it: -1 becomes 0 and 200 becomes 127,
// where a bare cast would turn -1 into 255.
uint8 Key(int16 note) {
    return uint8(note < 0 ? 0 : note > 127 ? 127 : note);
}

} // namespace

const Instrument* MetronomeInstrument(const MetronomeOptions& options) {
    if (gInstrumentDB == nullptr)
        return nullptr;
    if (const Instrument* chosen =
            gInstrumentDB->FindInstrument(options.instr_grp.Text(), options.instr_nam.Text()))
        return chosen;
    if (const Instrument* click = gInstrumentDB->FindInstrument(kClickGroup, kClickName))
        return click;
    if (const Instrument* kit = gInstrumentDB->FindDrumKitInGroup(InstrumentDB::kPianoGroup))
        return kit;
    return gInstrumentDB->DefaultInstrument();
}

MetronomeOptions* SongMetronomeOptions() {
    auto* context =
        dynamic_cast<OptionsContext<MetronomeOptions>*>(Context::Find(MetronomeOptions::kContextName));
    return context != nullptr ? &context->options : nullptr;
}

Track* PrepareSongMetronome(Song* song, MetronomeOptions& options, bool hosted) {
    if (song == nullptr)
        return nullptr;
    CxAutoLock guard(song->GetLock());
    if (!guard.IsLocked())
        return nullptr;
    const Instrument* instrument = MetronomeInstrument(options);
    Track* track = song->FindTrackById(metronome::kTrackId);
    if (track == nullptr) {
        track = song->CreateTrack(instrument, 0);
        if (track == nullptr)
            return nullptr;
        // Later calls look the track up by this id, so the next start reuses it instead of
        // creating a second one.
        track->SetId(metronome::kTrackId);
    }
    track->SetHiddenInEditor(true);
    FillMetronomeTrack(song, track, instrument, Key(options.strong_note), Key(options.weak_note),
                       options.strong_velocity, options.weak_velocity);
    // Asked for only after the fill, which hands the track its instrument, so the plug-in found
    // belongs to the current choice.
    VSTiInstance* plugin = track->GetInstrument().GetVSTi();
    options.isPlugin = plugin != nullptr;
    if (plugin != nullptr) {
        // The instance outlives playback starts; a new one (a new song, another plug-in) gets the state.
        if (plugin != options.restoredInstance && !options.metronomestate.empty())
            InstrumentSources::Current()->SetPluginState(plugin, options.metronomestate.data(),
                                                         int32(options.metronomestate.size()));
        // Noted even when there was no state to restore, so a state stored later is not pushed
        // over the settings of this same running instance.
        options.restoredInstance = plugin;
        plugin->gain = options.metronomegain;
        // This writes the option itself, so the channel line below and later readers of the
        // options see 1 as well.
        if (!hosted)
            options.vst_channel = 1;
    }
    if (hosted || plugin != nullptr)
        track->SetMidiChannel(options.vst_channel);
    track->SetMuted(!options.enabled);
    return track;
}

void KeepMetronomePluginState(Song* song, MetronomeOptions& options) {
    if (song == nullptr)
        return;
    CxAutoLock guard(song->GetLock());
    Track* track = guard.IsLocked() ? song->FindTrackById(metronome::kTrackId) : nullptr;
    VSTiInstance* plugin = track != nullptr ? track->GetInstrument().GetVSTi() : nullptr;
    options.isPlugin = plugin != nullptr;
    if (plugin == nullptr)
        return;
    // The gain is kept even when the plug-in yields no state below.
    options.metronomegain = plugin->gain;
    std::vector<uint8> state;
    // An empty state keeps the one stored before.
    if (InstrumentSources::Current()->GetPluginState(plugin, state) && !state.empty())
        options.metronomestate = std::move(state);
}

void SetSongMetronomeTrackChannel(Song* song, uint8 channel, bool hosted) {
    if (song == nullptr)
        return;
    CxAutoLock guard(song->GetLock());
    Track* track = guard.IsLocked() ? song->FindTrackById(metronome::kTrackId) : nullptr;
    // The track's instrument reads its channel from the track.
    if (track != nullptr && (hosted || track->GetInstrument().GetVSTi() != nullptr))
        track->SetMidiChannel(channel);
}

void SetSongMetronomeChannel(Song* song, MetronomeOptions& options, uint8 channel, bool hosted) {
    // Stored before the track is tried, so the choice is kept in the options even when the song is
    // null or busy.
    options.vst_channel = channel;
    SetSongMetronomeTrackChannel(song, channel, hosted);
}

void MuteSongMetronomeTrack(Song* song, bool muted) {
    if (song == nullptr)
        return;
    CxAutoLock guard(song->GetLock());
    if (Track* track = guard.IsLocked() ? song->FindTrackById(metronome::kTrackId) : nullptr)
        track->SetMuted(muted);
}

void SetSongMetronomeEnabled(Song* song, MetronomeOptions& options, bool on) {
    // Stored whether or not a track exists yet; PrepareSongMetronome derives the mute from it at
    // the next start.
    options.enabled = on;
    MuteSongMetronomeTrack(song, !on);
}

Song* CreatePhraseEditorMetronomeSong(const MetronomeOptions& options, int32 bars) {
    // Unset values fall back: a signature of 0 counts as 4 beats and a tempo below 2 becomes 120.
    // With a signature of 3 and 2 bars the song gets 6 beats.
    const int32 beatsPerBar = options.sig > 0 ? options.sig : 4;
    const float tempo = options.tempo >= 2.0f ? options.tempo : 120.0f;
    return CreateMetronomeSong(beatsPerBar * (bars > 0 ? bars : 1), tempo, beatsPerBar,
                               MetronomeInstrument(options), uint8(options.strong_note & 0x7F),
                               uint8(options.weak_note & 0x7F), options.strong_velocity,
                               options.weak_velocity);
}
