#pragma once
// The piano roll: a view that shows the notes of one or more phrases as boxes on pitch rows against the
// tick axis (256 ticks a beat), with the chord and scale in force. One class serves every place notes
// are shown; the places differ by a mode and a 64-bit word of option flags given to the constructor.
// In phrase-list form it shows its own phrases; in track form (as soon as a track is listed) it shows
// every phrase of the listed tracks.
//
// Source files of this class: PhraseEditorElement.cpp (construction, content, spans, snap and grid),
// PhraseEditorElementGeometry.cpp (sizing, row fitting, pitch scrolling, phrase blocks, the wheel),
// PhraseEditorElementDraw.cpp (the layers of Draw and the phrase order), PhraseEditorElementNotes.cpp
// (note rectangles, colours, bodies and labels), PhraseEditorElementBlocks.cpp (phrase blocks and
// their headers), PhraseEditorElementPitchColumn.cpp (the keyboard strip), PhraseEditorElementLanes.cpp
// (overlapping-note lanes), PhraseEditorElementMouse.cpp (press routing, hit tests, selection clicks, the
// rubber band), PhraseEditorElementEditing.cpp (creating, moving, dividing, joining and lengthening
// notes, fitting phrases to them), PhraseEditorElementSelection.cpp (selection and note-list operations
// called from outside), PhraseEditorElementRhythm.cpp (the rhythm and envelope tools).

#include "App/PhraseEditorElement/MidiDropReader.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/TArray.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class Context;
class CxMessage;
struct DrumMap;
class CxTextLayout;
class GeneratorDescriptor;
class ValueSlot;
class Phrase;
class PhraseDefinition;
class Track;
class UILayer;

// The display preferences of the main window that every piano roll reads; the main window fills them
// from its settings at start-up. The defaults are the settings' defaults.
struct PianoRollSettings {
    int32 velocity0Saturation = 50;
    int32 velocity64Saturation = 24;
    int32 velocity128Saturation = 255;
    int32 velocity0Brightness = 38;
    int32 velocity64Brightness = 255;
    int32 velocity128Brightness = 255;
    // 0 box, otherwise pointed note ends.
    int32 noteShape = 0;
    int32 phraseEditorSnap = 64;
    int32 phraseEditorGrid = 0;
    int32 songEditorSnap = 256;
    int32 songEditorGrid = 0;
    bool markMiddleC = true;
    bool showHistoryForPhrases = false;
    // The shortcut registry's current focus group ('work', 'trak', 'mast', 'time' ...).
    uint32 (*focusGroup)() = nullptr;
    // The note kind new and re-pitched notes get (a conversion mode of PitchToRelativeNote).
    int32 noteConversion = 3;
    // A click on empty space of a song-editor lane moves the song position there.
    bool clickMove = true;
    // "deselect_other_phrases": a phrase selected in one lane leaves the others' selections and notes.
    bool deselectOtherPhrases = true;
    // "enablepreview" and "notepreview" (the gestures of NoteAudition that sound).
    bool enablePreview = true;
    uint32 notePreview = 0xFF;
    // "invert_piano_roll_scrolling_direction": the wheel moves and sizes the keys the other way (the
    // timeline's zoom and the view's scrolling keep theirs).
    bool reverseWheel = false;
    // The main window's live preferences ("resetxpose", "transpose_mode"), or null.
    std::function<int32*(const char* key)> preferenceSlot = nullptr;
    int32 Preference(const char* key, int32 fallback) const;
    // The main window's settings as they stand at each use, the fields above while it has none: the
    // settings page and the top bar's preview menu change them while the program runs.
    bool MarksMiddleC() const;
    bool ShowsPhraseHistory() const;
    bool ReversesWheel() const;
    bool MovesPlayheadOnClick() const;
    bool DeselectsOtherLanes() const;
    bool PreviewsNotes(uint32 gesture) const;

    static PianoRollSettings& Get();
    uint32 FocusGroup() const;
};

// One span of the chord context.
struct ChordSpan {
    int32 start = 0;
    int32 length = 0;
    int32 count = 0;
    int16 pitches[16] = {};
    // Per pitch class: 0 not in the chord, 1 a chord pitch class, 2 a pitch more than 12 above the first.
    uint8 marks[12] = {};
    int16 bass = -1;
    int16 root = -1;
};

// One span of the scale context.
struct ScaleSpan {
    int32 start = 0;
    int32 length = 0;
    int32 count = 0;
    int16 pitchClasses[16] = {};
    uint8 marks[12] = {};
    int16 base = -1;
};

class PhraseEditorElement : public UIView {
public:
    // Option flag bits.
    static constexpr uint64 kPadLeft = 0x1;
    static constexpr uint64 kTimeGrid = 0x2;
    static constexpr uint64 kStackTabTakesPresses = 0x4;
    static constexpr uint64 kTrackColorNotes = 0x8;
    static constexpr uint64 kPitchColumnStays = 0x10;
    static constexpr uint64 kOwnsPhrases = 0x20;
    static constexpr uint64 kSelectedPhraseKeepsNotes = 0x40;
    static constexpr uint64 kFrame = 0x80;
    static constexpr uint64 kBlackKeyShading = 0x100;
    static constexpr uint64 kWhiteKeyLines = 0x200;
    static constexpr uint64 kGroupPasses = 0x800;
    static constexpr uint64 kEndGrip = 0x1000;
    static constexpr uint64 kFitLeavesRoom = 0x2000;
    static constexpr uint64 kFitCentresByPixels = 0x4000;
    static constexpr uint64 kZoomFitsWidth = 0x8000;
    // The height follows the element's bounds at each layout.
    static constexpr uint64 kHeightFollowsBounds = 0x10000;
    static constexpr uint64 kPitchColumn = 0x20000;
    static constexpr uint64 kDisabledNoteColor = 0x40000;
    static constexpr uint64 kHitDisabledNotes = 0x80000;
    static constexpr uint64 kRhythmRow = 0x100000;
    static constexpr uint64 kBoxPass = 0x200000;
    static constexpr uint64 kEditedNotes = 0x400000;
    static constexpr uint64 kLabelNamesTrack = 0x800000;
    static constexpr uint64 kNoPitchColumn = 0x1000000;
    static constexpr uint64 kSelectedBox = 0x2000000;
    static constexpr uint64 kSecondLayer = 0x4000000;
    static constexpr uint64 kHeavyGrid = 0x8000000;
    static constexpr uint64 kPositionMarker = 0x20000000;
    static constexpr uint64 kDrumStyle = 0x100000000ull;
    static constexpr uint64 kDropHatching = 0x400000000ull;

