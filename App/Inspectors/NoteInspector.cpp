/*
 * Shows the selected notes of one or more phrases and edits them in place, on a page of properties
 * and a page of actions. ShowNotes stores the references and Refresh rebuilds both pages;
 * Summarize folds the notes into common values, mixed marks and highlights, from which the
 * property controls are made. Controls come back through MessageReceived or their callbacks to the
 * setters, which change the notes inside Edit so that the observer hears of it afterwards. Phrase
 * actions are not carried out here: their codes go to mCommands together with the inspector. The
 * references hold indexes into phrase definitions, so they must stay valid until the next
 * ShowNotes.
 */
#include "App/Inspectors/NoteInspector.h"

#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Text colour of a choice that some of the selected notes have but that is not the common value.
constexpr uint32 kHighlight = 0xFF68D4F7;
constexpr uint32 kTextColor = 0xFFE0E0E0;
// Cleared as a group before a new kind is set, so that a note does not keep the flag of its former
// kind.
constexpr uint32 kKindBits = PhraseNote::kChordNote | PhraseNote::kScaleNote |
                             PhraseNote::kNonChordScaleNote | PhraseNote::kFixedPitch |
                             PhraseNote::kBassNote | PhraseNote::kAbsolute;
// The position in this table is what the preference and the menu messages hold. Changing the order
// would give a stored choice another meaning; new entries belong at the end.
constexpr const char* kQuantizeOptions[] = {"Quarter Note",
                                            "Eighth Note",
                                            "16th Note",
                                            "32nd Note",
                                            "64th Note",
                                            "Duplets",
                                            "Triplets",
                                            "Eighth Note Triplets",
                                            "Sixteenth Note Triplets",
                                            "Quadruplets",
                                            "Quintuplets 5:3",
                                            "Quintuplets 5:4",
                                            "Septuplets 7:4",
                                            "Septuplets 7:6"};
// Looked up with the index plus 6 for notes counted from the root, -6 to 6: the root, index 0, is
// entry 6. The loop in BuildPropertiesPage relies on these 13 entries.
constexpr const char* kLowHelp[] = {"Sixth highest chord note transposed down",
                                    "Fifth highest chord note transposed down",
                                    "Fourth highest chord note transposed down",
                                    "Third highest chord note transposed down",
                                    "Second highest chord note transposed down",
                                    "Highest chord note transposed down",
                                    "The chord root note, e.g. C in C Major",
                                    "Second chord note, typically 3rd above root note",
                                    "Third chord note, typically 5th above root note",
                                    "Fourth chord note, typically 7th above root note",
                                    "Fifth chord note, typically 9th above root note",
                                    "Sixth chord note, typically 11th above root note",
                                    "Seventh chord note, typically 13th above root note"};
// Looked up with the index plus 7 for notes counted from the top, -7 to -1: the highest note,
// index -1, is entry 6.
constexpr const char* kHighHelp[] = {"Seventh highest chord note",
                                     "Sixth highest chord note",
                                     "Fifth highest chord note",
                                     "Fourth highest chord note, e.g. C in C Major 7th",
                                     "Third highest chord note, e.g. E in C Major 7th",
                                     "Second highest chord note, e.g. G in C Major 7th",
                                     "Highest chord note, e.g. A# in C Major 7th"};
constexpr const char* kArticulationHelp[] = {
    "Specify articulation for the selected notes.\nThis is valid only when you edit a phrase from an "
    "existing "
    "track\n(that has the controller and articulation set already set).",
    "Specify second articulation for the selected notes.\nThis is valid only when you edit a phrase from an "
    "existing track\n(that has the controller and articulation set already set)."};
// A negative factor divides: -2 stands for one half and -3 for one third. The labels below run
// parallel, so both tables must change together.
constexpr int32 kTimingFactors[] = {-3, -2, 1, 2, 3};
constexpr const char* kTimingLabels[] = {"1/3 x", "1/2 x", "1x", "2x", "3x"};

// Turns the note flags into one of the inspector's own kind bits, which Summarize can combine by
// or. The order decides when several flags are set: absolute wins over chord, chord over scale,
// scale over bass. A note with none of them gives 0.
int32 KindOf(const PhraseNote& note) {
    if ((note.noteflags & PhraseNote::kAbsolute) != 0)
        return NoteInspector::kKindAbsolute;
    if ((note.noteflags & PhraseNote::kChordNote) != 0)
        return NoteInspector::kKindChord;
    if ((note.noteflags & PhraseNote::kScaleNote) != 0)
        return NoteInspector::kKindScale;
    if ((note.noteflags & PhraseNote::kBassNote) != 0)
        return NoteInspector::kKindBass;
    return 0;
}

// Folds one more value into the summary. The values 3, 3, 5 leave kMixed, and a further 5 keeps
// it, because it differs from kMixed. The first value must be flagged, as the summary's starting
// content is not a note's value.
void Merge(int32& summary, int32 value, bool first) {
    if (first)
        summary = value;
    else if (summary != value)
        summary = NoteInspector::kMixed;
}

void AddUnique(std::vector<int32>& values, int32 value) {
    if (std::find(values.begin(), values.end(), value) == values.end())
        values.push_back(value);
}

bool Contains(const std::vector<int32>& values, int32 value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

UIView* Text(const char* text) {
    return new UITextView(text, nullptr, kTextColor, false);
}

} // namespace

