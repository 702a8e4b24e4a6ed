#pragma once
// The song editor: the one view that shows the composition in the main window's Composition tab. From top
// to bottom: the optional structure row, the bar ruler, the master track with a block per chord section,
// then one row per visible track (each drawn by its own piano roll) with its controller and envelope
// lanes, and the group track. A header column at the left carries each row's name, buttons and sliders.
//
// Source files of this class: SongEditor.cpp (object, attaching a composition, the refresh sequence,
// zoom and playhead), SongEditorLanes.cpp (the full row build),
// SongEditorTrackViews.cpp (the in-place relayout), SongEditorDraw.cpp (the frame, the passes, the
// playhead), SongEditorMasterTrack.cpp (the master track), SongEditorHeaders.cpp (the row headers),
// SongEditorLaneRows.cpp (structure, envelope and controller rows), HeaderItemPainters.cpp (the header
// item painters).

#include "App/SongEditor/ControllerLaneEditing.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Chord;
class ChordProgression;
class ChordSuggestion;
class CxMessage;
class ChordVoicingEditorElement;
struct VoicingEditServices;
class CxTextLayout;
template <typename TItem> class CxOwningList;
struct QuickSuggestionsData;
class SongEditorContext;
class UIControl;
class UILayer;
class UIMenu;
class UITextControlWin32;
class UITextView;
class PhraseEditorElement;
class Phrase;
class PhraseDefinition;
class Scale;
class Song;
class SongEditorMidiChords;
struct MidiChordEntry;
class SongEditorMidiDrops;
class SongFragment;
class Track;
class ChordProgression;
class Context;
class CxMessage;
class GeneratorDescriptor;
class UIListItem;
class UIWindow;

// The main window's settings the song editor reads; the main window fills them at start-up. The defaults
// are the settings' own.
struct SongEditorSettings {
    int32 fontSizeDelta = 0;
    int32 masterTrackDefaultHeight = 40;
    // "master_track_maximum_font_size": the chord names of a tall master track grow up to this size.
    float maxChordFontSize = 32.0f;
    int32 noteHeight = 16;
    int32 overlap = 2;
    int32 trackHeaderTheme = 1;
    uint32 sectionColor = 0xFF505A64;
    uint32 referenceSectionColor = 0xFF3C444C;
    // The timeline settings: the structure row above the ruler, the bars-only ruler, the primary timecode
    // format (0 to 4; 2 to 4 count bars and beats) the phrase editors' rulers are numbered in.
    int32 structureRow = 0;
    int32 barsOnly = 0;
    int32 primaryTime = 2;
    bool chordOverride = false;
    // The shortcut registry's current focus group ('work', 'time', 'mast', 'trak' ...); 0 without one.
    uint32 (*focusGroup)() = nullptr;
    // The n-th record selected in a library browser (0 the phrases', 1 the rhythms'), or null.
    std::function<const PhraseDefinition*(int32 library, int32 n)> librarySelection;
    // The n-th progression selected in the progression browser, or null.
    std::function<const ChordProgression*(int32 n)> progressionSelection;
    // Builds a variation's parameter controls under its list item, their messages going to the target;
    // applies such a message ('MOM!', 'MO!!') to the variation it names in the window.
    std::function<void(UIListItem* item, GeneratorDescriptor* variation, Context* target)> variationControls;
    std::function<bool(UIWindow* window, CxMessage* message)> variationMessage;
    // Makes a group current; true when it changed.
    bool (*setFocusGroup)(uint32 group) = nullptr;
    // The voicing row: note shading 0..3 (none, black keys, scale notes, out-of-scale notes), note names
    // on every key, the chord preview's option bits.
    int32 voicingNoteShading = 0;
    int32 voicingAllNoteNames = 0;
    int32 voicingChordPreview = 3;
    // Whether the voicing row's explanation has been shown once, and the main window's record of it.
    int32 voicingExplanationShown = 1;
    void (*voicingExplanationSeen)() = nullptr;
    // Where Quick Suggestions open: 0 below the chord box, 1 right of it (left when it would not fit).
    int32 quickSuggestionPlacement = 0;
    // The main window's preference of that key ("snap", "grid", "transpose_mode", "resize_mode",
    // "enablepreview", "phrasepreview", "notepreview", "pe_algo", "voicing_track_note_shading",
    // "voicing_track_show_all_note_names", "voicing_track_chord_preview"), or null.
    std::function<int32*(const char* key)> preferenceSlot;
    // Whether the "midiin" preference names a device to open, and whether the program runs for the
    // companion plug-in: the MIDI-keyboard chord pop-up offers the MIDI settings without a device.
    std::function<bool()> midiInputChosen;
    bool runsHosted = false;

    uint32 FocusGroup() const { return focusGroup != nullptr ? focusGroup() : 0; }

    static SongEditorSettings& Get();
};

// A copy of a drawing target's description, refreshed at the start of every paint; the pixels stay the
// target's.
struct DrawTargetCopy {
    CxPoint origin;
    int32 width = 0;
    int32 height = 0;
    CxRect clip = CxRect(0, 0, -1, -1);
    int32 bytesPerPixel = 0;
    uint8* pixels = nullptr;
    bool ownsPixels = false;
};

// The playhead as the song editor last placed it, in ticks: read by the bridge to the companion's host
// (its thread) when relative sync starts.
int32 GetPlayheadTick();

class SongEditor : public UIView {
public:
    // The next composition shown is another version of the one shown now: its lanes keep the keys the
    // musician moved them to.
    void KeepLaneKeysAtNextSong() { mKeepLaneKeys = true; }
    // Modifier bits of the mouse and wheel handlers.
    static constexpr uint32 kShift = 1;
    static constexpr uint32 kCtrl = 2;
    static constexpr uint32 kAlt = 4;
    static constexpr int32 kDefaultHeaderWidth = 160;
    static constexpr int32 kMinRowHeight = 8;
    static constexpr int32 kMaxRowHeight = 2048;
    static constexpr int32 kReplacementRowHeight = 128;
    static constexpr int32 kWholeSong = 0x7FFFFF;

    SongEditor();
    ~SongEditor() override;

    // Attaches a composition (may be the one already attached; null detaches) and rebuilds everything.
    void SetSong(Song* newSong);
    Song* GetSong() const { return song; }
    // The fragment shown: the view's target's active fragment when it has one, else the root.
    SongFragment* ActiveFragment() const;
    void SetActiveFragment(SongFragment* fragment) { mActiveFragment = fragment; }
    // Full rebuild (the lane builder) and repaint.
    void Refresh();
    // The rows kept, recomputed in place.
    void Relayout();
    // Stores max(value, 1); relayout runs the Relayout sequence.
    void SetZoom(int32 value, bool relayout);
    int32 Zoom() const { return pixelsPerBeat; }
    void InvalidateAll();
    // Writes the playhead (ticks below -4096 become 0) and repaints on request. The transport owns the
    // playhead: the context hands its "PlayheadMoved" here, on whatever thread raised it.
    void SetPlayhead(int32 tick, bool notify, bool redraw);
    // While following is on, a playhead that leaves the lanes scrolls the view: smoothly, keeping it 32
    // pixels inside the right edge, or by a jump that puts it at the lanes' left edge. A playhead drag
    // turns following off while it runs.
    std::atomic<bool> followPlayhead{true};
    bool smoothFollow = false;
    int32 Playhead() const { return playheadTick.load(); }
    void FollowPlayhead(int32 tick);

    // The voicing row's explanation text.
    static const char* VoicingExplanationText();

