#pragma once
// UIPhraseInspector: the "Phrase" inspector page. It shows the phrase selected in the composition
// (Properties), its variations (Variations) and, for a generated phrase, a private copy of it that the
// Generator tab shapes with the generator's own controls (Generator). Every control writes the copy's
// descriptors under the edit lock and asks for a regeneration; "Apply To Selection" or "Auto-Apply" puts
// the copy's generator into the composition as one history step.
//
// Regeneration runs on the page's one "async" thread: requests coalesce (the newest wins), the thread
// copies the edited phrase under the edit lock and generates the copy with no lock held; the result is
// handed back through a posted message, so the swap, the page repaint and any automatic apply happen on
// the page's own message thread under the view lock. The window thread never waits for a generation.
//
// Sources: UIPhraseInspector.cpp (construction, dispatch, variations and properties), GeneratorPanel.cpp
// (the Generator tab), GeneratorCommands.cpp (the parameter commands, the regeneration thread, copying
// into the composition).

#include "App/Inspectors/UIInspector.h"
#include "App/PhraseEditorElement/MidiDropReader.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class GeneratorDescriptor;
struct PercussionVoice;
template <typename T> class CxOwningList;
class PhraseEditorElement;
class Song;
class UIListView;
class UIMenuSelector2;
class ValueSlider;
class UILayer;
class UIDropZone;
class UIPopupField;
class TimelineRuler;
class UIWindow;
class UITabView;
class UITextControlWin32;
class UIUniversalController;
class UIMenu;
class UIMenuItem;
class SliderControl;
class Track;
class SongFragment;
struct SharedRhythmHost;
class GenerationSnapshot;
class Instrument;
struct DrumMap;

// The main window's side: the selection, the composition, its locks and its history.
class PhraseInspectorHost {
public:
    virtual ~PhraseInspectorHost() = default;
    // The main window's list of selected phrases, in track order.
    virtual std::vector<Phrase*> SelectedPhrases() = 0;
    // The selected phrases put in another order (time order): SelectedPhrases keeps it while the same
    // phrases stay selected.
    virtual void OrderSelection(const std::vector<Phrase*>& order) { (void)order; }
    virtual Song* CurrentSong() = 0;
    // Null when the song lock is held by another thread's restriction; each non-null result is matched
    // by one UnlockSong.
    virtual Song* LockSong() = 0;
    virtual void UnlockSong(Song* song) = 0;
    // The main window's view lock; false: the edit is skipped.
    virtual bool LockViews() = 0;
    // The same without waiting: false when another thread holds them.
    virtual bool TryLockViews() { return LockViews(); }
    virtual void UnlockViews() = 0;
    virtual void AddHistoryStep(const char* text) = 0;
    // Copies of the phrases selected in the phrase library's browser, in selection order.
    virtual std::vector<std::unique_ptr<PhraseDefinition>> SelectedLibraryPhrases() { return {}; }
    // A copy of the first of them and, in group, its record's group; null when none is selected.
    virtual std::unique_ptr<PhraseDefinition> FirstSelectedLibraryPhrase(std::string* group) {
        auto selected = SelectedLibraryPhrases();
        if (group != nullptr)
            group->clear();
        return selected.empty() ? nullptr : std::move(selected.front());
    }
    // The "genlength" preference: the length a generated phrase added to a generator's list takes.
    virtual int32 GeneratedLengthPreference() { return 1; }
    // A blue notice in the main window's message panel.
    virtual void ShowNotice(const char* text) { (void)text; }
    // Marks the whole main window for repaint (every view may show a phrase's history).
    virtual void InvalidateMainWindow() {}
    // The main window's current position format (Timecode.h), for positions shown on the page.
    virtual int32 PositionFormat() { return 0; }
    // The "ask_to_apply_changes_to_phrase" setting, and the question "Apply Changes?" asked of the user
    // (true for Yes); never asked on a window thread.
    virtual bool AskToApplyChanges() { return false; }
    virtual bool ConfirmApplyChanges() { return false; }
    // The main window's rhythm grid index (0..6), shared by every rhythm editor; null: each page keeps
    // its own.
    virtual int32* RhythmGridIndex() { return nullptr; }
    // The "enable_shared_rhythm" preference: rhythm menus offer the composition's shared rhythms.
    virtual bool SharedRhythmsEnabled() { return false; }
    // Makes the phrase the only selected one.
    virtual void SelectOnly(Phrase* phrase) { (void)phrase; }
    // The track selected in the track headers; null when none.
    virtual Track* SelectedTrack() { return nullptr; }
    virtual int32 PlayheadTick() { return 0; }
    // Whether the clipboard file shared between applications holds phrases to paste.
    virtual bool SharedClipboardHasPhrases() { return false; }
    // Plays the phrase alone with the instrument, at the tempo over the chord and scale (any null), once
    // or looping, the first pass from the tick, through the drum map of a drum track when given; false
    // when it cannot be played (no instrument, no audio engine).
    virtual bool PlayPhrasePreview(const Phrase& phrase, const Instrument* instrument, float tempo,
                                   const Chord* chord, const Scale* scale, bool loop = false, int32 from = 0,
                                   const DrumMap* drums = nullptr) {
        (void)phrase, (void)instrument, (void)tempo, (void)chord, (void)scale, (void)loop, (void)from,
            (void)drums;
        return false;
    }
    // Stops the phrase preview; true when one was playing.
    virtual bool StopPhrasePreview() { return false; }
    // The tick of the phrase the phrase preview plays at, from any thread; -1 while none plays.
    virtual int32 PhrasePreviewTick() { return -1; }
    // Plays the composition from the tick over [start, end), looping or not; ended runs (on any thread,
    // once) when that playback stops by itself or by the transport. False when it cannot play.
    virtual bool PlayCompositionPreview(int32 from, int32 start, int32 end, bool loop,
                                        std::function<void()> ended) {
        (void)from, (void)start, (void)end, (void)loop, (void)ended;
        return false;
    }
    // Stops that playback without calling its ended.
    virtual void StopCompositionPreview() {}
    // The edited copy in the Phrase Editor tab, applying to the target (none: a phrase of its own).
    virtual void OpenInPhraseEditor(const Phrase& edited, Phrase* target) { (void)edited, (void)target; }
    // A short information alert ("Shortcut usable only during editing a phrase generator.").
    virtual void ShowInformation(const char* text) { ShowNotice(text); }
    // The clipboard file shared with other running copies; empty while sharing is off.
    virtual std::string ClipboardFilePath() { return {}; }
    virtual void SetPlayhead(int32 tick) { (void)tick; }
    // A copy of the library phrase of that group and name; null when none.
    virtual std::unique_ptr<PhraseDefinition> LibraryPhrase(const char* group, const char* name) {
        (void)group, (void)name;
        return nullptr;
    }
    // The "ignore insert note" setting: a phrase dropped at a pitch keeps its own.
    virtual bool IgnoreInsertNote() { return false; }
    // "Treat Lowest Note As Bass If Below:": the note below which a detected chord's lowest note is its
    // bass (-1 never, 127 always).
    virtual int32 BassNoteThreshold() { return -1; }
    // The phrase library: whether its group holds a record of the name, and storing a definition there.
    virtual bool LibraryHasPhrase(const char* group, const char* name) {
        (void)group, (void)name;
        return false;
    }
    virtual void StoreLibraryPhrase(std::unique_ptr<PhraseDefinition> definition, const char* group) {
        (void)definition, (void)group;
    }
    // The phrase browser selects the record just stored.
    virtual void SelectLibraryPhrase(const char* group, const char* name) { (void)group, (void)name; }
    // The text with the main window's tokens ("{datetime}", "{title}") filled in.
    virtual std::string ExpandTokens(const char* text) { return text != nullptr ? text : ""; }
    // The instrument chords are previewed with, for a new "Harmony" track; null: the library's default.
    virtual const Instrument* ChordPreviewInstrument() { return nullptr; }
    // A modal alert with OK.
    virtual void ShowAlert(const char* text) { ShowNotice(text); }
    // The section the song editor shows (its active view); null while it shows the whole composition.
    virtual SongFragment* ActiveView() { return nullptr; }
    // The phrase editor elements of the song editor's window as now built; read under the view lock, and
    // only while it is held may one be touched (a rebuild of the song editor destroys them).
    virtual std::vector<PhraseEditorElement*> SongEditorElements() { return {}; }
    // The main window's timeline range becomes [start, end), marked set.
    virtual void SetTimelineRange(int32 start, int32 end) { (void)start, (void)end; }
    // The transport's loop switched on or off, then, with play, playback started.
    virtual void SetTransportLoop(bool loop, bool play) { (void)loop, (void)play; }
    // The main window asks for an audio file to place on the track at the tick.
    virtual void ImportAudioAt(Track* track, int32 tick) { (void)track, (void)tick; }
    // The transpose mode automatic transpositions use (the song editor's; 2 by default).
    virtual int32 TransposeMode() { return 2; }
    // The message panel's text while a long save runs; empty closes it.
    virtual void ShowProgress(const char* text) { (void)text; }
    // Until stopped for the owner, every rhythm selected in the rhythm browser is handed to take.
    virtual void FollowRhythmBrowser(const void* owner, std::function<void(const PhraseDefinition&)> take) {
        (void)owner, (void)take;
    }
    virtual void StopFollowingRhythmBrowser(const void* owner) { (void)owner; }
};