    // Modes.
    static constexpr int32 kModePreview = 0;
    static constexpr int32 kModeTrackLane = 1;
    static constexpr int32 kModePhraseEditor = 2;
    static constexpr int32 kModeRhythm = 3;
    static constexpr int32 kModeLaneNotes = 4;
    static constexpr int32 kModeGlobalEnvelope = 5;
    static constexpr int32 kModePhraseEnvelope = 6;

    // Note flag bits the painters read beyond PhraseNote's named ones.
    static constexpr uint32 kNoteSecondScaleKind = 0x4;
    static constexpr uint32 kNoteDisabled = 0x800;
    static constexpr uint32 kNoteDesaturated = 0x2000;

    // Row-height limits and the lane cap: a lane byte holds index and count in four bits each.
    static constexpr int32 kMaxLanes = 15;

    PhraseEditorElement(uint64 optionFlags, int32 elementMode);
    ~PhraseEditorElement() override;
    // Unique for the process's lifetime: a holder that keeps it with the address tells a live element
    // from a later one built where a destroyed one stood.
    uint64 Serial() const { return serial; }

    // ---- Content ----
    // Empties the phrase and track lists without deleting anything.
    void ClearContents();
    void AddPhrase(Phrase* phrase);
    Phrase* PhraseAt(int32 index) const;
    int32 CountPhrases() const { return int32(phrases.size()); }
    void AddTrack(Track* track);
    bool HasTrack(const Track* track) const;
    int32 CountTracks() const { return int32(tracks.size()); }
    Track* TrackAt(int32 index) const;
    void ClearSpans();
    void AddChordSpan(int32 start, int32 length, const Chord* spanChord, const Scale& spanScale);
    void AddScaleSpan(int32 start, int32 length, const Scale* spanScale);
    int32 CountChordSpans() const { return int32(chordSpans.size()); }
    const ChordSpan& ChordSpanAt(int32 index) const { return *chordSpans[size_t(index)]; }
    const ScaleSpan& ScaleSpanAt(int32 index) const { return *scaleSpans[size_t(index)]; }
    bool IsChordPitchAt(int32 tick, int16 pitch) const;
    void SetChord(const Chord* newChord);
    void SetScale(const Scale& newScale) { scale = newScale; }
    const Chord& GetChord() const { return chord; }
    const Scale& GetScale() const { return scale; }

    // ---- Settings ----
    void SetVisibleRange(int32 start, int32 end);
    int32 VisibleStart() const { return visibleStart; }
    int32 VisibleEnd() const { return visibleEnd; }
    void SetPitchRange(int16 top, int16 bottom);
    void SetMinRowCount(int16 count) { minRowCount = count; }
    void SetMaxRowHeight(int32 height) { maxRowHeight = height; }
    void SetMinRowHeight(int32 height) { minRowHeight = height; }
    // Clamped to 1..1024 and the maximum zoom.
    void SetZoom(int32 value);
    int32 Zoom() const { return zoom; }
    void SetMaxZoom(int32 value) { maxZoom = value; }
    void SetPitchColumnWidth(float width) { pitchColumnWidth = width; }
    void SetNoteColorMode(uint32 value) { noteColorMode = value; }
    void SetGrowPhraseWithNotes(uint32 value) { growPhraseWithNotes = value; }
    void SetLabelAllRows(uint32 value) { labelAllRows = value; }
    void SetChordShading(uint32 value) { chordShading = value; }
    void SetScaleShadingMode(uint32 value) { scaleShadingMode = value; }
    // A new display lays the overlapped notes out again.
    void SetOverlapLanes(uint32 value) {
        if (overlapLanes != value)
            SetDirty();
        overlapLanes = value;
    }
    void SetPhraseLabelMode(uint32 value) { phraseLabelMode = value; }
    // Paints a phrase's mute button above its block in a track lane, its top-left corner at the point;
    // the song editor gives its lanes the painter of its track headers' mute buttons, so both look
    // alike. Without one no mute button is drawn.
    using MuteButtonPainter = void (*)(CxBufferWindow& target, CxPoint topLeft, bool muted);
    void SetMuteButtonPainter(MuteButtonPainter painter) { muteButtonPainter = painter; }
    void SetShowNoteLabels(uint8 value) { showNoteLabels = value; }
    // Writes each note's own parameters on it as stored, before the phrase's transposition.
    void SetOriginalParameters(uint8 value) { originalParameters = value; }
    void SetShowPhraseEnvelope(uint8 value) { showPhraseEnvelope = value; }
    int32 Mode() const { return mode; }
    void SetMode(int32 newMode);
    uint64 Flags64() const { return flags; }
    void SetFlagBits(uint64 bits, bool on);
    // 2 shades under all phrases, 1 under selected phrases, anything else clears both.
    void SetPhraseShading(int32 shadingMode);
    // The auto-zoom switch, a setting of its own apart from the flag word.
    void SetAutoZoom(bool on) { autoZoom = on ? 1 : 0; }
    bool AutoZoom() const { return autoZoom != 0; }
    void SetSnap(int32 ticks) { snapOverride = ticks; }
    void SetGrid(int32 ticks) { gridOverride = ticks; }
    // 1 while Shift is held; the element's own value from 1 up; else the preferences.
    int32 EffectiveSnap(uint32 modifiers) const;
    int32 EffectiveGrid() const;
    void SetNoteSelectionMessage(uint32 code) { noteSelectionMessage = code; }
    int16 BottomPitch() const { return bottomPitch; }
    int16 TopPitch() const { return topPitch; }
    float RowHeight() const { return rowHeight; }
    void SetHostView(UIView* view) { hostView = view; }
    UIView* HostView() const { return hostView; }
    void SetDirty() { overlapLanesDirty[0] = overlapLanesDirty[1] = 1; }
    void RequestRowFit();
    // The keys another element of the same track was moved to by hand, laid out at the next fit.
    void TakeMovedKeys(const PhraseEditorElement& other);
    // A press on the pitch column other than a single primary click: the rows fit the notes again.
    void RefitPitchRows();
    // The width of the keys the pitch column drew last; 8 or less counts as no strip.
    float KeyStripWidth() const { return pitchKeyWidth; }
    void ResetLayout() { laidOutBounds = CxRect(0, 0, 0, 0); }
    // After the host changed the content: the lanes and the pitch rows are fitted anew.
    void Rebuild();
    float ContentWidth() const { return contentWidth; }
    float ContentHeight() const { return contentHeight; }
    void SetBackgroundAlpha(uint8 alpha);

