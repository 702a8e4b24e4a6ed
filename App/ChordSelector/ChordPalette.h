#pragma once
// ChordPalette: the chord selector, the context "chordpalette" the main window creates once, with its
// window "chordpalette" ("Chord Selector"). A chord chosen there becomes, by the mode, the chord of the
// master-track section being edited (with a history step), a chord of the progression being built, or
// only a preview. It follows the song's selected chord section and takes chords played on a MIDI
// keyboard.
//
// One thread owns the selector's state: the window's looper. Context events, open requests, MIDI input
// and the buttons' clicks are posted to it and handled there; views change under the window's view lock.
// A chord applied to the song is written with the main window's view lock and then the song lock held,
// and never while the selector's own view lock is held.
//
// Source files of this class: ChordPalette.cpp (context, messages, applying, MIDI), ChordPaletteWindow.cpp
// (window, tabs, relayout), ChordListTab.cpp (the Chord List tab), ProgressionStrip.cpp (the strip),
// ProgressionPreview.cpp (the strip's preview).

#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/PaletteGrid.h"
#include "App/MusicControls/UIChordController.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Midi/MidiChordInputListener.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CxMessage;
class RTMidiEngine;
class Song;
class SongFragment;
class UIChordButton;
class UICircleOfFifth;
class UIControl;
class UITabView;
class UIView;
class UIWindow;

// What the selector asks of the main window.
struct ChordPaletteHost {
    // The main window, whose view lock guards the edit frame; null when there is none.
    std::function<UIWindow*()> mainWindow;
    // The current composition with its song lock taken (null when none), and its release.
    std::function<Song*()> lockSong;
    std::function<void(Song*)> unlockSong;
    std::function<void(const char* text)> addHistoryStep;
    // The program's key handling, for keys pressed while the selector has the focus.
    std::function<void(int32 key, int32 modifiers, int32 character)> routeKey;
    // Shows a message to the user without waiting for them.
    std::function<void(const char* text)> alert;
    // The small input panel with "OK" and "Cancel" (the chord name entry).
    ChordButtonGroup::UserInput userInput;
    // The generator parameters' 'MO!!' and 'MOM!' for controls in the given window.
    std::function<bool(UIWindow* window, CxMessage* message)> generatorMenu;
    // "use_chords_with_relative_notes": the "Relative Chords" tab is offered.
    std::function<bool()> relativeChords;
    // "allow_displaying_two_note_chords"
    std::function<bool()> twoNoteChords;
    // The embedded voicing and inversion editor for a chord and scale, reporting each voicing chosen in it
    // (called under the selector window's view lock; the report comes on that window's press thread).
    std::function<UIView*(const Chord& chord, const Scale* scale,
                          std::function<void(const CxString& voicing)> changed)>
        voicingEditor;
    // Whether the phrase browser's one-click preview is on.
    std::function<bool()> phrasePreview;
    // The progression preview's composition for the chord buttons' preview flags (the caller owns it); null
    // when previews are off or there is nothing to play.
    std::function<Song*(uint32 flags, const ChordProgression& progression, const Scale& scale)>
        buildProgressionPreview;
    // The master-track commands "Select Previous Chord" ('prvC') and "Select Next Chord" ('nexC'), carried
    // out by the main window after the caller returns.
    std::function<void(uint32 code)> masterTrackCommand;
    // A song position as the main window's first timecode display shows it (the song is locked).
    std::function<std::string(const Song* song, int32 tick)> positionText;
    RTMidiEngine* midi = nullptr;
};

class ChordPalette : public Context {
public:
    // Modes.
    static constexpr int32 kForMasterTrack = 0;
    static constexpr int32 kForProgression = 1;
    static constexpr int32 kForPreview = 3;
    // Tabs.
    static constexpr int32 kChordListTab = 0;
    static constexpr int32 kPaletteTab = 1;
    static constexpr int32 kScaleDegreesTab = 2;
    static constexpr int32 kCircleTab = 3;
    static constexpr int32 kBuilderTab = 4;
    static constexpr int32 kRelativeTab = 5;
    static constexpr int32 kTabCount = 6;