// An inspector's link to the rhythm browser: the drop zone whose arrow is on, one at a time.
class RhythmBrowserLink {
public:
    // Posted to the inspector for each rhythm picked in the browser while a zone follows.
    static constexpr uint32 kRhythmPicked = FourCC("RhPk");

    // The browser's list calls back on its press worker, outside its window's view lock, and stopping
    // waits for a call under way, often holding the view lock: so the call only keeps a copy of the
    // rhythm and posts kRhythmPicked, and the inspector takes it on its own thread (NextPicked).
    void Follow(PhraseInspectorHost* host, const void* zone, std::function<void()> post);
    // Only the zone that follows lets go: another zone's switch changes nothing.
    void Stop(PhraseInspectorHost* host, const void* zone);
    // Whichever zone follows lets go (the inspector or its host goes).
    void StopAll(PhraseInspectorHost* host) { Stop(host, mZone.load()); }
    // The oldest rhythm picked and not yet taken (one for each kRhythmPicked); null when none.
    std::unique_ptr<PhraseDefinition> NextPicked();

private:
    // A zone's switch-off also runs where the zone is deleted, after the press, on the window's worker,
    // while the page builds the next zone on its looper.
    std::atomic<const void*> mZone{nullptr};
    std::mutex mPickedLock;
    std::deque<std::unique_ptr<PhraseDefinition>> mPicked;
};

class UIPhraseInspector : public UIInspector {
public:
    // The one alert of a repeat without exactly one phrase.
    static constexpr const char* kRepeatNeedsOne = "Please select exactly one phrase to repeat.";
    // The phrase page with nothing selected: how to get a phrase, and the variation list's only row.
    static constexpr const char* kNoPhraseHelp =
        "No phrase selected.\n\u2022 insert a phrase by double-clicking or dropping one from the browser\n"
        "\u2022 use the rubber-box or Shift-click for multiple selection\n\u2022 toggle phrase selection by "
        "Ctrl-click\n\u2022 make a copy using Ctrl+drag\n\u2022 make a ghost copy using Ctrl+Shift+drag\n"
        "\u2022 drag the rhythm of a phrase (with variations) using Alt+drag\n\u2022 drag the rhythm of a "
        "phrase (without variations) using Alt+Shift+drag\n";
    static constexpr const char* kNoPhraseItem = "* No phrase selected *";
    static constexpr int32 kKindGenerator = 3;
    static constexpr int32 kKindVariations = 4;
    static constexpr int32 kKindHarmonization = 7;
    static constexpr uint32 kEvent = FourCC("Evnt");
    static constexpr uint32 kOpen = FourCC("open");
    // The song editor's request to close the page (its own close button sends the inspector's 'Clos').
    static constexpr uint32 kCloseRequest = FourCC("clos");
    static constexpr int32 kOpenPlacement = 25;
    // Posted by the regeneration thread when a result waits.
    static constexpr uint32 kRegenerated = FourCC("rgdn");
    static constexpr uint32 kAutoApply = FourCC("AuAp");
    // Posted when the selection leaves an edited copy not yet applied: the question is asked there, with
    // no lock held, before the pages follow the selection.
    static constexpr uint32 kAskApply = FourCC("ApCh");
    // The pages built again for the selection, once the press that changed it has returned.
    static constexpr uint32 kRefreshPage = FourCC("PHrf");
    // A phrase to keep as a rhythm: "phrase" (a PhraseDefinition the page takes) and, optionally, the
    // "window" to ask in; the page asks for a group and a name ("Save Rhythm To Library").
    static constexpr uint32 kSaveRhythmFromPhrase = FourCC("SaRH");
    // The composition preview ended (its playback stopped): the phrase gets its own settings back.
    static constexpr uint32 kInSongPreviewEnded = FourCC("PrVs");
    // The preview toggles show what plays now.
    static constexpr uint32 kPreviewStates = FourCC("PrVt");
    static constexpr float kPageMargin = 10.0f;
    // The field naming the percussion row whose rhythm a rhythm message edits.
    static constexpr const char* kPercussionRowField = "percussionrow";