// Mode 2 is the phrase editor's own inspector and mode 1 the separate panel. The mode decides
// which actions are offered, how a kind is converted and whether accents are copied to the stored
// notes.
NoteInspector::NoteInspector(Context* parent, bool mainEditor)
    : UIInspector(parent, "Note", mainEditor ? 2 : 1), mMode(mainEditor ? 2 : 1) {
    // The stored number may lie outside the table, so it is brought into 0 to 13 before it is used
    // as an index.
    mQuantizeOption =
        std::clamp(GetPreferenceInt("quantize_option", 0), 0, int32(std::size(kQuantizeOptions)) - 1);
    // Factor 1 leaves the timing as it is. A stored factor that is not in kTimingFactors simply
    // leaves its row without a pressed button.
    mStartFactor = GetPreferenceInt("adjust_start", 1);
    mDurationFactor = GetPreferenceInt("adjust_duration", 1);
    SetTitle("Note");
    mProperties = new UIView(UIView::kKindColumn, "noteproperties", 0.0f, 0.0f);
    mProperties->SetSpacing(3);
    AddPropertiesTab(mProperties);
    mActions = new UIView(UIView::kKindColumn, "noteactions", 0.0f, 0.0f);
    AddActionsTab(mActions);
    AddHelpTab(
        "Edit note properties and execute actions even on multiple notes.\n \nEditing with the mouse:\n"
        "• Double click or Ctrl-click: Draw Notes\n"
        "• Ctrl-Alt-click: Draw 6 Chord Notes (e.g. for acoustic guitar phrases)\n"
        "• Alt-drag: Duplicate Selected Notes\n• Double click inside note: Split Or Join Notes\n \n"
        "Abbreviations used for displaying the various note types:\n"
        "• Ch(L): Lowest chord note, the root note (C in C Major)\n\n"
        "• Ch(L+1): Second chord note, typically 3rd above root note\n\n"
        "• Ch(L+2): Third chord note, typically 5th above root note\n\n"
        "• Ch(L+3): Fourth chord note, typically 7th above root note, etc.\n\n"
        "• Ch(L-1): Highest chord note transposed down an octave\n\n"
        "• Ch(L-2): Second highest chord note transposed down an octave, etc.\n\n"
        "• Ch(H): Highest chord note (A# in C Major 7th)\n\n"
        "• Ch(H-1): Second highest chord note (G in C Major 7th)\n\n"
        "• Ch(H-2): Third highest chord note (E in C Major 7th), etc.\n\n");
    // Both pages are built at once with no notes, so the panel shows its selection hint until the
    // first ShowNotes.
    BuildPropertiesPage();
    BuildActionsPage();
}

NoteInspector::~NoteInspector() {
    // A delivery running on the shared looper finishes before the members it uses go.
    StopDeliveries();
    SetPreferenceInt("quantize_option", mQuantizeOption);
    SetPreferenceInt("adjust_start", mStartFactor);
    SetPreferenceInt("adjust_duration", mDurationFactor);
}

void NoteInspector::ShowNotes(const std::vector<NoteRef>& notes) {
    // While the panel's window is busy elsewhere the new selection is dropped and the panel keeps the
    // one it shows: the window thread does not wait for its views.
    UIWindow* window =
        Link().separateWindow != nullptr ? Link().separateWindow.load() : Link().hostWindow.load();
    if (window != nullptr && !window->TryLockViews())
        return;
    // Without a window there is no view lock to take, so the inspector's own mutex guards the
    // rebuild. It is created deferred and stays unlocked when the window's lock is held.
    std::unique_lock<std::recursive_mutex> unshown(mUnshownLock, std::defer_lock);
    if (window == nullptr)
        unshown.lock();
    mNotes = notes;
    Refresh();
    // The view lock is released by hand, so a return added between TryLockViews and this point
    // would leave the window locked.
    if (window != nullptr)
        window->UnlockViews();
}

void NoteInspector::Refresh() {
    BuildPropertiesPage();
    BuildActionsPage();
    RefreshPanel();
}

// Reduces the selection to what the controls need. For two chord notes counted from the root with
// indexes 0 and 2, index becomes kMixed and indexesFromRoot holds both, so no button is pressed
// and two are highlighted.
NoteInspector::Summary NoteInspector::Summarize() const {
    Summary summary;
    summary.count = int32(mNotes.size());
    if (mNotes.empty()) {
        // The loop below only ever clears these flags by and, so an empty selection has to set
        // them to false itself.
        summary.allFromTop = summary.allIgnoreMissing = summary.allLocked = false;
        return summary;
    }
    bool first = true;
    for (const NoteRef& ref : mNotes) {
        const PhraseNote& note = ref.definition->NoteAt(ref.index);
        // Kinds are collected as bits. A single bit means that no second kind occurs, which the
        // properties page tests by plain equality.
        summary.kind |= KindOf(note);
        Merge(summary.index, note.noteindex, first);
        Merge(summary.steps, note.noteoffsetsteps, first);
        Merge(summary.semitones, note.noteoffsetsemi, first);
        Merge(summary.octave, note.octaveoffset, first);
        Merge(summary.level, note.level, first);
        summary.allFromTop &= (note.noteflags & PhraseNote::kCountFromTop) != 0;
        summary.allIgnoreMissing &= (note.noteflags & PhraseNote::kHideMissing) != 0;
        summary.allLocked &= (note.noteflags & PhraseNote::kIgnoreTranspose) != 0;
        // The level carries two things: 0 and above is an explicit velocity, while -1, -2 and -3
        // are the strong, medium and weak accents.
        summary.someVelocity |= note.level >= 0;
        summary.someStrong |= note.level == -1;
        summary.someMedium |= note.level == -2;
        summary.someWeak |= note.level == -3;
        // The value lists only serve highlighting. With one note the pressed button already says
        // everything, so they stay empty.
        if (mNotes.size() > 1) {
            // The lists are kept apart because the same number names different notes from either
            // end: -1 is the highest chord note when counted from the top, but that note
            // transposed down when counted from the root.
            AddUnique((note.noteflags & PhraseNote::kCountFromTop) != 0 ? summary.indexesFromTop
                                                                        : summary.indexesFromRoot,
                      note.noteindex);
            AddUnique(summary.octaves, note.octaveoffset);
        }
        first = false;
    }
    return summary;
}

// Runs a change and then tells the observer, both inside the frame when one is set. The function
// handed over refers to locals of this call, so the frame must run it before returning and must
// not keep it.
void NoteInspector::Edit(const std::function<void()>& edit) {
    const auto whole = [&] {
        edit();
        if (mChanged)
            mChanged();
    };
    if (mEditFrame)
        mEditFrame(whole);
    else
        whole();
}

// Applies one change to the selected notes in a single edit, so the observer is told once and not
// per note. References without a definition, or with an empty one, are skipped.
void NoteInspector::Apply(const std::function<void(PhraseNote&)>& change) {
    Edit([&] {
        for (const NoteRef& ref : mNotes) {
            if (ref.definition != nullptr && ref.definition->CountNotes() > 0)
                change(ref.definition->NoteAt(ref.index));
        }
    });
}

