#pragma once
// The one context named "songeditor" behind the song editor: it holds the view and the fragment it shows,
// keeps the chord tools' fifteen workspace options in its preferences, registers the song editor's theme
// colour roles, follows the transport's playhead and computes where the playhead stays when playback
// stops.

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Chord;
class ColorManager;
class Phrase;
class Song;
class SongEditor;
class SongFragment;
class Track;
class UIControl;
class UILayer;
class UIMenu;
class UIMenuItem;
class UIWindow;
class UIMenuSelector2;
class UIPopupField;
class UIView;
struct ChordSuggestionsData;
struct QuickSuggestionsData;

class SongEditorContext : public Context {
public:
    static constexpr int32 kColorRoleCount = 82;
    static constexpr int32 kWorkspaceOptionCount = 15;
    static constexpr uint32 kStopPositionCode = FourCC("Sto0");
    // Switches the view's editing mode ("mode" 0 to 4).
    static constexpr uint32 kEditModeChange = FourCC("EMch");
    // The idea tool's "Generate!": the composition's workflow generation.
    static constexpr uint32 kGenerate = FourCC("Gen!");

    explicit SongEditorContext(Context* parent);
    ~SongEditorContext() override;

    // Stores the song and its root as the fragment shown; refreshes the view when there is one.
    void SetSong(Song* newSong);
    Song* GetSong() const { return song; }
    // Null, or another view, first waits out the deliveries that use the one shown (see EditorUse).
    void SetEditorView(SongEditor* view);
    SongEditor* EditorView() const { return editorView.load(std::memory_order_acquire); }
    // The view's destructor: when it is the one shown, the context lets go of it and waits until no
    // delivery on another thread uses it any more. The view lock of its window must not be held then
    // (a window's teardown holds none, and refuses it to the deliveries).
    void DetachEditorView(SongEditor* view);

    // A delivery's hold on the view. Messages and events reach the context on whatever thread raises
    // them or runs the shared context looper, while the view goes on the thread that tears its window
    // down: a delivery uses the view only through a use, and the view's detaching waits for every use
    // on another thread to end. Empty once the view is detached (or while there is none).
    class EditorUse {
    public:
        explicit EditorUse(SongEditorContext& context);
        ~EditorUse();
        EditorUse(const EditorUse&) = delete;
        EditorUse& operator=(const EditorUse&) = delete;
        SongEditor* Get() const { return mEditor; }

    private:
        SongEditorContext& mContext;
        SongEditor* mEditor = nullptr;
    };

    // Registers the song editor's colour roles in the manager (a role that exists keeps its value).
    static void RegisterColorRoles(ColorManager& manager);
    // Where the playhead stays when playback stops at the tick: clamped to the song's length, then with
    // snapToBeat on floored or ceiled to the nearest beat, else only within 16 ticks of a beat.
    static int32 SnapStopPosition(int32 tick, int32 songLength, bool snapToBeat);
    // The transport's "PlayheadMoved": the view's playhead follows it.
    static void OnPlayheadMoved(void* cookie, Context* source, void* object, int32 state, CxMessage* data);

    int32 MessageReceived(CxMessage* message) override;
    // The codes that only ask the view to follow: 'GrpT', 'Upda', 'Upd2', 'Rege'; false for others.
    bool HandleFollowCode(SongEditor& editor, CxMessage* message);
    // The fragment shown changed (on the window's thread): a part or a line becomes the timeline range
    // and the transport plays the region; the whole composition disables both. Needs a "Timeline"
    // context for the range and a "Transport" context for the region play.
    void FollowShownFragment();
    // Records one undo step under the text as it stands (never a format).
    void RecordStep(const char* text) const;
    void GroupHistory(bool open) const {
        if (historyGroup)
            historyGroup(open);
    }
    // Runs the workflow generation on the shown composition (views locked), shows its problems, moves the
    // playhead to what it made and records "Idea generated".
    void GenerateIdea(SongEditor& editor);
    // Tells the user (the main window's alert).
    void Alert(const char* text) const;
    // A click on an empty lane moves the playhead there: the view, the transport, and the context's own
    // "TimelinePositionChanged" (its subscribers included) follow.
    void SetPlayheadFromLane(int32 tick, void* sender);