    UIPhraseInspector(Context* parent, PhraseInspectorHost* host);
    ~UIPhraseInspector() override;
    // The phrase becomes the clipboard's only one (copied notes), pasted on the track chosen at paste.
    void TakeClipboardPhrase(std::unique_ptr<Phrase> phrase);
    int32 CountClipboardPhrases() const { return int32(phraseClipboard.size()); }
    const Phrase* ClipboardPhraseAt(int32 index) const {
        return index >= 0 && index < int32(phraseClipboard.size()) ? phraseClipboard[size_t(index)].get()
                                                                   : nullptr;
    }

    int32 MessageReceived(CxMessage* message) override;
    // The browser's listener and the ruler's follower both call into the host: they leave before it goes.
    void SetHost(PhraseInspectorHost* host) {
        mRhythmLink.StopAll(mHost);
        StopRulerFollowing(false);
        ReplaceHost(mHost, host);
    }

    // Variations list enabling: Remove, Up and Down from the list's selection.
    void OnVariationSelection();
    // Fills the Properties and Variations pages and the Generator tab for the selection.
    void RefreshPhrasePage();
    // The Generator tab built again for the selection (under the view lock when there is a window).
    void BuildGeneratorPanel();
    void RebuildGeneratorPanel();
    // 'rebu' and 'regn': the pages built again for the selection.
    void RebuildPage();

    // Writes the edited generator into the first selected phrase (notify) or the shown phrase, with a
    // history step; with a "generator" name in the message and no single target, into every selected
    // phrase of that generator.
    void CopyGeneratorToPhrases(const CxMessage* message, bool notify);
    // Flags, lengths, settings words, the generator parameter by parameter and the rhythm generator; no
    // history step, the target's track is marked for regeneration but not updated.
    static void CopyGeneratorSettings(const Phrase& source, Phrase& target);

    // The composition played with the edited copy in place of its phrase ('PrVA'; a second press stops
    // it). Stopping, from any thread: the phrase gets its own settings back when it is still in the
    // composition (found by track and id); the main window calls it before any edit, save, undo or change
    // of composition, so the edited settings never reach a step or a file.
    void ToggleCompositionPreview();
    // Without tell the toggles are left as they are (the page is going).
    void EndCompositionPreview(bool tell = true);
    bool CompositionPreviewPlaying() const { return mInSongPlaying.load(); }
    // Whether the composition's phrase carries the edited settings now.
    bool CompositionPreviewArmed();

    // Queues a regeneration of the edited phrase (new seeds first unless keepSeeds; only the rhythm
    // generator's with rhythmOnly). A request made while a slider moves never applies automatically.
    void RequestRegenerate(bool keepSeeds, bool rhythmOnly);
    // The serial of the newest request, and of the newest result handed back: equal once the page shows
    // what was last asked for (tests and benches wait on it). Results handed back count each swap.
    uint64 RegenerationsRequested() const;
    uint64 RegenerationsApplied() const;
    uint64 ResultsHandedBack() const;

    // The phrase editor element the page was opened in, or last followed a selection in; null once the
    // song editor no longer shows it (a rebuild destroyed it). Under the view lock; the element may be
    // touched only while that lock is held.
    PhraseEditorElement* ContextElement();
    // Whether the element (a live one) shows the track of the phrase last asked for.
    bool ElementShowsPhraseTrack(const PhraseEditorElement& element);
    // The selected phrases the actions work on: those of the context element, ghosts included and linked
    // copies not; without an element, the main window's selection.
    std::vector<Phrase*> CollectedPhrases();
    // Whether a lane is known for the lane menu's commands to act in; without one they do nothing.
    bool EditorKnown();