// Here the kind is the button position, 0 chord, 1 scale, 2 bass and 3 absolute, not one of the
// kKind bits. Absolute notes are written directly; the other kinds are worked out again from each
// note's pitch.
void NoteInspector::SetKind(int32 kind) {
    if (kind == 3) {
        Apply([](PhraseNote& note) {
            // The index of an absolute note already is its pitch and may have been edited since,
            // so it is not overwritten from the pitch field.
            if ((note.noteflags & PhraseNote::kAbsolute) != 0)
                return;
            note.noteflags = (note.noteflags & ~kKindBits) | PhraseNote::kAbsolute;
            // An absolute note keeps its pitch number in the index, so pitch 60 gives index 60.
            // The offsets belong to the former kind and are cleared with it.
            note.noteindex = int8(uint8(note.pitch & 0xFF));
            note.noteoffsetsteps = note.noteoffsetsemi = note.octaveoffset = 0;
        });
    } else {
        const int32 conversion = kind == 0   ? kConvertChordScaleSteps
                                 : kind == 1 ? kConvertScaleSemitones
                                             : kConvertBassScaleSteps;
        // The panel hands the whole conversion to its host when it can. The main editor, and a
        // panel without that callback, convert the notes below.
        if (mMode == 1 && mConvert) {
            mConvert(conversion);
            Refresh();
            return;
        }
        const Chord* chord = nullptr;
        const Scale* scale = nullptr;
        if (mHarmony)
            mHarmony(&chord, &scale);
        // The conversion gets a local copy, so the host's chord is not the object passed on.
        // Without a chord from the host, C is used; the scale may stay null.
        Chord own = chord != nullptr ? *chord : Chord::ChordFromText("C");
        // The phrase records the conversion as well. Several notes of one phrase just write the
        // same value again.
        for (const NoteRef& ref : mNotes) {
            if (ref.phrase != nullptr)
                ref.phrase->conversionmode = conversion;
        }
        Apply([&](PhraseNote& note) {
            // The conversion receives the flags by pointer and may rewrite them, so the selection
            // bit is saved first and put back afterwards.
            const uint32 selected = note.noteflags & PhraseNote::kSelected;
            PitchToRelativeNote(conversion, note.pitch, scale, &own, &note.noteflags, &note.noteindex,
                                &note.noteoffsetsteps, &note.noteoffsetsemi, &note.octaveoffset);
            note.noteflags |= selected;
        });
    }
    // The kind decides which rows the page has, so a new value in the existing controls would not
    // be enough.
    Refresh();
}

// The index and the counting direction have to change together, since the number means nothing
// without the direction: -2 is the second highest note from the top, but that note transposed down
// from the root.
void NoteInspector::SetIndex(int32 index, bool fromTop) {
    Apply([&](PhraseNote& note) {
        note.noteindex = int8(index);
        note.noteflags = fromTop ? note.noteflags | PhraseNote::kCountFromTop
                                 : note.noteflags & ~PhraseNote::kCountFromTop;
    });
}

void NoteInspector::SetIgnoreMissing(bool on) {
    Apply([&](PhraseNote& note) {
        note.noteflags =
            on ? note.noteflags | PhraseNote::kHideMissing : note.noteflags & ~PhraseNote::kHideMissing;
    });
}

// Used for absolute notes, whose index is a pitch. The division keeps the octave: index 64 with
// pitch class 0 gives 5 * 12 + 0 = 60.
void NoteInspector::SetNoteName(int32 pitchClass) {
    Apply([&](PhraseNote& note) { note.noteindex = int8((note.noteindex / 12) * 12 + pitchClass); });
}

// Octaves count from -1 for pitches 0 to 11, hence the added one. Octave 3 on index 64 gives 4 *
// 12 + 4 = 52, so the note name stays.
void NoteInspector::SetAbsoluteOctave(int32 octave) {
    Apply([&](PhraseNote& note) { note.noteindex = int8((octave + 1) * 12 + note.noteindex % 12); });
}

void NoteInspector::SetLocked(bool on) {
    Apply([&](PhraseNote& note) {
        note.noteflags = on ? note.noteflags | PhraseNote::kIgnoreTranspose
                            : note.noteflags & ~PhraseNote::kIgnoreTranspose;
    });
}

// The limits match the slider's range and keep the value within int8.
void NoteInspector::SetStepOffset(int32 steps) {
    Apply([&](PhraseNote& note) { note.noteoffsetsteps = int8(std::clamp(steps, -60, 60)); });
}

void NoteInspector::SetSemitoneOffset(int32 semitones) {
    Apply([&](PhraseNote& note) { note.noteoffsetsemi = int8(std::clamp(semitones, -60, 60)); });
}

// The limits match the eleven octave buttons built in BuildPropertiesPage.
void NoteInspector::SetOctaveOffset(int32 octave) {
    Apply([&](PhraseNote& note) { note.octaveoffset = int8(std::clamp(octave, -5, 5)); });
}

// Maps the button's code to a slot in mAccent: 0 weak, 1 medium, 2 strong and 3 for an explicit
// velocity, which any other code also selects. The velocity argument counts only for slot 3.
void NoteInspector::SetAccent(uint32 code, int32 velocity) {
    const int32 which = code == FourCC("weak")   ? 0
                        : code == FourCC("medi") ? 1
                        : code == FourCC("stro") ? 2
                                                 : 3;
    static constexpr int8 kLevels[] = {-3, -2, -1};
    static constexpr float kShown[] = {60, 80, 100};
    const int8 level = which < 3 ? kLevels[which] : int8(std::clamp(velocity, 0, 127));
    // The four toggles act as one radio group. The page is not rebuilt here, so their states are
    // set by hand; the pointers are null while no notes are shown.
    for (int32 i = 0; i < 4; ++i) {
        if (mAccent[i] != nullptr)
            mAccent[i]->SetValue(i == which ? 1 : 0);
    }
    // The slider moves to a nominal value for the accent, set silently: a callback would run
    // VelocityChanged, which switches to slot 3 and replaces the accent with a plain velocity.
    if (which < 3 && mVelocity != nullptr)
        mVelocity->SetValue(kShown[which], SliderControl::kSilent);
    ApplyLevel(level);
}

