#pragma once
// TrackInspector: the "Track" inspector page. It shows one track of the current composition (Actions,
// Properties, Variations and Controllers tabs) and carries out every command of the 'trak' focus group:
// selection, header properties, instrument, channel and kind, the track list (add, remove, duplicate,
// cut, copy, paste, move), controller lanes and track variations, fills and magnets. A command names its
// track through the page's current track, else the song's selected track (the one with live MIDI input).
//
// Every edit of a track or of the track list runs in the edit frame (the main window's view lock, then
// the song lock), changes the model, raises its notification and records one history step, all through
// TrackInspectorHost: the main window's side, so the page reaches the composition and the engines without
// knowing the main window. Sources: TrackInspector.cpp (construction, dispatch, selection, header and
// sound commands), TrackInspectorLists.cpp (track list, lanes, variations, fills and magnets),
// TrackInspectorPage.cpp (filling the tabs for a track).

#include "App/Inspectors/UIInspector.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GeneratorDescriptor;
class InstrumentController;
struct Record2;
class Instrument;
class MidiControllerLane;
class PhraseDefinition;
class Song;
class SongFragment;
class Track;
class UILayer;
class UIListView;
class UIMenu;
class UIPopupField;
class UITextControlWin32;
class UIWindow;

class TrackInspectorHost {
public:
    virtual ~TrackInspectorHost() = default;
    // The current composition (null: none). LockSong takes the song lock and returns null when it is
    // restricted to another thread; each non-null result is matched by one UnlockSong.
    virtual Song* CurrentSong() = 0;
    virtual Song* LockSong() = 0;
    virtual void UnlockSong(Song* song) = 0;
    // The main window's view lock; false: the edit is skipped.
    virtual bool LockViews() = 0;
    virtual void UnlockViews() = 0;
    virtual void AddHistoryStep(const char* text) = 0;
    virtual void ShowAlert(const char* text) = 0;
    virtual void ShowInfoAlert(const char* text) = 0;
    virtual bool IsHosted() = 0;
    // The main window's integer preferences ("setGM", "new_defnewtrk", "genlength" ...).
    virtual int32 Preference(const char* key, int32 fallback) = 0;
    // The instrument a new MIDI track gets (null: the track's default).
    virtual const Instrument* NewTrackInstrument() { return nullptr; }
    // The song editor: refresh after a list change, scroll to a track's row, the zoom commands.
    virtual void RefreshSongEditor() {}
    virtual void ScrollToTrack(Track* track) { (void)track; }
    virtual void ZoomTracks(uint32 code, Track* track) {
        (void)code;
        (void)track;
    }
    // The phrase editor's instrument popup and the browsers follow a change of the track list.
    virtual void RefreshInstrumentMenus() {}
    // Sound: all notes off for a track; a short message on the track's instrument (VST instance,
    // SoundFont or MIDI output); the bank and program of an instrument on the track's channel.
    virtual void AllNotesOff(Track* track) { (void)track; }
    virtual void SendToTrack(Track* track, uint8 status, uint8 data1, uint8 data2) {
        (void)track;
        (void)status;
        (void)data1;
        (void)data2;
    }
    virtual void SendProgram(Track* track, const Instrument& instrument) {
        (void)track;
        (void)instrument;
    }
    // The MIDI output devices by name, and the one a track without its own device plays on.
    virtual std::vector<std::string> MidiOutputNames() { return {}; }
    virtual std::string DefaultMidiOutputName() { return "None"; }
    // A copy of the phrase selected first in the phrase browser; false when none is.
    virtual bool SelectedPhrase(PhraseDefinition* out) {
        (void)out;
        return false;
    }
    // The composition, part or line the song editor shows (null: none); read under the song lock.
    virtual SongFragment* ActiveView() { return nullptr; }
    // Opens the editor of the track's plug-in instrument, titled with the track's name.
    virtual void OpenPluginEditor(Track* track) { (void)track; }
    // The current program name of the track's plug-in instrument ("" when it gives none).
    virtual std::string PluginProgramName(Track* track) {
        (void)track;
        return "";
    }
    // The instrument browser selects a record just added to the instrument library.
    virtual void RevealInstrument(const Record2* record) { (void)record; }
    // The main window imports an audio file it asks for onto the track, from the tick.
    virtual void ImportAudio(Track* track, int32 tick) {
        (void)track;
        (void)tick;
    }
    // Opens a MIDI output by name; its index, or -1.
    virtual int32 OpenMidiOutput(const char* name) {
        (void)name;
        return -1;
    }
    // The chord voicing editor over the window, its pointer at the point, editing a copy of the voicing
    // text: changed runs with each new text, closed once it closes, however it closes. Its layer, or null
    // when it did not open. CloseVoicingEditor closes it while the window still has it.
    virtual UILayer* OpenVoicingEditor(UIWindow* window, CxPoint at, const CxString& text,
                                       std::function<void()> closed,
                                       std::function<void(const CxString& voicing)> changed) {
        (void)window;
        (void)at;
        (void)text;
        (void)closed;
        (void)changed;
        return nullptr;
    }
    virtual void CloseVoicingEditor(UIWindow* window, UILayer* layer) {
        (void)window;
        (void)layer;
    }
    // The fill range: the enabled timeline range, else the song editor's active view.
    virtual bool TimelineRange(int32* from, int32* to) {
        (void)from;
        (void)to;
        return false;
    }
    // The controls the main window owns (the colour and lane sliders): built by it, placed by the page.
    // Null: the row is left out.
    virtual UIView* BuildColorControl(Track* track) {
        (void)track;
        return nullptr;
    }
    virtual UIView* BuildLaneSlider(Track* track, int32 laneIndex, MidiControllerLane& lane) {
        (void)track;
        (void)laneIndex;
        (void)lane;
        return nullptr;
    }
};