    Phrase& EditedPhrase() { return workingPhrase; }
    Phrase* EditedSource() const { return selectedPhrase; }
    Phrase* CurrentPhrase() const { return mCurrentPhrase; }
    UIView* PropertiesPage() const { return mPropertiesPage; }
    UIView* GeneratorPage() const { return mGeneratorPage; }
    UIView* VariationsPage() const { return mVariationsPage; }
    UIListView* VariationList() const { return mVariationList; }
    UIControl* VariationButton(int32 which) const {
        return which >= 0 && which < 3 ? mListButtons[which] : nullptr;
    }
    UIPopupField* AddPopup() const { return mAddPopup; }
    UIView* PreviewView() const { return mPreview; }
    // The ruler over the preview (fitted to its width); null while the page shows no generator.
    TimelineRuler* PreviewRuler() const { return mPreviewRuler; }
    UIPopupField* MagnetPopup() const { return mMagnet; }
    // The properties form: its tabs ("General", "Size", "Chord") and the phrase it was built for (the
    // first selected one).
    UITabView* PropertyTabs() const { return mPropertyTabs; }
    Phrase* InspectedPhrase() const { return mInspected; }
    UIPopupField* LockScalePopup() const { return mLockScale; }
    UIPopupField* VoicingField() const { return mVoicingField; }
    UIPopupField* ArticulationField() const { return mArticulationField; }
    UITextControlWin32* NameField() const { return mNameField; }
    // The name field's Enter: every member of the selected phrases' linked families takes the name.
    bool RenameSelected(const char* text);
    // The voicing field's menu, built from the phrase of that id each time it opens, and a choice from it.
    void BuildVoicingMenu(UIMenu* menu, int32 phraseId);
    void OnVoicingMenuSelect(UIPopupField* field, UIMenuItem* item, int32 phraseId);
    // "Edit Voicing...": the universal voicing dialog over the phrase's voicing text, below the field; it
    // closes with the inspector. Only the phrase itself takes a custom voicing when it opens.
    void OpenVoicingEditorPopup(UIPopupField* field, int32 phraseId);
    // The dialog's voicing handed over (the inspected phrase's family takes it), and the dialog closed
    // (the others take the inspected phrase's voicing).
    void ApplyEditedVoicing(int32 phraseId, const CxString& voicing);
    void FinishVoicingEdit(int32 phraseId);
    UILayer* VoicingEditorLayer() const { return mVoicingEditorLayer; }
    UILayer* StrumOptionsLayer() const { return mStrumOptionsLayer; }
    UIView* BuildStrumOptions();
    // Empties a page; its views are deleted after the press in progress, which may be inside one.
    static void ClearPage(UIView* page);
    // The generator's "Possible Phrases:" list and its Remove button (null unless it chooses among phrases).
    UIListView* PossiblePhrasesList() const { return mPossibleList; }
    UIControl* PossiblePhrasesRemove() const { return mPossibleRemove; }
    // The list's notification: an empty press opens the phrase browser; Remove follows the selection.
    static void PossiblePhrasesListEvent(UIListView* list, int32 event, int32 index);
    bool AutoApply() const { return mAutoApply; }
    bool Dragging() const { return holdAutoApply; }
    // The page's lock over the edited phrase's descriptors.
    std::mutex& EditLock() { return mEditLock; }
    UIPopupField* RhythmPopup() const { return mRhythmPopup; }
    // The rhythm editor's editable pattern (a hand-drawn rhythm only) and the processed rhythm's preview.
    PhraseEditorElement* RhythmEditor() const { return mRhythmEditor; }
    PhraseEditorElement* RhythmPreview() const { return mRhythmPreview; }

    // What the last "Auto-Harmonize" handed the harmoniser.
    struct HarmonizationRequest {
        int32 algorithm = 0;
        uint32 startEnd = 0;
        int32 chordPositions = 0;
        int32 inversion = 0;
        int32 secondaryChords = 0;
        int32 sevenths = 0;
        int32 expectedness = 0;
        std::string ruleSet;
        bool addHarmonyTrack = false;
    };
    HarmonizationRequest lastHarmonization;
    // The "Harmonization" page, made by the first 'Harm'; null before. Built again from the preferences.
    UIView* HarmonizationPage() const { return mHarmonizationPage; }
    void BuildHarmonizationPanel();

    // The Actions page built again for the selection, the track and the clipboard (under the view lock).
    void RefreshTrackContextMenu();
    UIView* ActionsPage() const { return mActionsPage; }
    UIPopupField* MappingField() const { return mMappingField; }
    UITextControlWin32* GroupField() const { return mGroupField; }
    // The track the page refers to (set by the main window; forgotten once it leaves the composition) and
    // the position of the last right click there.
    Track* contextTrack = nullptr;
    // Set by the timeline's events on the shared context's looper and by the opening press on the window's.
    std::atomic<int32> clickPosition{0};
    // The relative conversion's mapping and whether it replaces the master track's chords.
    int32 relativeMapping = 3;
    int32 replaceMasterChords = 0;

    // Archived preferences.
    int32 previewRepeatOption = 0;
    int32 selectedPropertyTab = 0;
    int32 nearestNotesOption = 0;
    int32 convertArticulationsOption = 0;
    // The rhythm zone's arrow: on, the drawn rhythm follows the rhythm browser's selection.
    int32 rhythmArrowState = 0;
    char lastRhythmGroup[512] = {};
    char lastPhraseGroup[512] = {};
    char lastConvertToGenerator[512] = "Arpeggiator";
    // The rhythm editors' grid: 0..6 for 1/4, 1/8, 1/16, 1/32 and the three triplet grids; the main
    // window's when its host shares one (SnapIndex).
    int32 rhythmSnapIndex = 2;
    int32* SnapIndex();
    // Whether the accompaniment's 9th, 11th and 13th rows are unfolded; kept through rebuilds, not stored.
    int32 accompanimentExtensionsOpen = 0;
    // Whether "Rhythm Processing:" is open; closed until first opened.
    int32 rhythmProcessingOpen = 0;

private:
    // Which phrases a property edit changes: the first selected, every selected, the phrase the form was
    // built for, the linked families of the selected phrases in their own tracks, or in the inspected
    // phrase's track only; or the context element's selection (CollectedPhrases).
    enum class PropertyScope { kFirst, kEvery, kBuilt, kFamilies, kInspectedTrackFamilies, kCollected };

    struct Request {
        bool pending = false;
        bool dragging = false;
        uint64 serial = 0;
        // The harmony at the composition phrase's start, taken when the request is made.
        bool harmony = false;
        Chord chord;
        Scale scale;
        // The composition phrase's start and its track's generation context, cut to the first chord:
        // copies, as the worker must not read the composition.
        int32 start = 0;
        std::shared_ptr<const GenerationSnapshot> context;
        // The shared rhythm the copy refers to, as edited here or as the composition holds it.
        std::shared_ptr<GeneratorDescriptor> sharedRhythm;
    };

