/*
 * Serves as the host of the track inspector: the page calls it for the song, locks, history,
 * alerts, sound output and pop-ups, and it passes each call to the shell services, the song editor
 * or an engine. One instance exists at a time, created by InstallTrackInspector, published through
 * an atomic pointer and deleted by RemoveTrackInspector. Its constructor also supplies the
 * factories that build parameter controls. Targets such as the song editor and the MIDI engine are
 * looked up at each call, so a call made while one is absent does nothing or returns a fallback.
 * Work that finishes later carries track ids, so a track deleted meanwhile is noticed.
 */
#include "App/Shell/Hosting/TrackInspectorLink.h"

#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/UIRhythmSelector.h"
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/SliderControl.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Written as the last step of construction and cleared as the first of destruction, so Get does
// not hand out a link that is half built or half gone.
std::atomic<TrackInspectorLink*> gLink{nullptr};
// Track colours differ in hue alone: saturation and value are held at these levels of 255, which
// gives pale, bright colours.
constexpr uint8 kHueSaturation = 40;
constexpr uint8 kHueValue = 245;

// Keeps 0 to 127 and turns everything else into 0xFF, which is no valid MIDI data byte: 64 stays
// 64, while -1 and 128 both become 0xFF.
uint8 MidiByte(int32 value) {
    return value >= 0 && value <= 127 ? uint8(value) : uint8(0xFF);
}

// Looked up at each call rather than stored, because the song editor can be built after the link.
// Callers must expect null.
SongEditor* Editor() {
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    return context != nullptr ? context->EditorView() : nullptr;
}

} // namespace

// The page receives this object as its host while it is still being constructed. The methods use
// the shell services without a null check, so these must be given and must outlive the link.
TrackInspectorLink::TrackInspectorLink(ShellServices* editor) : mEditor(editor) {
    Context* app = editor != nullptr ? editor->ApplicationContext() : nullptr;
    mPage = new TrackInspector(app, this);
    // The factories capture nothing from the link, so they stay callable after it is deleted.
    SetParameterSliderFactory([](const ParameterSliderSpec& spec) -> UIView* {
        const ParameterDefinition& definition = *spec.definition;
        auto* slider = new SliderControl(CxRect(0, 0, 200, 20), "uisc", spec.caption,
                                         definition.format.Length() > 0 ? definition.format.Text() : "%.2f",
                                         definition.minimum, definition.maximum,
                                         definition.scaleTexts[0].Text(), definition.scaleTexts[1].Text(),
                                         definition.scaleTexts[2].Text(), &spec.message, 0);
        slider->SetSizeLimits(120, 400, 16, 30, -2, 0);
        slider->SetTarget(spec.target);
        if (spec.colored)
            slider->SetColors(SliderControl::kRoleColor1, 0xFF009050);
        // A range slider shows two values in the other layout; a plain one takes a single value.
        if (spec.range) {
            slider->SetAltLayout(true);
            slider->SetBothValues(spec.value, spec.value2);
        } else {
            slider->SetValue(spec.value, SliderControl::kSilent);
        }
        return slider;
    });
    // An index outside the variation's parameters gives no control at all: with a count of 4,
    // indexes 0 to 3 pass. The check comes before the definition is read from the array.
    SetParameterRhythmFactory([](const ParameterRhythmSpec& spec) -> UIView* {
        if (spec.variation == nullptr || spec.parameter < 0 ||
            spec.parameter >= spec.variation->parameterCount)
            return nullptr;
        const ParameterDefinition& definition = spec.variation->definitions[spec.parameter];
        auto* selector = new UIRhythmSelector(definition.scaleTexts[0].Text());
        selector->SetRhythmSlot(spec.variation, spec.parameter);
        selector->SetTarget(spec.target);
        // The variation is the composition's: the renderer reads its points under the song lock.
        selector->writeGuard = [](const std::function<void()>& write) {
            // The services are fetched at the time of each write, since the selector may be used
            // long after it was built. The write is run with or without a current song, and the
            // lock is released only if it was obtained.
            ShellServices* editor = ShellServices::Current();
            Song* song = editor != nullptr ? editor->LockCurrentSong() : nullptr;
            write();
            if (song != nullptr)
                ShellServices::UnlockSong(song);
        };
        // Posted, so the inspector regenerates after the drop has returned; a window that is going drops it.
        selector->changed = [message = spec.message](UIRhythmSelector* changed) {
            if (UIWindow* window = changed->Window()) {
                CxMessage posted(message);
                window->PostMessageTo(&posted, changed->Target());
            }
        };
        return selector;
    });
    gLink.store(this);
}