// Intermediate drag events are ignored, so pulling the slider does not produce an edit for each
// movement.
void NoteInspector::VelocityChanged(int32 event, float value) {
    if (event == SliderControl::kEventDrag)
        return;
    // Choosing a velocity replaces an accent, so the velocity button takes over from weak, medium
    // or strong.
    if (mAccent[3] != nullptr && mAccent[3]->Value() == 0) {
        for (int32 i = 0; i < 4; ++i) {
            if (mAccent[i] != nullptr)
                mAccent[i]->SetValue(i == 3 ? 1 : 0);
        }
    }
    // Rounded to the nearest whole number, so 63.6 is stored as 64, and held to the range 0 to
    // 127.
    ApplyLevel(int8(std::clamp(int32(std::lround(value)), 0, 127)));
}

// Loops over the references itself instead of using Apply, because it also needs the phrase behind
// each note.
void NoteInspector::ApplyLevel(int8 level) {
    Edit([&] {
        for (const NoteRef& ref : mNotes) {
            if (ref.definition == nullptr || ref.definition->CountNotes() == 0)
                continue;
            ref.definition->NoteAt(ref.index).level = level;
            // The main phrase editor may show the processed notes: the stored ones keep in step.
            Phrase* phrase = ref.phrase;
            // Compares addresses: only a reference that points at the phrase's processed notes
            // needs a second write. A reference to the stored definition has already been changed
            // above.
            if (mMode != 2 || phrase == nullptr || ref.definition != &phrase->processed)
                continue;
            // The processed and the stored notes may differ in number, so the index has to exist
            // in both before the level is copied across.
            if (ref.index >= 0 && ref.index < phrase->processed.CountNotes() &&
                ref.index < phrase->definition.CountNotes()) {
                phrase->definition.NoteAt(ref.index).level = level;
                if (phrase->track != nullptr)
                    phrase->track->InvalidateRange(0, 0x7FFFFF, true);
            }
        }
    });
}

// Stores the chosen entry in the first or second articulation of the notes. Items without a
// message, such as the N/A entry, change nothing.
void NoteInspector::ChooseArticulation(bool second, const CxMessage* item) {
    if (item == nullptr)
        return;
    int32 hash = 0;
    int32 articulation = 0;
    item->FindInt32("artihash", &hash);
    item->FindInt32("articulation", &articulation);
    Track* track = mTrack;
    Apply([&](PhraseNote& note) {
        (second ? note.articulation2 : note.articulation1) = uint32(articulation);
        (second ? note.artihash2 : note.artihash1) = hash;
        // The articulation was picked from a menu built for this track's sets, so the note records
        // those sets along with it.
        if (track != nullptr) {
            note.controllerset = track->GetControllerSet();
            note.articulationset = track->GetArticulationSet();
        }
    });
}

// Saved at once as well as in the destructor, so the choice does not depend on the inspector being
// destroyed normally.
void NoteInspector::SetQuantizeOption(int32 option) {
    mQuantizeOption = std::clamp(option, 0, int32(std::size(kQuantizeOptions)) - 1);
    SetPreferenceInt("quantize_option", mQuantizeOption);
}

void NoteInspector::SetStartFactor(int32 factor) {
    mStartFactor = factor;
    SetPreferenceInt("adjust_start", factor);
}

void NoteInspector::SetDurationFactor(int32 factor) {
    mDurationFactor = factor;
    SetPreferenceInt("adjust_duration", factor);
}

// Returns null outside the table. The text is a constant, so the caller may keep the pointer.
const char* NoteInspector::QuantizeOptionName(int32 option) {
    return option >= 0 && option < int32(std::size(kQuantizeOptions)) ? kQuantizeOptions[option] : nullptr;
}

// Returns a constant or the caller's buffer, so the buffer must live as long as the label is used.
// A count of 0 gives null, 1 gives the fixed text and 3 writes "Remove 3 Selected Notes".
const char* NoteInspector::RemoveLabel(int32 selected, char* buffer, int32 capacity) {
    if (selected <= 0)
        return nullptr;
    if (selected == 1)
        return "Remove Selected Note";
    std::snprintf(buffer, size_t(capacity), "Remove %d Selected Notes", selected);
    return buffer;
}

// The row joins the page right away, so rows appear in the order of the calls. The caller fills
// the row it gets back.
UIView* NoteInspector::Row(const char* label) {
    auto* row = new UIView(UIView::kKindRow, "noterow", 0.0f, 0.0f);
    row->SetSpacing(2);
    UIView* text = Text(label);
    // The same fixed width for each label lines up the controls of different rows; a row with an
    // empty label continues the one above it.
    text->SetSizeLimits(96, 96, 10, 24, 0, 0);
    row->AddChild(text);
    mProperties->AddChild(row);
    return row;
}

// Builds one toggle of a group. Pressed marks the value shared by the selection; highlighted marks
// a value that only some of the notes have.
UIControl* NoteInspector::ChoiceButton(UIView* row, const char* label, uint32 code, int32 value, bool pressed,
                                       bool highlighted, const char* help) {
    CxMessage message(code);
    // The value is stored under both names, so one builder serves the kind buttons as well as the
    // index and octave buttons, which MessageReceived reads by different names.
    message.AddInt32("index", value);
    message.AddInt32("kind", value);
    auto* button = new UIControl(CxRect(0, 0, 30, 20), "choice", label, &message, nullptr);
    button->SetStyle(UIControl::kToggle);
    button->SetValue(pressed ? 1 : 0);
    if (highlighted && !pressed)
        button->SetTextColors(kHighlight, kHighlight);
    if (help != nullptr)
        button->SetHelpText(help);
    button->SetSizeLimits(22, 90, 18, 20, 0, 0);
    // The inspector is the target, so a press arrives in MessageReceived.
    button->SetTarget(nullptr, this);
    row->AddChild(button);
    return button;
}