    bool IsShownPhrase(const Phrase* phrase);
    bool InSong(const Phrase* phrase);
    int32 Dispatch(CxMessage* message);
    int32 SaveRhythmFromPhrase(CxMessage* message);
    void HandleEvent(CxMessage* message);
    void AskToApply();
    void RefreshUnlessTracking();
    void BuildVariationsPage();
    void RefreshVariations(Phrase* phrase);
    void RefreshProperties(Phrase* phrase);
    void BuildRhythmRow(UIView* page);
    void TakeRhythmIntoCopy(const PhraseDefinition& dropped);
    // The zone taking dropped rhythms and MIDI files (read by the page's reader; its alerts go to the
    // host); take gets what was dropped.
    UIDropZone* DropZoneFor(std::function<void(const PhraseDefinition&)> take);
    // The same drops taken by a rhythm's pattern.
    void TakeDroppedRhythms(UIView* view, std::function<void(const PhraseDefinition&)> take);
    MidiDropReader* DropReader();
    std::function<void(const char*)> DropAlert();
    // A message to the page on the thread its controls deliver on (the window's looper once shown).
    void PostToPage(uint32 code);
    void PostToPage(CxMessage& message);
    // 'rhyt': the rhythm generator of the menu's entry at the index, or a hand-drawn rhythm.
    void ChooseRhythm(int32 index);
    void BuildParameterPanel(UIView* page);
    // The descriptor's controls into the column; rhythm: the rhythm generator's codes, no phrase list,
    // range or action rows.
    // A percussion row's rhythm (percussionRow 0 or more): its messages carry kPercussionRowField.
    void BuildParameterRows(GeneratorDescriptor& descriptor, UIView* column, bool rhythm,
                            int32 percussionRow = -1);
    // 'rhyt' naming a percussion row: that row's rhythm becomes the generator of the name.
    void ChoosePercussionRhythm(int32 row, const char* name);
    // Under the rhythm row: the pattern or the rhythm generator's rows, rhythm processing, the preview.
    void BuildRhythmEditorPanel(UIView* page);
    void BuildManualRhythm(UIView* page, bool shared = false);
    // 'acRh': the drawn pattern becomes the shared rhythm's, one step of the composition.
    void ApplySharedRhythm(const CxMessage& message);
    void BuildRhythmProcessing(UIView* page);
    // The edited copy's rhythm alone, at pitch 60, with its rhythm settings or without them; null without
    // a rhythm generator or when its shared rhythm is gone.
    std::unique_ptr<Phrase> RhythmCopy(bool processedSettings);
    // The edited copy of the shared rhythm the working copy refers to, when it has one of that id (under
    // the edit lock).
    GeneratorDescriptor* EditedSharedRhythm();
    // The parameter rows of a shared rhythm of a generator, edited on a copy of it until "Apply Changes
    // To Shared Rhythm".
    void BuildSharedRhythmParameters(UIView* page, const GeneratorDescriptor& shared);
    PhraseEditorElement* RhythmElement(uint64 flags, const char* name, std::unique_ptr<Phrase> shown);
    // After a regeneration, under the view lock: the rhythm preview shows the copy's rhythm again (the strum
    // grid and the percussion rows are built again with the page when their events changed).
    void UpdateGeneratorEditors();
    int32 RhythmCommand(uint32 code, CxMessage* message);
    // The strum pattern's grid into the column; each click edits the copy's events under the edit lock and
    // has the tab rebuilt after it returned.
    void BuildStrumPatternEditor(UIView* column);
    void EditStrumPattern(const std::function<void(GeneratorDescriptor&)>& edit);
    // The options pop-up of the strum pattern, opened under its "Options" button; its content alone (null
    // unless the copy is a strum pattern).
    void ShowStrumOptionsPanel(UIControl* anchor);
    // The strum options pop-up edits the copy it opened for: it closes when another copy takes its place.
    void CloseStrumOptions();
    void EditStrumOptions(const std::function<void(GeneratorDescriptor&)>& edit, bool reseed);
    // The events the strum generator composed while generating the result come back to the copy (the
    // newest result only, under the edit lock); whether their count changed.
    bool TakeComposedStrums(const Phrase& result, uint64 serial);
    // The percussion generator's rows into the column; like the strum grid, each click edits the copy's
    // list under the edit lock and has the tab rebuilt after it returned.
    void BuildPercussionEditor(UIView* column);
    // An open row's hand-drawn rhythm: the grid buttons, the editable pattern and "Preview Rhythm"; each
    // edit goes into that row's rhythm and regenerates keeping the seeds.
    void BuildPercussionManualRhythm(UIView* editor, int32 row, const GeneratorDescriptor& rhythm);
    // Whether the element is an editable rhythm pattern of the tab as now built.
    bool IsRhythmEditor(const void* element) const;
    void EditPercussion(const std::function<void(CxOwningList<PercussionVoice>&)>& edit);
    int32 PercussionCommand(uint32 code, CxMessage* message);
    UIView* BuildPossiblePhrases(GeneratorDescriptor& generator);
    void FillPossiblePhrases();
    bool PossiblePhrasesCommand(uint32 code);
    void BuildButtons(UIView* page);
    // The composition phrase gets the edited settings, its own kept to be restored (song lock held).
    void ArmCompositionPreview(Phrase& target);
    // The kept settings back into the phrase, when it is still in the composition; false when none kept.
    bool RestoreCompositionPreview();
    // The edited settings into the previewed phrase again (after a regeneration, or after an edit of the
    // page's own that gave the phrase its settings back).
    void FollowCompositionPreview();
    void LendCompositionPreview();
    // The previewed phrase, found by track and id under the song lock, while it is lent (or not).
    void WithPreviewedPhrase(bool lent, const std::function<void(Track&, Phrase&)>& act);
    // Around an edit of the page's own: the previewed phrase has its own settings while the edit runs and
    // its step is taken (the main window's call back is then left alone), and is lent the edited ones
    // again after it while the preview plays.
    struct OwnEdit {
        explicit OwnEdit(UIPhraseInspector& inspector);
        ~OwnEdit();
        OwnEdit(const OwnEdit&) = delete;
        OwnEdit& operator=(const OwnEdit&) = delete;
        UIPhraseInspector& owner;
        bool lent = false;
        bool outer = false;
    };
    // The toggles show what plays now, and the ruler follows it (or rests at 0).
    void ShowPreviewStates();
    // The ruler over the preview follows the phrase preview, or the composition preview from the phrase's
    // start, while one plays; otherwise it stops following and rests at 0.
    void FollowPreviewOnRuler();
    // The follower paused; with rest the ruler goes back to 0, else it keeps where the preview stopped,
    // from where the next preview starts.
    void StopRulerFollowing(bool rest = false);
    // Where the ruler stands (kept across rebuilds of the tab): the previews start there.
    int32 RulerTick() const;
    // Both previews stop (the inspected phrase changed).
    void StopPreviews();
    // The composition preview's end, for the run it names.
    void CompositionPreviewEnded(const CxMessage& message);
    // 'EdiM': the edited copy in the Phrase Editor tab.
    void EditInPhraseEditor();
    void BuildPreview(UIView* page, float height);
    int32 GeneratorCommand(uint32 code, CxMessage* message);
    int32 VariationCommand(uint32 code);
    // The Variations tab's adding, parameter and muting commands on the row's phrase
    // (PhraseVariationCommands.cpp); 0 for other codes and without a phrase in the composition.
    int32 PhraseVariationCommand(uint32 code, CxMessage* message);
    void ShowLengths(const Phrase& phrase);
    // A property edit under the view lock, then the song lock, with its history step (none when null: a
    // slider still held); the event goes to the others (none when null), or (toAll) is posted to everyone
    // and the form is built again when it arrives. False when nothing was changed.
    bool EditProperties(PropertyScope scope, const char* history, const char* event, bool toAll,
                        const std::function<void(Phrase&)>& edit);
    std::vector<Phrase*> PropertyTargets(PropertyScope scope);
    void BuildPhraseProperties(UIView* parent);
    void BuildHarmonyRows(UIView* page, Phrase& phrase, float labelWidth, Track* track);
    UIMenuSelector2* FractionField(const char* name, const char* help, int32 value,
                                   std::function<void(Phrase&, int32)> apply, PropertyScope scope,
                                   const char* history, bool rebuild = false);
    static void SetResized(Phrase& edited, int32 ticks);
    static void ShowAlgorithmField(UIPopupField* field, bool on);
    int32 PropertyCommand(uint32 code, CxMessage* message);
    // The edited phrase played alone with its track's instrument; a second press stops it.
    void PreviewEditedPhrase();
    // 'prRh': the drawn rhythm pattern alone (a second press stops it).
    void PreviewRhythm(const CxMessage& message);
    // The phrase a preview plays for: the edited one, else the first selected, while in the composition.
    Phrase* PreviewTarget();
    bool PropertyTargetsHoldGhosts();
    void ScheduleRefresh();
    Phrase* PhraseById(int32 id);
    bool VoicingFieldShows(int32 phraseId);
    void BuildTrackContextMenu();
    // The panel laid out at its frame after a page was built again; the area to paint (invalid when the
    // panel shows nowhere). The caller holds the view lock.
    CxRect LayOutShownPanel();
    // The phrase container's number of phrases (kind 13) and arrangement (14 buttons, 12 menu) controls.
    UIView* BuildContainerControl(GeneratorDescriptor& descriptor, int32 index);
    void EditContainer(const std::function<void(GeneratorDescriptor&)>& edit);
    // An edit of the copy's generator under the edit lock, then a regeneration (the tab rebuilt first,
    // after the press, with rebuild).
    void EditGenerator(const std::function<void(GeneratorDescriptor&)>& edit, bool rebuild, bool keepSeeds);
    // The accompaniment pattern's right-hand and left-hand rows into the column.
    void BuildAccompanimentEditor(UIView* column);
    void BuildConversionOptions(UIView* list);
    void ShowMapping();
    std::string PreferenceText(const char* name, const char* fallback);
    // The phrase actions; 0 for other codes.
    int32 RunPhraseAction(uint32 code, CxMessage* message);
    // Clipboard, repeat, moves, transpositions, gluing, conversions, inserts and the local history
    // (PhraseCommands.cpp); 0 for other codes.
    int32 PhraseCommand(uint32 code, CxMessage* message);
    int32 ClipboardCommand(uint32 code);
    int32 Paste(bool selectedTrack);
    int32 RepeatCommand(uint32 code);
    int32 ConvertCommand(uint32 code);
    int32 ConvertToPercussionGenerator();
    int32 InsertCommand(uint32 code, CxMessage* message);
    // Before an insert (view and song locks held): the selection the new phrase replaces.
    void DeselectForInsert(uint32 code, Track& track);
    int32 LocalHistoryCommand(uint32 code);
    int32 HarmonizationCommand(uint32 code, CxMessage* message);
    int32 SaveCommand(uint32 code);
    // 'ExtN': copies of the selected phrases on a new track after the lowest one's.
    int32 ExtractToNewTrack();
    // 'PTmR', 'PTmP', 'PTmL': the selected phrases' span becomes the timeline range.
    int32 SelectionToTimelineRange(uint32 code);
    // 'SavP', 'SavR': the edited phrase, or its rhythm, into the library through a small form.
    int32 SaveEditedToLibrary(uint32 code, CxMessage* message);
    // What 'RGrp' (a shared rhythm of the "Rhythm:" menu) reaches: the composition and the copy's rhythm.
    SharedRhythmHost SharedRhythms();
    std::unique_ptr<PhraseDefinition> BrowserPhrase(std::string* group);
    int32 DefaultGeneratorLength(Song& song, int32 tick);
    std::vector<Phrase*> SelectedInSong();
    // A change of the composition under the view lock, then the song lock; true: one history step and the
    // events.
    bool EditComposition(const char* history, const std::function<bool(Song&)>& edit);
    // Over the main window's selection, or with collected over the context element's.
    bool EachSelected(const char* history, const std::function<bool(Phrase&)>& edit, bool collected = false);
    void TakeRegenerated();
    void WorkerLoop();
    void StopWorker();

