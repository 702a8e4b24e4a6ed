// What the header buttons do beyond selecting: the MIDI keyboard's chord override, generating the
// master track or a track's idea for the part shown, a track's plug-in editor, the display-options menu
// of a track or the group track, and dragging a piano roll's keys on the strip beside its header.
#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstdio>

namespace {

// Display choices go through one table: the menu is built and marked from kDisplayEntries, and the
// code of the chosen item is looked up there again to store it, in the track or, with a null
// track, in the song. Waiting for the user happens with no lock held, so the menu path checks
// afterwards that its track is still in the song. Presses on a key strip find their piano roll
// under the view lock, then a polling loop takes the lock anew for each movement. Code that
// replaces sections or stores a display option holds the song for the edit.
constexpr int64 kStripPoll = 40000;
constexpr const char* kHoldChord = "(Hold Down A Chord)";

// One entry of the display-options menu: its text and code, and the value it stores (-1: a toggle).
struct DisplayEntry {
    const char* text;
    // The leading letters choose the field an entry belongs to, so a new entry needs a prefix that
    // Marked and StoreDisplayOption both test for. Real entries have exactly four characters; the
    // separators' empty code must not reach Code.
    const char* code;
    int32 value;
};

// A null text is a separator.
constexpr DisplayEntry kDisplayEntries[] = {
    {"Color Notes By Track Color", "Col0", 11},
    {"Color Notes By Track Color + Velocity", "Col2", 139},
    {"Color Notes By Note Kind (Chord/Scale/Bass/Absolute)", "Col3", 12},
    {"Color Notes By Note Kind + Accent", "Col5", 140},
    {"Color Notes By Rendered Note Kind (Chord/Scale/Out-of-scale)", "Col1", 13},
    {"Color Notes By Rendered Note Kind + Velocity", "Col6", 141},
    {nullptr, "", 0},
    {"Hide Phrase Names", "Nam0", 0},
    {"Show Phrase Names", "Nam1", 1},
    {"Show Articulations", "Nam2", 2},
    {nullptr, "", 0},
    {"Hide Shading Under Phrases", "PhS0", 0},
    {"Show Shading Under Selected Phrases", "PhS1", 1},
    {"Show Shading Under All Phrases", "PhS2", 2},
    {nullptr, "", 0},
    {"Hide Chord Notes", "Cho0", 0},
    {"Show Chord Notes", "Cho1", 1},
    {nullptr, "", 0},
    {"Hide Note Shading", "Sha0", 0},
    {"Shade Black Piano Keys", "Sha1", 1},
    {"Shade Scale Notes", "Sha2", 2},
    {"Shade Out-Of-Scale Notes", "Sha3", 3},
    {nullptr, "", 0},
    {"Show Notes Names On Keyboard", "NoNa", -1},
    {"Show Note Parameters (Original, Not Transposed)", "NoPa", -1},
    {"Show Phrase Envelope", "CPE!", -1},
};

// Packs the first character into the top byte: "Col0" becomes 0x436F6C30. The text must have at
// least four characters. Going through uint8 keeps a negative char from spreading its sign over
// the other bytes.
uint32 Code(const char* text) {
    return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) | (uint32(uint8(text[2])) << 8) |
           uint32(uint8(text[3]));
}

// The older colouring numbers mark the same entries as the current ones.
bool ColoringMarks(int32 stored, int32 value) {
    // A stored 2 marks the entry with value 139, just as a stored 139 does. The entry with value
    // 141 has no older number and falls to the default, which wants an exact match.
    switch (value) {
    case 11:
        return stored == 0 || stored == 11;
    case 139:
        return stored == 2 || stored == 139;
    case 12:
        return stored == 3 || stored == 12;
    case 140:
        return stored == 5 || stored == 140;
    case 13:
        return stored == 1 || stored == 13;
    default:
        return stored == value;
    }
}

