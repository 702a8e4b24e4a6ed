#pragma once
// The Phrase Editor tab: one phrase definition edited note by note in a piano roll, with the buttons that
// reshape its beats and send the result back to the composition phrase it came from. The state lives in
// the main window (one PhraseEditorPanelState field); the operations here take it.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Context;
class CxLooper;
class CxTimerList;
class Instrument;
class NoteAudition;
class TimelineRuler;
class UIMenu;
class CxMessage;
class NoteInspector;
class Phrase;
class PhraseDB;
struct TokenTable;
class ScaleController;
class UICheckBox;
class UIChordController;
class UIMenuSelector2;
class UIPopupField;
class UITempoController;
class ValueSlider;
class PhraseEditorElement;
class RTMidiEngine;
struct RecordedMidiEvent;
class Song;
class Track;
class UIControl;
class UITextControlWin32;
class UIView;

struct PhraseEditorPanelState {
    PhraseEditorPanelState();
    ~PhraseEditorPanelState();
    PhraseEditorPanelState(const PhraseEditorPanelState&) = delete;
    PhraseEditorPanelState& operator=(const PhraseEditorPanelState&) = delete;

    PhraseEditorElement* phraseEditor = nullptr;
    UIControl* applyButton = nullptr;
    UITextControlWin32* nameField = nullptr;
    UITextControlWin32* groupField = nullptr;
    // The Note inspector of the tab, made by Build when a parent context is given; the parent's context
    // tree owns it.
    Context* inspectorParent = nullptr;
    NoteInspector* noteInspector = nullptr;
    // The receiver of the tab's keyboard commands (focus group 'edit'); the parent's context tree owns it.
    Context* commands = nullptr;
    PhraseDefinition editedDefinition;
    std::unique_ptr<Phrase> editedPhrase;
    bool fromLibrary = false;
    CxString libraryName;
    CxString libraryGroup = "Edited";
    Track* sourceTrack = nullptr;
    Phrase* sourcePhrase = nullptr;
    int32 sourcePosition = 0;
    int32 selectedNoteIndex = -1;
    // Preferences: "pe_algo", "pe_color_notes", "pe_auto_extend_phrase", "pe_persist", "pe_autoinc".
    int32 noteMapping = 3;
    uint32 noteColoring = 139;
    uint32 autoExtendPhrase = 1;
    uint32 persistName = 0;
    uint32 autoIncrementName = 0;
    // The panel's own undo list of definition copies.
    std::vector<std::unique_ptr<PhraseDefinition>> undoSteps;
    int32 undoIndex = -1;

    // What the main window gives the panel.
    std::function<Song*()> song;
    std::function<void(const char* text)> alert;
    // Records a composition undo step with that description.
    std::function<void(const char* text)> recordStep;
    // Shows the Composition tab after an apply.
    std::function<void()> showComposition;
    // Tells the track's views that an apply changed its contents.
    std::function<void(Track* track)> trackChanged;
    // The text the name field shows when there is no field (tests, and before Build).
    std::string nameText;
    // The same for the group field.
    std::string groupText;
    UIControl* resetButton = nullptr;
    // The harmony row and the length: the edit's scale, chord, chord type (0 Keyboard, 1 Guitar) and the
    // tempo of preview and recording; the phrase length in beats.
    ScaleController* scaleController = nullptr;
    UIChordController* chordController = nullptr;
    UIMenuSelector2* chordTypeSelector = nullptr;
    UITempoController* tempoController = nullptr;
    ValueSlider* lengthSlider = nullptr;
    uint32 chordType = 0;
    // Gives the metronome settings of the tab a new tempo.
    std::function<void(float bpm)> setTempo;
    UICheckBox* persistBox = nullptr;
    UICheckBox* autoIncrementBox = nullptr;
    UIPopupField* noteMappingPopup = nullptr;