    // Edit kinds of the note and phrase editors' undo steps (0 "Notes created" ... 17 "MIDI file
    // dropped"); any other kind is "Note editing".
    static const char* EditStepName(int32 kind);
    void RecordEditUndoStep(int32 kind) const { RecordStep(EditStepName(kind)); }
    // The selected phrases of the song that are no linked copies, in track and then phrase order.
    void RebuildSelectedPhraseList();
    // Rebuild that list, then raise "PhraseSelectionChanged" or "TrackContentsChanged" (to this context
    // too) with the object and a 'data' message whose "editor" is the editing element (or null).
    void BroadcastPhraseSelectionChanged(void* object, void* editor);
    void BroadcastTrackContentsChanged(void* object, void* editor);

    int32 Option(int32 index) const {
        return index >= 0 && index < kWorkspaceOptionCount ? options[index] : 0;
    }
    static const char* OptionKey(int32 index);

    SongFragment* activeFragment = nullptr;
    // The target of the idea panels' variation parameter controls: one child context for the editor's
    // lifetime (the context tree deletes it), so no panel leaves one behind.
    Context* variationActions = nullptr;
    Song* song = nullptr;
    int32 allowret = 1;
    int32 expectm = 0;
    int32 options[kWorkspaceOptionCount] = {};
    // The circle-of-fifths pop-up's options among them: note naming, the two ring layouts, the colour
    // scheme and what a click does to the scale (0 only Ctrl or Alt, 1 the scale in force, 2 the
    // section's own).
    // The MIDI-keyboard pop-up's: move on to the next section when all keys are let go, and the possible
    // scales shown.
    static constexpr int32 kJumpToNextChord = 0;
    static constexpr int32 kShowPossibleScales = 1;
    static constexpr int32 kShowChordBuilderInCircle = 7;
    static constexpr int32 kCircleUseFlats = 10;
    static constexpr int32 kCircleShowParallelMinor = 11;
    static constexpr int32 kCircleShowMajorMinorRings = 12;
    static constexpr int32 kCircleColorScheme = 13;
    static constexpr int32 kCircleClickMode = 14;
    // The main window's history: one call per undo step, the text as it stands.
    std::function<void(const char* text)> recordStep;
    // Opens (true) and closes (false) a group of the main window's history: the steps recorded meanwhile
    // fold into the one recorded after the group closes.
    std::function<void(bool open)> historyGroup;
    std::function<void(const char* text)> alert;
    // An information line for the user (the main window's notice); nothing without it.
    std::function<void(const char* text)> inform;
    // A file panel over the main window (save or open, its title, the proposed name or null, its filter);
    // chosen is called with the path on the song editor window's press thread, under its view lock, only
    // when the user chose one. Without it nothing is asked.
    std::function<void(bool save, const char* title, const char* name, const char* filter,
                       std::function<void(const std::string& path)> chosen)>
        choosePath;
    // The timeline region the ruler draws; regionChanged hands it on after a drag (the transport plays it).
    bool regionEnabled = false;
    int32 regionStart = 0;
    int32 regionEnd = 0;
    std::function<void()> regionChanged;
    // The main player's range while the region is drawn (start to end) and at its release (the region
    // when region play is on, else the whole composition).
    std::function<void(int32 start, int32 end, bool released)> regionDragged;
    // The transport's playhead: live while dragging; without it the view keeps its own.
    std::function<void(int32 tick, bool live)> playheadSink;
    // The two timecode displays show the tick given (a note being dragged), or the playhead again for -1;
    // without it nothing is shown.
    std::function<void(int32 tick)> timecodeSink;
    void UpdateTimecode(int32 tick) const {
        if (timecodeSink)
            timecodeSink(tick);
    }
    // Whether the composition plays; without it the view takes it as stopped.
    std::function<bool()> playing;
    // Told the beats per bar of the shown section after every rebuild (the main window keeps its
    // bar-sized snap and grid one bar long).
    std::function<void(int32 beatsPerBar)> barLengthChanged;
    // Kept by RebuildSelectedPhraseList and the broadcasts; read by the selected-phrase commands.
    std::vector<Phrase*> selectedPhrases;
    // Opens a phrase of the track in the main phrase editor (with the section at its start) and shows
    // that tab.
    std::function<void(Phrase* phrase, Track* track, SongFragment* section)> openPhrase;
    // Whether the panel of the inspector the idea tool edits its possible phrases in ("IdeaPhraseGen") is
    // shown; without it, never.
    std::function<bool()> phraseInspectorShown;
    // The song editor's note commands while it edits notes; null while no note editor takes them.
    // The main window's Note inspector of the lanes: takes a lane's note selection ('Sel!') and its
    // pop-up request ('open'); false leaves the message to the context.
    std::function<bool(CxMessage* message)> laneNotes;
    // The chord selectors the master track's chord is handed to: each with its own bass setting (-1
    // none), its check box and the chord it is given.
    struct ChordSelectorLink {
        std::function<int16()> bass;
        std::function<void(bool on)> setChecked;
        std::function<void(const Chord& chord)> setChord;
        // Who registered it, so that it can take the link back.
        const void* owner = nullptr;
    };
    std::vector<ChordSelectorLink> chordSelectors;
    // Every sounding note of the composition off, and a phrase previewed on its track's instrument.
    std::function<void()> allNotesOff;
    std::function<void(Phrase* phrase, Track* track)> previewPhrase;
    // Whether the phrase browser previews its picks itself (then a replace it asks for is not previewed
    // here); without it, no.
    std::function<bool()> browserPreviews;
    Context* noteCommands = nullptr;
    // The view's own note commands (copy, cut, delete, deselect), made at the first call.
    Context* NoteCommands();
    // Copied notes go to the phrase clipboard through the hook; without it they are dropped.
    std::function<void(std::unique_ptr<Phrase> phrase)> notesCopied;
    // A copy of the clipboard's first phrase for a paste of notes; null when the clipboard is empty.
    std::function<std::unique_ptr<Phrase>()> notesToPaste;
    void TakeCopiedNotes(std::unique_ptr<Phrase> phrase);