    // Window messages.
    static constexpr uint32 kOpenForFragment = FourCC("ModF");
    static constexpr uint32 kOpenForProgression = FourCC("ModP");
    static constexpr uint32 kOpenForPhraseEditor = FourCC("ModE");
    static constexpr uint32 kOpenForPreview = FourCC("ModV");
    static constexpr uint32 kCloseButton = FourCC("Clo!");
    static constexpr uint32 kEvent = FourCC("CPev");
    static constexpr uint32 kPick = FourCC("Pick");
    static constexpr uint32 kMidiNotes = FourCC("Mhld");
    static constexpr uint32 kModeTab = FourCC("MoTb");
    static constexpr uint32 kMainTab = FourCC("MaTb");
    static constexpr uint32 kFilter = FourCC("LFlt");
    static constexpr uint32 kFilterKeys = FourCC("LFky");
    static constexpr uint32 kShow = FourCC("Show");
    static constexpr uint32 kInsert = FourCC("Inse");
    static constexpr uint32 kStripPick = FourCC("StPk");
    static constexpr uint32 kStripLengths = FourCC("StLn");
    static constexpr uint32 kStripDelete = FourCC("StDl");
    // A tab's scale picker chose ("name", "base"); a builder interval toggled ("interval", "value").
    static constexpr uint32 kTabScale = FourCC("TbSc");
    // Generator parameter sliders and menus ('MO!!', 'MOM!'), and what a chord picker in the window asks of
    // the main window ('MREC', 'Chdb'), which it is handed on to.
    static constexpr uint32 kGeneratorValue = FourCC("MO!!");
    static constexpr uint32 kGeneratorChoice = FourCC("MOM!");
    static constexpr uint32 kRecordRequest = UIChordController::kRecordRequest;
    static constexpr uint32 kRevealChord = UIChordController::kRevealChord;
    // The builder's chord picker: its change, and its preview for the main window.
    static constexpr uint32 kBuilderChord = FourCC("BdCC");
    // A chord handed over by the song editor ("chord").
    static constexpr uint32 kGivenChord = FourCC("GvCh");
    static constexpr uint32 kPreviewChord = FourCC("prCh");
    static constexpr uint32 kBuilderInterval = FourCC("BdIv");
    // A voicing chosen in the Builder tab's voicing editor ("voicing").
    static constexpr uint32 kBuilderVoicing = FourCC("BdVo");
    // A chord name typed on a strip chord ("index", "chord").
    static constexpr uint32 kStripName = FourCC("StNa");
    // An insert button's click and the end of its permanent insertion point.
    static constexpr uint32 kInsertNow = FourCC("InsN");
    static constexpr uint32 kInsertOff = FourCC("InsO");
    static constexpr uint32 kInsertHint = FourCC("InsH");
    // The strip's buttons: reset, its "do not ask" box, save ("group", "name"), the naming scheme.
    static constexpr uint32 kStripReset = FourCC("StRs");
    static constexpr uint32 kStripResetAsk = FourCC("StRa");
    static constexpr uint32 kStripSave = FourCC("StSv");
    static constexpr uint32 kNamingScheme = FourCC("StNm");
    // The strip's "Preview" and "LOOP" ("value").
    static constexpr uint32 kStripPreview = FourCC("StPv");
    // Preview mode's source choice ("value").
    static constexpr uint32 kPreviewSource = FourCC("PvSr");
    static constexpr uint32 kStripLoop = FourCC("StLp");
    // A dragged progression: its own copy under "chordprogression" (AddProgression).
    static constexpr uint32 kDragProgression = FourCC("DRpr");
    static constexpr uint32 kOption = FourCC("Optn");
    static constexpr uint32 kGenerate = FourCC("PRge");
    static constexpr uint32 kPreviewProgression = FourCC("PRpr");
    static constexpr uint32 kGenerateAndPreview = FourCC("PRgp");
    // The generate dialog: opening it, an option changed in it ("key", "value"), its "OK".
    static constexpr uint32 kGenerateDialog = FourCC("GDlg");
    static constexpr uint32 kGenerateOption = FourCC("GOpt");
    static constexpr uint32 kGenerateOk = FourCC("GOk!");
    static constexpr int32 kMaxDialogChords = 30;
    // The Circle Of Fifths tab: a sector clicked ("chord", "scale", "modifiers", "buttons"), the mouse let
    // go over the circle, and an option changed ("option" one of kCircle..., "value").
    static constexpr uint32 kCirclePick = FourCC("C5pk");
    static constexpr uint32 kCircleRelease = FourCC("C5up");
    static constexpr uint32 kCircleOption = FourCC("C5op");
    static constexpr int32 kCircleRoot = 0;
    static constexpr int32 kCircleMode = 1;
    static constexpr int32 kCircleFlats = 2;
    static constexpr int32 kCircleParallelMinor = 3;
    static constexpr int32 kCircleRings = 4;
    static constexpr int32 kCircleColors = 5;
    static constexpr int32 kCircleScaleOption = 6;
    // The Palette tab: an option ("option" one of kPalette..., "value", "index"), a scale picked ("index",
    // "scale"), the Layout menu's limits ("cnt") and a rule set chosen ("rulename").
    static constexpr uint32 kPaletteOption = FourCC("PaOp");
    static constexpr uint32 kPaletteScalePicked = FourCC("PaSc");
    static constexpr uint32 kPaletteMaxColumns = FourCC("MxCo");
    static constexpr uint32 kPaletteMaxRows = FourCC("MxRo");
    static constexpr uint32 kPaletteRules = FourCC("crul");
    static constexpr int32 kPaletteScaleToggle = 0;
    static constexpr int32 kPaletteNote = 1;
    static constexpr int32 kPaletteLock = 2;
    static constexpr int32 kPaletteReferenceScale = 3;
    static constexpr int32 kPaletteNaming = 4;
    static constexpr int32 kPaletteSmallButtons = 5;
    static constexpr int32 kPaletteShowAll = 6;
    // The Scale Degrees tab: the naming scheme ("value") or a row's check box ("value" its bit).
    static constexpr uint32 kDegreesOption = FourCC("DgOp");
    static constexpr int32 kDegreesNaming = 0;
    static constexpr int32 kDegreesRow = 1;
    static constexpr const char* kRootAlwaysOn =
        "The root note must always be turned on.\nUsing rootless chords is possible by editing the voicing.";