    // Rows.
    int32 CountRows() const { return int32(rows.size()); }
    const SongEditorRow& RowAt(int32 index) const { return rows[size_t(index)]; }
    // The first row of a kind, or null.
    const SongEditorRow* FindRow(int32 kind) const;
    const SongEditorRow* RowAtPoint(float x, float y) const;
    CxRect SectionBlockRect(const SongFragment* fragment);
    int32 ContentWidth() const { return contentWidth; }
    int32 ContentHeight() const { return contentHeight; }
    int32 HeaderWidth() const { return headerWidth; }
    float TimelineOffsetX() const { return timelineOffsetX; }
    float HeaderItemSize() const { return headerItemSize; }
    int32 MasterTrackHeight() const { return masterTrackHeight; }
    // The master track's height from the settings, at least a chord line and a text line; the idea tool
    // keeps it for its return.
    void SetMasterTrackHeight(int32 height);
    int32 RulerHeight() const { return rulerHeight; }
    int32 KeyZoomLevel() const { return keyZoomLevel; }
    int16 KeyRangeLow() const { return keyRangeLow; }
    int16 KeyRangeHigh() const { return keyRangeHigh; }
    int32 EditMode() const { return editMode; }
    // Switches the editing mode (0 to 4): leaving note editing records "Note editing finished", the idea
    // tool records its entering and leaving and shows its column. The mode already active changes
    // nothing.
    void SetEditMode(int32 mode);
    // The composition's global-envelope mode as the editing mode asks it: on in the envelope modes.
    void ApplyGlobalEnvelopeMode();
    const std::vector<PhraseEditorElement*>& PianoRolls() const { return mPianoRollOrder; }
    const HeaderItemList& MasterHeader() const { return masterHeader; }
    const char* OverrideChordText() const { return overrideChordText; }
    const HeaderItemList& TimelineHeader() const { return timelineHeader; }
    const HeaderItemList& GroupHeader() const { return groupHeader; }
    // Phrases a rebuild left waiting for another track after the pass cap was reached.
    int32 PhrasesLeftWaiting() const { return mPhrasesLeftWaiting; }
    // Re-update passes the last rebuild ran for phrases waiting on another track.
    int32 UpdatePassesRun() const { return mUpdatePassesRun; }
    void MarkHarmonyDirty() { harmonyDirty = 1; }
    int32 ShowVoicingRow() const { return showVoicingRow; }
    // Shows or hides the chord-voicing row below the master track (a full rebuild).
    void SetShowVoicingRow(bool on);
    ChordVoicingEditorElement* VoicingEditor() const { return voicingEditor.get(); }
    const HeaderItemList& VoicingHeader() const { return voicingHeader; }

    // A change of the composition that a notification named, followed on the window's thread (later,
    // whichever thread raised it): the rows recomputed, rebuilt, or recomputed with the harmony fed
    // again. Changes that arrive before the window gets to them are done once.
    static constexpr uint32 kFollowRelayout = 0x1;
    static constexpr uint32 kFollowRefresh = 0x2;
    static constexpr uint32 kFollowHarmony = 0x4;
    // The list of selected phrases rebuilt (before a rebuild), and the timeline range and the transport's
    // region play set to the fragment shown.
    static constexpr uint32 kFollowSelection = 0x8;
    static constexpr uint32 kFollowActiveView = 0x10;
    // The group track opened or closed as asked (RequestGroupTrack), then the structure change raised.
    static constexpr uint32 kFollowGroupTrack = 0x20;
    void RequestGroupTrack(bool open) {
        mGroupTrackRequest.store(open ? 1 : 0);
        FollowChange(kFollowGroupTrack);
    }
    void FollowChange(uint32 what);

    // Row builders.
    void BuildLanes(SongFragment* fragment);
    void BuildTrackViews(SongFragment* fragment);