    // ---- Sizing, scrolling and geometry ----
    void UpdatePreferredSize() override;
    void SetWidth(float width);
    void SetHeight(float height) { contentHeightSetting = height; }
    // Never gives a zoom below 1, so that the routines dividing by it stay defined.
    void FitZoomToWidth(float width);
    void ScrollPitch(int32 rows);
    int32 RowAtY(float y, bool clip, int16 baseRow, float height, float offset) const;
    bool RowsTallEnough() const;
    void FitRowHeight(float wanted);
    void FitPitchRange();
    // How far above a lane's block its header of controls and name reaches.
    static constexpr float kBlockHeaderHeight = 18.0f;
    void ZoomRows(int32 steps);
    void ScrollRowsByPixels(int32 pixels);
    void MouseWheel(CxPoint point, float delta, uint32 modifiers) override;
    // The block of a phrase in window coordinates; the empty rectangle for null.
    CxRect PhraseRect(Phrase* phrase) const;
    CxRect MagnetBoxRect(Phrase* phrase) const;
    CxRect MuteBoxRect(Phrase* phrase) const;
    CxRect EndGripRect(Phrase* phrase) const;
    CxRect StartGripRect(Phrase* phrase) const;

    // ---- Drops on a track row (PhraseEditorElementDrops.cpp) ----
    // A MIDI file ('_DRP' "file") or a library phrase ('DRph' "phrase") dragged over the row shows as a
    // preview phrase of the first track at the snapped pointer; over an existing phrase a library phrase
    // shows a hint instead. The drag's "modifiers" (when it carries them) choose the candidate and the snap.
    void MouseMoved(CxPoint point, int32 transit, const CxMessage* drag) override;
    // The pointer over a block's grip of a lane phrase that may be resized: the west-east cursor; over a
    // note's right edge in the note editors: the pencil that drags its length. Kept until it changes.
    void HoverCursor(CxPoint point, const CxMessage* drag);
    bool OnResizableEdge(CxPoint point) const;
    void ShowHoverCursor(uint8 kind);
    static constexpr uint8 kHoverResize = 1;
    static constexpr uint8 kHoverNoteLength = 2;
    // Definition flags of phrases whose length follows their content (never resized by hand).
    static constexpr uint32 kFixedLengthDefinition = 0xE0000;
    uint8 hoverCursor = 0;
    void UpdateDropPreview(CxPoint point, const CxMessage* drag);
    void ShowDropHint(Phrase* target, bool rhythm);
    // The candidates are taken out of the track or the list and deleted.
    void EndDropPreview();
    // ".mid", ".midi" or ".smf" at the end of the path, in any case.
    static bool IsMidiFilePath(const char* path);
    static constexpr const char* kEmptyMidiAlert = "Empty tracks found in MIDI file";
    // The hint text for a dragged phrase over a target phrase.
    static const char* DropHintText(bool draggedRhythm, bool targetGenerated);
    // A phrase dropped on the phrase editor becomes its candidate at the tick (false without an edited
    // phrase or a tick inside it); the commit merges the candidate in place into the edited phrase, its
    // notes marked as the selection (the edited notes lose theirs), notes from the edited phrase's length
    // on left out, and deletes the candidates.
    bool PlaceDropIntoEditedPhrase(const PhraseDefinition& dropped, int32 tick);
    void CommitDropIntoEditedPhrase();
    bool dropPreviewActive = false;
    // The element's height followed its bounds before a library drag held it.
    bool dropHeldHeight = false;
    Phrase* dropPreview = nullptr;
    Phrase* dropPreviewAlt = nullptr;
    bool dropShowsFirst = true;
    bool dropIsLibraryPhrase = false;
    // Alerts of a drop ("Empty tracks found in MIDI file", the importer's text).
    std::function<void(const char* text)> dropAlert;
    // The path the program's own window drags out (never taken back as a drop).
    std::string ownDragPath;
    // A dragged MIDI file is read on a worker; its candidates arrive on the window's looper. Leaving the
    // row, or the row's track changing, forgets the read. The drop itself is the song editor's, which
    // places the file's phrase in the track as one step.
    struct DropRead {
        std::string path;
        uint32 serial = 0;
        bool waiting = false;
        // The file gave nothing: not read again until the drag leaves.
        bool failed = false;
        CxPoint point;
        uint32 modifiers = 0;
        const Track* track = nullptr;
        int32 trackId = -1;
    };
    DropRead dropRead;
    std::shared_ptr<MidiDropReader> dropReader;
    // Reads of dropped files not landed yet (tests wait for 0).
    int32 PendingDropReads() const;
    // On the window's looper: the read's candidates become the preview.
    void LandDroppedFile(uint32 serial, MidiDropReader::Result& result);
    bool ShowsOwnPhrases() const;
    void InvalidateWholeWindow();
    void DeleteDropCandidates();
    float PitchAtY(float y, bool clip) const;
    float PitchToY(float pitch) const;
    // The note area's left edge: frame left, the pitch column and the pad.
    float NoteAreaLeft() const;
    int32 StackIndexOf(const Phrase* phrase) const;

    // ---- Drawing ----
    // A null target runs the layout only.
    void Draw(CxBufferWindow& target, CxRect area) override;
    void DrawLayout(CxBufferWindow* target);
    // The time grid of a song-editor row into the row's rectangle: only the lines, no background.
    void DrawTimeGrid(CxBufferWindow& target, CxRect area);
    // The pixels the position marker covers (right and bottom inclusive: three wide), so that a ruler
    // moving it repaints the old and the new place; (0, 0, -1, -1) while no marker is shown.
    CxRect MarkerRect() const;