class TrackInspector : public UIInspector {
public:
    // Tab kinds of the two list tabs.
    static constexpr int32 kKindVariations = 4;
    static constexpr int32 kKindControllers = 6;
    static constexpr uint32 kEvent = FourCC("Evnt");
    static constexpr uint32 kOpen = FourCC("open");
    static constexpr int32 kOpenPlacement = 25;
    static constexpr int32 kTemplateGroupSize = 512;
    // An audio clip loaded for a track: "definition" (a PhraseDefinition the page takes over), "trackid"
    // and "tick".
    static constexpr uint32 kAudioLoaded = FourCC("AuFi");
    // The instrument picker's notice: "instrument" (the track's, already loaded), "group", "preset".
    static constexpr uint32 kInstrumentChanged = FourCC("TRic");
    // The voicing editor's new text ("trackid", "voicing") and its closing ("trackid", "before").
    static constexpr uint32 kVoicingEdited = FourCC("TVed");
    static constexpr uint32 kVoicingClosed = FourCC("TVcl");

    TrackInspector(Context* parent, TrackInspectorHost* host);
    ~TrackInspector() override;

    int32 MessageReceived(CxMessage* message) override;
    void SetHost(TrackInspectorHost* host) { ReplaceHost(mHost, host); }

    // Makes the track current and fills both tabs (nothing when the window's views cannot be locked).
    void ShowTrack(Track* track);
    Track* CurrentTrack() const { return mTrack; }
    // The track a command acts on: the current one, else the song's selected track.
    Track* CommandTrack();

    UIView* PropertiesView() const { return mProperties; }
    // The instrument picker of the shown track (null without one).
    InstrumentController* InstrumentPicker() const { return mInstrumentPicker; }
    UIView* ActionsView() const { return mActions; }
    UIListView* VariationList() const { return mVariationList; }
    UIListView* ControllerList() const { return mControllerList; }
    UIControl* ListButton(bool variations, int32 which) const {
        return which >= 0 && which < 3 ? (variations ? mVariationButtons[which] : mControllerButtons[which])
                                       : nullptr;
    }
    UIPopupField* AddPopup(bool variations) const { return variations ? mVariationAdd : mControllerAdd; }
    UIControl* MoveButton(bool up) const { return up ? mMoveUp : mMoveDown; }
    const char* LastTemplateGroup() const { return mTemplateGroup.Text(); }
    // The template popups of the Actions tab (replace, add) and the templates chosen in them.
    UIPopupField* TemplatePopup(bool add) const { return mTemplatePopup[add ? 1 : 0]; }
    const Record2* ChosenTemplate(bool add) const;
    void ChooseTemplate(bool add, const Record2* record);
    // The inline "Save Track Template" form (null while it is not shown).
    UIView* TemplateForm() const { return mTemplateForm; }
    // Keeps at most 511 bytes, cut on a character boundary.
    void SetLastTemplateGroup(const char* text);