// The order matters: the global pointer goes first so that no new caller finds the link, then the
// page loses its host so that its own destruction cannot call back into this object.
TrackInspectorLink::~TrackInspectorLink() {
    gLink.store(nullptr);

    mPage->SetHost(nullptr);
    delete mPage;
}

TrackInspectorLink* TrackInspectorLink::Get() {
    return gLink.load();
}

Song* TrackInspectorLink::CurrentSong() {
    return mEditor->GetSong();
}

// The result can be null when there is no song to lock. A song that is returned stays locked until
// it is handed to UnlockSong.
Song* TrackInspectorLink::LockSong() {
    return mEditor->LockCurrentSong();
}

void TrackInspectorLink::UnlockSong(Song* song) {
    ShellServices::UnlockSong(song);
}

// Without a window there is nothing to lock, so this reports success and the caller's work goes
// ahead. False means a window refused the lock, and then UnlockViews must not be called.
bool TrackInspectorLink::LockViews() {
    UIWindow* window = mEditor->GetWindow();
    return window == nullptr || window->LockViews();
}

void TrackInspectorLink::UnlockViews() {
    if (UIWindow* window = mEditor->GetWindow())
        window->UnlockViews();
}

void TrackInspectorLink::AddHistoryStep(const char* text) {
    mEditor->AddHistoryStep(text);
}

void TrackInspectorLink::ShowAlert(const char* text) {
    mEditor->ShowAlert(text);
}

void TrackInspectorLink::ShowInfoAlert(const char* text) {
    mEditor->ShowInfoAlert(text);
}

bool TrackInspectorLink::IsHosted() {
    return mEditor->IsHosted();
}

// The key must not be null. The first two answers come from the editor preferences, and the
// fallback is used just for keys not listed here.
int32 TrackInspectorLink::Preference(const char* key, int32 fallback) {
    if (std::strcmp(key, "setGM") == 0)
        return mEditor->Preferences().setGM;
    if (std::strcmp(key, "new_defnewtrk") == 0)
        return mEditor->Preferences().new_defnewtrk;
    // The length in force: the browser's selector changes it as the program runs.
    if (std::strcmp(key, "genlength") == 0)
        return ModelSettings::Get(ModelSetting::kGenLength);
    return fallback;
}

const Instrument* TrackInspectorLink::NewTrackInstrument() {
    return ChooseNewTrackInstrument(*mEditor);
}

void TrackInspectorLink::RefreshSongEditor() {
    if (SongEditor* editor = Editor())
        editor->Refresh();
}

void TrackInspectorLink::ScrollToTrack(Track* track) {
    if (SongEditor* editor = Editor())
        editor->ScrollTrackIntoView(track);
}

void TrackInspectorLink::RefreshInstrumentMenus() {
    // The phrase editor's preview choice lists the tracks by name: an added, removed or renamed track
    // shows there at once, not only the next time the menu opens.
    UIWindow* window = mEditor->GetWindow();
    if (window == nullptr || !window->LockViews())
        return;
    PhraseEditorPanel::RefreshPreviewInstrumentMenu(mEditor->PhraseEditorPanelData());
    window->UnlockViews();
}

// The track matters only for the two codes that spare or enlarge a single one; the others ignore
// it. An unlisted code still lays the editor out again.
void TrackInspectorLink::ZoomTracks(uint32 code, Track* track) {
    SongEditor* editor = Editor();
    if (editor == nullptr)
        return;
    switch (code) {
    case FourCC("Min!"):
        editor->MinimizeAllTracks();
        break;
    case FourCC("MinX"):
        editor->MinimizeAllButTrack(track);
        break;
    case FourCC("Max!"):
        editor->MaximizeAllTracks();
        break;
    case FourCC("MaxX"):
        editor->MaximizeTrack(track);
        break;
    default:
        editor->Relayout();
        break;
    }
}

void TrackInspectorLink::AllNotesOff(Track* track) {
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->TrackAllNotesOff(track);
}