    // The master track's chord pop-ups: the layer of the one opened last and of the chord entry menu
    // (each cleared when its layer closes), the last Quick Suggestions opening, and its chord buttons.
    UILayer* chordPopupLayer = nullptr;
    UILayer* chordEntryMenuLayer = nullptr;
    std::unique_ptr<QuickSuggestionsData> quickSuggestionsData;
    // The Chord Suggestions pop-up opened last: its layer (null while it is built and once it closed),
    // its panel and its block, kept until the next opening.
    UILayer* chordSuggestionsLayer = nullptr;
    UIView* chordSuggestionsPanel = nullptr;
    std::unique_ptr<ChordSuggestionsData> chordSuggestionsData;
    void ChordSuggestionsClosed(UILayer* layer);
    // Every chord button of the open Quick Suggestions pop-up (its views own them).
    std::vector<UIView*> quickSuggestionButtons;
    // The control row above the song editor (SongEditorTopBar.cpp): the group-track switch, the
    // editing-mode button and the snap, grid, preview, transpose and resize choices. Built once.
    UIView* BuildTopBar();
    // The side of the top bar's square buttons: 32, and two more for each step of a positive font size
    // delta.
    static float TopBarButtonSide();
    static void PreviewMenuChosen(UIPopupField* field, UIMenuItem* item);
    // The mode's name on the editing-mode button (2 and 3 share one; others change nothing); the phrase
    // choices show only in the phrase modes.
    void SetEditingModeImage(int32 mode);
    // Off switches the group track's button off as well as disabling it.
    void EnableGroupTrackButton(bool on);
    // The pop-up of the editing modes below the editing-mode button.
    void ShowEditingModePopup();
    void ToggleGroupTrack();
    // An item of that pop-up: the pop-up closes and the editor switches to the mode.
    void ChooseEditingMode(int32 mode);
    UIView* topBar = nullptr;
    UIControl* groupTrackButton = nullptr;
    UIControl* editingModeButton = nullptr;
    UIMenuSelector2* snapSelector = nullptr;
    UIMenuSelector2* gridSelector = nullptr;
    UIMenuSelector2* transposeSelector = nullptr;
    UIMenuSelector2* resizeSelector = nullptr;
    UIPopupField* previewField = nullptr;
    UIPopupField* noteMappingField = nullptr;
    // Empties the note inspector that shows the song editor's selected notes (after a note mapping choice).
    std::function<void()> clearNoteInspector;
    // Closes that inspector's panel when it is shown (leaving note editing).
    std::function<void()> closeNoteInspector;
    UIView* noteMappingBox = nullptr;
    // The idea tool's workflow choice, in the panel "hidea" while the tool is on.
    UIPopupField* workflowField = nullptr;
    void ShowIdeaPanel(bool shown);
    UIMenu* WorkflowMenu(Song* shownSong);
    void UpdateWorkflowLabel();
    UIView* transposeBox = nullptr;
    UIView* resizeBox = nullptr;
    // The captioned snap, grid and preview choices, hidden while the idea tool is on.
    UIView* snapBox = nullptr;
    UIView* gridBox = nullptr;
    UIView* previewBox = nullptr;
    UILayer* editingModePopup = nullptr;