    // The lanes and variations of the track the lists show, with their buttons' states.
    void RebuildLists();
    // Enables Remove, Up and Down from the lists' selections.
    void UpdateVariationButtons();
    void UpdateControllerButtons();
    // A choice from the voicing popup's menu ("CVUseMaster", "CVOverride", "CVNone", "CVGuitar",
    // "CVEdit" or a preset voicing).
    void ChooseVoicing(UIPopupField* popup, const std::string& value);
    // The main window's current lane and variation (set when one is added or moved).
    MidiControllerLane* currentLane = nullptr;
    GeneratorDescriptor* currentVariation = nullptr;

private:
    bool InSong(const Track* track);
    void Raise(const char* name, const char* detail, Track* track, bool self);
    void Select(Track* track);
    void HandleEvent(CxMessage* message);
    void RebuildActions();
    void RebuildProperties();
    void BuildListTab(bool variations);
    // The edit frame around a list edit: view lock, then song lock; false when either is refused.
    bool EnterEditFrame(Song** song);
    void LeaveEditFrame(Song* song);
    // The edit frame for a scope: a command writes the track the window paints and the player renders
    // only while it is held.
    class EditFrame {
    public:
        explicit EditFrame(TrackInspector& page) : mPage(page) { mHeld = page.EnterEditFrame(&mSong); }
        ~EditFrame() {
            if (mHeld)
                mPage.LeaveEditFrame(mSong);
        }
        EditFrame(const EditFrame&) = delete;
        EditFrame& operator=(const EditFrame&) = delete;
        bool Held() const { return mHeld; }

    private:
        TrackInspector& mPage;
        Song* mSong = nullptr;
        bool mHeld = false;
    };
    // The common end of a list edit naming the track to select.
    void FinishListEdit(Track* selected);

    int32 ChooseInstrument(CxMessage* message, Track* track);
    // The library instrument bound to the track: a MIDI instrument keeps the track's channel, a saved
    // plug-in state brings its own.
    void LoadTrackInstrument(Track* track, const ::Instrument& chosen);
    // What follows a new instrument: the step, the program sent, the kind and drum map, the notices.
    void InstrumentChanged(Track* track, const ::Instrument& chosen);
    // The kind, drum map and voicing the instrument asks of the track; true when its structure changed.
    bool TakeInstrumentsKind(Track* track, const ::Instrument& chosen);
    // The picker of the track's instrument, loading through the edit frame.
    InstrumentController* BuildInstrumentPicker(Track* track);
    int32 Channel(CxMessage* message, Track* track);
    int32 Kind(CxMessage* message, Track* track);
    void ShowDrumMapTip();
    void SetDrumMapNamed(Track* track, const char* name);
    void FillVoicingMenu(UIMenu* menu, UIPopupField* popup);
    // "Edit Voicing...": the chord voicing editor below the voicing popup, editing the track's voicing
    // text; each change and its closing are handled on the page's looper, for the track still in the song.
    void OpenVoicingEditor(UIPopupField* popup, Track* track);
    // The editor's text written to the track (edited), or the editor closed (the step when the text
    // changed since it opened): the track re-rendered and the popup showing the voicing's name.
    void VoicingEdited(CxMessage* message, bool closed);
    // The editor of a track that left the song closes (its answer would find nothing to edit).
    void CloseVoicingEditorOfGoneTrack();
    // 'VSTa': asks for a name below the page's Save button, then keeps the plug-in's state as a new
    // instrument of the library; false when nothing was saved.
    void AskPluginStateName(Track* track);
    bool SavePluginState(int32 trackId, const char* name);
    // "Device:": the default output, then each device, the track's marked; "<none>" and disabled without.
    UIPopupField* MidiOutputPopup(const Track& track);