// Sends one channel message by the route of the track's instrument: plug-in, SoundFont synth or
// MIDI output. The low half of the status is the channel and the high half the kind, so 0xB3 is a
// control change on channel 3, counted from 0.
void TrackInspectorLink::SendToTrack(Track* track, uint8 status, uint8 data1, uint8 data2) {
    if (track == nullptr)
        return;
    const Instrument& instrument = track->GetInstrument();
    const int32 channel = status & 0x0F;
    const int32 kind = status & 0xF0;
    // Each route returns by itself, even when its engine is absent, so a plug-in or SoundFont
    // track does not fall through to a MIDI output. Program changes are not passed to plug-ins
    // here.
    if (VSTiInstance* instance = instrument.GetVSTi()) {
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine == nullptr)
            return;
        // Pitch bend joins two 7-bit halves, the low one first: data 0 and 64 make 0 + 64 * 128 =
        // 8192, the centre position.
        if (kind == 0xB0)
            engine->VstControlChange(instance, channel, data1, data2);
        else if (kind == 0xE0)
            engine->VstPitchBend(instance, channel, data1 | (data2 << 7));
        else if (kind == 0xD0)
            engine->VstChannelPressure(instance, channel, data1);
        return;
    }
    if (instrument.kind == Instrument::kSoundFont) {
        SF2Synth* synth = SF2Synth::Existing();
        if (synth == nullptr || instrument.sfont_id < 0)
            return;
        // A program change from here selects from bank 0, while SendProgram passes the
        // instrument's own bank.
        if (kind == 0xB0)
            synth->ControlChange(instrument.sfont_id, channel, data1, data2);
        else if (kind == 0xE0)
            synth->PitchBend(instrument.sfont_id, channel, data1 | (data2 << 7));
        else if (kind == 0xD0)
            synth->ChannelPressure(instrument.sfont_id, channel, data1);
        else if (kind == 0xC0)
            synth->ProgramSelect(instrument.sfont_id, data1, 0, channel);
        return;
    }
    RTMidiEngine* midi = ExistingMidiEngine();
    // When hosted, the program leaves the MIDI outputs alone.
    if (midi == nullptr || mEditor->IsHosted())
        return;
    const auto port = uint32(track->midiPort);
    // The two 0xFF bytes stand where SendProgram puts the bank numbers; MidiByte gives the same
    // value for a bank that is out of range.
    if (kind == 0xB0)
        midi->ControlChange(uint32(channel), data1, data2, port);
    else if (kind == 0xE0)
        midi->PitchBend(uint32(channel), uint32(data1 | (data2 << 7)), port);
    else if (kind == 0xD0)
        midi->ChannelPressure(channel, data1, int32(port));
    else if (kind == 0xC0)
        midi->SendProgramChange(uint8(channel), data1, 0xFF, 0xFF, port);
}

void TrackInspectorLink::SendProgram(Track* track, const Instrument& instrument) {
    // Tracks count channels from 1 and the engines from 0, so 1 becomes 0 and 16 becomes 15. The
    // mask keeps the result in range: a channel of 0 wraps to 15.
    const uint8 channel = uint8((track->GetMidiChannel() - 1) & 0x0F);
    // The track's present instrument chooses the route, while the program and bank come from the
    // instrument passed in.
    if (track->GetInstrument().kind == Instrument::kSoundFont) {
        if (SF2Synth* synth = SF2Synth::Existing(); synth != nullptr && instrument.sfont_id >= 0)
            synth->ProgramSelect(instrument.sfont_id, instrument.program, instrument.bank_msb, channel);
        return;
    }
    RTMidiEngine* midi = ExistingMidiEngine();
    if (midi != nullptr && !mEditor->IsHosted())
        midi->SendProgramChange(channel, MidiByte(instrument.program), MidiByte(instrument.bank_msb),
                                MidiByte(instrument.bank_lsb), uint32(track->midiPort));
}

int32 TrackInspectorLink::OpenMidiOutput(const char* name) {
    RTMidiEngine* midi = ExistingMidiEngine();
    return midi != nullptr ? int32(midi->OpenOutput(name)) : -1;
}

// The names are copied into strings because the device list goes away when the function returns.
// Without an engine the result is empty.
std::vector<std::string> TrackInspectorLink::MidiOutputNames() {
    std::vector<std::string> names;
    CxOwningList<MidiDeviceInfo> devices;
    if (RTMidiEngine* midi = ExistingMidiEngine()) {
        midi->ListOutputs(devices);
        for (int32 i = 0; i < devices.CountItems(); ++i)
            names.emplace_back(devices.ItemAt(i)->name.Text());
    }
    return names;
}

std::string TrackInspectorLink::DefaultMidiOutputName() {
    CxString name("None");
    if (RTMidiEngine* midi = ExistingMidiEngine())
        midi->DefaultOutputName(name);
    return name.Text();
}