    // What a Chord List click chose.
    static constexpr int32 kPickRoot = 0;
    static constexpr int32 kPickBass = 1;
    static constexpr int32 kPickType = 2;

    static constexpr const char* kChangedStep = "Chord changed to '%s'";
    static constexpr const char* kNoStartChord =
        "Rule did not provide starting chord.\nSolution: fix the rule.";
    static constexpr const char* kNoRuleSet = "Could not find rule set.";
    static constexpr const char* kNothingToDrag = "Nothing to drag,\nEmpty progression.";
    static constexpr const char* kProgressionExists = "Progression exists";
    static constexpr const char* kNoSectionText = "Select a chord on the master track.";
    static constexpr uint32 kPreviousChord = FourCC("prvC");
    static constexpr uint32 kNextChord = FourCC("nexC");
    // The save field's stand-in for a name made of the chords.
    static constexpr const char* kChordListName = "{list of chords}";

    // One record of the Palette tab's tree: the root, a note row, a note label, a category or a chord.
    struct PaletteItem {
        PaletteItem(int32 itemKind, int32 itemLevel, int16 pc);
        // -1 a container (root, note row, category), 0 a note label, 5 a chord.
        int32 kind = -1;
        int32 level = 0;
        int16 pitchClass = 0;
        // A category's first chord in the overflow menu; 0 when all fit.
        int32 overflowIndex = 0;
        std::vector<PaletteItem*> children;
        Chord chord;
        UIChordButton* button = nullptr;
    };