// Unlike the choice buttons, a check box reports through its callback and sends no message code of
// its own.
UIView* NoteInspector::CheckBox(const char* label, bool on, const char* help,
                                std::function<void(bool)> change) {
    auto* box = new UICheckBox(label, uint32(0), nullptr, false);
    box->SetValue(on ? 1 : 0);
    if (help != nullptr)
        box->SetHelpText(help);
    // The callback is moved into the box and lives with it. The ones passed in capture the
    // inspector, so the box must not be used after the inspector is gone.
    box->SetCallback([change = std::move(change)](UIControl* control) { change(control->Value() != 0); });
    mProperties->AddChild(box);
    return box;
}

// Passes each event on with the value rounded to a whole number, including events during a drag;
// the change function decides which of them matter.
SliderControl* NoteInspector::Slider(const char* label, int32 minimum, int32 maximum, int32 value,
                                     std::function<void(int32 event, int32 value)> change) {
    char low[8];
    char high[8];
    std::snprintf(low, sizeof low, "%d", minimum);
    std::snprintf(high, sizeof high, "%d", maximum);
    auto* slider = new SliderControl(CxRect(0, 0, 160, 1), "noteslider", label, "%.0f", float(minimum),
                                     float(maximum), low, nullptr, high, nullptr, 0);
    slider->SetSizeLimits(60, 160, 10, 50, -2, 0);
    // Set silently, because a callback at this point would write the displayed value into the
    // notes while the page is still being built.
    slider->SetValue(float(value), SliderControl::kSilent);
    slider->SetCallback([change = std::move(change)](SliderControl* control, int32 event) {
        change(event, int32(std::lround(control->GetValue())));
    });
    return slider;
}

// Lists the articulations of the track's controller and articulation sets and marks the entry for
// the given hash.
UIPopupField* NoteInspector::ArticulationPopup(bool second, uint32 currentHash) {
    auto* menu = new UIMenu();
    const uint32 code = FourCC(second ? "NAr2" : "NArt");
    // The entries need both a track and the database. Without either, the popup holds one marked
    // N/A item and is disabled further down.
    const bool available = mTrack != nullptr && gArticulationDB != nullptr;
    if (!available) {
        auto* none = new UIMenuItem("N/A", nullptr, 0, 0);
        none->SetMarked(true);
        menu->AddItem(none);
    } else {
        const uint32 set = uint32(mTrack->GetControllerSet());
        const uint32 articulationSet = uint32(mTrack->GetArticulationSet());
        for (const ArticulationMenuEntry& entry :
             gArticulationDB->ArticulationMenuEntries(set, articulationSet, currentHash)) {
            CxMessage message(code);
            message.AddInt32("controllerset", int32(entry.controller_set));
            message.AddInt32("articulationset", int32(entry.articulation_set));
            message.AddInt32("articulation", entry.articulation);
            message.AddInt32("artihash", int32(entry.artihash));
            // An entry without a message of its own gets a null one, which ChooseArticulation
            // ignores.
            auto* item = new UIMenuItem(entry.label.c_str(), entry.has_message ? &message : nullptr, 0, 0);
            item->SetMarked(entry.marked);
            item->SetEnabled(entry.enabled);
            menu->AddItem(item);
        }
    }
    auto* popup = new UIPopupField(CxRect(0, 0, 140, 20), second ? "NoteArt2" : "NoteArt", nullptr, "N/A", 0,
                                   menu, UIPopupField::kSingleChoice, nullptr);
    popup->SetHelpText(kArticulationHelp[second ? 1 : 0]);
    popup->SetSizeLimits(60, 200, -1, -1, 1.0f, 0.5f);
    // Comes after the items are added and marked, so that the field can show the marked one.
    popup->UpdateLabel();
    popup->SetEnabled(available);
    popup->selectionFunctionObject = [this, second](UIPopupField*, UIMenuItem* item) {
        if (item != nullptr)
            ChooseArticulation(second, item->Message());
    };
    return popup;
}