    // Drawing. Draw needs the rows' locks held by its caller (the window's view lock). It reads the
    // composition only while it can have the song lock at once: when another thread holds it, the picture
    // is left as it was and the view is painted again one animation period later (RefusedPaints counts).
    void Draw(CxBufferWindow& target, CxRect area) override;
    int32 RefusedPaints() const { return refusedPaints.load(); }
    // Presses: the row under the pointer decides (headers, ruler, master track, lanes).
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    // The lane gestures, each with its row and the press in window coordinates. The move waits for a
    // hold (50 polls of 4 ms) or a move and records "Phrases moved" when phrases moved or were copied.
    void DragMovePhrases(const SongEditorRow& row, CxPoint point, uint32 modifiers);
    // True when phrases moved, changed pitch or track, or copies were kept.
    bool DragPhrases(const SongEditorRow& row, CxPoint point, uint32 modifiers);
    void DragPhraseLength(const SongEditorRow& row, CxPoint point);
    // A press on a track lane: the lane's piano roll first, then the drag its requests or the modifiers
    // ask for (end grip: length; start grip: cut from the beginning; Shift: time offset; else move).
    void LanePress(const SongEditorRow& row, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    // The selected phrases' mask beginning (never below 0) or time offset follow the pointer after a hold
    // of 50 polls; one step when a value changed.
    void DragTruncatePhrases(const SongEditorRow& row, CxPoint point);
    void DragPhraseTimeOffset(const SongEditorRow& row, CxPoint point);
    // The tick under a window x on a row: lane inset and margin left out, snapped to the song editor's
    // snap when asked, never before the row's start.
    int32 TickAtX(const SongEditorRow& row, float windowX, bool snap) const;
    // A row's rectangle in window coordinates (fixed rows do not scroll vertically).
    CxRect RowWindowRect(const SongEditorRow& row) const;
    Phrase* PhraseAtPoint(const SongEditorRow& row, CxPoint point);
    static int32 SnapSetting();
    // A pointer distance in pixels as ticks at the zoom, snapped to the song editor's snap.
    int32 SnappedTickDelta(float dx) const;
    // The timeline region drag's states: a new region, dragging its start or its end, moving it.
    enum class RegionDrag { kNew, kStart, kEnd, kMove };
    // The state a press at the tick starts (the region as given, changed as the press changes it).
    RegionDrag StartRegionDrag(int32 tick, uint32 modifiers, int32* start, int32* end, bool* enabled) const;
    // One pointer step of the drag to the tick; moveStart and moveEnd are the region's edges from the
    // press tick, as kept at the press.
    static RegionDrag StepRegionDrag(RegionDrag state, int32 pressTick, int32 tick, int32 moveStart,
                                     int32 moveEnd, int32* start, int32* end);
    // The typed-chord pop-up below a chord section (the rectangle in the view's content coordinates).
    void OpenChordTextEntry(SongFragment* section, CxRect rect);
    SongFragment* ChordEntrySection() const { return mChordEntrySection; }
    // The chord pop-ups of the master track (QuickSuggestions.cpp); rectangles are chord boxes in the
    // view's content coordinates. OpenChordPopup opens the one chordEntryMode names: 0 and 1 Quick
    // Suggestions, 2 the typed-chord pop-up.
    void OpenChordPopup(SongFragment* section, CxRect rect);
    // The chords the rule set allows after the previous chord, with borrowed, substitute and passing
    // chords; a click sets the section's chord and the pop-up stays. The chord entry menu opens with it.
    void ShowQuickSuggestions(SongFragment* section, CxRect rect);
    // The circle-of-fifths pop-up below the section (SongEditorCircleOfFifths.cpp): a click on the circle
    // sets the section's chord and, by the context's click mode and Ctrl or Alt, a scale.
    static constexpr int32 kCircleOfFifths = 4;
    void OpenCircleOfFifths(SongFragment* section, CxRect rect);
    void CircleChordClicked(SongFragment* section, const Chord& chord, const Scale& scale, uint32 modifiers,
                            uint32 buttons = 1);
    // Shows or hides the circle pop-up's chord builder and fits the pop-up to it.
    void ShowCircleBuilder(bool shown);
    // The circle pop-up's layer and its chord builder (the panel and the row it fills) while it is open.
    UILayer* circleLayer = nullptr;
    UIView* circleBuilderPanel = nullptr;
    UIView* circleBuilderRow = nullptr;
    void CircleModeClicked(SongFragment* section, int32 mode, int16 root, uint32 modifiers);
    // The click mode's rule: the scale in force (where it is set) or the section's own scale becomes the
    // given one; false when nothing changed.
    bool ApplyCircleScale(SongFragment* section, const Scale& scale, uint32 modifiers);
    // The MIDI-keyboard chord pop-up below the section (MidiChordEntry.cpp): the held keys' chord goes
    // into the section, the on-screen keyboard's clicks too (one step each). Its listener's copies of the
    // held keys and its timer's deadline reach the window's thread through the context.
    static constexpr int32 kMidiKeyboardChords = 3;
    void OpenMidiChordEntry(SongFragment* section, CxRect rect);
    void OnMidiChordInput(const CxMessage& notes);
    void ApplyDeferredMidiChord(const CxMessage& due);
    void ApplyKeyboardChord();
    // The history step of a chord the MIDI keyboard put into the section.
    void RecordMidiChordStep(SongFragment* section);
    // The listener unregistered and the timer ended: nothing of the pop-up runs after it returns.
    void CloseMidiChordEntry();
    MidiChordEntry* MidiChordEntryState() const { return mMidiChordEntry.get(); }
    // The chord pop-up and the entry menu closed (their close callbacks run); the mode stays.
    void CloseChordPopup();
    // The pop-up of the chord entry mode opened for the section at its chord box (view coordinates).
    void ReopenChordPopup(SongFragment* section, CxRect rect);
    // A chord pop-up that is open moves to the section (the inspector's previous and next chord).
    void FollowChordPopup(SongFragment* section);
    // The strip above the section that switches to the chord selector or the typed-chord field.
    void OpenChordEntryMenu(SongFragment* section, CxRect rect);
    // Closes the open chord pop-up and the chord entry menu (their views are deleted later: a button of
    // theirs may be running).
    void CloseChordPopups();
    // Escape's first use: closes the chord pop-up and the entry menu when either is open.
    bool CloseChordPopupsOnEscape();
    // Escape over a pop-up of the master track's labels (tempo, scale, signature, insert, remove) closes
    // it: true when one was open.
    bool CloseChangePopupOnEscape();
    // Rebuild a row of the open pop-up from the suggestions for the section's chord.
    void FillBorrowedChords(SongFragment* section, UIView* row);
    void FillChordSubstitutions(SongFragment* section, UIView* row);
    void FillPassingChords(SongFragment* section, UIView* row);
    // The chord builder's interval toggles for the section's chord, replacing what the body holds; a
    // click changes the chord at once (ChordBuilder.cpp). With noRefresh the Quick Suggestions rows stay.
    void BuildChordBuilder(SongFragment* section, UIView* body, bool noRefresh);
    void ToggleChordInterval(SongFragment* section, UIControl* toggle, int32 offset, bool noRefresh);
    // The open pop-up's embedded voicing editor, made again for the section's chord in its place (nothing
    // without one). The first editor's voicing becomes a custom one and moves the slash chords; a rebuilt
    // one keeps the voicing as chosen.
    UIView* BuildVoicingEditor(SongFragment* section, bool rebuilt);
    void RebuildVoicingEditor(SongFragment* section, UIView* old);
    void ApplyVoicingToSection(SongFragment* section, const CxString& voicing, bool rebuilt);
    // The chords on each degree of the section's scale with a slash chord per degree (ScaleChords.cpp).
    void FillScaleChords(SongFragment* section, UIView* row);
    void ApplySlashChord(SongFragment* section, UIView* button, int16 bass);
    // The slash-chord buttons follow the section's chord, selected where their bass is its bass.
    void UpdateSlashButtons(SongFragment* section);
    // The reference panel of the seven church modes, pointing down at the point (window coordinates).
    UILayer* OpenChurchModesPanel(CxPoint point);
    // The track zoom commands (TrackZoom.cpp): twelve halving steps toward the targets, then the targets
    // themselves. 'Min!' fits the composition into three quarters of the width with 19-pixel rows; 'Max!'
    // shares the height among the flexible rows at the fit zoom; 'MinX' keeps one track tall and the rest
    // small; 'MaxX' makes one track as high as the track area and scrolls it to its top.
    void MinimizeAllTracks();
    void MaximizeAllTracks();
    void MinimizeAllButTrack(Track* track);
    void MaximizeTrack(Track* track);
    void ScrollTrackIntoView(Track* track);
    // Between animation steps (tests replace it to run without waiting).
    static void (*zoomStepWait)(int64 microseconds);
    struct ZoomMeasures {
        int32 viewWidth = 0;
        int32 viewHeight = 0;
        // The composition's laid-out beats (at least 1), the zoom that fills the width, the track area.
        int32 beats = 1;
        int32 fitZoom = 1;
        int32 trackArea = 0;
        // Flexible rows (tracks, voicing and controller lanes, the end row) and the fixed rows' height.
        int32 flexible = 0;
        int32 fixedHeight = 0;
    };
    ZoomMeasures MeasureZoom() const;
    // The library scales holding the section's chord, as links in possibleScalesPanel under the title
    // possibleScalesLabel (ScaleFinderPanel.cpp); a link makes its scale the section's and closes the
    // top layer.
    void ShowPossibleScales(SongFragment* section);
    void PickPossibleScale(SongFragment* section, const Scale& scale, UIView* clicked);
    // A chord drop on the master track (MasterTrackChordDrop.cpp): the dragged progression (not owned)
    // or part or line, the tick the chords land at, the hint layer and whether a drop is in progress.
    // Without Ctrl (modifier bit 2) the chords are inserted with their own lengths, with it they go into
    // the sections from the drop on, lengths kept. One history step either way.
    // The tempo pop-up of a fragment that defines a tempo (TempoPopup.cpp): the presets, "Other:" and a
    // tempo controller; every click sets the tempo and marks the tempo map dirty.
    static const int32 kTempoPresets[11];
    UILayer* OpenTempoPopup(CxPoint position, SongFragment* fragment);
    void TempoButtonClicked(UIControl* pressed);
    static bool TempoControllerChanged(void* cookie, CxMessage* message);
    void SetFragmentTempo(SongFragment* fragment, float tempo);
    SongFragment* mTempoPopupFragment = nullptr;
    // The time signature pop-up (SignaturePopup.cpp): beats per bar 2..16 and the two rescaling options,
    // shared by every such pop-up while the program runs. One step "Time Signature changed" per click.
    UILayer* OpenSignaturePopup(CxPoint position, SongFragment* fragment);
    void SignatureButtonClicked(UIControl* pressed, SongFragment* fragment, int32 beats);
    // Every line at or below the fragment: section boundaries scaled by new / old, rounded to whole beats
    // (a section shrunk to nothing goes); keeping the line's length lengthens its last section or cuts
    // the sections past its old end.
    static void ResizeChordsForSignature(SongFragment* fragment, int32 oldBeats, int32 newBeats,
                                         bool keepLineLength);
    static int32 resizeChordsForSignature;
    static int32 keepLineLengths;
    // The scale and key pop-up (ScalePopup.cpp): base note, named scales, "Other:" from the library and
    // whether the chords below keep their degrees on the new scale. No history step.
    UILayer* OpenScalePopup(CxPoint position, SongFragment* fragment);
    void ScaleBaseButtonClicked(UIControl* pressed, SongFragment* fragment, int16 note);
    void ScaleButtonClicked(UIControl* pressed, SongFragment* fragment, const std::string& name);
    void ChangeFragmentScale(UIView* popup, SongFragment* fragment,
                             const std::function<void(Scale&)>& change);
    static int32 findClosestMatchForChords;
    // "Find Closest Match For Chords On The New Scale": the main window's stored setting, or the run's.
    static int32* ClosestMatchSetting();
    static std::string lastOtherScaleName;
    void DropChordsOnMasterTrack(uint32 modifiers);
    // A progression dropped on the master track after its drag showed the strip there: laid at the
    // strip's tick, with Ctrl into the sections already there.
    void DropDraggedProgression(const SongEditorRow& row, CxPoint point, CxMessage* message);
    void EndChordDrop();
    bool IsDropPending() const { return chordDropPending; }
    ChordProgression* chordPreviewProgression = nullptr;
    SongFragment* droppedFragment = nullptr;
    int32 chordPreviewTick = 0;
    UILayer* chordPreviewLayer = nullptr;
    bool chordDropPending = false;
    UIView* possibleScalesPanel = nullptr;
    UITextView* possibleScalesLabel = nullptr;
    std::vector<std::shared_ptr<Scale>> possibleScalesList;
    // What a suggested chord's click rebuilds: the borrowed and substitution rows (kFull, kList), nothing
    // of the pop-up (kBorrowed).
    enum class ApplyKind { kFull, kList, kBorrowed };
    // The label strip's pop-ups (MasterTrackChangePopups.cpp), anchored in window coordinates: remove the
    // scale (0), tempo (1) or signature (2) change the source sets, or insert one at the section. Null
    // when the window refused the layer.
    UILayer* OpenRemoveChangePopup(int32 kind, CxPoint anchor, SongFragment* source);
    UILayer* OpenInsertChangePopup(CxPoint anchor, SongFragment* section);
    // Where an inserted change goes: the section, or the line or part it is the first of.
    static SongFragment* ChangeTarget(SongFragment* section);
    // The pop-ups' actions; the button's user data is the section pressed (insert) or the fragment whose
    // value is removed. An inserted change opens its value pop-up at the position.
    void InsertScaleChange(UIControl* button, CxPoint position);
    void InsertTempoChange(UIControl* button, CxPoint position);
    void InsertSignatureChange(UIControl* button, CxPoint position);
    void RemoveScaleChange(UIControl* button);
    void RemoveTempoChange(UIControl* button);
    void RemoveSignatureChange(UIControl* button);
    // Sizing drags: the header column's right edge (140..320 pixels), a row's height and/or the zoom
    // (100 pixels to the right double it, never below 4).
    void DragHeaderWidth();
    void DragRowSize(const SongEditorRow& row, bool horizontal, bool vertical);
    static int32 ClampHeaderWidth(int32 width);
    // Every track and lane row scaled together by a vertical drag (down grows them), never below 19 px.
    void ScaleAllRowHeights();
    static int32 ScaledRowHeight(int32 height0, float dy);
    // "Vellatone-<name>.mid" with the name made one safe file-name component.
    static std::string DragOutFileName(const char* name);
    // True when the button stays held without the pointer moving for the long press (150 polls).
    bool WaitLongPress(CxPoint press);
    static int32 RowDragZoom(int32 zoom, float dx);
    // The display-options menu of a track, or with a null track the group track's song-wide settings:
    // built with the stored values marked, and the chosen entry's value stored (false for a code that is
    // not an entry of that menu).
    static void BuildDisplayOptionsMenu(UIMenu& menu, const Track* track, const Song& song);
    static bool StoreDisplayOption(uint32 code, Track* track, Song& song);
    // True when an entry was chosen and stored ("TrackPropertiesChanged" raised).
    bool DisplayOptionsMenu(CxPoint at, Track* track);
    // The MIDI keyboard's chords override the master track's; never while notes are edited by hand or
    // a recording runs.
    void ToggleChordOverride();
    // The part shown, or the part at the start of the line or section shown.
    SongFragment* ActivePart() const;
    // The master track's chords (null track) or the track's idea generated for the part shown: one step.
    void GenerateForActivePart(Track* track);
    static bool HasPluginEditor(const Track* track);
    void OpenPluginEditor(Track* track);
    // A vertical primary drag on a piano roll's keys beside its header moves them (Ctrl or Alt sizes
    // them); two clicks or another button give the automatic key range back, as on the phrase editor's
    // pitch column.
    void DragKeyboardStrip(PhraseEditorElement* roll, uint32 button, int32 clicks);
    // A press with the button (1 primary, 2 secondary) on the keys a track row or the group track shows
    // beside its header; false when the point is not on them.
    bool RowPitchStripPress(CxPoint point, uint32 button, int32 clicks);
    // The loop of the key strips' drags: each vertical move (with Ctrl or Alt: a zoom) is one step on the
    // window's lock, 40 ms apart; the composition page's key-range hint follows.
    void DragKeysVertically(const std::function<void(float dy, bool zoom)>& step);
    // Structure edits. The composition's end dragged on the ruler by whole beats.
    void DragTimelineEnd(const SongEditorRow& row);
    // The ruler drawn with the length and width given while its end is dragged.
    void ShowRulerEnd(int32 length, int32 width);
    // Shortens or lengthens the timeline from oldLength to newLength ticks after rowStart: beats removed
    // (phrases split at both ends of the span first) or added to the last section. The beats added, or
    // minus the beats removed; 0 when nothing changed.
    int32 ChangeTimelineLength(int32 rowStart, int32 oldLength, int32 newLength);
    // Splits the chord section at the snapped tick when it lies inside one (1), glues the two sections
    // meeting there (0; Shift keeps the later one), or does nothing (-1).
    int32 SplitOrGlueSection(int32 tick, uint32 modifiers, int32* outTick);
    // Drags the boundary after the fragment; neither side gets shorter than one snap unit. A voicing lane
    // given as marker marks the boundary as it moves.
    void ResizeFragment(SongFragment* fragment, ChordVoicingEditorElement* marker = nullptr);
    // Snap unit of the structure edits: the song editor's snap, one beat when it is off.
    static int32 StructureSnap();
    // The step of a dragged section boundary: the snap with "useappsnap4frag" set, else one beat.
    static int32 BoundarySnap();
    // Library drops ('DRph', 'DRch', 'DRin' ...): true when the message was a drop for this view.
    bool HandleDrop(CxMessage* message);
    // A drop at a window point over one of the idea tool's panels, handed to the view there that takes
    // its code; true when a panel lay under the point.
    bool DropOnSidePanel(CxPoint point, CxMessage* message);
    void MessageDropped(CxPoint point, CxMessage* message) override;
    // A MIDI file ('_DRP') on a track row: imported on a worker and placed in the track when read
    // (SongEditorMidiDrop.cpp). False when the drop is not one for the song editor.
    bool DropMidiFile(CxPoint point, CxMessage* message);
    // A MIDI file on the master track's timeline: its chords go in (SongEditorMidiDropChords.cpp).
    bool DropMidiChords(CxPoint point, CxMessage* message);
    // MIDI file drops (and the master track's chord strip reads) not yet placed.
    int32 PendingMidiDrops() const;
    // A MIDI file dragged over the master track shows its chords as a strip (SongEditorMidiDropChords.cpp).
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    // The cursor over the view's handles and the master track's label hover marks, for a move without a
    // drag (SongEditorPointer.cpp).
    void PointerFeedback(CxPoint point, int32 transit, bool dragging = false);
    // Drags over a track row go on to its lane's element, which previews the drop (the row's track id
    // while one is over a lane, else -1).
    void ForwardDragToLane(CxPoint point, int32 transit, const CxMessage* drag);
    int32 mDragLaneTrackId = -1;
    SongEditorMidiChords* MidiChordStrip() const { return mMidiChords.get(); }
    // The length of a generated phrase dropped with the "genlength" setting: 1..99 bars, 100 and more
    // that many beats above 100; 0 keeps the phrase's own.
    static int32 GeneratedPhraseLength(int32 genLength, int32 beatsPerBar);
    // Shows the tick and hands it to the transport (live while dragging); a settled tick is posted to the
    // window as kLocatePlayback ("position"), which moves a running playback there.
    void MovePlayheadTo(int32 tick, bool live);
    static constexpr uint32 kLocatePlayback = FourCC("sTim");
    // Tells the window that another track takes the keyboard's notes (the transport's record button
    // follows): kLiveInputSwitched.
    void LiveInputSwitched();
    static constexpr uint32 kLiveInputSwitched = FourCC("TmiR");
    // During a ruler drag: the pointer left of the timeline (the lane inset counted when asked) or within
    // 32 pixels of the view's right edge scrolls the view by half the distance; true when it scrolled.
    bool AutoScrollAt(float x, bool laneInset);

    // Ctrl over the ruler or the master track zooms around the pointer's tick; elsewhere the wheel
    // scrolls (150 pixels, 25 with Ctrl or Alt; Shift sideways).
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    // One wheel zoom step: by one below 12 pixels per beat, else by 10 %; never below 4.
    static int32 WheelZoomStep(int32 zoom, bool in);
    // The horizontal scroll bar's knob resized to stand for a content width: the zoom that fits the
    // timeline into it, the tick at the kept edge staying there. False when the zoom stays.
    bool ZoomFromScrollBar(float contentWidth, bool keepLeftEdge);
    // For a scroll bar's resize callback, with the editor as its cookie.
    static void ZoomFromScrollBarCallback(float contentLength, float other, void* cookie, int32 end);

    // The row-height rule of both builders: 8..2048 is used, anything else gives 128.
    static int32 ClampRowHeight(int32 height);
    // The group track's key density from its key range: 2 for 55 keys and more ... 6 below 20.
    static int32 KeyZoomLevelFor(int32 low, int32 high);

private:
    // Where a flexible row keeps its height, and what the zoom animation aims at.
    struct ZoomTarget {
        int32 kind = 0;
        Track* track = nullptr;
        GeneratorDescriptor* controller = nullptr;
        int32 parameterIndex = 0;
        MidiControllerLane* lane = nullptr;
        // A track row of the idea tool keeps its idea row height.
        bool idea = false;
        int32 animated = 0;
        int32 final = 0;
        bool skipFinal = false;
    };
    int32 HeaderBandHeight() const;
    int32 StoredRowHeight(const ZoomTarget& target) const;
    void StoreRowHeight(const ZoomTarget& target, int32 height);
    std::vector<ZoomTarget> ZoomTargets(int32 height, int32 animated, const Track* except) const;
    void AnimateZoom(int32 animatedZoom, int32 finalZoom, std::vector<ZoomTarget>& targets,
                     int32 scrollTarget);
    const SongEditorRow* RowOfTrack(const Track* track) const;
    void RefreshSequence(bool full);
    void RegenerateTracks(int16* keyLow, int16* keyHigh, bool full);
    void BuildSectionBlocks(SongEditorRow& row, SongFragment* fragment);
    bool UpdateSectionBlocks(SongEditorRow& row, SongFragment* fragment);
    void FeedHarmony(PhraseEditorElement* element, SongFragment* fragment);
    // The voicing row's element: its display settings, its place and the sections' harmony.
    void ConfigureVoicingElement(const SongEditorRow& row, SongFragment* fragment);
    void FillVoicingHeader();
    // The voicing row's one-time explanation, opened by the window's thread beside the row.
    static bool ShowVoicingExplanation(void* view, CxMessage* message);
    static bool RunFollowedChanges(void* view, CxMessage* message);
    void ConfigureTrackElement(PhraseEditorElement* element, Track* track, SongFragment* fragment,
                               int32 height);
    void ConfigureGroupElement(PhraseEditorElement* element, SongFragment* fragment, int32 height);
    void FollowLaneClicks(PhraseEditorElement* element);
    void PlaceElement(PhraseEditorElement* element, const SongEditorRow& row);
    void ScrollByWheel(bool horizontal, float delta, uint32 modifiers);
    // The wheel over a lane: its keys move by four, or with Ctrl or Alt their height by one step.
    void WheelKeys(PhraseEditorElement& roll, float delta, uint32 modifiers);
    // The chord-voicing row's header (SongEditorVoicingRow.cpp).
    bool OnVoicingKeyStrip(const SongEditorRow& row, CxPoint point) const;
    // The point lies on the keys a track or the group track shows beside its header.
    bool OnTrackKeyStrip(const SongEditorRow& row, CxPoint point) const;
    void VoicingHeaderPress(CxPoint point, int32 clicks);
    // A press on the row's lane goes to the element, which edits the voicings and chords.
    void VoicingLanePress(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    VoicingEditServices MakeVoicingEditServices();
    // True when an entry was chosen.
    bool VoicingDisplayMenu(CxPoint at);
    void OpenVoicingPreviewChoices(CxRect anchor);
    void WheelVoicingKeys(ChordVoicingEditorElement& element, float delta, uint32 modifiers);
    // A vertical drag moves the keys by rows (Ctrl or Alt sizes them); two clicks give the automatic
    // layout back.
    void DragVoicingKeys(int32 clicks);
    // Polls the pointer up to 50 times, 4 ms apart: false when the button was let go first; a move
    // ends the wait at once when moveEnds.
    bool WaitHoldOrMove(CxPoint press, bool moveEnds);
    // How a press held at the point ended within the polls (4 ms each): let go, moved (when moving
    // ends it), or still held.
    enum class Hold { kReleased, kMoved, kHeld };
    Hold WatchHold(CxPoint press, int32 polls, bool moveEnds);
    // The first lane row (track or group track) under the window point that may take the phrase.
    const SongEditorRow* LaneRowAt(CxPoint point, const Phrase* pressed) const;
    void SetFocusGroup(uint32 group);
    void DragPhraseField(const SongEditorRow& row, CxPoint point, bool maskBeginning);
    // A double click on an empty lane asks the phrase context to insert (or, on an audio track, import).
    void EmptyLaneDoubleClick(const SongEditorRow& row, CxPoint point);
    void OpenPhraseInEditor(const SongEditorRow& row, Phrase* phrase);
    // A click on a phrase of a lane: the phrase inspector opens below it and, unless the composition
    // plays, the playhead moves to the click.
    void OpenPhraseAtClick(const SongEditorRow& row, CxPoint point);
    // Writes the row's selected phrases to a MIDI file in the documents folder and drags it out.
    void DragMidiOut(const SongEditorRow& row);
    void StructureChanged(const char* step);
    bool DropChord(SongFragment* section, CxMessage* message);
    void DropInstrument(Track* track, CxMessage* message);
    // The progression's chords replace the line's sections; fromSection names the line in the step.
    void DropProgression(SongFragment* line, CxMessage* message, bool fromSection);
    // On the ruler: with the timeline region on, the main window lays the progression over the region
    // ('GeP2'); without one nothing happens.
    void DropProgressionOnRegion(CxMessage* message);
    void DropVariationOnTrack(Track* track, CxMessage* message);
    // A track template: a new track, or the track given replaced (through the track inspector).
    void DropTemplate(Track* replaced, CxMessage* message, bool onLane = false);
    void PostToTrackInspector(CxMessage& message);
    void DropVariationOnPhrase(const SongEditorRow& row, CxPoint point, CxMessage* message);
    void DropPhrase(const SongEditorRow& row, CxPoint point, CxMessage* message);
    // A library phrase dropped on an existing phrase: a phrase replaces its contents (and its linked
    // copies'), a rhythm goes to its rhythm generator or into an 'Apply Rhythm' variation.
    void DropPhraseOnPhrase(const SongEditorRow& row, Phrase* target, const PhraseDefinition& dropped);
    // False when the library has no 'Apply Rhythm' to make the variation from.
    static bool ApplyDroppedRhythm(Phrase& phrase, const PhraseDefinition& rhythm, bool ctrl);
    void DropPhraseOnGroup(const SongEditorRow& row, CxPoint point, CxMessage* message);
    // A phrase dropped on a track header: copies fill the row's span.
    void FillTrack(const SongEditorRow& row, CxMessage* message);
    // The row of the header column at a height: pinned rows by the view's y, the others by the content's.
    const SongEditorRow* RowAtY(float viewY, float dataY) const;
    // A press on a track header's buttons; true when it hit one of the header's items.
    bool HeaderPress(CxPoint point, int32 clicks, uint32 modifiers);
    // The field over the name item's rectangle opens with the name read with it.
    void StartTrackRename(Track* track, CxRect item, const CxString& name);
    // The track alone takes the keyboard's notes; false when it already did (unless always, when the
    // others are cleared all the same).
    bool SelectInputTrack(Track* track, bool always = false);
    // Ctrl on a track's name: the track (over the timeline region or the part shown) as a MIDI file to
    // drag out of the window.
    void DragTrackOut(Track* track);

public:
    // Ctrl on the file button: the composition, muted tracks left out, over the same range as a track's.
    void DragCompositionOut();

private:
    // The range a drag-out writes, told to the user as "Dragging <what> (...)".
    void DragOutRange(const std::string& what, int32* from, int32* to);
    // Writes the file into the documents folder and offers it as a drag; a failed write alerts instead.
    // The part, line or composition written, when one is, goes with the drag: dropped on the master
    // track it gives its sections' chords.
    void OfferMidiFile(const std::string& fileName, const std::function<int32(const char*)>& write,
                       const char* failure, const SongFragment* fragment = nullptr);
    // The part, line or composition a drag of this editor carries, when it is still in the composition.
    SongFragment* DraggedFragment(const CxMessage* drag) const;
    // Copies of the chords of the fragment's chord sections, each as long as its section.
    static std::vector<Chord> SectionChords(SongFragment* fragment);
    void TrackRenameEnded(Track* track, const CxString& text, bool accepted);
    // The master track's chord magnet: off, or voice leading over the composition, its parts or lines.
    void ChordMagnetMenu(CxPoint point);
    void ToggleMute(Track* track);
    void ToggleSolo(Track* track);
    void RaiseMuteSoloChanged(Track* track);
    void RecordTrackStep(const char* format, Track* track);
    void RulerPress(const SongEditorRow& row, CxPoint point, uint32 modifiers);
    // Alt on the ruler: the view scrolls while held, faster the further the pointer is from the press.
    void DragScroll();
    // Presses on the structure row: the part and line menu, the zoom drag, and the double click that
    // makes a line the region and shows it alone.
    void StructurePress(const SongEditorRow& row, CxPoint point, uint32 buttons, int32 clicks,
                        uint32 modifiers);
    // Where the view was scrolled before a line was shown alone.
    CxPoint savedScroll;
    // Another button on the ruler opens the "Timeline" page at the point.
    void OpenTimelinePage(CxPoint point);
    // The primary button on the master track: Ctrl toggles a section in the selection, Shift selects
    // the range from the nearest selected section, Alt or a double click splits or glues; the block's
    // edges drag its boundaries.
    void MasterTrackPress(const SongEditorRow& row, CxPoint point, int32 clicks, uint32 modifiers);
    // Selects every section from the selected one nearest to the clicked section up to it.
    void SelectSectionRange(SongFragment* clicked);
    // Any other button on a section's chord: selects it and opens it in the master-track inspector.
    void MasterTrackContextClick(const SongEditorRow& row, CxPoint point, uint32 modifiers);
    bool SectionStillShown(const SongFragment* section) const;
    // A secondary press on the label strip below a block (the press in the view's content coordinates).
    void LabelContextClick(const SongEditorRow& row, const SectionBlock& hit, float dataX, float viewY,
                           uint32 modifiers);
    // A scale (0), tempo (1) or signature (2) label of the master track under a point of the strip.
    struct LabelHit {
        int32 kind = -1;
        SongFragment* source = nullptr;
        bool changed = false;
        CxPoint anchor;
    };
    bool FindLabel(const SongEditorRow& row, const SectionBlock& hit, float dataX, float viewY,
                   LabelHit* found) const;
    // The value pop-up of a label's kind for the section whose value it shows, at the window point.
    void ShowValuePopup(int32 kind, CxPoint anchor, SongFragment* source);
    // The value pop-up open over a composition that was replaced (an undo, a redo) opens again for the
    // same part, line or section of the new one, showing its value; it closes when that has none.
    void FollowValuePopup();
    struct ValuePopup {
        UILayer* layer = nullptr;
        int32 kind = -1;
        CxPoint anchor;
        // The fragment's path; empty for the composition itself.
        std::string path;
        bool root = false;
    } mValuePopup;
    // The typed-chord pop-up's Enter (also a press elsewhere, and Escape with nothing typed) and Tab,
    // with its field; both close the pop-up, Tab opening it again on the next section.
    void ApplyTypedChords(UITextControlWin32* field);
    void ApplyTypedChordsAndAdvance(UITextControlWin32* field);
    void CloseChordTextEntry(UITextControlWin32* field);
    void FinishChordEntry(const CxString& text, const std::string& unrecognized, SongFragment* current,
                          bool changed);
    SongEditorContext* EditorContext() const;
    UIView* SuggestionButton(const char* text, uint32 style, SongFragment* section, ApplyKind kind,
                             std::string* romanName);
    void FillSuggestionRow(SongFragment* section, UIView* row, CxOwningList<ChordSuggestion>& list,
                           ApplyKind kind, const char* emptyText);
    void ApplySuggestion(SongFragment* section, UIView* button, ApplyKind kind);
    void FitQuickSuggestions();
    UIView* BuildQuickSuggestionsContent(QuickSuggestionsData& data, SongFragment* section);
    // A point of the view's content (the master track does not scroll vertically) in window coordinates.
    CxPoint WindowPointOf(CxPoint viewPoint) const;
    // Posts 'open' for the fragment to the master-track inspector, then the flash code when not 0.
    // kind, when not 0, is how the inspector's panel opens ("open_kind"); else the inspector's own.
    void OpenInMasterTrackInspector(SongFragment* fragment, CxPoint windowPoint, uint32 flash,
                                    int32 kind = 0);
    // The master track's header opens the panel at the row's corner even when it is shown elsewhere.
    static constexpr int32 kHeaderOpenKind = 9;
    static bool ChordSelectorShown();
    UILayer* OpenChangePopupFrame(CxPoint anchor, UIView* content);
    void CloseChangePopup(UIView* inside);
    void ChangeEdited(SongFragment* fragment, const char* step);
    void InsertChange(UIControl* button, CxPoint position, int32 kind);
    void RemoveChange(UIControl* button, int32 kind);
    void FillFixedHeaders();
    void FillTrackHeader(SongEditorRow& row, Track* track);
    void AddHeaderSliders(HeaderItemList& list, Track* track);

    // Painters.
    void DrawMasterTrack(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                         float oys);
    // The idea tool's column of the master track: what the tool does with it, or why it leaves it out.
    void DrawMasterIdeaColumn(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf);
    // Puts the idea panels in their cells, as the rows lie now (under the view lock): a track's panel is
    // shown and pressed only inside its cell below the fixed rows.
    void PlaceIdeaPanels();
    void DrawMasterHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                          float oys);
    void DrawTimelineHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                            float oys);
    void DrawTimelineRow(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox);
    void DrawChordVoicingHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                                float oys);
    void DrawTrackRow(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox, float oys);
    void DrawGroupTrackHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                              float oys);
    void DrawLaneRowHeader(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                           float oys, PhraseEditorElement* trackView);
    void DrawStructureRow(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                          float oys);
    void DrawEnvelopeRow(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                         float oys);
    void DrawControllerRow(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                           float oys);
    void DrawPlayhead(CxBufferWindow& target, float ox, float oyf);
    // Draw found the song lock held by another thread.
    void PaintRefused();
    // The pixels a paint left in the view's frame, kept so that a refused paint shows them again over
    // whatever the views below drew there.
    void KeepPicture(const CxBufferWindow& target, CxRect area);
    void ShowKeptPicture(CxBufferWindow& target);
    void DrawFixedRowFrame(CxBufferWindow& target, float vl, float y, float h);
    void DrawIdeaCell(CxBufferWindow& target, float vl, float y, float h, bool left, bool bottom, bool right);
    void DrawIdeaCellText(CxBufferWindow& target, float vl, float y, float h, const char* text);
    void DrawSlider(CxBufferWindow& target, SongEditorHeaderItem& item);
    // A press on a header slider: the value under the pointer, from the press to the release, goes to
    // the slider's change function while the track is still the composition's; one step when it moved.
    void TrackHeaderSlider(const HeaderSlider& slider, CxRect bar, Track* track, CxPoint press);
    void MeasureItems(HeaderItemList& list, bool all);
    void DrawItems(CxBufferWindow& target, HeaderItemList& list);
    float TimelineEdge(float vl) const;
    // The colours of a track's header: background and title, the MIDI-input track's in the selected roles.
    void TrackHeaderColors(const Track* track, uint32* background, uint32* title) const;
    uint32 TrackTint(const SongEditorRow& row) const;