// The phrase is copied out while the library is locked, since the record may be refilled as soon
// as the lock is released. When the result is false, out has not been touched.
bool TrackInspectorLink::SelectedPhrase(PhraseDefinition* out) {
    auto* browser = dynamic_cast<BrowserPanel*>(Context::Find("PhraseDB"));
    RecordListView* view = browser != nullptr ? browser->View() : nullptr;
    if (view == nullptr || view->db == nullptr)
        return false;
    // The browser's looper refills the shown records under the library's lock.
    CxAutoLock guard(view->db->lock.get());
    const PhraseDefinition* found =
        guard.IsLocked() ? PhraseDB::DefinitionOf(view->SelectedRecordAt(0)) : nullptr;
    if (found == nullptr)
        return false;
    out->Copy(*found);
    return true;
}

SongFragment* TrackInspectorLink::ActiveView() {
    SongEditor* view = Editor();
    return view != nullptr ? view->ActiveFragment() : nullptr;
}

// The track is passed by id because it may be deleted while the user is still choosing a file.
void TrackInspectorLink::ImportAudio(Track* track, int32 tick) {
    // The main window's own import asks for the file; the clip comes back through PlaceAudioFile.
    if (track != nullptr)
        mEditor->ImportAudioAt(track->GetId(), tick);
}

// The returned layer is what CloseVoicingEditor needs later to close this pop-up.
UILayer* TrackInspectorLink::OpenVoicingEditor(UIWindow* window, CxPoint at, const CxString& text,
                                               std::function<void()> closed,
                                               std::function<void(const CxString& voicing)> changed) {
    // The universal editor, with no chord: it edits the voicing text in place, below the point.
    return ShowVoicingInversionPopup(window, false, nullptr, nullptr, &text, at, 1, std::move(closed),
                                     std::move(changed));
}

// The window pointer may be stale, so it is only compared with the open windows and not used until
// it is found among them.
void TrackInspectorLink::CloseVoicingEditor(UIWindow* window, UILayer* layer) {
    // A window gone meanwhile took the editor with it.
    const std::vector<UIWindow*> windows = UIWindow::Windows();
    if (window != nullptr && std::find(windows.begin(), windows.end(), window) != windows.end())
        CloseVoicingInversionPopup(window, layer);
}

// Returns true once the clip has been posted, which does not yet mean that it was placed. The song
// and the page are checked first, so no file is loaded without a receiver for it.
bool TrackInspectorLink::PlaceAudioFile(const char* path, int32 trackId, int32 tick) {
    Song* song = mEditor->GetSong();
    Context* page = Context::Find("Track");
    if (path == nullptr || song == nullptr || page == nullptr)
        return false;
    // The tempo at the insertion point is used to load the clip; a tempo of zero or less is
    // replaced by 120. A non-zero result or an empty length rejects the file, and the unique
    // pointer then frees the clip.
    const float tempo = song->TempoAtTick(tick);
    auto clip = std::make_unique<PhraseDefinition>();
    if (clip->SetAudioFile(path, tempo > 0 ? tempo : 120) != 0 || clip->length <= 0)
        return false;
    // The page places it in its edit frame, as one step, when the track is still there.
    CxMessage loaded(TrackInspector::kAudioLoaded);
    // Ownership leaves with the message: after the release the receiver has to free the clip, also
    // when it finds the track gone.
    loaded.AddPointer("definition", clip.release());
    loaded.AddInt32("trackid", trackId);
    loaded.AddInt32("tick", tick);
    page->PostMessage(&loaded, true, 0);
    return true;
}

void TrackInspectorLink::OpenPluginEditor(Track* track) {
    VSTiInstance* instance = track != nullptr ? track->GetInstrument().GetVSTi() : nullptr;
    VSTiRoster* roster = VSTiRoster::Existing();
    if (instance == nullptr || roster == nullptr)
        return;
    // The track's name is handed over before the editor is asked to show, so it is there when the
    // posted request is carried out.
    roster->SetEditorTrack(instance, track->GetDisplayName().Text());
    roster->PostShowEditor(instance);
}

std::string TrackInspectorLink::PluginProgramName(Track* track) {
    VSTiInstance* instance = track != nullptr ? track->GetInstrument().GetVSTi() : nullptr;
    if (instance == nullptr)
        return "";
    // Bounded and terminated whatever the plug-in writes.
    char name[257] = {};
    // The plug-in is told the full 257 bytes and the last one is then overwritten, so at most 256
    // characters are returned.
    instance->GetProgramName(name, int32(sizeof(name)));
    name[sizeof(name) - 1] = '\0';
    return name;
}

