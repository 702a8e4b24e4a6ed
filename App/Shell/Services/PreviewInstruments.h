#pragma once
// The four preview instruments (chord, scale, rhythm, bass) the main window owns, loaded at start from
// the saved choices, and the choice of the instrument that auditions notes.

#include "App/Shell/Services/EditorPreferences.h"
#include "BaseClasses/Core/MidiInputTarget.h"
#include "BaseClasses/Libraries/Instrument.h"

#include <functional>

class RTMidiEngine;
class Song;

class PreviewInstruments {
public:
    PreviewInstruments();
    PreviewInstruments(const PreviewInstruments&) = delete;
    PreviewInstruments& operator=(const PreviewInstruments&) = delete;

    // Loads each slot, chord to bass, from its channel's saved group and name: a choice the library no
    // longer has takes its default instrument, and one that does not load (a plug-in or SoundFont that
    // is gone) the library's fallback, so every slot sounds. A MIDI instrument plays on the channel's
    // port (opened through midi, when there is one) and channel; a plug-in gets its saved state and gain.
    // Nothing without an instrument library.
    void Load(const PreviewChannel (&channels)[EditorPreferences::kPreviewCount], RTMidiEngine* midi);
    // Gives the sound sources back (before the synthesiser and the plug-in host end).
    void Release();
    // The instrument library was emptied and filled anew: each slot loads what pick gives for its
    // instrument's name (fellBack: not that name), and one given nothing keeps its sound without the
    // library record, which is gone. A slot that fell back counts as not used as it was, unless it played
    // a host's instrument already (another host's output stands in for it). The caller holds the
    // library's lock.
    void Retarget(const std::function<const Instrument*(const char* name, bool* fellBack)>& pick);

    // The slot's instrument (an empty one before Load) and its MIDI channel (1 to 16).
    const Instrument& At(int32 slot) const { return mSlots[Clamp(slot)]; }
    // The slot's instrument for the page's picker to load into (on the window's thread, under the
    // instrument library's lock, which the preview builders take to copy it).
    Instrument* Editable(int32 slot) { return &mSlots[Clamp(slot)]; }
    uint8 ChannelOf(int32 slot) const { return mChannels[Clamp(slot)]; }
    // Whether Load found a library to load from.
    bool Loaded() const { return mLoaded; }
    // Whether the slot's saved choice could not be used as it was.
    bool TookFallback(int32 slot) const { return mFallback[Clamp(slot)]; }
    // The library group of the record the slot loaded last; a picker's choice tells it.
    const CxString& LibraryPath(int32 slot) const { return mPaths[Clamp(slot)]; }
    void SetLibraryPath(int32 slot, const char* path) { mPaths[Clamp(slot)] = path != nullptr ? path : ""; }

    // The slot's instrument plays on this channel (1 to 16) and output port (-1 the main output) from the
    // next preview on.
    void SetChannel(int32 slot, uint8 channel) { mChannels[Clamp(slot)] = channel; }
    void SetPort(int32 slot, int32 port) { mPorts[Clamp(slot)] = port; }

    // The chord preview as the MIDI input's fallback: it plays what the keyboard sends while no track
    // takes live input. A MIDI instrument plays on its port and channel; the others through their sink.
    MidiInputTarget LiveFallback() const;

    // The preview identifier of a slot: -1 chord, -2 scale, -3 rhythm, -4 bass.
    static int32 PreviewId(int32 slot) { return -1 - slot; }

private:
    static int32 Clamp(int32 slot) { return slot >= 0 && slot < EditorPreferences::kPreviewCount ? slot : 0; }

    Instrument mSlots[EditorPreferences::kPreviewCount];
    uint8 mChannels[EditorPreferences::kPreviewCount];
    int32 mPorts[EditorPreferences::kPreviewCount];
    bool mFallback[EditorPreferences::kPreviewCount] = {};
    CxString mPaths[EditorPreferences::kPreviewCount];
    bool mLoaded = false;
};

// The instrument that auditions notes for the target: a track index of the song (0 and up) gives that
// track's instrument and channel (255 when unassigned); -1 to -4 the chord, scale, rhythm or bass
// preview; any other negative, a track that does not exist or one without instrument the chord preview.
// The channel goes to channel when it is not null.
const Instrument* PreviewInstrumentFor(const Song* song, int32 target, const PreviewInstruments& previews,
                                       uint8* channel = nullptr);