    PhraseInspectorHost* mHost = nullptr;
    // Held by address and serial: the address is only followed once found among the song editor's live
    // elements, and the serial tells that element from a later one built at the same address.
    PhraseEditorElement* contextElement = nullptr;
    uint64 mContextSerial = 0;
    // The phrase the last opening or selection event named (checked against the song before use).
    Phrase* mRequestedPhrase = nullptr;
    // The element becomes the context one when it is live; otherwise the last one stays.
    void TakeContextElement(PhraseEditorElement* element);
    // A selection event: the element that shows the named phrase's track becomes the context one.
    void FollowRequestedPhrase(Phrase* phrase);
    Phrase* mPreviewTarget = nullptr;
    Phrase* mCurrentPhrase = nullptr;
    Phrase* mPendingEditTarget = nullptr;
    bool mAskingToApply = false;
    UIView* mPropertiesPage = nullptr;
    UIView* mActionsPage = nullptr;
    UIView* mGeneratorPage = nullptr;
    UIView* mVariationsPage = nullptr;
    UIListView* mVariationList = nullptr;
    UIControl* mListButtons[3] = {};
    UIPopupField* mAddPopup = nullptr;
    UIPopupField* mRhythmLength = nullptr;
    UIPopupField* mRhythmPopup = nullptr;
    // Reads MIDI files dropped on the rhythm zone (its results never land once it has gone).
    std::unique_ptr<MidiDropReader> mDropReader;
    PhraseEditorElement* mRhythmEditor = nullptr;
    PhraseEditorElement* mRhythmPreview = nullptr;
    // The shared rhythm's parameters as edited (under the edit lock); made when its rows are first built for
    // a working copy, gone with that copy.
    SharedRhythmCopy mSharedRhythmCopy;
    // The open percussion rows' drawn patterns and their strips, for the tab as now built (a deque: the
    // grid buttons hold their slot's address).
    struct PercussionPattern {
        int32 row = -1;
        PhraseEditorElement* editor = nullptr;
        PhraseEditorElement* pattern = nullptr;
    };
    std::deque<PercussionPattern> mPercussionPatterns;
    // The slots of the build before, kept one build longer: its views go after the press in progress.
    std::deque<PercussionPattern> mRetiredPatterns;
    UIView* mPreview = nullptr;
    TimelineRuler* mPreviewRuler = nullptr;
    // The ruler's position, for the next build of the tab.
    int32 mRulerTick = 0;
    UIControl* mApplyButton = nullptr;
    UIControl* mPreviewAlone = nullptr;
    UIControl* mPreviewInSong = nullptr;
    // The composition preview: the previewed phrase's own state, by track and id, under mInSongLock.
    std::mutex mInSongLock;
    std::unique_ptr<Phrase> mInSongSaved;
    int32 mInSongTrackId = -1;
    int32 mInSongPhraseId = -1;
    std::atomic<bool> mInSongPlaying{false};
    std::atomic<uint64> mInSongRun{0};
    // The composition tick the previewed phrase starts at: the ruler shows the playhead from there.
    std::atomic<int32> mInSongOrigin{0};
    // The phrase the pages were last built for (the first selected one): a change stops the previews.
    Phrase* mPreviewedFor = nullptr;
    // The thread inside an OwnEdit, when one is.
    std::atomic<std::thread::id> mOwnEditThread{};
    // The phrase preview plays ('PrVP'; cleared when its end is heard).
    bool mPreviewPlaying = false;
    UIControl* mAutoApplyBox = nullptr;
    ValueSlider* mLengthBeats = nullptr;
    UIMenuSelector2* mLengthEighths = nullptr;
    ValueSlider* mMaskBeats = nullptr;
    UIPopupField* mMagnet = nullptr;
    UIPopupField* mLockScale = nullptr;
    UIPopupField* mVoicingField = nullptr;
    UIPopupField* mArticulationField = nullptr;
    UITabView* mPropertyTabs = nullptr;
    UITextControlWin32* mNameField = nullptr;
    UIMenuSelector2* mMaskFraction = nullptr;
    ValueSlider* mOffsetBeats = nullptr;
    UIMenuSelector2* mOffsetFraction = nullptr;
    ValueSlider* mResizedBeats = nullptr;
    UIMenuSelector2* mResizedFraction = nullptr;
    UIUniversalController* mResizeMode = nullptr;
    SliderControl* mTransposeSlider = nullptr;
    Phrase* mInspected = nullptr;
    // What the page's first line says of the inspected phrase: its place and what made it. A phrase
    // still selected whose place or maker changed (moved, replaced) is shown again.
    struct InspectedKey {
        int32 start = 0;
        const void* generator = nullptr;
        std::string name;
        bool operator==(const InspectedKey&) const = default;
    };
    static InspectedKey KeyOf(const Phrase& phrase);
    InspectedKey mInspectedKey;
    // Copies with starts from 0; the track the first came from (checked against the song before use).
    std::vector<std::unique_ptr<Phrase>> phraseClipboard;
    int32 mClipboardSpan = 0;
    Track* mClipboardTrack = nullptr;
    UIPopupField* mMappingField = nullptr;
    UIView* mHarmonizationPage = nullptr;
    std::string mRuleSetName;
    UITextControlWin32* mGroupField = nullptr;
    UITextControlWin32* mRenameField = nullptr;
    bool mHasBrowserSelection = false;
    // The place and the time format the actions' labels were built for: the playhead's event that only
    // repeats them (the opening press moved it there too) builds nothing, so a press or a choice on the
    // tab is not lost to a page built anew under it.
    std::atomic<int32> mActionsPosition{-1};
    std::atomic<int32> mActionsFormat{-1};
    // Set on whichever looper edits the composition, read on the page's.
    std::atomic<bool> mPropertiesStale{false};
    UIListView* mPossibleList = nullptr;
    UIControl* mPossibleRemove = nullptr;
    // The private copy the Generator tab edits, and the composition phrase it was copied from.
    Phrase workingPhrase{nullptr};
    Phrase* selectedPhrase = nullptr;
    // The selection the pages were last built for.
    std::vector<Phrase*> mShownSelection;
    std::atomic<bool> mRebuildPending{false};
    // Events arrived while the panel was out of sight: the pages are built again when it shows. Asked on
    // the shared context's looper as well as the window's.
    std::atomic<bool> mPageStale{false};
    // The next build of the Generator tab copies the selected phrase anew.
    bool resetWorkingCopy = true;
    bool mAutoApply = false;
    // The tab shows a drum track's phrase as its onsets alone.
    bool mDrumPreview = false;
    // A slider of the tab is moving: Auto-Apply waits for its release.
    bool holdAutoApply = false;