// A null track reads the song's own setting instead. Tests go by prefix first and by whole code
// last: "NoNa" and "NoPa" share their N with the phrase name entries, and the second letter is
// what lets them through to the toggles.
bool Marked(const DisplayEntry& entry, const Track* track, const Song* song) {
    const char group = entry.code[0];
    const uint32 code = Code(entry.code);
    if (group == 'C' && entry.code[1] == 'o' && entry.code[2] == 'l')
        return ColoringMarks(track != nullptr ? track->noteColoring : song->noteColoring, entry.value);
    if (group == 'N' && entry.code[1] == 'a')
        return (track != nullptr ? track->phraseNameDisplay : song->phraseNames) == entry.value;
    if (group == 'P')
        return (track != nullptr ? track->phraseShading : song->phraseShading) == entry.value;
    if (group == 'C' && entry.code[1] == 'h') {
        // The song's chord notes are one number compared with the entry, while a track keeps two
        // flags. A track with both flags set leaves "Show Chord Notes" unmarked, and so does one
        // with neither.
        if (track == nullptr)
            return song->chordNotes == entry.value;
        // The second flag shown marks neither entry.
        return entry.value == 0 ? track->chordNotesShown == 0
                                : track->chordNotesShown != 0 && track->chordNotesEditable == 0;
    }
    if (group == 'S')
        return (track != nullptr ? track->noteShading : song->noteShading) == entry.value;
    if (code == Code("NoNa"))
        return track != nullptr ? track->allNoteNamesShown != 0 : song->allNoteNamesShown != 0;
    if (code == Code("NoPa"))
        return track != nullptr ? track->noteParametersShown != 0 : song->untransposedParameters != 0;
    // The song has no envelope setting to fall back on, so a null track gives an unmarked entry.
    if (code == Code("CPE!"))
        return track != nullptr && track->cpeShown != 0;
    return false;
}

} // namespace

// Items appear in table order. The separator test comes first because the code of a separator is
// too short to be packed.
void SongEditor::BuildDisplayOptionsMenu(UIMenu& menu, const Track* track, const Song& song) {
    for (const DisplayEntry& entry : kDisplayEntries) {
        if (entry.text == nullptr) {
            menu.AddSeparator();
            continue;
        }
        // The phrase envelope belongs to a track; the group track has none.
        if (track == nullptr && Code(entry.code) == Code("CPE!"))
            continue;
        menu.AddItem(
            (new UIMenuItem(entry.text, Code(entry.code), 0, 0))->SetMarked(Marked(entry, track, &song)));
    }
}

// Returns false, with nothing changed, for a code that is not in the table and for the envelope
// without a track. Grouped entries store their value; toggles ignore their -1 and flip between 0
// and 1, so any nonzero flag becomes 0.
bool SongEditor::StoreDisplayOption(uint32 code, Track* track, Song& song) {
    for (const DisplayEntry& entry : kDisplayEntries) {
        // The null test must stay in front: it keeps Code from reading past the end of a
        // separator's empty string.
        if (entry.text == nullptr || Code(entry.code) != code)
            continue;
        const char group = entry.code[0];
        if (group == 'C' && entry.code[1] == 'o') {
            (track != nullptr ? track->noteColoring : song.noteColoring) = entry.value;
        } else if (group == 'N' && entry.code[1] == 'a') {
            (track != nullptr ? track->phraseNameDisplay : song.phraseNames) = entry.value;
        } else if (group == 'P') {
            (track != nullptr ? track->phraseShading : song.phraseShading) = entry.value;
        } else if (group == 'C' && entry.code[1] == 'h') {
            if (track == nullptr) {
                song.chordNotes = entry.value;
            } else {
                track->chordNotesShown = uint8(entry.value);
                // Choosing to show chord notes clears the second flag, so the entry is marked when
                // the menu opens next: flags 1 and 1 become 1 and 0. Hiding them leaves the second
                // flag as it was.
                if (entry.value != 0)
                    track->chordNotesEditable = 0;
            }
        } else if (group == 'S') {
            (track != nullptr ? track->noteShading : song.noteShading) = entry.value;
        } else if (code == Code("NoNa")) {
            if (track != nullptr)
                track->allNoteNamesShown = track->allNoteNamesShown != 0 ? 0 : 1;
            else
                song.allNoteNamesShown = song.allNoteNamesShown != 0 ? 0 : 1;
        } else if (code == Code("NoPa")) {
            if (track != nullptr)
                track->noteParametersShown = track->noteParametersShown != 0 ? 0 : 1;
            else
                song.untransposedParameters = song.untransposedParameters != 0 ? 0 : 1;
        } else if (code == Code("CPE!")) {
            // The menu leaves this entry out for the group track, so this covers a code passed in
            // directly.
            if (track == nullptr)
                return false;
            track->cpeShown = track->cpeShown != 0 ? 0 : 1;
        }
        return true;
    }
    return false;
}