    ChordPalette(Context* parent, ChordPaletteHost host);
    ~ChordPalette() override;

    // The one selector of the process, or null.
    static ChordPalette* Instance();

    int32 MessageReceived(CxMessage* message) override;

    // Open requests, from any thread: posted to the selector's window. Without force open a request made
    // while the window is hidden changes the selector's state without showing it.
    void Open(SongFragment* fragment, bool forceOpen, CxPoint position);
    // For the phrase editor: preview mode playing the edited phrase, with the editor's scale and chord
    // (each may be null; both are copied into the request).
    void OpenForPhraseEditor(const Scale* scale, const Chord* chord, bool forceOpen, CxPoint position);
    // The progression is copied into the request; the caller keeps its own.
    void OpenForProgression(const ChordProgression* progression, const char* group, bool forceOpen,
                            CxPoint position);
    // Preview mode for a target (kPreviewPhraseEditor, kPreviewSelectedPhrase, kPreviewBrowserPhrase; any
    // other keeps the last one), from any thread: chords chosen then only preview it. Shows the window.
    void OpenForPreview(int32 target);
    // The song editor hands the selector a chord (any thread): posted, it becomes the current chord on
    // the selector's looper.
    void GiveChord(const Chord& given);
    // The current chord's bass as last laid out, readable from any thread.
    int16 OwnBass() const { return mOwnBass.load(); }
    static constexpr int32 kPreviewPhraseEditor = 2;
    static constexpr int32 kPreviewSelectedPhrase = 3;
    static constexpr int32 kPreviewBrowserPhrase = 5;
    // What a preview plays in preview mode, and the preview flags held before preview mode replaced the
    // source bits.
    int32 PreviewKind() const { return previewKind.load(); }
    uint32 SavedPreviewFlags() const { return savedPreviewFlags; }
    uint32 PreviewFlags() const { return settings.previewFlags; }
    // Shows the window (the main window's 'PAL!').
    void ShowWindow();
    void HideWindow();
    // The fragment of the last open request.
    SongFragment* LastFragment() const { return mLastFragment.load(); }
    // The progression group the save pop-ups offer (the strip's and the master track's), from any thread:
    // the master-track inspector reads and sets it on its own looper.
    CxString ProgressionGroup() const;
    void SetProgressionGroup(const char* group);

    // The MIDI keyboard's input (held notes posted to the window's looper as kMidiNotes).
    MidiChordInputListener* MidiInput() const { return mMidiInput.get(); }

    UIWindow* Window() const { return mWindow; }
    // State, owned by the window's looper: read it from other threads only while the looper is idle.
    int32 Mode() const { return mode; }
    int32 Tab() const { return tab; }
    const Chord& CurrentChord() const { return chord; }
    const Scale& CurrentScale() const { return scale; }
    // The rule set of the suggestion colours and the generator (selector's thread).
    const ChordProgressionRule& Rules() const { return rules; }
    SongFragment* EditedFragment() const { return mEdited; }
    int32 HeldNoteCount() const { return heldNoteCount; }
    ChordButtonSettings& Settings() { return settings; }
    const ChordProgression& Progression() const { return progression; }
    ChordButtonGroup& RootGroup() { return tabGroup; }
    ChordButtonGroup& BassGroup() { return tabGroup2; }
    ChordButtonGroup& ListGroup() { return chordGroupsGroup; }
    ChordButtonGroup& StripGroup() { return stripGroup; }
    CxRect WindowSize(int32 forTab) const { return windowSizes[forTab & 7]; }
    // The audio engine's key of the progression preview's player.
    uint64 PreviewKey() const { return uint64(reinterpret_cast<uintptr_t>(&mPreviewKey)); }
    // Whether a progression preview player plays (takes the engine lock).
    bool ProgressionPreviewPlaying() const;