    // ---- Scrub audition and the drum map (PhraseEditorElementAudition.cpp) ----
    // Sounds every note whose start lies from the lower tick up to (not including) the higher one; a note
    // whose pitch resolves silent is left out. The sink hears each: the lane's track (null in phrase-list
    // form) and the note with its rendered pitch. Without a sink nothing sounds.
    void AuditionNotesBetween(int32 from, int32 to);
    using AuditionSink = void (*)(Track* track, const PhraseNote& note);
    static void SetAuditionSink(AuditionSink sink);
    // Silences what the scrub left sounding: the sink hears each lane's track, or null in phrase-list form.
    void SilencePreview();
    using SilenceSink = void (*)(Track* track);
    static void SetSilenceSink(SilenceSink sink);
    // Copies the map, its notes included, so the copy never refers to entries another map may free; null
    // changes nothing.
    void SetDrumMap(const DrumMap* map);
    const DrumMap* GetDrumMap() const { return drumMap.get(); }
    // The drum map of the first lane track, else the element's own; null when there is neither.
    const DrumMap* DrumMapInEffect() const;
    // The name the map in effect gives a pitch, or null.
    const char* DrumNameOf(int32 pitch) const;
    // The keyboard strip: x is the column's right edge, y the view top.
    void DrawPitchColumn(CxBufferWindow& target, float x, float y, float width, uint32 textColor);
    // The song editor's keyboard strip beside a track header; the same keys.
    void DrawKeyboard(CxBufferWindow& target, float x, float y, float width, uint32 textColor);
    void PaintPhrase(CxBufferWindow& target, Phrase* phrase);
    void NoteRect(Phrase* phrase, const PhraseNote& note, float* left, float* top, float* right,
                  float* bottom) const;
    uint32 NoteColor(uint32 base, Phrase* phrase, const PhraseNote& note, uint32* border) const;
    // The text painted inside a note; writes at most capacity bytes, the terminator included.
    // The phrase's own chord and scale as the block's caption shows them ("Dm - D Dorian"); empty without
    // either.
    static std::string HarmonyCaption(Phrase* phrase);
    // With written, an absolute note is named by the pitch it was written at, not the one it sounds.
    static void NoteLabelText(const PhraseNote& note, char* out, int32 capacity, bool written = false);
    static const char* RomanNumeral(int32 value);

    // ---- Overlapping-note lanes ----
    void UpdateOverlapLanes();
    // The note list the element shows of a phrase: the editing notes in modes 2 and 4.
    PhraseDefinition& ShownDefinition(Phrase* phrase) const;

    // The phrases of every listed track (track form) or the own list.
    std::vector<Phrase*> ShownPhrases() const;

    // ---- Mouse ----
    // Edit kinds of the undo steps the element's tools record.
    static constexpr int32 kEditNotesCreated = 0;
    static constexpr int32 kEditNotesMoved = 1;
    static constexpr int32 kEditNotesResized = 2;
    static constexpr int32 kEditNotesDeleted = 3;
    static constexpr int32 kEditNotesChanged = 4;
    static constexpr int32 kEditMagnetChanged = 10;
    static constexpr int32 kEditNoteDivided = 11;
    static constexpr int32 kEditNotesJoined = 12;
    static constexpr int32 kEditPhraseDrawn = 6;
    static constexpr int32 kEditCurveEndpointMoved = 8;
    static constexpr int32 kEditPhraseReplaced = 13;
    static constexpr int32 kEditPhraseMuted = 14;
    static constexpr int32 kEditEnvelopePointRemoved = 15;
    static constexpr int32 kEditEnvelopePointMoved = 16;
    // The step text of an edit kind; "Note editing" for kinds without one.
    static const char* EditStepName(int32 kind);
    // Records one undo step for an edit the element made; the main window installs it. Steps are
    // recorded only for elements with a user context (song-editor lanes), unless asked for without one.
    using EditRecorder = void (*)(Context* context, int32 kind);
    static void SetEditRecorder(EditRecorder recorder);
    void RecordEdit(int32 kind, bool withoutContext = false) const;
    // The element last pressed in a song-editor lane (cleared when it is destroyed).
    static PhraseEditorElement* LastPressed();
    // The seven pictures every element shares, made on the first construction and kept: the four onset
    // marks of a compact row (coverage masks, 16 x 16) and the magnet's three faces (off, the distance
    // magnets, the envelope-following ones). Null before any element was made.
    enum SharedImageIndex {
        kImageMarkSelected,
        kImageMarkStrong,
        kImageMarkMedium,
        kImageMarkWeak,
        kImageMagnetOff,
        kImageMagnetNear,
        kImageMagnetEnvelope,
        kSharedImageCount
    };
    static const CxBufferWindow* SharedImage(int32 index);
    // Loads the two groups once each; later calls find them loaded.
    static void LoadSharedImages();
    // Selection capacity of the note drags.
    static constexpr int32 kMaxDraggedNotes = 4096;

    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override;
    // Posted to the user context while notes are dragged ("tick": the earliest moved start) and after the
    // drag (-1), so that the song editor's timecode follows the notes and then the playhead again.
    static constexpr uint32 kShowTimecode = FourCC("Tmcd");
    void SetUserContext(Context* context) { userContext = context; }
    // Asks the user context's timecode to show the tick (-1: the playhead again).
    void ShowTimecode(int32 tick) const;
    Context* UserContext() const { return userContext; }
    void SetHostWindow(UIWindow* window) { hostWindow = window; }
    UIWindow* TargetWindow() const;
    void SetChangeMessage(uint32 code) { changeMessage = code; }
    void SetPositionCallback(std::function<void(int32)> callback) { positionCallback = std::move(callback); }
    // Called with the edited phrase after a tool changed its notes (the phrase editor panel follows).
    void SetEditedCallback(std::function<void(Phrase*)> callback) { editedCallback = std::move(callback); }
    int32 TickAtX(float x, int32 snap, bool floor) const;
    int32 RowPitchAtY(float y, bool checkBounds) const;
    bool NoteAtPoint(CxPoint point, Phrase** phrase, int32* index, bool* onRightEdge) const;
    bool RhythmNoteAtPoint(CxPoint point, Phrase** phrase, int32* index, int32* tick) const;
    // (phrase, index) pairs of the selected notes, at most max; the number of selected notes.
    int32 CollectSelectedNoteRefs(int32* indexes, Phrase** refPhrases, int32 max) const;
    bool UpdateFocusPhrase();
    // UpdateFocusPhrase under the view lock, for the presses on the mouse worker.
    bool UpdateFocusPhraseUnderViews();
    void NotifyNoteSelection();
    bool RubberBand(CxPoint point, void (PhraseEditorElement::*selectFn)(int32, float, float, float, float));
    // The band's pointer near the visible edges scrolls the parent (or the host) by half its distance
    // past them; true when the offset changed. Under the view lock.
    bool ScrollForBand(float x);
    // The width of the host's columns left of the lanes (its headers), which a band scrolls past.
    float hostLeftColumns = 0.0f;
    void SelectNotesInBand(int32 phase, float x0, float y0, float x1, float y1);
    void SelectEditedNotesInBand(int32 phase, float x0, float y0, float x1, float y1);
    void SelectPhrasesInBand(int32 phase, float x0, float y0, float x1, float y1);
    bool PitchInScaleSpan(int32 tick, int32 pitch) const;
    // What the floating label beside dragged notes says for the pitch at the tick, and in which colour:
    // green for a scale note (a named drum counts as one), pink for any other.
    struct NoteLabel {
        std::string name;
        uint32 color = 0;
    };
    NoteLabel NoteLabelAt(int32 pitch, int32 tick) const;
    static constexpr uint32 kNoteLabelInScale = 0xFFA0E080;
    static constexpr uint32 kNoteLabelOutOfScale = 0xFFFFC0C0;
    static constexpr uint32 kNoteLabelBackground = 0x80FFFFFF;
    static constexpr int32 kNoteLabelPixels = 13;
    static constexpr CxPoint kNoteLabelOffset = CxPoint(16, -12);
    void NoteEditMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    void EditorMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    // The 'open' request (field "pos") for the host's pop-up menu: to the user context, else the window.
    void PostMenuRequest(CxPoint point);