public:
    // ---- Fields, in the order the song editor's Parts give them ----
    std::atomic<int32> playheadTick{0};
    std::atomic<int32> refusedPaints{0};
    // Set while a repaint asked for by a refused paint is queued; shared with the queued step, which may
    // outlive the view.
    std::shared_ptr<std::atomic<bool>> repaintOwed = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<CxBufferWindow> keptPicture;
    CxRect keptFrame;
    CxRect keptArea = CxRect(0, 0, -1, -1);
    int32 tracksAreaHeight = 0;
    int32 editMode = 0;
    int32 chordEntryMode = 0;
    int32 contentWidth = 0;
    int32 contentHeight = 0;
    Song* song = nullptr;
    std::unique_ptr<CxTextLayout> textLayout;
    std::unique_ptr<CxTextLayout> chordLayout;
    uint32 backgroundColor = 0;
    int32 rulerHeight = 0;
    int32 fixedRowsHeight = 0;
    int32 chordLineHeight = 0;
    int32 masterTrackHeight = 0;
    int32 textLineHeight = 0;
    int32 textLineHeight2 = 0;
    int32 masterRowIndex = 0;
    int32 pixelsPerBeat = 32;
    int32 headerWidth = kDefaultHeaderWidth;
    int32 timelineTicks = 0;
    std::vector<SongEditorRow> rows;
    CxLock viewLock{""};
    DrawTargetCopy drawTarget;
    int32 groupTrackHeight = 256;
    int32 keyZoomLevel = -1;
    int16 keyRangeLow = 48;
    int16 keyRangeHigh = 72;
    uint8 anyGroupedTrack = 0;
    std::vector<std::unique_ptr<PhraseEditorElement>> pianoRolls;
    // Each track lane's element by its track's id, so that another copy of the same composition (an
    // undo, a redo) finds the keys the musician moved each lane to.
    std::vector<std::pair<int32, PhraseEditorElement*>> mRollTrackIds;
    bool mKeepLaneKeys = false;
    // Cleared by presses on the mouse worker, compared by painting: never read through.
    std::atomic<SectionBlock*> hoverBlock{nullptr};
    std::atomic<SectionBlock*> hoverScaleBlock{nullptr};
    std::atomic<SectionBlock*> hoverTempoBlock{nullptr};
    std::atomic<SectionBlock*> hoverSignatureBlock{nullptr};
    uint32 overlayFlags = 0;
    int32 overlayPointCount = 0;
    std::vector<CxPoint> overlayPoints;
    uint32 overlayLineColor = 0xFFFF9600;
    CxPoint overlayTextPosition;
    uint32 overlayTextColor = 0xFF888888;
    char overlayText[64] = {};
    uint8 harmonyDirty = 0;
    char overrideChordText[32] = {};
    HeaderItemList masterHeader;
    HeaderItemList timelineHeader;
    HeaderItemList groupHeader;
    HeaderItemList voicingHeader;
    float timelineOffsetX = 0.0f;
    float headerItemSize = 16.0f;
    int32 showVoicingRow = 0;
    // The voicing row's stored height (used within 8..2048).
    int32 voicingRowHeight = 128;
    // The idea tool's panels of the rows, children of the view until the next build.
    std::vector<UIView*> sidePanels;
    void RemoveSidePanels();
    // The idea column's panel for a track taking part in generation, by the workflow.
    UIView* BuildTrackIdeaColumn(Track* track);
    // After the user moved or zoomed a lane's keys: 'msgP' to the main window's composition page.
    void PostKeyRangeHint();
    // The voicing row's element, kept across builds.
    std::unique_ptr<ChordVoicingEditorElement> voicingEditor;
    // The main window's phrase transpose mode (1 notes, 2 phrase, 3 octave) and resize mode (1 scale,
    // 2 repeat, 3 sustain, 4 regenerate) for drags.
    int32 phraseTransposeMode = 2;
    int32 phraseResizeMode = 1;
    // The idea column's stored width, shown while the idea tool is on.
    int32 ideaColumnWidth = 820;

    // The live view of a running MIDI recording, drawn over the record track's row while shown.
    struct LiveNote {
        int32 start = 0;
        int32 end = 0;
        int16 pitch = 0;
    };
    // Fills notes with what the running take holds so far, in the composition's ticks (a held key ends
    // at the playhead); returns the record track's id, -1 while nothing records.
    using LiveSource = std::function<int32(const Song& song, std::vector<LiveNote>& notes)>;
    void SetLiveRecording(bool shown, LiveSource source);
    bool LiveRecordingShown() const { return mLiveShown; }
    // The notes the last paint drew live (what a person saw).
    int32 LiveNotesDrawn() const { return mLiveDrawn; }
    static constexpr uint32 kLiveNoteColor = 0xFFE8453C;
    // A press that gives a track the MIDI input asks for the live view (true); one below every header,
    // which leaves no record track, takes it away (false).
    std::function<void(bool)> liveViewRequest;
    // ---- Tooltips (SongEditorToolTips.cpp) ----
    // The help text for a window point (empty for none), set as the view's help text when asked.
    std::string ToolTipTextAt(CxPoint point) const;
    void HelpRequested(CxPoint point) override;
    // The pointer's move may reach another button's help; the window then asks again at the next rest.
    void FollowHelpSpot(CxPoint point);
    std::string mHelpSpot;
    // A chord section's chord with its scale warnings, its scale and its tempo.
    static std::string SectionSummary(const SongFragment& section);

    // ---- The group track's header (SongEditorGroupHeader.cpp) ----
    // A primary press at a window point on the group track's header items.
    void GroupTrackHeaderClick(CxPoint point);
    // The member track becomes the selected one; in overwrite mode the selected phrases (phrase editing)
    // or notes (note editing) of the group's other tracks move into it.
    void SelectGroupMember(Track* track);
    bool MoveSelectedPhrasesTo(Track* target);
    bool MoveSelectedNotesTo(Track* target);
    // In group track overwrite mode the selection moves into the track (notes while editing notes, else
    // phrases) and the rows are rebuilt; true when something moved.
    bool MoveSelectionToTrack(Track* target);
    // Note editing: live MIDI input goes to every track that shows notes and holds a selected one.
    void RouteMidiInputToSelection();
    // The chord selector opened for the section of a chord box (view coordinates) at the box's
    // bottom-left corner.
    void OpenChordSelectorForSection(SongFragment* section, CxRect box);
    // The section the chord selector was last opened for from a chord box; null before.
    SongFragment* EditedSection() const;
    // Every chord selector the context knows is given the chord in force at the section, with the
    // selector's own bass kept (its check box tells whether the section already had it).
    void ApplyChordToSelectors(SongFragment* section);
    // A phrase selected (or none): with previews on it sounds on its track's instrument, cutting what
    // sounded before; none silences the previews while the composition is stopped.
    void HandlePhraseSelectionChanged(Phrase* phrase);
    // "PhraseSelectionChanged": the preview above for a phrase the composition still holds; with the
    // group track open in its overwrite mode the keyboard's notes go to the selected phrases' tracks.
    void FollowPhraseSelection(Phrase* phrase);
    bool HoldsPhrase(const Phrase* phrase) const;
    // The phrase browser's one-click replace: the selected phrases (and their linked copies) take the
    // library phrase in one step; the first replaced is previewed when the options ask for it.
    void ReplaceSelectedPhrases(const PhraseDefinition& library);
    // The phrase-preview options (the main window's "phrasepreview" bits, under "enablepreview").
    static constexpr uint32 kPreviewSelected = 0x1;
    static constexpr uint32 kPreviewReplaced = 0x4;
    static constexpr uint32 kPreviewMoved = 0x8;
    static bool PhrasePreviewOn(uint32 option);
    // After a phrase drag: the pressed phrase sounds on its track when the options ask for it.
    void PreviewMovedPhrase(Phrase* pressed);
    // Return on the master track: the selector opens for the first selected chord section that has a
    // box; false when none is selected.
    bool OpenChordSelectorForSelection();
    // Every piano roll but the one kept forgets its phrase with selected notes.
    void ClearActivePhraseExcept(PhraseEditorElement* keep);
    // Every piano roll fits its pitch rows afresh.
    void ResetElementHover();
    // The snapped tick under a point of the view's data (the ruler 10 pixels wider); -1 off every row.
    int32 RowTickAt(float x, float y, const SongEditorRow** rowOut = nullptr) const;
    // The voicing lane's key drag: a double click fits its keys afresh; a vertical drag scrolls its pitch
    // rows, with Ctrl or Alt sizes them.
    void DragVoicingLane(const SongEditorRow& row, CxPoint press, int32 clicks);
    // Freehand drawing of a variation lane's parameter from the press (a window point) until the button
    // is let go: one value per snap step along the stroke, the value shown beside the pointer as "%.3f",
    // the parameter marked edited, one "Controller edited" step.
    void DrawVariationLane(const SongEditorRow& row, CxPoint press);
    // The first chord box of the row under x, when y lies within the row; null when none.
    const SectionBlock* SectionBoxAt(const SongEditorRow& row, float x, float y,
                                     int32* indexOut = nullptr) const;
    // Shift on a track's mute or solo: every track unmuted and out of solo, one step.
    void ClearAllMuteAndSolo();

    // Any other button than the primary one on the header column, at a window point.
    void TrackMenu(CxPoint point, int32 clicks);

    // A controller lane's value (truncated) sent at once to the track's plug-in or MIDI output; false
    // when nothing was sent (no instrument that takes it, or a lane that is no channel message).
    static bool SendLaneValueNow(const MidiControllerLane& lane, Track& track, float value);

    // ---- Controller and envelope lanes (SongEditorControllerLanes.cpp, SongEditorControllerMenu.cpp) ----
    // The lanes' edit mode (0 points, 1..8 the drawing tools, 9 scale, 10 offset) and snap, set by the lane
    // menu, and the range selection.
    int32 controllerEditMode = 0;
    int32 controllerSnap = 64;
    ControllerSelection controllerSelection;
    // A primary press on a lane row at a window point; returns once the button is up.
    void ControllerLaneMouseDown(const SongEditorRow& row, CxPoint point, int32 clicks, uint32 modifiers);
    void ControllerToolMouseDown(const LaneGeometry& lane, CxPoint point, uint32 modifiers);
    // Any other button: the lane menu at the window point, carried out before it returns.
    void ControllerLaneMenu(const SongEditorRow& row, CxPoint point);
    // The lane menu's entries for a press at a view point (the point in reach, or -1, in nearest), and
    // what a chosen entry's message does.
    void BuildControllerLaneMenu(UIMenu& menu, const LaneGeometry& lane, CxPoint viewPoint,
                                 int32* nearest) const;
    // The history step of the edit made, or null when the choice changed nothing the composition saves.
    const char* CarryOutControllerLaneMenu(const CxMessage& message, const LaneGeometry& lane, int32 nearest);
    // Window points and the view's content coordinates.
    CxPoint LaneViewPoint(CxPoint windowPoint) const;
    CxPoint LaneWindowPoint(CxPoint viewPoint) const;

    // "More suggestions..." of Quick Suggestions: the larger chord suggestions for the section, pointing
    // at the window point the quick pop-up pointed at. Quick Suggestions closes after it either way.
    std::function<void(SongFragment* section, CxPoint windowAnchor)> moreSuggestionsRequest;
    // The larger chord suggestions (ChordSuggestions.cpp): a column for the section and for each selected
    // one of the sixteen after it, pointing at the window point.
    void ShowChordSuggestions(CxPoint anchor, SongFragment* section);

    // Note operations over every piano roll (SongEditorNotes.cpp). The deselections answer whether
    // anything was selected; the one with a track keeps that track's phrases selected.
    bool DeselectAll();
    // Clears the note selection of every lane; the phrases stay selected.
    bool DeselectNotes();
    bool DeselectAllExcept(PhraseEditorElement* keep);
    bool DeselectAllExceptTrack(Track* track);
    // The selected notes go, one "Notes deleted" step (also when none was selected).
    void DeleteSelectedNotes();
    // The selected notes of every lane (linked copies left out) in one phrase "Pasted", in start order,
    // each at its start within its own phrase, shifted together so that the earliest starts at 0.
    std::unique_ptr<Phrase> CopySelectedNotes() const;
    // The selected notes re-expressed in the note mapping against the harmony in force at each, keeping
    // their pitches; the mapping becomes the one of notes made from now on; one "Notes changed" step.
    void SetSelectedNoteKind(int32 mode);

    // Every control that shows one of the variation's parameters in this window draws again (the
    // inspectors keep the control in the parameter's definition; one no longer shown is left alone).
    void RefreshEnvelopeGraphs(const GeneratorDescriptor& variation);
    // A header slider set a parameter whose value is part of the track's contents.
    void VariationContentsChanged(Track* track, const GeneratorDescriptor& variation);