    // The chords the Chord List shows on a root: the library's chords (in the scale when filtered),
    // ordered by complexity with ties in library order, and with the note filter only those sounding
    // every note of the mask.
    static void ListChords(const Scale* filter, int16 root, uint16 noteMask, bool noteFilter,
                           const Scale& scale, std::vector<Chord>& out);
    // A stored window size worth restoring: finite, positive and no larger than a screen could hold.
    static bool IsUsableSize(const CxRect& rect);

    // Preferences of the Chord List.
    int32 listConstrain = 1;
    int32 listConstrainNotes = 0;
    int16 listConstrainNoteMask = 0;
    int32 lastChordCount = 4;
    float lastChordDiversity = 0.5f;
    int32 lastAllowReturn = 1;
    int32 lastBorrowedCount = 0;
    int32 lastBorrowedDegrees = 127;
    CxString lastRuleSet;
    int32 loopProgression = 0;
    int32 doNotAskReset = 0;
    // Preferences of the Palette and Scale Degrees tabs.
    int32 showAll = 2;
    int32 layoutMaxColumns = 10;
    int32 layoutMaxRowsPerBox = 4;
    int32 useSmallChordButtons = 0;
    int32 degreesUseUniversal = 1;
    int32 degreesShown = 3;
    // Preferences of the Circle Of Fifths tab.
    int32 co5thShowFlats = 1;
    int32 co5thShowParallelMinor = 1;
    int32 co5thShowMajorMinorRings = 0;
    int32 co5thColorScheme = 1;
    // 1 every click sets the scale, 0 only a Ctrl- or Alt-click, anything else never.
    int32 co5thSetScaleOption = 1;

private:
    static bool WindowHook(void* cookie, CxMessage* message);
    static bool OnWindowQuit(void* cookie, CxMessage* message);
    static void OnModeTab(UITabView* view, int32 index);
    static void OnMainTab(UITabView* view, int32 index);

    void BuildWindow();
    void HandleWindowMessage(CxMessage* message);
    // withObject: the event names an object (a phrase selected, not the selection emptied).
    void HandleEvent(const char* name, bool withObject);
    void HandleOpenForFragment(CxMessage* message);
    void HandleOpenForProgression(CxMessage* message);
    void HandleMidiNotes(CxMessage* message);
    void HandlePick(CxMessage* message);
    void SwitchMainTab(int32 newTab);
    void RefreshAfterNewChord();
    void StoreWindowSize();
    bool FragmentInSong(SongFragment* fragment);

    // Applies the current chord as the mode says.
    void ApplyChord();
    void ApplyToFragment();
    // The current chord goes into the progression at the place (0 before the first chord).
    void InsertIntoProgression(int32 index);
    // Removes the strip chords at those indices (any order, repeats ignored) from the progression.
    void DeleteFromStrip(std::vector<int32> indices);
    Chord ChordForStrip() const;
    void InsertChord(const Chord& placed, int32 at);
    void ApplyToProgression();
    // A new progression drawn from the stored rule set (or the song's), keeping the old chords' lengths.
    // The quick generation first fills an empty rule set name from the song.
    void GenerateProgression(bool quick);
    // The "Generate..." press (mouse worker): the dialog for a primary click, else a quick generation.
    void OnGenerateButton(UIControl* button);
    void OpenGenerateDialog();
    void HandleGenerateOption(CxMessage* message);
    // The rule set name of the song's root fragment ("" without a song).
    CxString SongRuleSetName();