    // ---- Line and freehand curves ----
    // The point of the curve that stays fixed at the end the pointer does not hold: the last for a line,
    // the generator's farthest drawn point for a freehand curve (every point before its first run).
    static int32 CurveLastPoint(const GeneratorDescriptor& curve, bool freehand);
    // Where a curve point lies on screen: a line's on the middle of its pitch row, a freehand curve's on
    // its fractional pitch; false for a point the curve lacks.
    bool CurvePointAt(Phrase* phrase, int32 index, CxPoint* at) const;
    // The square handle (and painted grip) about a curve point: min(10, row height) pixels a side.
    CxRect CurveHandleRect(CxPoint centre) const;
    // The index of the curve end whose handle holds the point (the first end tested first); -1 for none
    // or a phrase without a curve.
    int32 CurveHandleAt(Phrase* phrase, CxPoint point) const;
    // A line point follows the pointer (a drum lane keeps the press's pitch).
    void DragLinePoint(CxPoint press, Phrase* phrase, int32 index);
    // A freehand end follows the pointer and the curve stretches about the other end in time and pitch.
    void DragFreehandEndpoint(CxPoint press, Phrase* phrase, int32 index);
    // Alt (processed notes, variations included) or Alt+Shift (main notes): the phrase's rhythm leaves as
    // a phrase drag with its picture.
    void DragPhraseRhythmOut(Phrase* phrase, bool withVariations);
    // Starts a 'DRph' drag of the rhythm (the drop owns it) with its 128 x 64 picture.
    void StartRhythmDrag(std::unique_ptr<PhraseDefinition> rhythm);
    // The song editor announces the phrase selection after a lane press that asked for it, with the
    // phrase (null: none selected).
    void RequestSelectionBroadcast(Phrase* phrase) {
        selectionBroadcastRequested = 1;
        selectionBroadcastPhrase = phrase;
    }
    uint8 selectionBroadcastRequested = 0;
    Phrase* selectionBroadcastPhrase = nullptr;
    // What the song editor clears in the other lanes after the press: their phrases and notes, or the
    // notes of every lane.
    static constexpr uint8 kDeselectOtherLanes = 1;
    static constexpr uint8 kDeselectNotes = 2;
    uint8 deselectRequest = 0;

    // ---- Track-lane phrase clicks (mode 1) ----
    // The phrase under the point (header boxes first, then the blocks; several blocks: the one whose
    // notes lie nearest); reserved is passed as 0, excluded is skipped.
    bool PhraseAtPoint(CxPoint point, Phrase** phrase, int32 reserved, Phrase* excluded) const;
    // Presses on a lane: magnet and mute boxes, phrase selection with modifiers, grips and the empty lane.
    void LaneMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    // Below 1 restores the transpose saved when the magnet went on; 1 or more saves the transpose first.
    static void SetPhraseMagnet(Phrase* phrase, int32 magnetMode);
    // The source a repetition copy follows; null for any other phrase.
    static Phrase* PhraseLinkedSource(Phrase* phrase);
    void ToggleLinkedSelection(Phrase* phrase);
    // Clears the selected flag of the shown phrases (only the track's when one is given); whether any was
    // selected.
    bool DeselectPhrases(Track* track);
    // The lane's current track when listed, else the first with MIDI input, else the first; null for none.
    Track* CurrentTrack() const;

