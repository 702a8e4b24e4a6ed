#pragma once
// MasterTrackInspector: the "Master Track" page on which the user edits one structural unit of the
// composition: the song, a part, a line or one or more chord sections. It shows the unit's name, the
// song's composer, the chord-name notation, the chord rule set, the length, the chord, the scale, the
// tempo and the beats per bar, each set on the unit or inherited from above, and carries out the
// master track's section commands (navigation, beats at the playhead, delete, cut, copy, paste,
// duplicate).
//
// Every edit runs in one frame: the main window's view lock, then the song lock, and only on a fragment
// still in the current song (an undo may have replaced the composition since the page showed it); the
// notification and the history step follow outside the locks, and only for an edit that took place.
//
// Source files of this class: MasterTrackInspector.cpp (object, page, open, notifications, refresh),
// MasterTrackEdits.cpp (the property edits), MasterTrackSections.cpp (the section commands),
// MasterTrackActions.cpp (the actions tab) and MasterTrackGenerator.cpp (its progression generator).

#include "App/Inspectors/ProgressionGeneratorControls.h"
#include "App/Inspectors/UIInspector.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ChordProgression;
class ChordProgressionDB;
class CxMessage;
class NumberDragField;
class Scale;
class ScaleController;
class SliderControl;
class UIMenu;
class Song;
class SongFragment;
class UICheckBox;
class UIChordController;
class UIPopupField;
class UITempoController;
class UITextControlWin32;
class UITextView;
class ValueSlider;

// What the page asks of the main window.
struct MasterTrackHost {
    // The main window, whose view lock opens the edit frame; null when there is none.
    std::function<UIWindow*()> mainWindow;
    // The current composition with its song lock taken (null when none), and its release.
    std::function<Song*()> lockSong;
    std::function<void(Song*)> unlockSong;
    std::function<void(const char* text)> addHistoryStep;
    std::function<void(const char* text)> alert;
    // The alert of a report.
    std::function<void(const CxString& text)> alertString;
    std::function<void(const char* text)> infoAlert;
    // The song's name changed: the window title follows.
    std::function<void()> titleChanged;
    // The composer typed, kept for the next composition.
    std::function<void(const char* composer)> composerChanged;
    // The main window's closest-match option.
    std::function<bool()> closestMatch;
    std::function<void(bool on)> setClosestMatch;
    // Runs the tempo change so that a running playback keeps its musical position.
    std::function<void(const std::function<void()>& change)> keepPlaybackPosition;
    // The song editor's playhead, the part or line it shows (null when none) and its repaint.
    std::function<int32()> playhead;
    std::function<void(int32 tick)> setPlayhead;
    std::function<SongFragment*()> activeView;
    std::function<void()> songEditorChanged;
    // The previous or next chord command selected the section: an open chord pop-up follows it.
    std::function<void(SongFragment* section)> sectionStepped;
    // Silences every track of the song (before its chords move).
    std::function<void(Song* song)> silenceTracks;
    // Sets the timeline region and switches it on.
    std::function<void(int32 start, int32 end)> setTimelineRegion;
    // The library that saved progressions go to.
    std::function<ChordProgressionDB*()> progressionLibrary;
    // The chord selector's progression group, which the save pop-up offers and keeps; without them the page
    // keeps a group of its own.
    std::function<CxString()> progressionGroup;
    std::function<void(const char* group)> setProgressionGroup;
    // The transport's primary timecode format.
    std::function<int32()> primaryTimeFormat;
    // The progression editor takes a copy of the chords over (and opens).
    std::function<void(const ChordProgression& progression)> openInProgressionEditor;
    // Playback starts (or goes on); with region, once over the timeline region from its start.
    std::function<void(bool region)> startPlayback;
    // The chord or scale controller's preview ('prCh', 'prSc' with the controller): plays or stops it.
    std::function<void(CxMessage* message)> preview;
    bool hosted = false;
};