// The point is in the window's coordinates, and a null track means the group track. True is
// returned just when an option was stored; a dismissed menu, a refused lock or a vanished track
// gives false.
bool SongEditor::DisplayOptionsMenu(CxPoint at, Track* track) {
    UIWindow* window = Window();
    if (window == nullptr || song == nullptr)
        return false;
    UIMenu menu;
    BuildDisplayOptionsMenu(menu, track, *song);
    // The menu waits for the user: never with the view lock held.
    UIMenuItem* chosen = menu.Go(window->ConvertToScreen(at), window);
    if (chosen == nullptr || chosen->Message() == nullptr)
        return false;
    bool stored = false;
    {
        SongEditHold hold(window, song);
        if (!hold.Held())
            return false;
        // The track may have gone while the menu was open.
        bool present = track == nullptr;
        // The search compares addresses and never reads through the track, which may no longer
        // exist. A null track counts as present from the start and skips the loop.
        for (int32 i = 0; i < song->CountTracks() && !present; ++i)
            present = song->TrackAt(i) == track;
        stored = present && StoreDisplayOption(chosen->Message()->what, track, *song);
        if (stored)
            InvalidateAll();
    }
    if (!stored)
        return false;
    if (auto* context = EditorContext()) {
        context->RaiseEvent("TrackPropertiesChanged", nullptr, track, 0, nullptr, false);
        // A track's choice is saved with the track: undo and the quit question must see it. The group
        // track's are the composition's view settings, kept as the zoom and the scroll are.
        const char* entry = chosen->Label() != nullptr ? chosen->Label() : "";
        // The entry's text becomes part of a pattern whose '%s' stands for the track's name, as in
        // "Show Phrase Names in track '%s'". Texts in the table must therefore stay free of
        // percent signs.
        if (track != nullptr)
            RecordTrackStep((std::string(entry) + " in track '%s'").c_str(), track);
    }
    return true;
}

// An override that is on is switched off whatever the mode. One that is off comes on if no notes
// are edited and nothing is recording; otherwise it stays off, and the rows are still laid out
// again.
void SongEditor::ToggleChordOverride() {
    SongEditorSettings& settings = SongEditorSettings::Get();
    if (!settings.chordOverride)
        std::snprintf(overrideChordText, sizeof overrideChordText, "%s", kHoldChord);
    // Editing notes by hand and recording read the composition's own chords.
    const RTMidiEngine* midi = ExistingMidiEngine();
    // Without a MIDI engine there can be no recording, so a null engine does not stand in the way
    // of the override.
    const bool recording = midi != nullptr && midi->IsRecording();
    const bool on = !settings.chordOverride && editMode <= 0 && !LiveRecordingShown() && !recording;
    settings.chordOverride = on;
    // The setting is shared through SongEditorSettings, while the song carries its own 1 or 0
    // copy. Both are written here so that they agree.
    if (song != nullptr)
        song->chordOverrideEnabled = on ? 1 : 0;
    Relayout();
    Invalidate(0);
}

// A part that is shown is returned itself. For a fragment of another level the part is looked up
// from the root at the fragment's start, so a line leads to the part found at its position. The
// result is null with no song, nothing shown, no root or no part there.
SongFragment* SongEditor::ActivePart() const {
    SongFragment* shown = ActiveFragment();
    if (song == nullptr || shown == nullptr)
        return nullptr;
    if (shown->level == SongFragment::kPartLevel)
        return shown;
    return song->GetRoot() != nullptr ? song->GetRoot()->FindAt(shown->position, SongFragment::kPartLevel)
                                      : nullptr;
}

// With a track, an idea is generated for it in the part; with null, the part's chord progression
// is generated. Nothing happens when there is no part to fill.
void SongEditor::GenerateForActivePart(Track* track) {
    UIWindow* window = Window();
    SongFragment* part = ActivePart();
    if (window == nullptr || part == nullptr)
        return;
    CxString errors;
    {
        // A new progression replaces the part's sections, which paints and the player read.
        SongEditHold hold(window, song);
        if (!hold.Held())
            return;
        if (track != nullptr)
            track->GenerateInPart(part, errors);
        else
            song->GenerateProgressionForPart(part, errors);
        // Still inside the hold, so no paint can come between the new sections and the rows
        // refreshed from them.
        Refresh();
    }
    auto* context = EditorContext();
    if (context == nullptr)
        return;
    // Errors are collected under the hold and shown after it has ended, so the alert does not keep
    // paints waiting.
    if (errors.Length() > 0)
        context->Alert(errors.Text());
    context->RecordStep(track != nullptr ? "Idea generated in track" : "Master track generated");
    context->RaiseEvent("TrackContentsChanged", nullptr, track, 0, nullptr, false);
}

