// The main window's MIDI devices: the output and input opened at start, the program changes of a
// composition's MIDI tracks, and the plug-in list of the VST instrument page.
#include "App/Shell/VARNEditor.h"

#include "App/MusicControls/InstrumentController.h"
#include "App/Shell/Pages/PluginSettingsPage.h"
#include "App/Shell/Playback/MidiTransport.h"

#include "BaseClasses/Audio/LiveInstrumentSinks.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// How long a device that could not be opened stays named on the splash.
constexpr int64 kDeviceErrorPause = 2000000;

// The engine names a missing default device "N/A".
bool NamesNoDevice(const char* name) {
    return std::strcmp(name, "N/A") == 0 || EditorPreferences::NamesNoMidiDevice(name);
}

uint8 MidiByte(int32 value) {
    // The engine leaves out every value above 127.
    return uint8(value >= 0 && value <= 127 ? value : 255);
}

// The library loader logs through a plain function; the start-up's report is held here meanwhile.
const VARNEditor::Progress* gSoundFontReport = nullptr;

void ReportSoundFontStage(const char* text, int32 kind) {
    if (gSoundFontReport != nullptr && *gSoundFontReport)
        (*gSoundFontReport)(text, kind);
}

} // namespace

void VARNEditor::CreateSoundFontSynth(const Progress& report) {
    if (mApplication != nullptr)
        mApplication->ReportProgress(CxString("Loading Soundfont Presets..."), CxString(""));
    CxMessage list;
    if (mSettings != nullptr)
        mSettings->GetMessage("soundfonts", &list);
    // A synthesiser left by someone else stays theirs; this one is the program's.
    SF2Synth::ResetInstance();
    const RTAudioEngine* engine = RTAudioEngine::Get();
    const int rate = engine != nullptr ? int(engine->SampleRate()) : 0;
    const CxMessage none;
    mSoundFontSynth.reset(SF2Synth::Get(prefs.sf2_gain, int(prefs.sf2_reverb), int(prefs.sf2_chorus),
                                        mHosted ? &none : &list, rate));
    if (mHosted)
        return;
    // VELLATONE_DEFAULT_SOUNDFONT names the General MIDI SoundFont a first start imports (empty: none),
    // so that a start in a test does not depend on what the machine has installed.
    const char* defaultSoundFont = std::getenv("VELLATONE_DEFAULT_SOUNDFONT");
    gSoundFontReport = &report;
    LoadSoundFontInstruments(&ReportSoundFontStage, defaultSoundFont);
    gSoundFontReport = nullptr;
}

std::unique_ptr<SF2Synth> VARNEditor::TakeSoundFontSynth() {
    return std::move(mSoundFontSynth);
}

void VARNEditor::OpenMidiDevices(const Progress& report) {
    if (mHosted)
        return;
    RTMidiEngine* midi = GetMidiEngine();
    // Before the input opens, so no command finds the callback half set.
    InstallMidiTransport(midi, this);
    char text[512];
    auto say = [&](const char* line, int32 kind) {
        if (report)
            report(line, kind);
    };
    auto status = [&](const char* first, const char* second) {
        if (mApplication != nullptr)
            mApplication->ReportProgress(CxString(first), CxString(second));
    };
    auto sayName = [&](const char* format, const char* name, int32 kind) {
        std::snprintf(text, sizeof(text), format, name);
        say(text, kind);
    };

    // A stored device that is gone gives way to the first one for this run; the stored name stays.
    const std::string output = prefs.midiout.Text();
    status("Setting MIDI Output To", output.c_str());
    sayName("Setting MIDI output to '%s'", output.c_str(), 0);
    if (!output.empty() && midi->SetMainOutput(output.c_str()) == 0) {
        say(nullptr, 1);
    } else {
        CxString fallback;
        midi->DefaultOutputName(fallback);
        if (!NamesNoDevice(fallback.Text()) && midi->SetMainOutput(fallback.Text()) != 0) {
            say("Could not set MIDI Output Device", 3 + 0x100);
            status("Could not set MIDI Output Device:", fallback.Text());
            Snooze(kDeviceErrorPause);
        } else {
            if (NamesNoDevice(fallback.Text()))
                midi->SetMainOutput("None");
            sayName("Default MIDI output set: '%s'", fallback.Text(), 1);
        }
    }

    const std::string input = prefs.midiin.Text();
    status("Setting MIDI Input To", input.c_str());
    sayName("Setting MIDI input to '%s'", input.c_str(), 0);
    if (EditorPreferences::NamesNoMidiDevice(input.c_str()) ||
        (!input.empty() && midi->SetInput(input.c_str()) == 0)) {
        say(nullptr, 1);
        return;
    }
    CxString fallback;
    midi->DefaultInputName(fallback);
    if (fallback.Length() == 0 || NamesNoDevice(fallback.Text()) || midi->SetInput(fallback.Text()) == 0) {
        sayName("Default MIDI input set: '%s'", fallback.Text(), 1);
        return;
    }
    say("Could not set MIDI Input Device", 3 + 0x100);
    status("Could not set MIDI Input Device:", fallback.Text());
    Snooze(kDeviceErrorPause);
}