    void Relayout();
    void BuildChordListTab();
    // The other tabs (ChordTabs.cpp), into content under the view lock Relayout holds.
    void BuildOtherTab();
    void BuildPaletteTab();
    void BuildScaleDegreesTab();
    void BuildRelativeChordsTab();
    void BuildBuilderTab();
    void BuildCircleOfFifthsTab();
    void OnBuilderInterval(int32 interval, bool on);
    static bool IsBuilderOffset(int32 offset);
    void BuildDegreeChordRows();
    void OnDegreesOption(int32 option, int32 value);
    Chord InDegreesNotation(const Chord& source) const;
    // The Palette tab (PaletteTab.cpp).
    void CollectPaletteTree();
    PaletteGrid PaletteGridSizes() const;
    UIView* PaletteOptionsRow();
    UIView* PaletteSecondRow();
    UIView* PaletteLayoutControls();
    UIView* PaletteGridView(const PaletteGrid& grid);
    void RefreshPaletteLocked(bool afterBuild);
    void OnPaletteOption(int32 option, int32 value, int32 index);
    void ConvertPaletteNaming();
    bool HandlePaletteMessage(CxMessage* message);
    // The tabs' own messages (ChordTabs.cpp); false for any other.
    bool HandleTabMessage(CxMessage* message);
    void OnCirclePick(CxMessage* message);
    void OnCircleOption(int32 option, int32 value, uint32 modifiers);
    // The clicked ring's scale into the edited section (Alt alone: the section's own scale).
    void WriteCircleScale(const Scale& picked, uint32 modifiers);
    UIView* TabChordButton(const Chord& shown, uint32 style, ChordButtonGroup& group, int32 kind);
    UIView* TabOptions(bool withScale);
    // A compact scale picker of the selector's scale whose pick the looper applies (kTabScale).
    UIView* TabScalePicker(uint32 changeCode, uint32 previewCode);
    // The Chord List's note filter: its pop-up keyboard, and the keys it set ("mask").
    void OpenNoteFilterKeyboard(UIView* small, int32 keySize);
    void OnNoteFilterKeys(int32 mask);
    // The chord button options a tab offers (colours, previews, MIDI input), reporting to the looper.
    // The chord button options field: colours, previews and MIDI input, and colouring by suggestions when
    // asked (only the palette has a rule set for them).
    UIView* ButtonOptions(bool withSuggestions = false);
    void FillChordList();
    void RefreshListButtons();
    // The Scale Degrees tab's bass buttons after a chord click: the current chord over each one's note.
    void RetargetDegreeBassButtons();
    // The chord written as like is: in scale degrees or in letters, through the selector's scale.
    Chord InNotationOf(const Chord& shown, const Chord& like) const;
    void SetMode(int32 newMode);
    void BuildStrip();
    // The "For Master Track" line: where the edited section starts ("" when it left the song, which
    // forgets it), and its row.
    std::string EditedSectionPosition();
    UIView* MasterTrackLine(const std::string& position);
    UIView* BuildStripButtons();
    // On the mouse worker, from the "Drag!" press.
    void DragProgression(UIWindow* window);
    void ResetProgression();
    void ConvertChordNaming(int32 scheme);
    // Stores the progression in the library under the name ("{list of chords}": its chords' names);
    // asks before replacing one of that name in the group.
    void SaveProgression(const char* group, const char* name);
    void PostPick(int32 kind, UIChordButton* button);
    // "Preview": stops a playing progression preview, else plays the progression once or looping, with a
    // follower marking the chord that sounds.
    void OnStripPreview();
    // Stops the progression preview; true when one played.
    bool StopProgressionPreview();
    void SetPreviewValue(int32 value);
    // On the preview counter's thread after a player ended: an ended preview lets "Preview" go.
    void OnPreviewEnded();
    // On a thread of its own while the preview plays: the sounding chord's button is marked.
    // unit: the ticks of one chord without a length of its own.
    void FollowPreview(uint64 key, int32 unit, std::vector<int32> lengths);
    void EndFollower();
    // Adds the child to a windowed parent, or deletes it when the window refuses (it is quitting).
    static UIView* Adopt(UIView* parent, UIView* child);
    // Takes the child out of the tree now and frees it once the window's presses are done: a rebuild the
    // looper runs may take away the control whose press (a menu choice, a click) is still running.
    void Retire(UIView* parent, UIView* child);