// Accepts a null track. The plug-in instance is asked for just when the track's instrument kind is
// the VST one, and it may still be null.
bool SongEditor::HasPluginEditor(const Track* track) {
    const VSTiInstance* instance = track != nullptr && track->GetInstrumentKind() == Track::kVstInstrument
                                       ? track->GetInstrument().GetVSTi()
                                       : nullptr;
    return instance != nullptr && instance->hasEditor;
}

void SongEditor::OpenPluginEditor(Track* track) {
    if (!HasPluginEditor(track))
        return;
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr)
        return;
    VSTiInstance* instance = track->GetInstrument().GetVSTi();
    // The track's name is set before the request to show the editor is posted, so it is in place
    // by the time that request is handled.
    roster->SetEditorTrack(instance, track->GetDisplayName().Text());
    roster->PostShowEditor(instance);
}

// True means the press was on a key strip and has been dealt with, even if the pointer never
// moved. The call returns after the drag has ended.
bool SongEditor::RowPitchStripPress(CxPoint point, uint32 button, int32 clicks) {
    PhraseEditorElement* roll = nullptr;
    {
        // Painting places the keys and a layout rebuilds the rows: neither is looked at after the views.
        UIViewLock views(Window(), UIViewLock::kWait, true);
        if (!views.Held())
            return false;
        const CxRect frame = Frame();
        const float viewY = point.y - frame.top;
        // RowAtY gets the height within the view and the height within the scrolled content. The
        // scroll offset is rounded to whole pixels, with halves going down: 10.5 gives 10 and 10.6
        // gives 11.
        const SongEditorRow* row = RowAtY(viewY, viewY + std::floor(ScrollOffset().y + 0.499f));
        if (row == nullptr || row->kind == kChordVoicingRow || !OnTrackKeyStrip(*row, point))
            return false;
        roll = row->pianoRoll;
    }
    DragKeyboardStrip(roll, button, clicks);
    return true;
}

void SongEditor::DragKeyboardStrip(PhraseEditorElement* roll, uint32 button, int32 clicks) {
    UIWindow* window = Window();
    if (window == nullptr || roll == nullptr)
        return;
    // A double click or another button resets the strip instead of dragging it. The roll's new
    // range and the new layout are made under one view lock, so a paint sees both or neither.
    if (clicks >= 2 || button != 1) {
        // The automatic key range again.
        if (!window->LockViews())
            return;
        roll->RefitPitchRows();
        roll->Invalidate(0);
        Relayout();
        window->UnlockViews();
        Invalidate(0);
        return;
    }
    DragKeysVertically([roll](float dy, bool zoom) {
        // Zooming goes one step per movement, whatever its distance: up enlarges by 1, down by -1.
        // Scrolling uses the distance, so a dy of -3 scrolls by -3 pixels. The step runs with the
        // views already locked.
        if (zoom)
            roll->ZoomRows(dy < 0 ? 1 : -1);
        else
            roll->ScrollRowsByPixels(int32(dy));
        roll->FitPitchRange();
        roll->Invalidate(0);
    });
}

// Blocks until the button is released or the window stops being valid, calling the step with the
// views locked. The lock is taken per movement and not for the whole drag, since paints need it in
// between.
void SongEditor::DragKeysVertically(const std::function<void(float dy, bool zoom)>& step) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    CxPoint last;
    uint32 buttons = 0;
    window->GetMouse(&last, &buttons);
    // Paired with the -1 after the loop. The loop is left without returning from the method, which
    // keeps the count balanced; an early return added here would have to undo it.
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeVertical);
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        // Distance since the previous reading, not since the press: pointer heights 100, 104 and
        // 103 give steps of 4 and -1.
        const float dy = now.y - last.y;
        if (dy != 0.0f && window->LockViews()) {
            step(dy, (GetModifierKeys() & (kModifierControl | kModifierAlt)) != 0);
            window->UnlockViews();
            Invalidate(0);
        }
        last = now;
        // This loop occupies the thread, so the window's waiting messages, paints among them, have
        // to be handled from here.
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kStripPoll);
    }
    window->SetCursor(NativeCursor::kArrow);
    window->AddTracking(-1);
    PostKeyRangeHint();
}