class MasterTrackInspector : public UIInspector {
public:
    static constexpr const char* kContextName = "MasterTrack";
    static constexpr int32 kOpenKind = 25;
    static constexpr uint32 kOpen = FourCC("open");
    static constexpr uint32 kEvent = FourCC("Evnt");
    // The harmony help points at the rule set or the scale: the Properties tab comes up and the control
    // flashes.
    static constexpr uint32 kPointAtRules = FourCC("HLcr");
    static constexpr uint32 kPointAtScale = FourCC("HLsc");
    // Property edits.
    static constexpr uint32 kName = FourCC("SSna");
    static constexpr uint32 kComposer = FourCC("SoCo");
    static constexpr uint32 kNaming = FourCC("Chrd");
    static constexpr uint32 kRuleSet = FourCC("rul2");
    static constexpr uint32 kRuleOverride = FourCC("frRu");
    static constexpr uint32 kChord = FourCC("frCh");
    static constexpr uint32 kChordPreview = FourCC("prCh");
    static constexpr uint32 kScale = FourCC("frSc");
    static constexpr uint32 kScalePreview = FourCC("prSc");
    static constexpr uint32 kBaseNote = FourCC("frBN");
    static constexpr uint32 kScaleOverride = FourCC("frSo");
    static constexpr uint32 kTempo = FourCC("SSbp");
    static constexpr uint32 kTempoOverride = FourCC("frBo");
    static constexpr uint32 kHostTempo = FourCC("frHt");
    static constexpr uint32 kSignatureOverride = FourCC("frGo");
    static constexpr uint32 kHostSignature = FourCC("frHs");
    static constexpr uint32 kSignature = FourCC("frsG");
    // Section commands.
    static constexpr uint32 kNextChord = FourCC("nexC");
    static constexpr uint32 kPreviousChord = FourCC("prvC");
    static constexpr uint32 kExtendRight = FourCC("extR");
    static constexpr uint32 kExtendLeft = FourCC("extL");
    static constexpr uint32 kAddBeat = FourCC("MIn1");
    static constexpr uint32 kAddBar = FourCC("MInM");
    static constexpr uint32 kDelete = FourCC("MDl!");
    static constexpr uint32 kCut = FourCC("Xmas");
    static constexpr uint32 kCopy = FourCC("Cmas");
    static constexpr uint32 kPaste = FourCC("Vmas");
    static constexpr uint32 kPasteOver = FourCC("Vma2");
    static constexpr uint32 kDuplicate = FourCC("2xma");
    // The actions tab.
    static constexpr uint32 kTranspose = FourCC("XPCh");
    static constexpr uint32 kSwap = FourCC("SwCh");
    static constexpr uint32 kOpenBrowserFlag = FourCC("opn!");
    static constexpr uint32 kRemoveRepeatedFlag = FourCC("rem!");
    static constexpr uint32 kTimelineRegion = FourCC("TimR");
    static constexpr uint32 kSaveProgression = FourCC("SaCh");
    static constexpr uint32 kOpenInEditor = FourCC("ChPR");
    static constexpr uint32 kRegionAndPlay = FourCC("TimP");
    // The progression generator.
    static constexpr uint32 kGenerate = FourCC("genP");
    static constexpr uint32 kRule = GeneratorControls::kRule;
    static constexpr uint32 kChordCount = GeneratorControls::kChordCount;
    static constexpr uint32 kDiversity = GeneratorControls::kDiversity;
    static constexpr uint32 kKeepRhythmFlag = FourCC("keep");
    static constexpr uint32 kAllowReturn = GeneratorControls::kAllowReturn;
    static constexpr uint32 kConnectPrevious = GeneratorControls::kConnectPrevious;
    static constexpr uint32 kConnectNext = GeneratorControls::kConnectNext;
    static constexpr const char* kCollectScales = "Collect Scales For Selected Chords";
    static constexpr int32 kScalesListed = 20;

    static constexpr const char* kRenameFailed = "Name already used, rename failed";
    static constexpr const char* kMultipleFormat = "Multiple (%d) chord sections selected!";

    MasterTrackInspector(Context* parent, MasterTrackHost host);
    ~MasterTrackInspector() override;

    int32 MessageReceived(CxMessage* message) override;
    // Brings the page in line with the fragment (null: the current one) and the selection.
    void Refresh(SongFragment* fragment, bool open);
    // Asks the page to show the fragment (null: the selected chord sections) as the song editor does:
    // an 'open' with "fragment", "pos" and "window" posted to the window, or handled at once without one.
    static void RequestOpen(MasterTrackInspector* inspector, SongFragment* fragment, UIWindow* window,
                            CxPoint point);