// Rebuilds the whole page from the summary instead of updating controls, because the rows depend
// on the kind and number of the notes.
void NoteInspector::BuildPropertiesPage() {
    // A rebuild can start from a press on one of these very buttons, as when SetKind calls
    // Refresh, so the old controls must outlast that press.
    DeleteChildrenAfterPresses(mProperties);
    // These point into the controls just discarded. SetAccent and VelocityChanged test them for
    // null, and they stay null when the page ends at the hint below.
    mVelocity = nullptr;
    std::fill(std::begin(mAccent), std::end(mAccent), nullptr);
    const Summary s = Summarize();
    if (s.count == 0) {
        mProperties->AddChild(
            Text("No notes selected.\n• use the rubber-box or Shift-click for multiple selection\n"
                 "• toggle note selection by Ctrl-click\n• make a copy using Ctrl+drag\n"));
        return;
    }
    char heading[64];
    if (s.count == 1)
        std::snprintf(heading, sizeof heading, "1 note selected:");
    else
        std::snprintf(heading, sizeof heading, "%d notes selected:", s.count);
    mProperties->AddChild(Text(heading));
    UIView* kinds = Row("Note Kind:");
    const char* kindLabels[] = {"Chord", "Scale", "Bass", "Absolute"};
    const int32 kindBits[] = {kKindChord, kKindScale, kKindBass, kKindAbsolute};
    // A button is pressed when its kind is the only one present and highlighted when it is one of
    // several. The message carries the position k, which SetKind expects, not the kind bit.
    for (int32 k = 0; k < 4; ++k)
        ChoiceButton(kinds, kindLabels[k], FourCC("kind"), k, s.kind == kindBits[k],
                     s.count > 1 && (s.kind & kindBits[k]) != 0, nullptr);
    // The note row depends on the kind, so a selection of several kinds gets none and goes
    // straight on to the offsets.
    if (s.kind == kKindChord) {
        UIView* low = Row("Note:");
        // Index 0 is the root; the others are written with their sign, such as L+2 for the third
        // chord note and L-1 for the highest one transposed down.
        for (int32 index = -6; index <= 6; ++index) {
            char label[16];
            if (index == 0)
                std::snprintf(label, sizeof label, "Lowest/Root");
            else
                std::snprintf(label, sizeof label, "L%+d", index);
            // A negative index exists in both rows, so here it must not be counted from the top.
            // From 0 upwards only this row has a button, whichever way the notes count.
            const bool pressed = s.index == index && (index >= 0 || !s.allFromTop);
            ChoiceButton(low, label, FourCC("indx"), index, pressed, Contains(s.indexesFromRoot, index),
                         kLowHelp[index + 6]);
        }
        UIView* high = Row("");
        // Labels count down from the highest note: index -1 is Highest, -2 is H-1 and -7 is H-6.
        for (int32 index = -7; index <= -1; ++index) {
            char label[16];
            if (index == -1)
                std::snprintf(label, sizeof label, "Highest");
            else
                std::snprintf(label, sizeof label, "H%d", index + 1);
            UIControl* button =
                ChoiceButton(high, label, FourCC("indx"), index, s.index == index && s.allFromTop,
                             Contains(s.indexesFromTop, index), kHighHelp[index + 7]);
            // The shared builder knows nothing of the counting direction, so it is added to the
            // button's own message. Buttons without this field are read as counted from the root.
            if (button->Message() != nullptr)
                button->Message()->AddBool("relativetohighest", true);
        }
        CheckBox(
            "Ignore non-existent chord note", s.allIgnoreMissing,
            "When you create a phrase that includes a 7th (Lowest+3),\n9th (Lowest+4) or higher chord "
            "note, but the highest\nchord note - which the phrase will be rendered with - is 5th,\nyou "
            "can decide to ignore(remove) the note, or transpose the\nlower chord notes to higher octaves "
            "in the rendered phrase",
            [this](bool on) { SetIgnoreMissing(on); });
    } else if (s.kind == kKindScale) {
        static const char* const degrees[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                              "VII", "VIII", "IX",  "X",  "XI", "XII"};
        UIView* row = Row("Note:");
        // Degrees are stored from zero, so index 4 is the button V.
        for (int32 index = 0; index < 12; ++index)
            ChoiceButton(row, degrees[index], FourCC("indx"), index, s.index == index,
                         Contains(s.indexesFromRoot, index), nullptr);
    } else if (s.kind == kKindAbsolute) {
        // The index is a pitch here: 61 splits into pitch class 1 and octave 61 / 12 - 1 = 4, the
        // reverse of SetAbsoluteOctave. Without a usable common pitch the controls start at pitch
        // class 0 and octave 4.
        const int32 pitchClass = s.index > -20 ? s.index % 12 : 0;
        const int32 octave = s.index > -20 ? s.index / 12 - 1 : 4;
        UIView* row = Row("Note:");
        auto* names = new UIMenu();
        for (int32 pc = 0; pc < 12; ++pc) {
            CxString name;
            NoteNameString(name, int16(pc), false, nullptr, false);
            CxMessage message(FourCC("nnam"));
            message.AddInt32("pitchclass", pc);
            auto* item = new UIMenuItem(name.Text(), &message, 0, 0);
            item->SetMarked(pc == pitchClass);
            names->AddItem(item);
        }
        auto* selector = new UIPopupField(CxRect(0, 0, 60, 20), "notename", nullptr, "", 0, names,
                                          UIPopupField::kSingleChoice, nullptr);
        selector->SetSizeLimits(40, 80, -1, -1, 0.0f, 0.5f);
        selector->UpdateLabel();
        // The choice is handled here and not in MessageReceived; the item's message only carries
        // the pitch class.
        selector->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
            int32 pc = 0;
            if (item != nullptr && item->Message() != nullptr &&
                item->Message()->FindInt32("pitchclass", &pc) == kCxOk)
                SetNoteName(pc);
        };
        row->AddChild(selector);
        row->AddChild(
            Slider("Octave", -1, 9, octave, [this](int32, int32 value) { SetAbsoluteOctave(value); }));
        CheckBox("Lock note (do not allow transposition)", s.allLocked,
                 "Setting this option will prevent transposition.\nIt is usable for key-switch notes for "
                 "example.",
                 [this](bool on) { SetLocked(on); });
    }
    // The rows from here on apply to any kind, mixed selections included.
    UIView* offsets = Row("Note Offset:");
    offsets->AddChild(Slider("Scale Steps", -60, 60, s.steps > -20 ? s.steps : 0,
                             [this](int32, int32 value) { SetStepOffset(value); }));
    offsets->AddChild(Slider("Semitones", -60, 60, s.semitones > -20 ? s.semitones : 0,
                             [this](int32, int32 value) { SetSemitoneOffset(value); }));
    UIView* octaves = Row("Octave Offset:");
    for (int32 octave = -5; octave <= 5; ++octave) {
        char label[8];
        // Only positive numbers get a sign; the %+d used for the chord notes would print the
        // middle button as +0.
        std::snprintf(label, sizeof label, octave > 0 ? "+%d" : "%d", octave);
        ChoiceButton(octaves, label, FourCC("octa"), octave, s.octave == octave, Contains(s.octaves, octave),
                     nullptr);
    }
    UIView* accents = Row("Note Accent:");
    // The order of the four slots is the one SetAccent uses for its tables and for the velocity
    // button at index 3.
    mAccent[0] = ChoiceButton(accents, "Weak", FourCC("weak"), -3, s.level == -3, s.someWeak, nullptr);
    mAccent[1] = ChoiceButton(accents, "Medium", FourCC("medi"), -2, s.level == -2, s.someMedium, nullptr);
    mAccent[2] = ChoiceButton(accents, "Strong", FourCC("stro"), -1, s.level == -1, s.someStrong, nullptr);
    mAccent[3] = ChoiceButton(accents, "Velocity:", FourCC("velo"), 0, s.level >= 0,
                              s.level < 0 && s.someVelocity, nullptr);
    // The accents show the same nominal values as in SetAccent: 100 strong, 80 medium and 60 weak.
    // Without a common level the slider stands at 0.
    const int32 shown = s.level >= 0    ? s.level
                        : s.level == -1 ? 100
                        : s.level == -2 ? 80
                        : s.level == -3 ? 60
                                        : 0;
    mVelocity = new SliderControl(CxRect(0, 0, 160, 1), "velo", "Velocity", "%.0f", 0, 127, "0", nullptr,
                                  "127", nullptr, 0);
    mVelocity->SetSizeLimits(60, 160, 10, 50, -2, 0);
    mVelocity->SetHelpText(
        "Set note on velocity.\nThe displayed velocity for strong, medium and weak "
        "accents\nshould be ignored, because it is the 'Expression' variation\nthat decides "
        "the velocity for strong/medium/weak accents.");
    // Silent for the same reason as in SetAccent: a notification would turn the accents of the
    // shown notes into velocities.
    mVelocity->SetValue(float(shown), SliderControl::kSilent);
    mVelocity->SetCallback(
        [this](SliderControl* slider, int32 event) { VelocityChanged(event, slider->GetValue()); });
    accents->AddChild(mVelocity);
    uint32 hashes[2] = {0, 0};
    for (int32 which = 0; which < 2; ++which) {
        // The first note sets the hash and a differing one replaces it with the mixed value.
        // Hashes 5, 5, 9 end as 0xFFFFFFFF.
        bool first = true;
        for (const NoteRef& ref : mNotes) {
            if (ref.definition == nullptr || ref.definition->CountNotes() == 0)
                continue;
            const PhraseNote& note = ref.definition->NoteAt(ref.index);
            const uint32 hash = uint32(which == 0 ? note.artihash1 : note.artihash2);
            // Mixed hashes check no item.
            hashes[which] = first || hashes[which] == hash ? hash : 0xFFFFFFFFu;
            first = false;
        }
        Row(which == 0 ? "Articulation:" : "Articulation #2:")
            ->AddChild(ArticulationPopup(which == 1, hashes[which]));
    }
}