    // ---- Note edits ----
    // A one-beat phrase "New" at the beat of the tick, on the current track (or in the own list); null
    // when the track refuses it.
    Phrase* AdoptNewPhrase(int32 tick);
    void CreateNotes(int32 tick, int32 pitch, bool absolute, bool select, bool chordStack, bool dragLength,
                     CxPoint point, uint32 modifiers);
    bool DragSelectedNotes(CxPoint point, bool convertFlag, uint32 modifiers);
    // The double click on a selected note: divides it strictly inside, joins it at its start or end.
    // Returns the edit kind made, -1 for none.
    int32 DivideOrJoin(Phrase* phrase, int32 index, CxPoint point, uint32 modifiers);
    bool FitPhrasesToNotes();
    // The curve of a line or freehand phrase (the first slot of its generator); null for other phrases.
    static ValueSlot* CurveSlot(Phrase* phrase);
    // Moves every curve point by the ticks (a phrase whose start moved keeps its curve in place).
    static void ShiftCurve(Phrase* phrase, int32 ticks);
    int32 DragNoteLengths(CxPoint start, bool abortOnRowChange, uint32 modifiers);
    void MarkNoteSelected(Phrase* phrase, int32 index);
    bool ClearSelection();
    void PostChangeMessage();
    // Sounds the notes (phrase, index into its edited notes) for the gesture through NoteAudition:
    // on their lane's track, else on the preview instrument; fromEarliest spaces them by their starts
    // after the earliest, else all sound at once. Nothing while the phrase editor's preview plays.
    // silence false keeps what already sounds (a band's later notes). True when something was played.
    bool SoundNotes(uint32 gesture, const std::vector<std::pair<Phrase*, int32>>& notes, bool fromEarliest,
                    bool silence = true);
    // A band's newly marked notes: the first that sound in a band silence what sounded before.
    void SoundBandNotes(int32 phase, const std::vector<std::pair<Phrase*, int32>>& notes);
    bool bandSilenced = false;
    // The selected edited notes of the phrase, sounded at once.
    void SoundSelectedNotes(uint32 gesture, Phrase* phrase);
    // Resolves the edited notes' pitches against the harmony in force (the tracks' in a lane, the
    // element's chord and scale otherwise).
    void RenderEdited(Phrase* phrase);
    // The notes note editing shows, rendered section by section against the harmony of the track's
    // composition, as the track renders; false when the phrase has no track, composition or section.
    static bool RenderEditedOnTrack(Phrase* phrase, Track* track);

    // ---- Selection and note-list operations ----
    void SelectPhrasesByName(Track* track, const char* name);
    void SelectPhrasesStartingIn(Track* track, int32 from, int32 to);
    bool ClearSelectionExcept(Track* track);
    void SelectAllPhrases();
    Phrase* NearestSelectedPhrase(Phrase* phrase) const;
    // Selects the phrase and the phrases linked with it in its track: the copies' source and its copies.
    void SelectLinkedCopies(Phrase* phrase);
    void CollectSelectedPhrases(std::vector<Phrase*>& list, bool followingCopies, bool detachedCopies) const;
    // The selection definition: the edited notes in modes 2 and 4, else the main ones.
    PhraseDefinition& SelectionDefinition(Phrase* phrase) const;
    int32 CountSelectedNotes(std::vector<PhraseNote*>* list) const;
    struct NoteRef {
        Phrase* phrase = nullptr;
        PhraseDefinition* definition = nullptr;
        int32 index = 0;
    };
    int32 CollectSelectedNotes(std::vector<NoteRef>* list) const;
    void DeleteSelectedNotes();
    void RelativiseSelectedNotes();
    void ExtractSelectedNotes();
    void SetEditedPhraseLength(int32 length, bool fit, bool notify);
    bool FitPhrasesToMainNotes();
    // Tracking loops that move one note's start (the index clamped into the main notes) with the snapped
    // pointer distance: within the phrase (a start past its end becomes length - snap), or between the
    // end of the note before and the start of the one after; true when the start moved.
    bool DragNoteStart(CxPoint point, Phrase* phrase, int32 index);
    bool DragNoteBetweenNeighbours(CxPoint point, Phrase* phrase, int32 index);
    // Whether the point lies in one of the rectangles of the phrase's shown notes (never for audio).
    bool PointInPhraseNotes(CxPoint point, Phrase* phrase) const;
    // The stack tab at the top-left corner of a phrase block, moved right by 8 pixels a stacking step.
    CxRect PhraseBadgeRect(Phrase* phrase) const;
    // An outlined diamond from top to bottom around the centre x, one-pixel rows widening to the middle.
    static void DrawDiamond(CxBufferWindow& target, float x, float top, float bottom, uint32 fill,
                            uint32 outline);
    // Plain pitch-row labels (drum names, note names with labelAllRows) ending at x, from the top y; the
    // pitch column's painter is the one the drawing uses.
    void DrawRowLabels(CxBufferWindow& target, float x, float y, float width, uint32 color);
    // The row labels' layout in the face at that pixel height, made on first use.
    void UseRowLabelFont(int32 pixels, const char* face);
    bool FindNoteStartingAt(Phrase** phrase, int32* index, int32 offset) const;

    // ---- Note actions ----
    void SelectAllNotes();
    void DeselectAllNotes();
    void RemoveSelectedNotes();
    void MoveSelectedNotes(int32 ticks, int32 steps);
    // division: 0 quarter notes .. 13 septuplets 7:6, as the "Quantize" variation lists them.
    void QuantizeNotes(int32 division);
    void AlignNotesToBeats();
    void DetectTempo();
    // Factors 2, 3, -2 (half), -3 (third) or 1.
    void AdjustTiming(int32 startFactor, int32 durationFactor);
    void MirrorNotesHorizontally(bool preserveStarts);
    void MirrorNotesVertically();
    void JoinSelectedNotes();
    void MakeNotesLegato();
    void SplitNotesAtMarker();
    // Splits on every grid line below the edited phrase's length (one beat when 0).
    void SplitNotesOnGrid(int32 editedLength);
    // The grid lines from 0 below length; triplet grids keep to their own points; none below grid 1.
    static IndexList GridPositions(int32 grid, int32 length);
    // The note clipboard: one phrase of the copied notes, shifted to start at 0.
    void CopyNotesToClipboard();
    static std::vector<std::unique_ptr<Phrase>> TakeClipboardCopy();
    void PasteNote(int32 position, const PhraseNote& note, bool clearFirst);
    void MoveSelectedNotesToNewPhrase();