    SongFragment* CurrentFragment() const { return mCurrent; }
    const CxList& Selection() const { return mSelection; }
    bool OpenProgressionFlag() const { return mOpenProgression; }
    bool RemoveRepeatedFlag() const { return mRemoveRepeated; }
    int32 KeepRhythm() const { return mKeepRhythm; }

    // The page's controls, for the song editor's popups and for tests.
    UITextView* MultipleLabel() const { return mMultipleLabel; }
    UITextControlWin32* NameField() const { return mNameField; }
    UITextControlWin32* ComposerField() const { return mComposerField; }
    UIPopupField* NamingPopup() const { return mNamingPopup; }
    UIPopupField* RulesPopup() const { return mRulesPopup; }
    UICheckBox* RulesOverride() const { return mRulesOverride; }
    ValueSlider* LengthSlider() const { return mLengthSlider; }
    UIChordController* ChordController() const { return mChordController; }
    UICheckBox* ScaleOverride() const { return mScaleOverride; }
    ScaleController* ScaleControl() const { return mScaleController; }
    UICheckBox* ClosestMatchBox() const { return mClosestMatch; }
    UICheckBox* TempoOverride() const { return mTempoOverride; }
    UITempoController* TempoController() const { return mTempoController; }
    UICheckBox* HostTempoBox() const { return mHostTempo; }
    UICheckBox* SignatureOverride() const { return mSignatureOverride; }
    ValueSlider* BeatsSlider() const { return mBeatsSlider; }
    UICheckBox* HostSignatureBox() const { return mHostSignature; }
    UIView* PropertiesPage() const { return mPage; }
    UIView* RowOf(const char* name) const;
    UIView* ActionsPage() const { return mActions; }
    ValueSlider* TransposeSlider() const { return mTransposeSlider; }
    UIPopupField* GeneratorRules() const { return mGeneratorRules; }
    SliderControl* ChordCountSlider() const { return mChordCountSlider; }
    SliderControl* DiversitySlider() const { return mDiversitySlider; }
    int32 ChordCount() const { return mChoices.chordCount; }
    const CxString& GeneratorRuleSet() const { return mChoices.ruleSetName; }
    UICheckBox* TransposeScalesBox() const { return mTransposeScales; }

    // The actions that fit the selection, built again at every refresh.
    void RebuildActions();
    // A pop-up by the button listing the scales that hold every selected chord; a click on one sets it
    // where the first selected section's scale comes from.
    void CollectScalesForSelection(UIControl* button);
    // One undo step; the pop-up of the window closes.
    void ReplaceSectionScale(const Scale& scale, UIWindow* window);
    // The chords of the song's selected sections (levels 3 to 6, which become the page's selection),
    // each as long as its section, repeats left out when asked; named by its chord list.
    std::unique_ptr<ChordProgression> SelectedChordsAsProgression();
    // Stores the progression (taken over) in the group under the name ("{list of chords}" or empty: its
    // chord list); a name the group holds already is only overwritten after the question says so.
    void SaveProgression(std::unique_ptr<ChordProgression> progression, const char* group, const char* name,
                         UIWindow* window);
    // The group the save pop-up offers: the chord selector's when the page reaches it.
    CxString ProgressionGroup() const;

    // The program-wide use-host-tempo flag of a hosted run.
    static bool UseHostTempo();
    static void SetUseHostTempo(bool on);

    // The length slider's and the beats slider's change callbacks.
    void LengthChanged(int32 quarterNotes);
    void BeatsChanged(int32 beats);

private:
    UIView* BuildPropertiesPage();
    UIView* Row(const char* name);
    void Post(CxMessage& message);

    // The edit frame: the main window's views and the song locked, the fragment (null: the song's root)
    // found in the current song. The edit says whether it changed something.
    bool Edit(SongFragment* fragment, const std::function<bool(Song* song, SongFragment* fragment)>& edit);
    void Raise(const char* event, void* object, bool self);
    void RaiseOnApplication(const char* event, bool self);
    void Step(const char* text);
    UIWindow* PageWindow() const;