    // Saving: the phrase library (null: none loaded), the overwrite question (true for OK), the main
    // window's tokens ({title}, {composer}) and the local time the date tokens show.
    std::function<PhraseDB*()> phraseLibrary;
    std::function<bool(const char* caption, const char* text)> confirm;
    std::function<void(TokenTable& tokens)> windowTokens;
    std::function<std::time_t()> now;
    // What "Add To Clipboard" placed last (the clipboard file is written from it).
    std::vector<std::unique_ptr<Phrase>> phraseClipboard;
    // Hands a copy to the clipboard the composition pastes from with Ctrl-V and Ctrl-T.
    std::function<void(std::unique_ptr<Phrase> phrase)> toCompositionClipboard;
    // A copy of that clipboard's first phrase (null when empty): the note inspector's paste reads it.
    std::function<std::unique_ptr<Phrase>()> fromCompositionClipboard;
    // With copying between programs allowed, the clipboard is also written to clipboardFolder/clipboardphr.
    std::function<bool()> shareClipboard;
    std::string clipboardFolder;
    // Keeps a changed setting of the tab ("pe_persist", "pe_autoinc", "pe_algo") in the preferences.
    std::function<void(const char* key, int32 value)> storeSetting;

    // Recording from MIDI input: the engine while a take runs, the REC button, the looper the recorder
    // posts its end to, the information panel, the phrase editor's metronome tempo and whether the
    // recording hint was shown ("recmsgshown"; the setter stores it).
    RTMidiEngine* recorder = nullptr;
    UIControl* recordButton = nullptr;
    std::function<CxLooper*()> recordLooper;
    std::function<void(const char* text)> inform;
    std::function<float()> tempo;
    // Whether the composition plays (band selections then sound nothing).
    std::function<bool()> songPlaying;
    std::function<bool()> recordHintShown;
    std::function<void()> setRecordHintShown;
    // The tab's metronome: its toggle, the switch kept in the tab's metronome settings, and the click
    // composition built from them (the caller owns it; null when no instrument can click). While the
    // switch is on a recording plays the clicks in a loop.
    UIControl* metronomeButton = nullptr;
    std::function<bool()> metronomeEnabled;
    std::function<void(bool on)> setMetronomeEnabled;
    std::function<Song*()> metronomeSong;
    // A right click on the toggle: the metronome's settings page opens under it.
    std::function<void(UIControl* button)> openMetronomePage;

    // Preview: the instrument (a track of the composition from 0; -1 chord, -2 scale, -3 rhythm, -4 bass
    // preview instrument; -1 at every start), LOOP, the buttons, the "PEinst" popup and the ruler over the
    // piano roll (its marker is where PLAY starts).
    int32 previewInstrumentIndex = -1;
    uint32 loopPreview = 0;
    // 'PEuc': the preview plays the phrase as pitched notes on a track of its own voicing, whatever the
    // instrument; 'PEpc': kept for the piano roll's readers.
    uint32 previewAsPitched = 0;
    uint32 pitchedOption = 0;
    UIControl* playButton = nullptr;
    UIControl* loopButton = nullptr;
    UIPopupField* previewInstrumentPopup = nullptr;
    TimelineRuler* phraseRuler = nullptr;
    // The main window's preview instrument of a negative index with its channel (1..16); null when the
    // settings name none.
    std::function<const Instrument*(int32 index, int32* channel)> previewInstrument;
    // Bank and program of the preview composition's tracks, before it plays.
    std::function<void(Song* song)> sendProgramChanges;
    // The sink that sounds the piano roll's notes on the preview instrument (installed by Build).
    std::unique_ptr<NoteAudition> audition;
    // View options ("pe_show_parameters", "pe_show_all_keyboard_notes", "pe_shade_chord_notes",
    // "pe_shade_scale_notes") and the snap and grid selectors ("pesnap", "pegrid").
    uint32 showNoteParameters = 1;
    uint32 showAllNoteNames = 0;
    uint32 shadeChordNotes = 1;
    uint32 shadeScaleNotes = 1;
    UIPopupField* viewOptionsPopup = nullptr;
    UIMenuSelector2* snapSelector = nullptr;
    UIMenuSelector2* gridSelector = nullptr;
    // Posts the follow message to the window while the preview plays.
    std::unique_ptr<CxTimerList> followTimer;
    // Stands for a preview instrument the settings do not name (its name is empty).
    std::unique_ptr<Instrument> missingInstrument;
    // The main window's font-size increase: the image buttons grow by twice a positive one.
    int32 fontSizeDelta = 0;
};