    // Regeneration: the request slot and the result slot, under mWorkLock; the thread waits on mWake.
    std::mutex mEditLock;
    mutable std::mutex mWorkLock;
    std::condition_variable mWake;
    Request mRequest;
    std::unique_ptr<Phrase> mResult;
    bool mResultDragging = false;
    uint64 mResultSerial = 0;
    uint64 mRequested = 0;
    uint64 mApplied = 0;
    uint64 mHandedBack = 0;
    bool mStopping = false;
    std::thread mWorker;
    UILayer* mVoicingEditorLayer = nullptr;
    UIWindow* mStrumOptionsWindow = nullptr;
    // Cleared by the close and the layer's close callback; tests and other threads read it.
    std::atomic<UILayer*> mStrumOptionsLayer{nullptr};
    const Phrase* mStrumOptionsFor = nullptr;
    // The zone whose arrow is on (rhythmArrowState) and that connected the rhythm browser's listener.
    RhythmBrowserLink mRhythmLink;
    // Cleared when the page goes: what outlives it (the zone's switch) finds it gone.
    std::shared_ptr<UIPhraseInspector*> mAlive = std::make_shared<UIPhraseInspector*>(this);
    UIWindow* mVoicingEditorWindow = nullptr;
    bool mTearingDown = false;
};