    // The top bar's requests the main window carries out ("code": 'fil!' the file panel, 'Strc' the
    // structure page, 'Keys' editing help, 'Keyb' the shortcuts, 'db!P'... a browser), posted to this
    // context as kTopBarRequest so that a press finishes before the page opens. The keyboard's own 'fil!'
    // (fill the track) never comes this way. "buttons" are those of the press (1 primary, 2 secondary):
    // a browser opens on the left for the first, on the right for the second.
    static constexpr uint32 kTopBarRequest = FourCC("SEtb");
    static constexpr int32 kBrowserCount = 8;
    std::function<void(uint32 code, uint32 buttons)> topBarRequest;
    // The record count of a browser's library by browser order (phrases, rhythms, scales, chords,
    // progressions, variations, instruments, track templates); -1 while that browser does not exist.
    std::function<int32(int32 index)> browserRecordCount;
    static uint32 BrowserCode(int32 index);
    // The name of browser i's button in the main window's top bar, and the name of its context.
    static const char* BrowserButtonName(int32 index);
    static const char* BrowserContextName(int32 index);
    // The row of the eight browser buttons ("Browsers1"), each a switch captioned below and shown while
    // its bit of "db_display" is set; a press asks for its browser to open or close. Built once.
    UIView* BuildBrowserBar();
    // "BrowserOpened" and "BrowserClosed": the button of the browser (its context name) is on while it is
    // open.
    void ShowBrowserOpen(const char* browser, bool open);
    UIControl* browserButtons[kBrowserCount] = {};
    // Asks for the request on the window's looper (the context's own when there is no window).
    void PostTopBarRequest(uint32 code, uint32 buttons = 1);
    // The request that measures the window's smallest size again, and what posts it: the top bar shows or
    // hides controls, so its lines and its narrowest width change. Nothing is asked before the bar is in a
    // window.
    static constexpr uint32 kFitWindowRequest = FourCC("Fit!");
    void TopBarNeedsChanged();
    // Has the window's thread move an open chord pop-up to the section.
    static constexpr uint32 kFollowChordPopup = FourCC("SEcf");
    static void PostFollowChordPopup(UIWindow* window, SongEditorContext* context, SongFragment* section);
    // The browser menu below the browsers menu button: per browser an open button with its record count
    // and a toggle showing or hiding that browser's button (the "db_display" bits).
    void ShowBrowserMenu();
    void CloseBrowserMenu();
    void ToggleBrowserIcon(int32 index, bool on);
    // Shows the browser buttons below root whose bit is set in "db_display", hides the others.
    void ApplyBrowserIcons(UIView* root);
    UIControl* browsersMenuButton = nullptr;
    UIControl* fileButton = nullptr;
    UIControl* structureButton = nullptr;
    UIControl* editingHelpButton = nullptr;
    UIControl* shortcutsHelpButton = nullptr;
    UILayer* browserMenuPopup = nullptr;

    // The Quick Suggestions layer closed: its registrations and views are gone.
    void QuickSuggestionsClosed(UILayer* layer);

private:
    // The view's link to its deliveries: editorView changes under linkMutex; the threads of the uses
    // running (one entry per use).
    // Shows the view (null none) and waits until no use of the one before runs on another thread.
    void Relink(std::unique_lock<std::mutex>& guard, SongEditor* view);
    std::atomic<SongEditor*> editorView{nullptr};
    std::mutex linkMutex;
    std::condition_variable linkIdle;
    std::vector<std::thread::id> editorUsers;
    std::unique_ptr<Context> mNoteCommands;
};