namespace PhraseEditorPanel {

// A stored colouring below 10 is an old value: the default scheme with velocity shading.
uint32 NoteColoringFromSetting(int32 stored);
// The name the composition phrase gets on apply: the typed name when it differs, else the version
// suffix counted up ("Bass v1" -> "Bass v2", "Groove" -> "Groove v1").
std::string NextVersionName(const std::string& current, const std::string& typed);
// The name field after a save with "Auto Increment": the last number counted up keeping its width, or
// "001" appended to a name without digits.
std::string AutoIncrement(const std::string& name);

UIView* Build(PhraseEditorPanelState& state);
void NewPhrase(PhraseEditorPanelState& state);
void LoadDefinition(PhraseEditorPanelState& state);
// Re-renders the edited phrase and records a panel undo step.
void PhraseChanged(PhraseEditorPanelState& state);
// After a note edit in the piano roll.
void SyncAfterEdit(PhraseEditorPanelState& state);
// The selected notes of the edited phrase into the Note inspector.
void ShowSelectedNotes(PhraseEditorPanelState& state);
// Opens the Note inspector docked on the window at the point (unless it is open already).
void OpenNoteInspector(PhraseEditorPanelState& state, CxPoint point);
// Takes the docked Note inspector's panel out of its window, which is about to close and would otherwise
// delete the panel the inspector still owns.
void ReleaseNoteInspector(PhraseEditorPanelState& state);
// Runs a note command of the inspector on the tab's piano roll.
void RunNoteCommand(PhraseEditorPanelState& state, uint32 code);
// The main window's messages for the tab: the piano roll's selection and change notices, 'Xtnd' and
// '_PEl'. False for other codes.
bool HandleMessage(PhraseEditorPanelState& state, CxMessage* message);
// The tab's own undo list: a step back or forward loads that copy of the definition; false at either end.
bool Undo(PhraseEditorPanelState& state);
bool Redo(PhraseEditorPanelState& state);
// Records a copy of the definition (its notes unselected) after the current step, dropping the later
// ones; nothing when it equals the current step.
void PushUndoStep(PhraseEditorPanelState& state, const PhraseDefinition& definition);
// Makes state.commands under the parent: a context that runs the tab's keyboard commands on its piano
// roll under the window's view lock.
Context* MakeCommandReceiver(PhraseEditorPanelState& state, Context* parent);

// ---- Recording ----
// Notes a take can give at most; later note-ons are cut.
constexpr int32 kMaxRecordedNotes = 16384;
// Turns recorded events (milliseconds, packed messages) into absolute notes at the tempo: note-ons start
// notes of 128 ticks, a note-off ends the open note of its key (a stray one is dropped). Returns the
// phrase length: the end of the last released note rounded up to whole beats, 0 when none was released.
int32 RecordingToDefinition(const RecordedMidiEvent* events, int32 count, float tempo, PhraseDefinition& out);
// REC switched on (a take starts at the first key, ends 3 s after the last or 10 s without any) or off
// (the take so far becomes the phrase).
void ToggleRecording(PhraseEditorPanelState& state, bool on);
// The take handed over: "No phrase was recorded." without events, else it replaces the edited notes.
void RecordingFinished(PhraseEditorPanelState& state, const RecordedMidiEvent* events, int32 count);
// The clicks while recording (PhraseEditorMetronome.cpp): started with the take when the metronome is on,
// stopped with it; the toggle switches them at once during a take.
void StartRecordingMetronome(PhraseEditorPanelState& state);
void StopRecordingMetronome();
bool RecordingMetronomePlaying();
UIControl* MakeMetronomeButton(PhraseEditorPanelState& state);
// Opens a composition phrase (its root when linked) of the track for editing.
void EditSongEditorPhrase(PhraseEditorPanelState& state, Phrase* phrase, Track* track, int32 position);
// Opens a generated copy's notes for editing, applying to the composition phrase (none: a phrase of its
// own, as a library record is).
void EditGeneratedCopy(PhraseEditorPanelState& state, const Phrase& copy, Phrase* target, Track* track);
// Opens a library phrase or rhythm (a copy of its definition, from that group) for editing.
void EditRecord(PhraseEditorPanelState& state, const PhraseDefinition& definition, const char* group);
// "Apply Changes": false with an alert when the target is gone.
bool ApplyChanges(PhraseEditorPanelState& state);
// A library record being edited: its edited notes stored in place of the record (group and name as
// opened), in the rhythm library for a rhythm, explained as "Last Edited {datetime}".
bool ApplyToLibrary(PhraseEditorPanelState& state);
// "Insert One Beat Before First" and "Remove First Beat".
void InsertBeatBeforeFirst(PhraseEditorPanelState& state);
void RemoveFirstBeat(PhraseEditorPanelState& state);
const char* NameText(PhraseEditorPanelState& state);
void SetNameText(PhraseEditorPanelState& state, const char* text);
const char* GroupText(PhraseEditorPanelState& state);
void SetGroupText(PhraseEditorPanelState& state, const char* text);

// ---- Saving ----
// The tokens a name or group may hold: the window's, then time, date, datetime, name and length.
void FillTokens(PhraseEditorPanelState& state, TokenTable& tokens);
// The main window's tokens, for every name and text the program expands: "time", "date" and "datetime"
// of the local time, "title" and "composer" ("Composer" when the composition names none).
void FillWindowTokens(TokenTable& tokens, const char* title, const char* composer, std::time_t now);
enum class SaveResult { kStored, kPreset, kDeclined, kNoLibrary };
// "Save As": the edited phrase into the phrase library under the expanded name and group. A preset of
// that name is refused with an alert, another record is replaced only after the question; a stored
// phrase counts the name field up with "Auto Increment".
SaveResult SaveAs(PhraseEditorPanelState& state);
// "Add To Clipboard": the clipboard holds only a copy of the edited phrase; written to the clipboard
// file when sharing is on, in the form the composition's clipboard reads. False when that file could not
// be written.
bool AddToClipboard(PhraseEditorPanelState& state);
// The settings row's selectors: the arrows step and a click on the face opens the list.
constexpr uint32 kSelectorFlags = 0x2 | 0x8;
// The note-mapping menu (text, value) in menu order.
struct NoteMappingChoice {
    const char* text;
    int32 value;
};
extern const NoteMappingChoice kNoteMappings[6];
// A new mapping for later notes; the selected notes keep their pitches in the new form.
void SetNoteMapping(PhraseEditorPanelState& state, int32 mapping);
// The controls of the library row: "Add To Clipboard", "Save As", the name field with "Persist Name"
// and "Auto Increment" below it, and the group field (its recent entries under the parent context).
void AddLibraryControls(PhraseEditorPanelState& state, UIView* row, Context* historyParent);
UIPopupField* MakeNoteMappingPopup(PhraseEditorPanelState& state);

// ---- Harmony ----
// A control under its label, as the tab's rows group them.
UIView* Group(const char* label, UIView* control);
// The row of the scale and chord controllers, the chord type and the tempo.
UIView* BuildHarmonyRow(PhraseEditorPanelState& state);
ValueSlider* MakeLengthSlider(PhraseEditorPanelState& state);
// The chord the edit renders against: the guitar shape for Guitar, else the chord with an octave.
Chord RenderChord(PhraseEditorPanelState& state);
// The piano roll takes the controllers' scale and chord (the guitar shape for Guitar).
void HarmonyFromControls(PhraseEditorPanelState& state);
// The controllers show the harmony (and the tempo, when above 0) read from the composition.
void ShowHarmony(PhraseEditorPanelState& state, const Chord* chord, const Scale* scale, float tempo);
void SetChordType(PhraseEditorPanelState& state, uint32 type);
// The length slider shows the tick length in whole beats (1..128).
void ShowLength(PhraseEditorPanelState& state, int32 ticks);
// 'PESc', 'PECh' and 'MPbp' from the row's controls, and 'V2pc' (a chord dropped on the chord
// controller: "chordptr", taken when "mouseup" is 0); false for other codes.
bool HandleHarmonyMessage(PhraseEditorPanelState& state, CxMessage* message);

// A library phrase ('DRph' "phrase") dropped at the point: over the tab's piano roll its notes join the
// edited phrase at the snapped beat under the point, as one undo step. False elsewhere.
bool DropPhrase(PhraseEditorPanelState& state, const CxMessage* message, CxPoint point);

// ---- Snap, grid and view options ----
// The snap list (ticks; "Off" is 1 like "1/1024", which a stored 1 shows) and the grid list (0 follows
// the snap).
UIMenuSelector2* MakeSnapSelector(PhraseEditorPanelState& state);
UIMenuSelector2* MakeGridSelector(PhraseEditorPanelState& state);
void SetSnap(PhraseEditorPanelState& state, int32 ticks);
void SetGrid(PhraseEditorPanelState& state, int32 ticks);
// "PEviewoptions": six colourings as one radio group, five display toggles, and the two beat actions.
UIPopupField* MakeViewOptionsPopup(PhraseEditorPanelState& state);
void ChooseViewOption(PhraseEditorPanelState& state, uint32 code);
// Gives the piano roll the view settings of the state.
void ApplyViewOptions(PhraseEditorPanelState& state);

// ---- Preview ----
constexpr const char* kNoPreviewInstrument = "Phrase Preview Instrument not found!";
// The key of the PLAY preview's player in the audio engine.
inline constexpr uint64 kPhrasePreviewKey = 0x50687250'6c617931ull;
inline constexpr uint64 kPhraseMetronomeKey = 0x50687250'4d657472ull;
// The message the follow timer posts while the preview plays.
inline constexpr uint32 kFollowCode = 0x5045666c; // 'PEfl'
// Appends a line per track of the composition (audio tracks skipped, but counted in the indexes), then
// the chord, bass, scale and rhythm preview instruments; each usable line carries a copy of a message of
// the code with "instr" and "instr_index". The line of the selected index is marked (the chord preview's
// when no track line carries it).
void FillPreviewInstrumentMenu(PhraseEditorPanelState& state, UIMenu* menu, uint32 code, int32 selected);
// The instrument of a preview-instrument index: the track's from 0 (the chord preview's when there is no
// such track), else the preview instrument (the chord preview's for unknown negatives). Never null for
// a negative index; the channel (1..16) when asked for.
const Instrument* PreviewInstrumentAt(PhraseEditorPanelState& state, int32 index, int32* channel = nullptr);
// "PEinst" emptied and filled again for the composition now loaded.
void RefreshPreviewInstrumentMenu(PhraseEditorPanelState& state);
UIPopupField* MakePreviewInstrumentPopup(PhraseEditorPanelState& state);
// A phrase opened from a track previews on the track's instrument: the index becomes the track's and
// "PEinst" marks its line.
void PreviewOnTrack(PhraseEditorPanelState& state, const Track* track);
// PLAY: stops the playing preview, else plays the edited phrase from the ruler's marker on the preview
// instrument against the tab's chord and scale, looping with LOOP on.
void TogglePreview(PhraseEditorPanelState& state);
bool PreviewPlaying();
// While the preview plays: the ruler's marker follows it; once it has ended the marker goes back to 0 and
// PLAY pops up. False when the preview is over.
bool FollowPreview(PhraseEditorPanelState& state);
// The piano roll's notes sounded on the preview instrument (and lane notes on their tracks).
std::unique_ptr<NoteAudition> MakeNoteAudition(PhraseEditorPanelState& state);
// While the preview plays, the edited phrase's notes become the played ones, heard from the render's
// next window of ticks.
void HearEditsWhilePlaying(PhraseEditorPanelState& state);
// All notes off on the preview instrument, which then counts its queue from now.
void StopPreviewNotes(PhraseEditorPanelState& state);
// The ruler's scroll bar knob resized from one end (left: end 0) to stand for `extent` pixels of content:
// the zoom that gives the visible range that width, the tick at the kept end left where it was.
void OnRulerZoom(TimelineRuler* ruler, float extent, bool leftEdge);

} // namespace PhraseEditorPanel