// The "Chord Voicing:" field's text for a phrase, and its text for the phrase's own voicing kind.
const char* VoicingLabel(const Phrase& phrase);
const char* OverrideVoicingLabel(const Phrase& phrase);
// The accompaniment pattern's "Randomize!": position, pattern, extensions and bass drawn anew, rootless
// off; the drops and the bass velocity stay.
void RandomizeAccompaniment(GeneratorDescriptor& descriptor);
// What the accompaniment pattern's rows need of the inspector that shows them (the phrase inspector's
// Generator tab, the phrase generator inspector's page): a copy of the generator as it is now, an edit of
// it followed by a regeneration (and, with rebuild, the rows built again), a stored value as it is now,
// and where the extensions' fold keeps its state.
struct AccompanimentHost {
    std::function<bool(GeneratorDescriptor&)> copy;
    std::function<void(const std::function<void(GeneratorDescriptor&)>&, bool rebuild)> edit;
    std::function<float(int32 index)> stored;
    int32* extensionsOpen = nullptr;
};
void BuildAccompanimentOptions(UIView* column, const AccompanimentHost& host);
// A parameter's value (the first point of its slot; 0 for none or not a number), and its store.
float ParameterValue(const GeneratorDescriptor& descriptor, int32 index);
void StoreParameterValue(GeneratorDescriptor& descriptor, int32 index, float value);
// The phrase container's arrangements for 0..3 (one to four phrases) as "label=number", as buttons or as
// the older menu; none for other counts.
std::vector<std::string> ContainerArrangementLabels(int32 count, bool menu);
// The entries of the "Length:" menu of a rhythm over a phrase of the length in ticks (the phrase's, or its
// definition's when the phrase has none): "Phrase Length",
// "One Beat Repeating" and "%d Beats Repeating" up to one beat less than the phrase (31 for length 0).
std::vector<CxString> RhythmLengthEntries(int32 lengthTicks);
namespace percussion_editor {
// A new row's note: one below the lowest row (the first of equal lowest), the lowest itself when it is 0
// or a chord or bass note, 60 for no rows.
int16 NewRowNote(const CxOwningList<PercussionVoice>& rows);
// Higher notes first; equal notes keep their order.
void SortRows(CxOwningList<PercussionVoice>& rows);
// The row buttons' icon height in pixels.
int32 RowIconSize();
// A row button's look: the icon in the icon colour, the pressed icon brighter ('clea' light red), a
// dimmed 'flsh' while disabled; sized to its icon; a push button or a toggle.
void SetupRowButton(UIControl* button, uint32 image, uint32 pressedImage, bool push, const char* help);
using RowEdit = std::function<void(CxOwningList<PercussionVoice>&)>;
using RowsEdit = std::function<void(const RowEdit&)>;
// What the rows need of the inspector that shows them (the phrase inspector's Generator tab, the phrase
// generator inspector's page): an edit of the shown copy's rows followed by a regeneration and a rebuild
// once the press returned, where the row menus send 'PcOf' and 'PcNo', the phrase's length, the patterns'
// snap, the reader and alert of dropped rhythms, an open row's rhythm editor, each row's pattern as built
// and the phrase's track (for the warning off a drum track).
struct RowsHost {
    RowsEdit edit;
    Context* target = nullptr;
    int32 phraseLength = 0;
    int32 snapIndex = 0;
    MidiDropReader* dropReader = nullptr;
    std::function<void(const char*)> alert;
    std::function<void(UIView* editor, int32 row, const PercussionVoice& voice)> openRow;
    std::function<void(int32 row, PhraseEditorElement* pattern)> patternBuilt;
    const Track* track = nullptr;
};
// Per row remove, mute, lock, "Edit", "Regenerate!", the offset and the note, the open row's editor and
// the row's pattern; "Add Note" below. The caller holds what guards the rows.
void BuildRows(UIView* column, const CxOwningList<PercussionVoice>& rows, const RowsHost& host);
// The edit a row's 'PcOf' (its offset) or 'PcNo' (its note, the rows sorted again) makes; none for others.
RowEdit RowCommand(uint32 code, const CxMessage& message);
// The row's rhythm generator becomes the one of that name (a drawn rhythm starting from the onsets the row
// plays now over the phrase's length).
RowEdit ChooseRowRhythm(int32 row, const char* name, int32 phraseLength);
// A row's rhythm alone at pitch 60 over the phrase's length; as drawn (its own length in beats) for the
// editable pattern.
std::unique_ptr<Phrase> RowRhythm(const GeneratorDescriptor& rhythm, int32 phraseLength, bool asDrawn);
} // namespace percussion_editor
// Runs the copy's rhythm generator alone (with its rhythm settings) and leaves the onsets at pitch 60 in
// every note list, as the rhythm editors show them.
void RenderRhythmCopy(Phrase& copy);
// The rhythm editors' snap and grid in ticks for a grid index (64 outside 0..6).
int32 RhythmSnapTicks(int32 index);