    ChordPaletteHost mHost;
    UIWindow* mWindow = nullptr;
    CxRect windowSizes[8];
    int32 mode = kForMasterTrack;
    std::atomic<int32> previewKind{kPreviewPhraseEditor};
    std::atomic<int16> mOwnBass{-1};
    uint32 savedPreviewFlags = 0;
    // Replaces the preview flags' source bits by those of previewKind.
    void ApplyPreviewKind();
    void OnOpenForPreview(int32 target);
    void HandleOpenForPhraseEditor(CxMessage* message);
    // The Builder's voicing editor chose a voicing: the chord takes it, is applied, and sounds with it.
    void ApplyChordBuilder(const CxString& voicing);
    // The rule set named (when not empty) or, failing that, the one for the selector's scale.
    void LoadRules(const char* name);
    int32 tab = kChordListTab;
    // The colour mode the Palette tab used last (-1: none yet), and the one the other tabs go back to
    // when the Palette leaves the chord-suggestion colouring in force.
    int32 paletteColorMode = -1;
    int32 otherColorMode = ChordButtonSettings::kColorTonality;
    int32 heldNoteCount = 0;
    int32 namingScheme = 1;
    int32 mLastAppliedTab = -1;
    Chord chord;
    Scale scale;
    ChordButtonSettings settings;
    ChordProgression progression;
    ChordProgressionRule rules;
    // Guarded by mGroupMutex, a leaf lock: nothing else is taken while it is held.
    mutable std::mutex mGroupMutex;
    CxString progressionGroup;
    ChordButtonGroup tabGroup;
    ChordButtonGroup tabGroup2;
    ChordButtonGroup chordGroupsGroup;
    ChordButtonGroup stripGroup;
    UITabView* modeTabs = nullptr;
    UITabView* mainTabs = nullptr;
    UIView* stripArea = nullptr;
    // The strip's "Preview" and "LOOP" while the strip is in progression mode; they change under the view
    // lock.
    UIControl* previewButton = nullptr;
    UIControl* loopButton = nullptr;
    // Counts strip rebuilds, so that the follower marks the rebuilt buttons.
    std::atomic<int32> mStripBuilds{0};
    char mPreviewKey = 0;
    std::thread mFollower;
    std::mutex mFollowMutex;
    std::condition_variable mFollowWake;
    bool mFollowStop = false;
    UIView* content = nullptr;
    bool mInsertArmed = false;
    int32 mInsertIndex = 0;
    int32 mStripAnchor = -1;
    SongFragment* mEdited = nullptr;
    std::atomic<SongFragment*> mLastFragment{nullptr};
    std::unique_ptr<MidiChordInputListener> mMidiInput;
    // The Builder tab's chord picker while that tab shows (its views own it).
    UIChordController* builderChord = nullptr;
    // The Circle Of Fifths tab's view while that tab shows (its views own it), and the group its previews
    // go through.
    UICircleOfFifth* circleView = nullptr;
    ChordButtonGroup circleGroup;
    // The Palette tab's reference scales, its tree (all records, in creation order) and its highlighting.
    Scale scale2;
    Scale scale3;
    int32 scale2Active = 0;
    int32 scale3Active = 0;
    std::vector<std::unique_ptr<PaletteItem>> paletteEntries;
    PaletteItem* paletteRoot = nullptr;
    UIControl* scaleToggle[3] = {nullptr, nullptr, nullptr};
    int32 highlightMode = 0;
    uint8 highlightScale[3] = {0, 0, 0};
    uint8 highlightNotes[12] = {};
    int32 lockHighlighting = 0;
    // The Scale Degrees tab's degree chords while it shows.
    std::vector<Chord> degreeChords;

public:
    UIChordController* BuilderChord() const { return builderChord; }
    UICircleOfFifth* CircleView() const { return circleView; }
    // The triads the scale holds on its degrees, as degree chords, in scale order.
    static std::vector<Chord> DegreeChords(const Scale& key);
    // The Palette tab's state, read by tests while the looper is idle.
    const PaletteItem* PaletteRoot() const { return paletteRoot; }
    int32 HighlightMode() const { return highlightMode; }
    // Applies the stored highlighting to the Palette tab's buttons under the view lock.
    void RefreshPalette();
};