void VARNEditor::CloseMidiDevices() {
    // Every output and the input close with the engine; a later start makes a new one.
    ResetMidiEngineGlobals();
}

int32 SendTrackProgramChanges(ShellServices* /*editor*/, Song* song) {
    if (song == nullptr)
        return 0;
    RTMidiEngine* midi = ExistingMidiEngine();
    const int32 tracks = song->CountTracks();
    for (int32 i = 0; midi != nullptr && i < tracks; ++i) {
        const Track* track = song->TrackAt(i);
        if (track == nullptr || track->GetInstrumentKind() != int32(Instrument::kMidi))
            continue;
        const Instrument& instrument = track->GetInstrument();
        midi->SendProgramChange(uint8((track->GetMidiChannel() - 1) & 0x0F), MidiByte(instrument.program),
                                MidiByte(instrument.bank_msb), MidiByte(instrument.bank_lsb),
                                uint32(track->midiPort));
    }
    return tracks;
}

std::string VARNEditor::PluginListText(const char* name, const char* info, const char* path) {
    return ::PluginListText(name, info, path);
}

void VARNEditor::RefreshPluginList() {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    auto* list = dynamic_cast<UIListView*>(mWindow->FindView("VSTlist"));
    if (list != nullptr) {
        mWindow->EnableDrawing(false);
        FillPluginList(list);
        mWindow->EnableDrawing(true);
    }
    mWindow->UnlockViews();
}

void VARNEditor::InitializePreviewInstruments(const Progress& report) {
    if (mApplication != nullptr)
        mApplication->ReportProgress(CxString("Initializing Preview Instruments..."), CxString(""));
    if (report)
        report("Initializing preview instruments", 0);
    mPreviews.Load(prefs.previews, mHosted ? nullptr : GetMidiEngine());
    RouteLiveInputFallback();
    if (report)
        report(nullptr, 1);
}

void VARNEditor::RouteLiveInputFallback() {
    const MidiInputTarget fallback = mPreviews.LiveFallback();
    SetMidiInputFallback(&fallback);
}

const Instrument* VARNEditor::GetPreviewInstrument(uint8* channel) {
    return PreviewInstrumentFor(mSong, prefs.previewTarget, mPreviews, channel);
}

void VARNEditor::RefreshInstrumentPickers() {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    // The track's picker, the four preview pickers and an idea panel's; other views may share a picker's
    // name (the rhythm row's preview element), so every view of each name in the root's tree is looked at.
    static constexpr const char* kPickers[] = {"TRinst",         "chord_preview", "scale_preview",
                                               "rhythm_preview", "bass_preview",  "IdeaInst"};
    std::vector<InstrumentController*> pickers;
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (view == nullptr)
            return;
        InstrumentController* picker = nullptr;
        const char* name = view->Name();
        if (name != nullptr &&
            std::ranges::any_of(kPickers,
                                [name](const char* wanted) { return std::strcmp(name, wanted) == 0; }) &&
            InstrumentController::FromView(view, &picker) &&
            std::ranges::find(pickers, picker) == pickers.end())
            pickers.push_back(picker);
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(mWindow->RootView());
    // The track page's picker may sit on a panel layer, outside the root's tree.
    for (const char* name : kPickers) {
        InstrumentController* picker = nullptr;
        if (InstrumentController::FromView(mWindow->FindView(name), &picker) &&
            std::ranges::find(pickers, picker) == pickers.end())
            pickers.push_back(picker);
    }
    for (InstrumentController* picker : pickers)
        picker->RebuildInstrumentMenu();
    mWindow->UnlockViews();
}