    int32 ListCommand(uint32 code, CxMessage* message, Track* track);
    int32 LaneCommand(uint32 code, CxMessage* message, Track* track);
    int32 VariationCommand(uint32 code, CxMessage* message, Track* track);
    int32 FillCommand(uint32 code, CxMessage* message, Track* track);
    // The range a generator or phrase fill covers and the information text telling it; false when empty.
    bool FillRange(Song* song, Track* track, int32* from, int32* to, std::string* info);
    // Copies of the template laid over the range in the edit frame, told, recorded and broadcast.
    void FillWith(Track* track, const PhraseDefinition& definition, bool ghosts, const std::string& step);
    // The phrase the "Fill With" button lays: the browser's selection, else a chord generator, else any.
    bool BrowserFillPhrase(PhraseDefinition* out);
    int32 TemplateCommand(uint32 code, CxMessage* message, Track* track);
    UIMenu* TemplateMenu(bool add);
    // The controller set (0), articulation set (1) or default articulation (2) menu of the track.
    UIMenu* ArticulationMenu(const Track* track, int32 which);
    // The articulation set popup (withSets) and the default articulation popup filled again.
    void RefillArticulationPopups(const Track* track, bool withSets);
    int32 ArticulationCommand(uint32 code, CxMessage* message, Track* track);
    void ShowTemplateForm(Track* track);
    // Puts the form among the actions, under the button that asks for it.
    void PlaceTemplateForm(UIView* form);
    // Both template menus made anew from the library.
    void RefreshTemplateMenus();
    void HideTemplateForm();
    void AddMidiTrack(CxMessage* message);
    template <typename T> void DeleteUnderSongLock(std::unique_ptr<T> object);

    TrackInspectorHost* mHost = nullptr;
    // Set on the window's looper, read by the commands that reach the inspector on the shared context's.
    std::atomic<Track*> mTrack{nullptr};
    CxString mTemplateGroup;
    UIView* mProperties = nullptr;
    UIView* mActions = nullptr;
    UIListView* mVariationList = nullptr;
    UIListView* mControllerList = nullptr;
    UIControl* mVariationButtons[3] = {};
    UIControl* mControllerButtons[3] = {};
    UIPopupField* mVariationAdd = nullptr;
    UIPopupField* mControllerAdd = nullptr;
    UIControl* mMoveUp = nullptr;
    UIControl* mMoveDown = nullptr;
    UIPopupField* mMagnet = nullptr;
    UIPopupField* mTemplatePopup[2] = {};
    const Record2* mTemplateChoice[2] = {};
    UIView* mTemplateForm = nullptr;
    UIPopupField* mDrumMap = nullptr;
    InstrumentController* mInstrumentPicker = nullptr;
    UIControl* mPercussion = nullptr;
    UITextControlWin32* mName = nullptr;
    int32 mVoicingTrackId = -1;
    UIWindow* mVoicingWindow = nullptr;
    UILayer* mVoicingLayer = nullptr;
    // What the voicing editor's callbacks reach the page by: null once the page goes.
    struct PageToken {
        std::mutex mutex;
        TrackInspector* page = nullptr;
    };
    std::shared_ptr<PageToken> mToken = std::make_shared<PageToken>();
};

// Gives a track the user adds its defaults: with "setGM" the General MIDI controller set (also whenever a
// volume or pan lane is added), then the lanes, "Transpose" and the "Expression" slider of the model.
void ApplyInspectorTrackDefaults(Track& track, int32 setGM);
// The voicing popup's text: the master's, the mode's, or the name of the track's own voicing.
std::string TrackVoicingText(const Track& track);
// Makes the instrument library and the plug-in roster the instrument pickers' catalog, unless one is
// installed already; the track page's constructor calls it.
void InstallLibraryInstrumentCatalog();
// "%03d: %s" of the General MIDI program 1..128, or "".
std::string GeneralMidiProgramText(int32 program);