// Without a playback control the result is false and both outputs keep their old contents.
bool TrackInspectorLink::TimelineRange(int32* from, int32* to) {
    PlaybackControl* playback = PlaybackControl::Get();
    return playback != nullptr && playback->Region(from, to);
}

UIView* TrackInspectorLink::BuildColorControl(Track* track) {
    auto* slider = new SliderControl(CxRect(0, 0, 160, 20), "trkcol", "Hue", "%.0f", 0, 255, "0", nullptr,
                                     "255", nullptr, 0);
    slider->SetSizeLimits(120, 400, 16, 30, -2, 0);
    slider->SetHelpText(
        "Set track color. The same color will be used\nfor the track notes unless a different\n"
        "color scheme is used (chord/scale/out-of-scale).");
    const uint32 color = track->GetColor();
    uint8 hue = 0, saturation = 0, value = 0;
    // Each cast keeps the lowest 8 bits, which drops the alpha: 0xFF336699 shifted by 16 gives
    // 0x33 for red. Only the hue reaches the slider, so the first change replaces the old
    // saturation and value with the fixed ones.
    RgbToHsv(uint8(color >> 16), uint8(color >> 8), uint8(color), hue, saturation, value);
    slider->SetValue(hue, SliderControl::kSilent);
    // The slider can outlive the track, so the callback keeps the id and looks the track up again
    // under the song lock at each event.
    const int32 id = track->GetId();
    ShellServices* editor = mEditor;
    TrackInspector* page = mPage;
    slider->SetCallback([editor, page, id](SliderControl* control, int32 event) {
        // Other events, such as those between press and release, leave the track and the history
        // alone.
        if (event != SliderControl::kEventPress && event != SliderControl::kEventRelease)
            return;
        Song* song = editor->LockCurrentSong();
        Track* shown = song != nullptr ? song->FindTrackById(id) : nullptr;
        if (shown == nullptr) {
            if (song != nullptr)
                ShellServices::UnlockSong(song);
            return;
        }
        uint8 red = 0, green = 0, blue = 0;
        HsvToRgb(uint8(std::clamp(int32(control->GetValue()), 0, 255)), kHueSaturation, kHueValue, red, green,
                 blue);
        // Packs the colour as opaque alpha, red, green and blue from the top down: 0xF5, 0xD0 and
        // 0xCE make 0xFFF5D0CE.
        shown->SetColor(0xFF000000u | (uint32(red) << 16) | (uint32(green) << 8) | blue);
        // The song is released before the history step and the event, so neither runs with this
        // lock held.
        ShellServices::UnlockSong(song);
        // The colour is saved with the composition: a press (or a wheel step) and a moved release each
        // leave a state of their own.
        editor->AddHistoryStep("Track color changed");
        page->RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
    });
    return slider;
}

// Changes reach the page as a message holding the track pointer and the lane's index, from which
// it can tell which lane moved. The slider starts at the lane's value at position 0, and a
// definition without a format shows whole numbers.
UIView* TrackInspectorLink::BuildLaneSlider(Track* track, int32 laneIndex, MidiControllerLane& lane) {
    CxMessage message(FourCC("mc!!"));
    message.AddPointer("track", track);
    message.AddInt32("midictrl", laneIndex);
    const ParameterDefinition& definition = lane.definition;
    CxString caption(definition.label.Text());
    caption += ":";
    auto* slider =
        new SliderControl(CxRect(0, 0, 160, 20), "uisc", caption.Text(),
                          definition.format.Length() > 0 ? definition.format.Text() : "%.0f",
                          definition.minimum, definition.maximum, definition.scaleTexts[0].Text(),
                          definition.scaleTexts[1].Text(), definition.scaleTexts[2].Text(), &message, 0);
    slider->SetSizeLimits(120, 400, 16, 30, -2, 0);
    slider->SetHelpText(definition.help.Text());
    slider->SetTarget(mPage);
    slider->SetValue(lane.GetValueAt(0), SliderControl::kSilent);
    return slider;
}

// The new link is not stored here because its constructor publishes it. A second call finds it and
// does nothing, so the first shell services given stay in use.
void InstallTrackInspector(ShellServices* editor) {
    if (TrackInspectorLink::Get() == nullptr)
        new TrackInspectorLink(editor);
}

// Without a link this deletes null, which has no effect, so it may be called twice.
void RemoveTrackInspector() {
    delete TrackInspectorLink::Get();
}