    // ---- Rhythm and envelope tools ----
    void RhythmGridMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    void EnvelopeMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    // After the onsets of the phrase changed: descriptors refilled from them, the phrase re-rendered, the
    // change announced. Under the view lock.
    void RefreshRhythm(Phrase* phrase);
    // Given to the note accent pop-up: runs the rhythm refresh of the phrase once the pop-up changed its
    // levels (from any thread; nothing once the element no longer shows the phrase).
    std::function<void()> LevelChangeCallback(Phrase* phrase);
    // Sounds an onset a rhythm click left accented (level below 0) at pitch 60.
    void SoundOnset(Phrase* phrase, int32 length, int8 level);
    // The rhythm editors' primary-button tool (new strong onsets, moves between the neighbours, lengths,
    // divide and join) and their secondary-button accent steps; Ctrl opens the note accent pop-up.
    void RhythmEditMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);
    void AccentMouseDown(CxPoint point, int32 clicks, uint32 modifiers);
    // A song-editor compact row's secondary (or Ctrl, Alt) press: an onset where there is none, else its
    // accent one step down, gone past weak (with its phrase when that was its last onset).
    void RowAccentMouseDown(CxPoint point, uint32 modifiers);
    // A rhythm preview that is a drag source: its rhythm goes out as a phrase drag with its picture.
    void DragRhythmOut();
    // The onset's end follows the pointer, snapped, at least 32 ticks and short of the next onset (16
    // ticks past it with Shift and Ctrl); true when the pointer ever left the press x.
    bool DragRhythmNoteLength(CxPoint point, Phrase* phrase, int32 index);
    // Opens the note accent pop-up for a note (looked up again at each change, null once gone) with its
    // pointer at the anchor; the song editor installs it. `changed` runs after a level changed.
    using AccentPopupOpener = UILayer* (*)(UIWindow* window, UIView* noteView, CxPoint anchor,
                                           std::function<PhraseNote*()> note, std::function<void()> changed);
    static void SetAccentPopupOpener(AccentPopupOpener opener);
    // The envelope a mode 5 or 6 element edits (the song's, or its track's own); the song editor sets it.
    void SetEnvelope(GeneratorDescriptor* descriptor) { envelope = descriptor; }
    void SetControllerDescriptor(GeneratorDescriptor* descriptor) { controllerDescriptor = descriptor; }

    // One group of overlapping notes of a pitch, during one lane step.
    struct OverlapGroup;

private:
    // The row height and the rows shown for a fitted range of pitches low to high (rows of them, rowsUsed
    // with the minimum count) in the height available.
    void FitRowsInto(float available, int32 rowsUsed, int32 rows, int16 low, int16 high);
    // Grid lines from x over width pixels; the binary grids get beat lines above the zoom given.
    void PaintGrid(CxBufferWindow& target, float x, float top, float bottom, int32 width, int32 binaryAbove);
    void PaintNotes(CxBufferWindow& target, Phrase* phrase);
    bool PaintBlock(CxBufferWindow& target, Phrase* phrase);
    void PaintListFrame(CxBufferWindow& target, Phrase* phrase);
    void PaintHistoryStrip(CxBufferWindow& target, Phrase* phrase, const CxRect& block, uint32 labelColor);
    // Line and freehand phrases (PhraseEditorElementCurves.cpp): a new one drawn from the press on the
    // current track (false when that track takes none), a line point following the pointer, a freehand
    // curve growing with it, and the regeneration after each change of a curve.
    // A drum lane's line becomes a "Subdivision" rhythm (or with probabilistic a "Probabilistic Rhythm").
    bool DrawCurvePhrase(CxPoint point, bool freehand, uint32 modifiers, bool probabilistic = false);
    void DragPitchCurve(CxPoint press, Phrase* phrase);
    void CurveChanged(Phrase* phrase);
    // The drawn line of a drum lane made a rhythm generator phrase of the line's length in whole beats,
    // sounding at the pitch drawn on.
    void LineToRhythmPhrase(Phrase* phrase, Track* track, bool probabilistic, int32 pitch);
    // A curve phrase's grips and the line through its points, after its notes.
    void PaintCurve(CxBufferWindow& target, Phrase* phrase);
    // Polls the pointer every 40 ms while a button is held, running the step under the view lock; the step
    // says whether it changed anything (then the element is redrawn).
    void FollowPointer(CxPoint press, const std::function<bool(CxPoint now)>& step);
    // A press on a curve end's handle: the end dragged (a linked copy's only deselects); false when the
    // press lay on no handle.
    bool CurveEndpointPress(Phrase* hit, CxPoint point);
    // The magnet mode menu at the point; true when a mode was chosen (and set).
    bool MagnetMenu(Phrase* phrase, CxPoint point);
    // A press in the history strip above a phrase block (arrows, number): true when it lay there.
    bool HistoryStripPress(Phrase* hit, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers);

public:
    // The local history steps of the strip and its menu.
    enum class HistoryAction { kFirst, kPrevious, kNext, kLast, kRegenerate, kDeleteCurrent, kDeleteAll };
    // Applies the step to the phrase; false when it changes nothing (an end already reached).
    static bool ApplyHistoryAction(Phrase* phrase, Track* track, HistoryAction action);
    // The width of the history strip's number as last painted above the phrase; 0 when none was.
    float HistoryStripWidth(const Phrase* phrase) const {
        const auto found = mHistoryWidth.find(phrase);
        return found != mHistoryWidth.end() ? found->second : 0.0f;
    }

private:
    void PaintPhraseLabel(CxBufferWindow& target, Phrase* phrase, const CxRect& block, float headerX);
    void PaintNoteBody(CxBufferWindow& target, float left, float top, float right, float bottom, uint32 fill,
                       uint32 border, bool lanePass);
    void ShadeRows(CxBufferWindow& target, float x, float base);
    void ShadeChords(CxBufferWindow& target, float x, float base);
    void PaintPhrases(CxBufferWindow& target);
    // The phrase envelope of the element's first track (below the notes in modes 1 and 4 when shown; the
    // edited envelope above them in modes 5 and 6), from the notes' left edge x.
    void DrawEnvelopeLayer(CxBufferWindow& target, float x, bool aboveNotes);
    // A phrase envelope's pitches over time as a line with dots at its points.
    void DrawPhraseEnvelope(CxBufferWindow& target, const GeneratorDescriptor& envelope, float x, uint32 line,
                            uint32 dots);
    void CollectOverlapGroups(std::vector<std::unique_ptr<OverlapGroup>>& groups, Phrase* phrase);
    void AssignOverlapLanes(std::vector<std::unique_ptr<OverlapGroup>>& groups);
    void MergeOverlapGroups(OverlapGroup* drop, OverlapGroup* keep,
                            std::vector<std::unique_ptr<OverlapGroup>>& groups);
    float SpanX(int32 tick, float x) const;
    int32 LaneLayer() const { return (flags & kSecondLayer) != 0 ? 1 : 0; }
    CxTextLayout& PhraseLabelLayout();
    // The name of the note's articulation in the articulation library, null when it has none.
    static const char* ArticulationName(const PhraseNote& note);
    void PaintArticulationLabel(CxBufferWindow& target, Phrase* phrase, const PhraseNote& note, float left,
                                float top);
    static void ForgetLastPressed(PhraseEditorElement* element);
    void ShortSelectionNotice();
    // The first phrase's edits committed with snapping and resolved again.
    void RealignFirstPhrase();
    // Commits a phrase's edited notes: into its main notes and its track's rendering in a lane.
    void CommitEdited(Phrase* phrase);
    // A rhythm press works on monophonic onsets, the same in all three definitions.
    static void PrepareRhythmPress(Phrase* phrase);
    // After the main onsets changed: copied into the other two definitions and rendered.
    void RenderRhythmChange(Phrase* phrase);
    // Runs the step under the view lock at each 40 ms poll that finds the pointer away from the press x,
    // until the button comes up; the element is redrawn after each step.
    void FollowPointerInTime(CxPoint press, const std::function<void(CxPoint now)>& step);
    // The note's start follows the pointer, within the phrase or between its neighbours.
    bool DragOneNoteStart(CxPoint point, Phrase* phrase, int32 index, bool betweenNeighbours);
    // Repaints the element through its target window: now, or with the next paint.
    void Redraw(bool now);
    // The track of the listed tracks holding the phrase; null in phrase-list form.
    Track* LaneTrackOf(const Phrase* phrase) const;
    void PostSelection(Phrase* phrase, int32 index);
    bool BandNoteInside(int32 pitch, int32 start, int32 length, int32 lo, int32 hi, int32 from,
                        int32 to) const;
    void BandRange(float x0, float y0, float x1, float y1, int32* lo, int32* hi, int32* from,
                   int32* to) const;

