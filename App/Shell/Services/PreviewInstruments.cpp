// The preview instruments of the main window, the instrument that auditions notes and the refresh of
// the instrument pickers.
#include "App/Shell/Services/PreviewInstruments.h"

#include "App/MusicControls/InstrumentController.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/ShellServices.h"
#include "CORVEX/UtilityKit/CxString.h"

#include "BaseClasses/Audio/LiveInstrumentSinks.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>

// Each slot points into this object's own mChannels and mPorts. A copied slot would go on reading
// and moving the original's values, so the object has to stay where it was built; the header
// deletes copying.
PreviewInstruments::PreviewInstruments() {
    for (int32 i = 0; i < EditorPreferences::kPreviewCount; ++i) {
        mChannels[i] = 1;
        mPorts[i] = -1;
        // The slots own their channel and port, so a plug-in's saved channel moves only its own slot.
        mSlots[i].channel_ref = &mChannels[i];
        mSlots[i].output_port_ref = &mPorts[i];
    }
}

MidiInputTarget PreviewInstruments::LiveFallback() const {
    const int32 slot = EditorPreferences::kChordPreview;
    const Instrument& chord = mSlots[slot];
    MidiInputTarget target;
    target.kind = chord.kind == Instrument::kVSTi        ? MidiInputTarget::Kind::kVst
                  : chord.kind == Instrument::kSoundFont ? MidiInputTarget::Kind::kSoundFont
                                                         : MidiInputTarget::Kind::kMidiDevice;
    // SetChannel stores its value unchecked, so 0 or 17 can stand in the array; either goes out as
    // channel 1 here.
    target.midiChannel = mChannels[slot] >= 1 && mChannels[slot] <= 16 ? mChannels[slot] : 1;
    target.port = mPorts[slot];
    target.bridgedPort = chord.program;
    target.sink = LiveInstrumentSinks::ForInstrument(chord);
    return target;
}

void PreviewInstruments::Retarget(
    const std::function<const Instrument*(const char* name, bool* fellBack)>& pick) {
    for (int32 i = 0; i < EditorPreferences::kPreviewCount; ++i) {
        Instrument& slot = mSlots[i];
        bool fellBack = false;
        const Instrument* chosen = pick(slot.name.Text(), &fellBack);
        // A slot without a pick gives up only its record pointer; its group and its fallback mark
        // stay as they were.
        if (chosen == nullptr) {
            slot.record = nullptr;
            continue;
        }
        // mPaths[i] still names the group the slot played from before this refresh, so this test
        // has to come before the path is overwritten below. A slot from kVSTOutputGroup is left
        // unmarked even when pick reports a fallback.
        mFallback[i] = fellBack && !(mPaths[i] == InstrumentDB::kVSTOutputGroup);
        slot.Load(chosen, nullptr, PreviewId(i), nullptr);
        mPaths[i] = gInstrumentDB != nullptr ? gInstrumentDB->RecordPath(chosen->record) : CxString();
    }
}

void PreviewInstruments::Load(const PreviewChannel (&channels)[EditorPreferences::kPreviewCount],
                              RTMidiEngine* midi) {
    // Leaves before mLoaded is touched, so a call without a library changes neither the slots nor
    // what Loaded() answers.
    if (gInstrumentDB == nullptr)
        return;
    InstrumentDB& library = *gInstrumentDB;
    mLoaded = true;
    for (int32 i = 0; i < EditorPreferences::kPreviewCount; ++i) {
        const PreviewChannel& saved = channels[i];
        Instrument& slot = mSlots[i];
        // The clamp works on the int before it is narrowed: 300 becomes 16, where a bare uint8
        // would make it 44.
        mChannels[i] = uint8(std::clamp(saved.channel, 1, 16));
        mPorts[i] = -1;
        mFallback[i] = false;
        const Instrument* chosen = nullptr;
        if (saved.instrument.Length() > 0)
            chosen = library.FindInstrument(saved.group.Text(), saved.instrument.Text());
        if (chosen == nullptr) {
            mFallback[i] = true;
            chosen = library.DefaultInstrument();
        }
        if (chosen == nullptr)
            continue;
        CxString errors;
        slot.Load(chosen, nullptr, PreviewId(i), &errors);
        mPaths[i] = library.RecordPath(chosen->record);
        // Text in errors is the sign of a failed load. When the default itself was the one that
        // failed, there is nothing else to try, so the slot is emptied instead.
        if (errors.Length() > 0) {
            const Instrument* fallback = library.DefaultInstrument();
            mFallback[i] = true;
            CxString ignored;
            if (fallback != nullptr && fallback != chosen) {
                slot.Load(fallback, nullptr, PreviewId(i), &ignored);
                mPaths[i] = library.RecordPath(fallback->record);
            } else {
                slot.Release();
            }
        }
        // Asks the kind of what the slot holds now, so a fallback that is no MIDI instrument opens
        // no port for the saved name.
        if (slot.kind == Instrument::kMidi && midi != nullptr && !saved.port.empty())
            mPorts[i] = int32(midi->OpenOutput(saved.port.c_str()));
        if (VSTiInstance* instance = slot.GetVSTi(); instance != nullptr) {
            if (saved.hasState && !saved.state.empty())
                InstrumentSources::Current()->SetPluginState(instance, saved.state.data(),
                                                             int32(saved.state.size()));
            instance->gain = saved.gain;
        }
    }
}

void PreviewInstruments::Release() {
    for (Instrument& slot : mSlots)
        slot.Release();
    mLoaded = false;
}

// The pointer returned leads into the track or into previews, so it is good only while its owner
// lives and keeps that instrument.
const Instrument* PreviewInstrumentFor(const Song* song, int32 target, const PreviewInstruments& previews,
                                       uint8* channel) {
    if (target >= 0) {
        const Track* track = song != nullptr ? song->TrackAt(target) : nullptr;
        if (track != nullptr && track->GetInstrument().kind != Instrument::kAudio) {
            if (channel != nullptr)
                *channel = track->GetMidiChannel();
            return &track->GetInstrument();
        }
        target = -1;
    }
    // Undoes PreviewId: -1 gives slot 0 and -3 gives slot 2, while -7 lies outside the four and
    // takes the chord slot. A track target turned down above arrives as -1.
    const int32 slot = target >= -4 ? -1 - target : EditorPreferences::kChordPreview;
    if (channel != nullptr)
        *channel = previews.ChannelOf(slot);
    return &previews.At(slot);
}