private:
    // The point drag of a press; the index the point ends at.
    int32 DragLanePoint(const LaneGeometry& lane, int32 index, bool created, bool ctrl, CxPoint press);
    // showValue puts the value written last beside the pointer. False when nothing was written (the view
    // lock was refused).
    bool PaintEnvelope(const LaneGeometry& lane, CxPoint point, bool showValue = false);
    void SelectControllerRange(const LaneGeometry& lane, CxPoint start, uint32 buttons, bool alt);
    void ScaleOrOffsetSelection(const LaneGeometry& lane, CxPoint start, uint32 buttons, bool offset);
    void EnvelopeEdited(const LaneGeometry& lane);
    // The velocity lane's values written into the notes starting in the range (a negative from: none).
    void WriteBackVelocities(const LaneGeometry& lane, int32 from, int32 to);
    void SetLaneLabel(const char* text, CxPoint at);
    // The value label and the preview taken away, and the step recorded when given.
    void EndLanePress(const char* step);
    // The lanes' tracking loops edit the composition step by step: the view lock, then the song lock, held
    // until UnlockForEdit (false, nothing held, when either is refused).
    bool LockForEdit(UIWindow* window);
    void UnlockForEdit(UIWindow* window);
    void DrawControllerSelection(CxBufferWindow& target, const SongEditorRow& row, float ox, float oys);
    SongFragment* mActiveFragment = nullptr;
    std::vector<PhraseEditorElement*> mPianoRollOrder;
    int32 mPhrasesLeftWaiting = 0;
    // False until the shown composition has been rendered whole once: a composition put in while notes
    // are edited (an undo, a redo) has nothing rendered that note editing could merely bring up to date.
    bool mSongRendered = false;
    int32 mUpdatePassesRun = 0;
    std::atomic<uint32> mFollowPending{0};
    std::atomic<int32> mGroupTrackRequest{0};
    int32 mSavedMasterTrackHeight = 0;
    SongFragment* mChordEntrySection = nullptr;
    SongFragment* mEditedSection = nullptr;
    CxRect mChordEntryRect;
    UILayer* mChordEntryLayer = nullptr;
    uint64 mTrackRenameEdit = 0;
    std::shared_ptr<SongEditorMidiDrops> mMidiDrops;
    std::shared_ptr<SongEditorMidiChords> mMidiChords;
    std::unique_ptr<MidiChordEntry> mMidiChordEntry;
    // True when the section's chord changed.
    bool SetMidiChord(SongFragment* section, const Chord& chord);
    void MidiChordChanged(SongFragment* section, bool refresh);
    // Reads the take once per paint; each track row then draws its part.
    void PrepareLiveRecording();
    void DrawLiveRecording(CxBufferWindow& target, const SongEditorRow& row);
    bool mLiveShown = false;
    int32 mLiveTrack = -1;
    LiveSource mLiveSource;
    std::vector<LiveNote> mLiveNotes;
    int32 mLiveDrawn = 0;
};