public:
    // Request bytes the song editor reads after forwarding a press.
    uint8 autoZoom = 0;
    uint8 hostRedrawRequested = 0;
    uint8 phraseMoveRequested = 0;
    uint8 clickHandled = 0;
    uint8 phraseTruncateRequested = 0;
    uint8 emptyLaneDoubleClick = 0;
    uint8 popupShown = 0;
    uint64 flags;
    // The window thread's painting state, kept out of flags, which presses read on the mouse worker:
    // kBoxPass while the group boxes paint, kGroupPasses while the plain pass leaves them out.
    uint64 paintPass = 0;
    int32 mode;
    uint8 showNoteLabels = 0;
    uint8 originalParameters = 0;
    uint8 showPhraseEnvelope = 0;
    uint32 noteColorMode = 0x8B;
    uint32 growPhraseWithNotes = 0;
    uint32 phraseLabelMode = 0;
    MuteButtonPainter muteButtonPainter = nullptr;
    uint32 labelAllRows = 0;
    int32 fitPitchMargin = 0;
    std::vector<Phrase*> phrases;
    std::vector<Track*> tracks;
    Chord chord;
    Scale scale;
    int32 visibleStart = 0;
    int32 visibleEnd = 0;
    int16 topPitch = 60;
    int16 bottomPitch = 48;
    int16 fitTopPitch = 60;
    int16 fitBottomPitch = 48;
    int32 verticalScroll = 0;
    int16 minRowCount = 12;
    int32 maxRowHeight = 16;
    int32 minRowHeight = 3;
    float rowHeight = 1.0f;
    int16 pendingBottomPitch = -1;
    float pendingRowHeight = -1.0f;
    uint8 layoutDirty = 0;
    int32 maxZoom = 1024;
    int32 zoom = 1;
    float contentWidthSetting = 0.0f;
    float contentHeightSetting = 0.0f;
    float pitchColumnWidth = 0.0f;
    // Only the alpha byte is read: 0 leaves the background unpainted.
    uint32 backgroundColor = 0xFFFFFFFF;
    uint32 noteColor = 0xFF78C2FF;
    uint32 disabledNoteColor = 0xFFBEBEBE;
    UIView* hostView = nullptr;
    float margin = 0.0f;
    CxRect laidOutBounds = CxRect(0, 0, 0, 0);
    float rubberBand[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
    uint32 noteSelectionMessage = 0;
    const uint64 serial;
    int32 snapOverride = 0;
    int32 gridOverride = 0;
    Phrase* focusPhrase = nullptr;
    std::vector<std::unique_ptr<ChordSpan>> chordSpans;
    std::vector<std::unique_ptr<ScaleSpan>> scaleSpans;
    uint32 scaleShadingMode = 0;
    uint32 chordShading = 0;
    uint32 overlapLanes = 0;
    // Set by edits on any thread (a press on the mouse worker), cleared by the paint that lays the lanes out.
    std::atomic<uint8> overlapLanesDirty[2] = {1, 1};
    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
    float pitchKeyWidth = 0.0f;
    Phrase* dropHintTarget = nullptr;
    UILayer* dropHintLayer = nullptr;
    // Held while a candidate leaves the track and is deleted, so that a row painted meanwhile never draws
    // a freed phrase.
    std::mutex dropPreviewLock;
    int32 markerTick = 0;
    int32 dropHighlight = 0;
    uint32 dropAcceptColor = 0xFF44FF44;
    uint32 dropRejectColor = 0xFFFF4444;
    Context* userContext = nullptr;
    UIWindow* hostWindow = nullptr;
    uint32 changeMessage = 0;
    std::function<void(int32)> positionCallback;
    std::function<void(Phrase*)> editedCallback;
    Phrase* savedFocusPhrase = nullptr;
    Track* currentTrack = nullptr;
    uint8 dragLoopActive = 0;
    // Expires with the element: what it hands out (the accent pop-up's actions) checks it before use.
    std::shared_ptr<int> liveToken = std::make_shared<int>(0);
    GeneratorDescriptor* envelope = nullptr;
    GeneratorDescriptor* controllerDescriptor = nullptr;
    std::unique_ptr<DrumMap, void (*)(DrumMap*)> drumMap{nullptr, nullptr};

private:
    std::unique_ptr<CxTextLayout> phraseLabelLayout;
    std::unique_ptr<CxTextLayout> rowLabelLayout;
    // Written by Draw for every painted phrase: the stacking index and the history strip width.
    std::unordered_map<const Phrase*, int32> mStackIndex;
    std::unordered_map<const Phrase*, float> mHistoryWidth;
    // Phrases made by a press on an element without tracks: listed in phrases, owned here.
    std::vector<std::unique_ptr<Phrase>> mCreatedPhrases;
};