// Offers the actions that suit the mode. The main editor gets the tools that can also work on a
// whole phrase; the panel gets actions that need selected notes.
void NoteInspector::BuildActionsPage() {
    DeleteChildrenAfterPresses(mActions);
    // The popup and the registered buttons belong to the page just discarded, so the references to
    // them go before new ones are made.
    mQuantizePopup = nullptr;
    ClearActionButtons();
    int32 selected = 0;
    for (const NoteRef& ref : mNotes)
        selected += ref.definition != nullptr && ref.definition->CountNotes() > 0 &&
                            (ref.definition->NoteAt(ref.index).noteflags & PhraseNote::kSelected) != 0
                        ? 1
                        : 0;
    selected = std::max(selected, int32(mNotes.size()));
    const bool main = mMode == 2;
    // Decides the wording in the main editor, where an action without a selection is labelled for
    // all notes, and whether selection-only actions appear.
    const bool any = selected > 0;
    // Registers the button under its code and appends it to the page, so the order of the calls is
    // the order on screen.
    auto add = [&](const char* label, uint32 code, const char* help) {
        UIControl* button = AddActionButton(label, code, 140);
        button->SetHelpText(help);
        mActions->AddChild(button);
        return button;
    };
    if (main) {
        add("Select All Notes", FourCC("SAll"), "Select all notes.");
        add("Deselect All Notes", FourCC("Dese"), "Deselect all notes.");
    } else if (any) {
        add("Move Notes To New Phrase", FourCC("2New"),
            "Move all selected notes to a new phrase.\nThe notes are detached from the original parent "
            "phrase.");
    }
    // The label may point into this buffer, which therefore has to stay alive until the button has
    // been added.
    char removeText[48];
    if (const char* label = RemoveLabel(selected, removeText, sizeof removeText))
        add(label, FourCC("Remo"), selected == 1 ? "Remove selected note" : "Remove all selected notes");
    if (main) {
        add("Detect Tempo And Adjust", FourCC("Dete"),
            "Analyse 'Note On' positions and find out the intended tempo.\nThe note positions are adjusted "
            "according to the new tempo.\nThis works on the whole phrase, not on selection.");
        add(any ? "Align Selection To Beats" : "Align To Beats", FourCC("Alig"),
            "Offset all notes left or right to minimize distances from beats.\nThis does not affect the "
            "tempo and "
            "the note positions relative to each other.");
        add(any ? "Quantize Selected Notes" : "Quantize Notes", FourCC("Quan"), "Quantize notes.");
        auto* grids = new UIMenu();
        for (int32 i = 0; i < int32(std::size(kQuantizeOptions)); ++i) {
            // The message carries the index in kQuantizeOptions, which the selection function
            // below reads back; MessageReceived has no case for this code.
            CxMessage message(FourCC("QuOp"));
            message.AddInt32("option", i);
            auto* item = new UIMenuItem(kQuantizeOptions[i], &message, 0, 0);
            item->SetMarked(i == mQuantizeOption);
            grids->AddItem(item);
        }
        mQuantizePopup =
            new UIPopupField(CxRect(0, 0, 140, 20), "quantizeoption", "To", UIPopupField::kSelectText, 0,
                             grids, UIPopupField::kSingleChoice, nullptr);
        mQuantizePopup->SetSizeLimits(60, 200, -1, -1, 1.0f, 0.5f);
        mQuantizePopup->UpdateLabel();
        mQuantizePopup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
            int32 option = 0;
            if (item != nullptr && item->Message() != nullptr &&
                item->Message()->FindInt32("option", &option) == kCxOk)
                SetQuantizeOption(option);
        };
        mActions->AddChild(mQuantizePopup);
        add(any ? "Adjust Timing Of Selected Notes" : "Adjust Timing", FourCC("Timi"),
            "Adjust start time or duration by a factor.\nNote: the phrase duration does not change.");
        // One row for the start and one for the duration, built alike. The message code tells
        // MessageReceived which factor to set, and the index field carries the factor itself, not
        // its position in the table.
        for (int32 which = 0; which < 2; ++which) {
            auto* row = new UIView(UIView::kKindRow, "timingrow", 0.0f, 0.0f);
            row->AddChild(Text(which == 0 ? "Start time:" : "Duration:"));
            const int32 current = which == 0 ? mStartFactor : mDurationFactor;
            for (size_t f = 0; f < std::size(kTimingFactors); ++f) {
                CxMessage message(FourCC(which == 0 ? "star" : "dura"));
                message.AddInt32("index", kTimingFactors[f]);
                auto* button =
                    new UIControl(CxRect(0, 0, 30, 20), "factor", kTimingLabels[f], &message, nullptr);
                button->SetStyle(UIControl::kToggle);
                button->SetValue(current == kTimingFactors[f] ? 1 : 0);
                button->SetSizeLimits(30, 60, 18, 20, 0, 0);
                button->SetTarget(nullptr, this);
                row->AddChild(button);
            }
            mActions->AddChild(row);
        }
        add(any ? "Mirror Selection Horizontally" : "Mirror Horizontally", FourCC("MirH"),
            "Mirror notes horizontally.\nWithout selected notes, the whole phrase will be processed.");
        auto* preserve = new UICheckBox("Preserve Start Times", uint32(0), nullptr, false);
        preserve->SetValue(mPreserveStarts ? 1 : 0);
        // Kept only in the member: unlike the quantize option and the two factors, this class does
        // not write it to the preferences.
        preserve->SetCallback([this](UIControl* box) { mPreserveStarts = box->Value() != 0; });
        mActions->AddChild(preserve);
        add(any ? "Mirror Selection Vertically" : "Mirror Vertically", FourCC("MirV"),
            "Mirror notes vertically.\nWithout selected notes, the whole phrase will be processed.");
        add(any ? "Join Selected Notes" : "Join Notes", FourCC("Join"),
            "Join notes where possible.\nWithout selected notes, the whole phrase will be processed.");
        add(any ? "Split Selected Notes On Playback Position" : "Split Notes On Playback Position",
            FourCC("Splt"),
            "Split notes on playback position.\nWithout selected notes, all notes are processed.");
        add(any ? "Split Selected Notes On Grid" : "Split Notes On Grid", FourCC("SplG"),
            "Split notes on grid.\nWithout selected notes, all notes are processed.");
        add(any ? "Make Selected Notes Legato" : "Make Notes Legato", FourCC("Lega"),
            "Set note length so that each note last until the next one.\nWithout selected notes, the whole "
            "phrase "
            "will be processed.");
    }
    if (any)
        add("Add Selected Notes To Clipboard", FourCC("Clip"),
            "Insert selected notes into the clipboard to be pasted in the composition later.");
}