    // Cases, true when handled and not passed on.
    void HandleOpen(CxMessage* message);
    void HandleEvent(CxMessage* message);
    bool HandleName(CxMessage* message);
    void HandleComposer(CxMessage* message);
    void HandleNaming(CxMessage* message);
    void HandleRuleSet(CxMessage* message);
    void HandleRuleOverride(CxMessage* message);
    void HandleChord(CxMessage* message);
    // The chord controller's MIDI take is the main window's to run: the request goes there.
    void ForwardRecordRequest(CxMessage* message);
    void HandleScale(CxMessage* message);
    void HandleBaseNote(CxMessage* message);
    void HandleScaleOverride(CxMessage* message);
    bool HandleTempo(CxMessage* message);
    void HandleTempoOverride(CxMessage* message);
    void HandleHostTempo(CxMessage* message);
    void HandleSignatureOverride(CxMessage* message);
    void HandleHostSignature(CxMessage* message);
    void HandleSignature(CxMessage* message);
    void PointAt(UIView* control);
    bool HandleSectionCommand(uint32 code);
    bool HandleAction(CxMessage* message);
    // The generator's group of the actions tab, its settings and its generation.
    struct GenerationRange {
        int32 start = -1;
        int32 end = -1;
        int32 beats = 0;
        // The song's selected sections, else the page's still in the song.
        std::vector<SongFragment*> sections;
        bool Exists() const { return !sections.empty() && start >= 0 && beats >= 1; }
    };
    GenerationRange RangeOf(Song* song);
    void BuildGeneratorGroup(Song* song, const GenerationRange& range);
    bool HandleGeneratorSetting(CxMessage* message);
    void GenerateIntoRange();
    void OpenInProgressionEditor();
    // The section's chord in effect, as long as the section, unless it repeats the last one and repeats
    // are left out.
    void AddSectionChord(ChordProgression& progression, const SongFragment* section,
                         const Scale& compared) const;
    static void FillRuleSetMenu(UIMenu* menu, uint32 code, CxString& current);
    void TransposeChords();
    void SwapChords();
    // True when the song's own selection gave the region.
    bool SetAsTimelineRegion();
    void AskToSaveSelection(CxMessage* message);
    void SelectNeighbour(bool next);
    void Extend(bool right);
    void AddTimeAtPlayhead(bool bar);
    void DeleteSections();
    void ClipboardCommand(uint32 code);

    void RebuildSelection(int32 lowest, int32 highest);
    void FillValues(SongFragment* fragment);
    void ShowLevel(SongFragment* fragment);

    MasterTrackHost mHost;
    SongFragment* mCurrent = nullptr;
    CxList mSelection;
    // The boxes' messages may arrive on the shared looper while the page's own thread rebuilds the tab.
    std::atomic<bool> mOpenProgression{false};
    std::atomic<bool> mRemoveRepeated{false};
    int32 mKeepRhythm = 0;

    UIView* mPage = nullptr;
    UIView* mActions = nullptr;
    UITextView* mMultipleLabel = nullptr;
    UICheckBox* mNameBox = nullptr;
    UITextControlWin32* mNameField = nullptr;
    UITextControlWin32* mComposerField = nullptr;
    UIPopupField* mNamingPopup = nullptr;
    UICheckBox* mRulesOverride = nullptr;
    UIPopupField* mRulesPopup = nullptr;
    UITextView* mLengthLabel = nullptr;
    ValueSlider* mLengthSlider = nullptr;
    UIChordController* mChordController = nullptr;
    UICheckBox* mScaleOverride = nullptr;
    UITextView* mScaleLabel = nullptr;
    ScaleController* mScaleController = nullptr;
    UICheckBox* mClosestMatch = nullptr;
    UICheckBox* mTempoOverride = nullptr;
    UITempoController* mTempoController = nullptr;
    UICheckBox* mHostTempo = nullptr;
    UICheckBox* mSignatureOverride = nullptr;
    UITextView* mBeatsLabel = nullptr;
    ValueSlider* mBeatsSlider = nullptr;
    UICheckBox* mHostSignature = nullptr;
    ValueSlider* mTransposeSlider = nullptr;
    UIControl* mSaveButton = nullptr;
    CxString mProgressionGroup{"User"};
    UICheckBox* mTransposeScales = nullptr;
    // The generator's settings outlive the rebuilds of its controls.
    GeneratorChoices mChoices;
    UIPopupField* mGeneratorRules = nullptr;
    SliderControl* mChordCountSlider = nullptr;
    SliderControl* mDiversitySlider = nullptr;
};