// Returns 1 for the codes handled here and leaves others to the base class. A field that cannot be
// found leaves its zero or false default in place.
int32 NoteInspector::MessageReceived(CxMessage* message) {
    int32 value = 0;
    switch (message->what) {
    case FourCC("kind"):
        message->FindInt32("kind", &value);
        SetKind(value);
        return 1;
    case FourCC("indx"): {
        message->FindInt32("index", &value);
        // Only the buttons of the upper row carry this field, so its absence means counting from
        // the root.
        bool fromTop = false;
        message->FindBool("relativetohighest", &fromTop);
        SetIndex(value, fromTop);
        return 1;
    }
    case FourCC("octa"):
        message->FindInt32("index", &value);
        SetOctaveOffset(value);
        return 1;
    case FourCC("stro"):
    case FourCC("medi"):
    case FourCC("weak"):
    case FourCC("velo"):
        // The code selects the accent; the slider's value is used only for the velocity button.
        SetAccent(message->what, mVelocity != nullptr ? int32(std::lround(mVelocity->GetValue())) : 0);
        return 1;
    case FourCC("star"):
        message->FindInt32("index", &value);
        SetStartFactor(value);
        return 1;
    case FourCC("dura"):
        message->FindInt32("index", &value);
        SetDurationFactor(value);
        return 1;
    // Opens the panel at the given point unless it is already shown. The message counts as handled
    // either way.
    case FourCC("open"): {
        CxPoint at;
        message->FindPoint("pos", &at);
        if (!PanelLinkIsShown(Link()) && mOpener)
            mOpener(at);
        return 1;
    }
    // These two reach the command handler only from the main editor; in the panel they are
    // consumed without effect.
    case FourCC("PE>>"):
    case FourCC("PElo"):
        if (mMode == 2 && mCommands)
            mCommands(message->what, *this);
        return 1;
    // All of these go to the host unchanged. The inspector is passed along so that the host can
    // work with its current state, such as the chosen quantize grid; without a handler they still
    // count as handled.
    case FourCC("SAll"):
    case FourCC("seal"):
    case FourCC("Dese"):
    case FourCC("dese"):
    case FourCC("Remo"):
    case FourCC("remo"):
    case FourCC("2New"):
    case FourCC("Dete"):
    case FourCC("Alig"):
    case FourCC("Quan"):
    case FourCC("Timi"):
    case FourCC("MirH"):
    case FourCC("MirV"):
    case FourCC("Join"):
    case FourCC("Splt"):
    case FourCC("SplG"):
    case FourCC("Lega"):
    case FourCC("Clip"):
    case FourCC("copy"):
    case FourCC("cut "):
    case FourCC("past"):
    case FourCC("mvlt"):
    case FourCC("mvrt"):
    case FourCC("mvup"):
    case FourCC("mvdn"):
        if (mCommands)
            mCommands(message->what, *this);
        return 1;
    default:
        return UIInspector::MessageReceived(message);
    }
}

// Takes the panel's views out of the host window while keeping them alive, since the inspector
// owns them. The steps run under the window's view lock.
void NoteInspector::ReleaseFromWindow() {
    PanelLink& link = Link();
    // A looper may be refreshing the panel in the window under its view lock.
    UIViewLock views(link.hostWindow.load());
    UIWindow* host = link.hostWindow.load();
    // The window is asked whether it still holds the layer, because it may have dropped it since
    // the link was set.
    if (link.layer != nullptr && host != nullptr && host->HasLayer(link.layer))
        host->RemoveLayer(link.layer, false);
    link.layer = nullptr;
    // A panel closed a moment ago still fades out in a layer of its own: the window would free the panel
    // with that layer, and the panel is ours.
    const std::shared_ptr<std::atomic<UILayer*>>& closing = ClosingLayerCell();
    if (UILayer* fading = closing->load(); fading != nullptr && host != nullptr && host->HasLayer(fading))
        host->RemoveLayer(fading, false);
    // Cleared whether or not a layer was still fading, so a later call does not meet an old
    // pointer.
    closing->store(nullptr);
    // Out of the window the panel's views must not reach it any more.
    if (link.panelView != nullptr && link.panelView->Window() == link.hostWindow)
        link.panelView->AttachToWindow(nullptr);
    // Cleared last, because the steps above compare the panel view's window with it.
    link.hostWindow = nullptr;
}
