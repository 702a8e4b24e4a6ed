/*
 * Builds the tab's page around one piano roll and keeps the edited phrase, its undo steps and its
 * place of origin in PhraseEditorPanelState. NewPhrase and the Edit functions fill
 * editedDefinition, push an undo step and call LoadDefinition, which puts it into editedPhrase,
 * the object the roll shows. PhraseChanged converts, renders and refits after commands and harmony
 * changes; SyncAfterEdit follows edits the roll made itself; both record through PushUndo.
 * ApplyChanges writes the result to the source phrase or hands over to ApplyToLibrary. Build comes
 * first, as it creates the widgets the rest works on.
 */
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "App/ChordSelector/ChordPalette.h"
#include "App/Generation/ValueSlider.h"
#include "App/Inspectors/NoteInspector.h"
#include "App/PhraseEditorElement/NoteAudition.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "BaseClasses/Core/TokenTable.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxTimerList.h"
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/IncrementNameNumber.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIFrameView.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32 kPageColor = 0xF00000;
// Four beats of 256 ticks, also the fallback length for definitions that arrive without one.
constexpr int32 kNewPhraseLength = 1024;
constexpr uint32 kNoteSelectionCode = FourCC("PEn!");
constexpr uint32 kChangedCode = FourCC("CHG!");
// The tab's piano roll asks for its pop-up with a secondary press: the note inspector, at the press.
constexpr uint32 kOpenPopupCode = FourCC("open");
constexpr int32 kMostUndoSteps = 100;
// The option bits the tab's roll is created with; LoadDefinition switches the drum style on and
// off on top of them.
constexpr uint64 kEditorFlags = 0x30074393ull;
// The chord and scale spans reach this far past the visible end.
constexpr int32 kSpanReach = 81920;
// The ruler's strip over the piano roll, and its scroll view's frame style and bar.
constexpr float kRulerStripHeight = 32.0f;
constexpr uint32 kRulerFrameFlags = 4;
constexpr float kRulerBarStep = 23.0f;
constexpr uint32 kRulerBarStyle = 6;
// The page's margins left, right and at the top; the bars between its rows.
constexpr float kSideSpace = 16.0f;
constexpr uint32 kDividerDark = 0xFF202020;
constexpr uint32 kDividerLight = 0xFF505050;

// Adapts the scroll bar's plain function callback to OnRulerZoom. The cookie is the TimelineRuler
// that Build stores in resizeCookie, and end 0 means the left end of the bar was dragged.
void RulerZoomFromBar(float extent, float, void* cookie, int32 end) {
    PhraseEditorPanel::OnRulerZoom(static_cast<TimelineRuler*>(cookie), extent, end == 0);
}

// Compares what an undo step keeps of a note. The selected bit is masked out because PushUndo
// clears it in stored steps; with it, merely selecting a note would look like an edit.
bool SameNote(const PhraseNote& a, const PhraseNote& b) {
    const uint32 mask = ~PhraseNote::kSelected;
    return a.startbeat == b.startbeat && a.startoffset == b.startoffset && a.notelength == b.notelength &&
           a.velocity == b.velocity && (a.noteflags & mask) == (b.noteflags & mask) && a.pitch == b.pitch &&
           a.articulation1 == b.articulation1 && a.articulation2 == b.articulation2 &&
           a.noteindex == b.noteindex && a.noteoffsetsteps == b.noteoffsetsteps &&
           a.noteoffsetsemi == b.noteoffsetsemi && a.octaveoffset == b.octaveoffset && a.level == b.level;
}

// One edit often reports itself twice (the command, then the piano roll's change notice): a step equal to
// the current one would make undo seem to do nothing.
bool SameAsCurrentStep(const PhraseEditorPanelState& state, const PhraseDefinition& definition) {
    // An index outside the list means there is no current step, so whatever comes next is
    // recorded.
    if (state.undoIndex < 0 || state.undoIndex >= int32(state.undoSteps.size()))
        return false;
    const PhraseDefinition& current = *state.undoSteps[size_t(state.undoIndex)];
    // The cheap tests come first. The name counts as well, so a rename with the same notes makes a
    // step of its own.
    if (current.length != definition.length || current.CountNotes() != definition.CountNotes() ||
        current.name != definition.name)
        return false;
    // Notes are compared place by place: the same notes in another order count as a change.
    for (int32 i = 0; i < current.CountNotes(); ++i)
        if (!SameNote(current.NoteAt(i), definition.NoteAt(i)))
            return false;
    return true;
}

// Adds a step after the current one and makes it current. The comparison comes before anything is
// cut, so when the state Undo has just restored is reported again, the steps that Redo needs stay
// in the list.
void PushUndo(PhraseEditorPanelState& state, const PhraseDefinition& definition) {
    if (SameAsCurrentStep(state, definition))
        return;
    // Drops the undone steps. With 5 steps and index 2, the list shrinks to 3, the copy becomes
    // the fourth and the index ends at 3.
    state.undoSteps.resize(size_t(state.undoIndex + 1));
    auto copy = std::make_unique<PhraseDefinition>();
    copy->Copy(definition);
    // A step restores notes, not which of them were selected.
    for (int32 i = 0; i < copy->CountNotes(); ++i)
        copy->NoteAt(i).noteflags &= ~PhraseNote::kSelected;
    state.undoSteps.push_back(std::move(copy));
    // The 101st step pushes out the oldest, which leaves 100 steps and index 99. The index is
    // therefore worked out from the size after the erase.
    if (int32(state.undoSteps.size()) > kMostUndoSteps)
        state.undoSteps.erase(state.undoSteps.begin());
    state.undoIndex = int32(state.undoSteps.size()) - 1;
}

// Replaces the roll's spans by one chord span and one scale span made from its current harmony.
// They run from the visible start to 81920 ticks past the visible end, so a range of 0 to 1024 is
// covered up to 82944. It has to run again whenever the chord, the scale or the visible range
// changes.
void FeedHarmony(PhraseEditorPanelState& state) {
    PhraseEditorElement* editor = state.phraseEditor;
    if (editor == nullptr)
        return;
    editor->ClearSpans();
    const Chord spanChord = editor->GetChord();
    editor->AddChordSpan(editor->VisibleStart(), editor->VisibleEnd() + kSpanReach, &spanChord,
                         editor->GetScale());
    const Scale spanScale = editor->GetScale();
    editor->AddScaleSpan(editor->VisibleStart(), editor->VisibleEnd() + kSpanReach, &spanScale);
}

// Renders the edited phrase with the chord from RenderChord and the scale from the roll, so
// HarmonyFromControls must have run before or the two could disagree. The range comes from
// editedDefinition.length, which callers bring up to date first; a length of 0 is rendered as 1
// tick.
void RenderEditedPhrase(PhraseEditorPanelState& state) {
    Phrase* phrase = state.editedPhrase.get();
    PhraseEditorElement* editor = state.phraseEditor;
    if (phrase == nullptr || editor == nullptr)
        return;
    const Chord chord = PhraseEditorPanel::RenderChord(state);
    const Scale scale = editor->GetScale();
    Phrase::RenderNotes(*phrase, 0, std::max(1, state.editedDefinition.length), &chord, &scale, false, true,
                        true);
}

// The button names where ApplyChanges will write. A library origin needs a name to write to, a
// composition origin needs its source phrase; with neither, the button is disabled under its plain
// text.
void UpdateApplyButton(PhraseEditorPanelState& state) {
    if (state.applyButton == nullptr)
        return;
    const char* text = "Apply Changes";
    bool enabled = false;
    if (state.fromLibrary && state.libraryName.Length() > 0) {
        enabled = true;
        text = (state.editedDefinition.flags & 0x1) != 0 ? "Apply Changes To Rhythm In Library"
                                                         : "Apply Changes To Phrase In Library";
    } else if (!state.fromLibrary && state.sourcePhrase != nullptr) {
        enabled = true;
        text = "Apply Changes To Phrase In Composition";
    }
    state.applyButton->SetLabel(text, true);
    state.applyButton->SetEnabled(enabled);
    // The new text needs its own width: the row is laid out again.
    if (state.applyButton->Window() != nullptr) {
        state.applyButton->UpdatePreferredSize();
        state.applyButton->RequestRelayout(0, CxPoint());
    }
}

// The ruler sizes the roll to its range: a phrase that grew or shrank is shown whole at once, not only
// after the window is laid out again.
void FitRulerToRange(PhraseEditorPanelState& state) {
    TimelineRuler* ruler = state.phraseRuler;
    if (ruler == nullptr)
        return;
    // Arrange gets the width the ruler already has: the call is made for the new range, not for a
    // new size.
    UIViewLock views(ruler->Window());
    ruler->Arrange(ruler->Frame().Width());
    ruler->Invalidate(0);
}

} // namespace

PhraseEditorPanelState::PhraseEditorPanelState() = default;
// The installed audition is shared by the whole program, while the object belongs to this state.
// It is taken out here, before the member is destroyed, so no pointer to it is left behind; if
// another one has been installed since, that one stays.
PhraseEditorPanelState::~PhraseEditorPanelState() {
    if (audition != nullptr && NoteAudition::Installed() == audition.get())
        NoteAudition::Install(nullptr);
}

namespace {

constexpr uint32 kExtendCode = FourCC("Xtnd");
constexpr int32 kInspectorOpenOptions = 25;

constexpr uint32 kLengthCode = FourCC("_PEl");

} // namespace

namespace PhraseEditorPanel {

// Stored values below 10, negative ones included, give colouring 139; from 10 up the number is
// used as it is. So 3 gives 139 and 140 stays 140.
uint32 NoteColoringFromSetting(int32 stored) {
    return stored < 10 ? 139u : uint32(stored);
}

// Chooses the name for applied changes. A typed name that differs wins, or "Edited" if it is
// empty. An unchanged name gets the next version: "Riff v3" becomes "Riff v4", "Riff" becomes
// "Riff v1". Only a last lower-case 'v' followed by nothing but digits counts, so "Groove" becomes
// "Groove v1", while "Rev2" becomes "Rev3".
std::string NextVersionName(const std::string& current, const std::string& typed) {
    if (current != typed)
        return typed.empty() ? std::string("Edited") : typed;
    if (current.empty())
        return "Edited";
    const size_t v = current.rfind('v');
    if (v != std::string::npos) {
        const std::string digits = current.substr(v + 1);
        // The cast keeps bytes above 127 from reaching isdigit as negative values, which it does
        // not allow. A name ending in 'v' has no digits, passes this test too and counts from 0,
        // giving "v1".
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(uint8(c)) != 0; })) {
            const long value = digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, 10);
            return current.substr(0, v + 1) + std::to_string(value + 1);
        }
    }
    return current + " v1";
}

std::string AutoIncrement(const std::string& name) {
    // An empty name stays empty rather than becoming "002".
    std::vector<char> text(name.begin(), name.end());
    // IncrementNameNumber changes the text in place, so the buffer gets 5 zero bytes for it to
    // grow into and still end in a zero. The result is read up to the first zero.
    text.resize(name.size() + 5, '\0');
    IncrementNameNumber(text.data());
    return text.data();
}

// The field's text wins over the stored one and is saved in the state. The returned pointer
// belongs to nameText and is good only until that string changes, for example by SetNameText.
const char* NameText(PhraseEditorPanelState& state) {
    if (state.nameField != nullptr)
        state.nameText = state.nameField->Text();
    return state.nameText.c_str();
}

// The transport-like buttons of the tab: square image faces drawn from small vector pictures.
constexpr float kImageButtonSide = 32.0f;
constexpr uint32 kImageFaceColor = 0xFF2E3338;
constexpr uint32 kImageOnColor = 0xB00000;
constexpr uint32 kImageOff = 0xFFD8D8D8;
constexpr uint32 kImageOn = 0xFFFFFFFF;
constexpr uint32 kImageDisabled = 0xFF6A6A6A;
constexpr const char* kPlayPicture = "<polygon points=\"7,4 20,12 7,20\"/>";
constexpr const char* kLoopPicture =
    "<path fill-rule=\"evenodd\" d=\"M4 11C4 7 6.5 5.5 9.5 5.5L15 5.5L15 2.5L20 7L15 11.5L15 8.5L9.5 "
    "8.5C8 8.5 7 9.5 7 11ZM20 13C20 17 17.5 18.5 14.5 18.5L9 18.5L9 21.5L4 17L9 12.5L9 15.5L14.5 15.5C16 "
    "15.5 17 14.5 17 13Z\"/>";
// A sheet with a folded corner: a fresh start.
constexpr const char* kResetPicture =
    "<path fill-rule=\"evenodd\" d=\"M6 3L14 3L19 8L19 21L6 21ZM8 5L8 19L17 19L17 9L13 9L13 5Z\"/>";

// Gives a button picture faces in place of its text. Without threeFaces the disabled picture stays
// null. The side grows by 2 pixels per step of a larger font, and a smaller font leaves it at 32.
UIControl* ImageButton(PhraseEditorPanelState& state, UIControl* button, const char* picture,
                       bool threeFaces) {
    const float side =
        kImageButtonSide + (state.fontSizeDelta > 0 ? 2.0f * float(state.fontSizeDelta) : 0.0f);
    // The picture takes three quarters of the side: 24 pixels of 32, or 28 of 38 when the font is
    // 3 steps larger.
    const int32 size = int32(side * 0.75f);
    const CxBufferWindow* faces[3] = {};
    const uint32 colors[3] = {kImageOff, kImageOn, kImageDisabled};
    for (int32 i = 0; i < (threeFaces ? 3 : 2); ++i)
        faces[i] = KeptGridIcon(picture, kIconKindColourFirst, size, colors[i]);
    // Without a picture the button keeps its label.
    if (faces[0] == nullptr)
        return button;
    button->SetFaceStyle(UIControl::kFaceImageButton);
    // If the selected picture could not be made, the normal one stands in for it, so a pressed
    // button still shows its sign.
    button->SetImages(faces[0], faces[1] != nullptr ? faces[1] : faces[0], faces[2]);
    button->SetColor(kImageFaceColor)->SetSelectedColor(kImageOnColor);
    button->SetSizeLimits(side, side, side, side, UIView::kWeightFixed, 0.5f);
    button->SetPreferredSize(side, side);
    return button;
}

UIView* Spacer(float width, float height) {
    auto* spacer = new UIView(UIView::kKindNone, "spacer", 0.0f, 0.0f);
    spacer->SetSizeLimits(width, width, height, height, UIView::kWeightFixed, 0.5f);
    return spacer;
}

// A margin of 16 pixels that gives way in a window too narrow for the rows, rather than widening it.
UIView* SideSpacer() {
    auto* spacer = new UIView(UIView::kKindNone, "spacer", 0.0f, 0.0f);
    spacer->SetSizeLimits(0, kSideSpace, 1, 1, 0.0f, 0.5f);
    spacer->SetFlags(spacer->Flags() | UIView::kFlagPreferMaximum);
    return spacer;
}

UIView* Divider() {
    auto* divider = new UIFrameView(CxRect(0, 0, 100, 2), "pedivider", kDividerDark, kDividerDark,
                                    kDividerLight, kDividerLight);
    divider->SetSizeLimits(10, 2800, 2, 2, 0.0f, 0.5f);
    return divider;
}

// Stores the text even when there is no field, so NameText gives it back either way. A null text
// becomes an empty name.
void SetNameText(PhraseEditorPanelState& state, const char* text) {
    state.nameText = text != nullptr ? text : "";
    if (state.nameField != nullptr)
        state.nameField->SetText(state.nameText.c_str());
}

// Creates the page and stores its widgets in the state. The callbacks hold the state by reference,
// so it must not move or go away while the page lives. The order matters: the roll comes before
// the harmony row that reads its chord and scale, and NewPhrase comes last because it loads a
// phrase into all of them.
UIView* Build(PhraseEditorPanelState& state) {
    // The page: a column between two side spacers, the piano roll under the harmony and over the
    // transport and library rows.
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "proot", kPageColor, 0);
    root->SetKind(UIView::kKindRow);
    root->SetSpacing(0);
    root->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    auto* column = new UIView(UIView::kKindColumn, "pecolumn", 1.0f, 0.0f);
    column->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    root->AddChildren(SideSpacer(), column, SideSpacer());
    column->AddChild(Spacer(1, kSideSpace));
    auto* buttons = new UIView(UIView::kKindRow, "pebuttons", 0.0f, 0.0f);
    // An empty place at the top of the column. The row that fills it can only be built after the
    // roll, far below, yet has to stand above it.
    auto* harmonySlot = new UIView(UIView::kKindRow, "peharmonyslot", 0.0f, 0.0f);
    column->AddChild(harmonySlot);
    auto* chordSelectorButton = new UIControl("Open Chord Selector For Preview...", [](UIControl*) {
        if (ChordPalette* selector = ChordPalette::Instance())
            selector->OpenForPreview(ChordPalette::kPreviewPhraseEditor);
    });
    chordSelectorButton->SetName("pechordselector");
    chordSelectorButton->SetSizeLimits(240, 240, 24, 24, 0, 0);
    chordSelectorButton->SetHelpText("Open chord selector window to preview the edited phrase");
    column->AddChild(chordSelectorButton);
    buttons->SetSpacing(1);
    state.applyButton = new UIControl("Apply Changes", [&state](UIControl*) { ApplyChanges(state); });
    state.applyButton->SetSizeLimits(100, 500, 10, 50, 0, 0);
    state.applyButton->SetHelpText("Apply changes to phrase in library\n(when applicable)");
    state.recordButton =
        new UIControl("REC", [&state](UIControl* button) { ToggleRecording(state, button->Value() != 0); });
    state.recordButton->SetStyle(UIControl::kToggle);
    state.recordButton->SetHelpText(
        "Record a phrase from the MIDI input.\nThe first note ON event starts the "
        "recording,\nwhich ends automatically after all keys are\nreleased and a "
        "few seconds elapsed.");
    // Its text changes with the target: kept at the size of the text it shows.
    state.applyButton->SetSizeLimits(100, 500, 10, 24, UIView::kWeightFixed, 0.5f);
    state.recordButton->SetSizeLimits(40, 80, 10, 24, 0, 0);
    state.resetButton = new UIControl("reset", [&state](UIControl*) { NewPhrase(state); });
    state.resetButton->SetSizeLimits(40, 80, 10, 24, 0, 0);
    state.resetButton->SetHelpText("Start editing from scratch.");
    state.playButton = new UIControl("PLAY", [&state](UIControl*) { TogglePreview(state); });
    state.playButton->SetName("pephrase");
    state.playButton->SetStyle(UIControl::kToggle);
    state.playButton->SetHelpText(
        "Preview phrase using the specified instrument and the current chord and scale.");
    state.loopButton = new UIControl(
        "LOOP", [&state](UIControl* button) { state.loopPreview = uint32(button->Value() != 0 ? 1 : 0); });
    state.loopButton->SetStyle(UIControl::kToggle);
    state.loopButton->SetHelpText("Enable/disable loop playback mode");
    // Each built tab starts without looping, whatever the state held before.
    state.loopPreview = 0;
    for (UIControl* button : {state.playButton, state.loopButton})
        button->SetSizeLimits(40, 80, 10, 24, 0, 0);
    ImageButton(state, state.resetButton, kResetPicture, true);
    ImageButton(state, state.playButton, kPlayPicture, false);
    ImageButton(state, state.loopButton, kLoopPicture, true);
    // The metronome button and the instrument pop-up are made inside this call, which also stores
    // the former in the state.
    buttons->AddChildren(state.resetButton, Spacer(8, 1), state.recordButton, MakeMetronomeButton(state),
                         Spacer(8, 1), state.playButton, state.loopButton, Spacer(18, 1),
                         MakePreviewInstrumentPopup(state));
    // The settings row over the piano roll: snap, grid, length, view options, note mapping.
    auto* settingsRow = new UIView(UIView::kKindRow, "pesettings", 0.0f, 0.0f);
    settingsRow->SetSpacing(6);
    settingsRow->AddChildren(Spacer(26, 1), Group("Snap", MakeSnapSelector(state)),
                             Group("Grid", MakeGridSelector(state)), Group("Length", MakeLengthSlider(state)),
                             Group("View Options", MakeViewOptionsPopup(state)),
                             Group("Note Mapping", MakeNoteMappingPopup(state)));
    auto* library = new UIView(UIView::kKindRow, "pelibrary", 0.0f, 0.0f);
    library->SetSpacing(6);
    library->AddChild(state.applyButton);
    AddLibraryControls(state, library, state.inspectorParent);

    auto* editor = new PhraseEditorElement(kEditorFlags, PhraseEditorElement::kModePhraseEditor);
    editor->SetSizeLimits(64, 6000, 64, 6000, 1.0f, 0.5f);
    editor->SetName("manualeditor");
    editor->SetZoom(128);
    editor->SetNoteSelectionMessage(kNoteSelectionCode);
    editor->SetVisibleRange(0, kNewPhraseLength);
    editor->SetMinRowCount(12);
    editor->SetMaxZoom(400);
    editor->SetMinRowHeight(6);
    editor->SetPitchRange(73, 60);
    editor->SetPitchColumnWidth(32.0f);
    state.phraseEditor = editor;
    // Works on the roll through the state, so state.phraseEditor has to be set by now.
    ApplyViewOptions(state);
    editor->fitPitchMargin = 4;
    // The roll reports an edit by this message as well as by the callback below, and both lead to
    // SyncAfterEdit. The second report finds the same notes and adds no undo step.
    editor->SetChangeMessage(kChangedCode);
    editor->SetEditedCallback([&state](Phrase*) { SyncAfterEdit(state); });
    state.phraseEditor = editor;
    auto* ruler = new TimelineRuler(0, 0);
    ruler->SetSizeLimits(10, 6000, 10, 6000, 1.0f, 0.5f);
    ruler->Strip()->SetSizeLimits(1, 6000, kRulerStripHeight, kRulerStripHeight, 1.0f, 0.0f);
    ruler->Strip()->silencePreview = [&state] { StopPreviewNotes(state); };
    ruler->AttachElement(editor);
    state.phraseRuler = ruler;
    // A click in the piano roll moves the marker; the strip follows without telling the element back.
    editor->SetPositionCallback([&state](int32 tick) {
        if (state.phraseRuler != nullptr)
            state.phraseRuler->Strip()->SetPosition(tick, false, true);
    });
    auto* scroller = new UIScrollView(kRulerFrameFlags, "scrollg", UIScrollView::kBarBottomOrRight,
                                      UIScrollView::kBarHidden, ruler, nullptr);
    // The smallest height holds the ruler's strip and the roll's own minimum together, so a low
    // window cannot squeeze the roll under its limit.
    scroller->SetSizeLimits(10, 6000, kRulerStripHeight + editor->minHeight, 6000, 1.0f, 0.5f);
    scroller->cornerColor = kPageColor;
    if (UIScrollBar* bar = scroller->ScrollBar(0)) {
        bar->SetSteps(kRulerBarStep, 0, 0);
        bar->SetStyle(kRulerBarStyle);
        // Dragging an end of the bar zooms. The bar takes a plain function and a pointer, hence
        // the adapter and the ruler as its cookie.
        bar->resizeCallback = &RulerZoomFromBar;
        bar->resizeCookie = ruler;
    }
    auto* editBlock = new UIView(UIView::kKindColumn, "peeditblock", 1.0f, 0.0f);
    editBlock->SetSpacing(0);
    editBlock->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    editBlock->AddChildren(settingsRow, scroller);
    column->AddChildren(editBlock, Divider(), buttons, Divider(), library, Spacer(1, 6));
    // The piano roll takes the height the rows leave.
    for (UIView* row : {static_cast<UIView*>(harmonySlot), buttons, library, settingsRow})
        row->FixHeightToPreferred();
    // The state owns the audition and the installed pointer only refers to it; the state's
    // destructor takes it out again.
    state.audition = MakeNoteAudition(state);
    NoteAudition::Install(state.audition.get());
    FeedHarmony(state);
    harmonySlot->AddChild(BuildHarmonyRow(state));
    // Without a parent context there is no note inspector, so the functions that use it test for
    // null.
    if (state.inspectorParent != nullptr) {
        state.noteInspector = new NoteInspector(state.inspectorParent, true);
        state.noteInspector->SetChangeCallback([&state] { PhraseChanged(state); });
        state.noteInspector->SetCommandSink(
            [&state](uint32 code, NoteInspector&) { RunNoteCommand(state, code); });
        state.noteInspector->SetOpener([&state](CxPoint at) { OpenNoteInspector(state, at); });
        // Hands out the addresses of the roll's own chord and scale, not copies: they show later
        // changes and are good only as long as the roll.
        state.noteInspector->SetHarmonySource([&state](const Chord** chord, const Scale** scale) {
            *chord = &state.phraseEditor->GetChord();
            *scale = &state.phraseEditor->GetScale();
        });
    }
    // Nothing is selected yet. NewPhrase then puts four empty beats in the roll and makes the
    // first undo step, so the first edit can be undone.
    state.selectedNoteIndex = -1;
    NewPhrase(state);
    return root;
}

// Turns the bar's new extent into a zoom, in pixels per beat of 256 ticks, and keeps the tick at
// one edge of the view in place. An extent of 0 or less only redraws.
void OnRulerZoom(TimelineRuler* ruler, float extent, bool leftEdge) {
    PhraseEditorElement* element = ruler != nullptr ? ruler->element : nullptr;
    if (element == nullptr)
        return;
    if (extent > 0) {
        const int32 zoom = std::max(1, element->Zoom());
        // The kept tick is worked out before the zoom changes. With a scroll of 262 and zoom 128,
        // the left edge gives (262 * 256 - 1536) / 128 = tick 512; 1536 is 6 pixels and 9728 is 38
        // pixels, each times 256.
        const int64 scroll = int64(ruler->ScrollOffset().x);
        const int64 width = int64(ruler->Frame().Width());
        // The kept edge: 6 pixels in on the left, 38 on the right.
        const int64 tick = leftEdge ? (scroll * 256 - 1536) / zoom : ((scroll + width) * 256 - 9728) / zoom;
        const int32 range = std::max(1, element->VisibleEnd() - element->VisibleStart());
        // The extent less 38 pixels is spread over the visible ticks: 550 pixels for 1024 ticks
        // give (140800 - 9728) / 1024 = 128. The result is held to at least 1, since the tick
        // above is divided by the zoom next time.
        const int32 fresh = int32(std::max<int64>(1, (int64(extent) * 256 - 9728) / range));
        if (fresh == zoom)
            return;
        element->SetZoom(fresh);
        ruler->Arrange(ruler->Frame().Width());
        // The zoom is read back from the element, which has a largest zoom of its own, instead of
        // relying on the one asked for.
        const int64 product = tick * element->Zoom();
        // Rounds down for negative products too, where plain division would round towards zero:
        // -300 gives -2, not -1.
        const int64 at = product >= 0 ? product / 256 : -((-product + 255) / 256);
        // Undoes the edge offset of the kept tick. Tick 512 at zoom 256 lies at pixel 512, so the
        // left edge scrolls to 518. A result below 0 becomes 0.
        ruler->ScrollToX(float(std::max<int64>(0, leftEdge ? at + 6 : at - width + 38)));
    }
    ruler->Invalidate(0);
}

// Starts an empty phrase of four beats. The undo history is kept and gets the empty phrase as its
// next step, so Undo brings the former notes back.
void NewPhrase(PhraseEditorPanelState& state) {
    PhraseDefinition fresh;
    fresh.length = kNewPhraseLength;
    fresh.name = "New Phrase";
    state.editedDefinition.Copy(fresh);
    state.libraryName = "";
    state.libraryGroup = "Edited";
    state.fromLibrary = false;
    PushUndo(state, state.editedDefinition);
    LoadDefinition(state);
}

// Puts editedDefinition on show: harmony, phrase, roll, ruler, slider, names and button. It pushes
// no undo step itself, which lets Undo and Redo use it; other callers push theirs first. The
// source fields must be set before the call, because they decide on the harmony and the drum rows.
void LoadDefinition(PhraseEditorPanelState& state) {
    state.selectedNoteIndex = -1;
    PhraseEditorElement* editor = state.phraseEditor;
    UIWindow* window = editor != nullptr ? editor->Window() : nullptr;
    // The lock covers everything from emptying the roll to its redraw, so the window does not
    // paint a half-loaded phrase.
    const bool locked = window != nullptr && window->LockViews();
    if (editor != nullptr) {
        // The roll lets go of its contents before the same Phrase object gets a new definition;
        // AddPhrase below puts it back. The range is rounded up to whole beats, so 1000 ticks show
        // as 1024.
        editor->ClearContents();
        editor->SetVisibleRange(0, SnapTimeCeil(state.editedDefinition.length, kTicksPerBeat));
    }
    Song* song = state.song ? state.song() : nullptr;
    // Only a phrase with a source takes the harmony of the composition, at the place it was opened
    // from. Others keep the chord and scale already chosen.
    if (song != nullptr && editor != nullptr && state.sourcePhrase != nullptr) {
        if (SongFragment* fragment = song->FragmentAtClamped(state.sourcePosition, -1)) {
            if (const Chord* chord = fragment->GetChord())
                editor->SetChord(chord);
            if (const Scale* scale = fragment->GetScale())
                editor->SetScale(*scale);
            // The pickers have to follow as well: HarmonyFromControls copies them to the roll next
            // and would otherwise bring the old harmony back.
            ShowHarmony(state, fragment->GetChord(), fragment->GetScale(), fragment->GetTempo());
        }
    }
    HarmonyFromControls(state);
    // The phrase is created once and then reused, so the address other parts hold stays the same
    // from load to load.
    if (state.editedPhrase == nullptr)
        state.editedPhrase = std::make_unique<Phrase>(&state.editedDefinition);
    else
        state.editedPhrase->SetDefinition(state.editedDefinition);
    Phrase* phrase = state.editedPhrase.get();
    phrase->SetStart(0);
    phrase->SetLength(state.editedDefinition.length);
    phrase->selected = false;
    phrase->PrepareEditBase();
    phrase->flattened.length = state.editedDefinition.length;
    // The note mapping and all lengths are set before the rendering below, which also needs the
    // harmony settled above.
    phrase->conversionmode = state.noteMapping;
    RenderEditedPhrase(state);
    if (editor != nullptr) {
        editor->AddPhrase(phrase);
        editor->ResetLayout();
        // A drum track's phrase shows its drums by name in a wider column, one row a drum.
        const bool drums = state.sourceTrack != nullptr && state.sourceTrack->GetKind() == Track::kDrumTrack;
        // The roll is reused, so the drum style and the wide column are also taken back when the
        // next phrase is not a drum track's.
        editor->SetFlagBits(PhraseEditorElement::kDrumStyle, drums);
        if (drums)
            editor->SetDrumMap(&state.sourceTrack->drumMap);
        editor->SetPitchColumnWidth(drums ? 100.0f : 32.0f);
        FeedHarmony(state);
        editor->FitPitchRange();
        editor->Invalidate(0);
    }
    if (locked)
        window->UnlockViews();
    // Done after the lock is given back; FitRulerToRange takes one of its own.
    FitRulerToRange(state);
    ShowLength(state, state.editedDefinition.length);
    // With persistName set, the name and group already in the fields stay as they are. Otherwise
    // the library name is shown, or the definition's own name if there is none.
    if (state.persistName == 0) {
        SetNameText(state, state.libraryName.Length() > 0 ? state.libraryName.Text()
                                                          : state.editedDefinition.name.Text());
        SetGroupText(state, state.libraryGroup.Text());
    }
    UpdateApplyButton(state);
}

// The common end of changes to notes, harmony or length made outside the roll. It converts the
// notes, takes the pickers' harmony, renders, fits the roll and ruler and records an undo step.
// Without an edited phrase it does nothing.
void PhraseChanged(PhraseEditorPanelState& state) {
    Phrase* phrase = state.editedPhrase.get();
    if (phrase == nullptr)
        return;
    // Called from presses and the recorder off the window thread, which paints the phrase and its rows.
    UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
    // Callers such as InsertBeatBeforeFirst change the flattened notes, while the undo step at the
    // end is taken from the definition, so the conversion has to come between the two.
    phrase->ConvertToEdited(true);
    HarmonyFromControls(state);
    RenderEditedPhrase(state);
    if (state.phraseEditor != nullptr) {
        state.phraseEditor->FitPitchRange();
        // The spans start from the roll's current range and harmony, so they are made anew before
        // the redraw.
        FeedHarmony(state);
        state.phraseEditor->ResetLayout();
        state.phraseEditor->Invalidate(0);
    }
    FitRulerToRange(state);
    PushUndo(state, phrase->definition);
}

// Follows an edit the roll has already made and shown, so nothing is converted or rendered here.
// The slider, ruler and inspector catch up, and a running preview is told of the change.
void SyncAfterEdit(PhraseEditorPanelState& state) {
    Phrase* phrase = state.editedPhrase.get();
    if (phrase == nullptr)
        return;
    state.selectedNoteIndex = phrase->flattened.SingleSelectedIndex();
    ShowLength(state, phrase->Length());
    FitRulerToRange(state);
    // Takes the step from the flattened notes, the ones the roll has just edited, because the
    // definition has not been converted at this point.
    PushUndo(state, phrase->flattened);
    ShowSelectedNotes(state);
    HearEditsWhilePlaying(state);
}

// Collects the roll's selection afresh and hands it to the inspector. Each reference names a note
// by its index, so this has to run again after edits that add, remove or reorder notes. An empty
// selection is passed on as an empty list.
void ShowSelectedNotes(PhraseEditorPanelState& state) {
    if (state.noteInspector == nullptr || state.phraseEditor == nullptr)
        return;
    std::vector<PhraseEditorElement::NoteRef> refs;
    state.phraseEditor->CollectSelectedNotes(&refs);
    std::vector<NoteInspector::NoteRef> shown;
    for (const PhraseEditorElement::NoteRef& ref : refs)
        shown.push_back({ref.phrase, ref.definition, ref.index});
    // Articulations come from the track the phrase was opened from; a library phrase has none.
    state.noteInspector->SetTrack(state.sourceTrack);
    state.noteInspector->ShowNotes(shown);
}

// Does nothing if the inspector is already shown. Its notes are filled in before it opens, so it
// does not appear with an earlier selection.
void OpenNoteInspector(PhraseEditorPanelState& state, CxPoint point) {
    NoteInspector* inspector = state.noteInspector;
    UIWindow* window = state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr;
    if (inspector == nullptr || window == nullptr || PanelLinkIsShown(inspector->Link()))
        return;
    ShowSelectedNotes(state);
    OpenInspector(inspector->Link(), window, point, kInspectorOpenOptions);
}

void ReleaseNoteInspector(PhraseEditorPanelState& state) {
    if (state.noteInspector != nullptr)
        state.noteInspector->ReleaseFromWindow();
}

namespace {

// Copied notes also go to the composition's phrase clipboard, which Ctrl-V and the lanes paste from.
void CopyNotesToClipboards(PhraseEditorPanelState& state, PhraseEditorElement* editor) {
    editor->CopyNotesToClipboard();
    if (!state.toCompositionClipboard)
        return;
    // The copy comes as phrases this function owns; the first is handed over to the composition
    // and the rest are dropped with the vector.
    std::vector<std::unique_ptr<Phrase>> copy = PhraseEditorElement::TakeClipboardCopy();
    if (!copy.empty())
        state.toCompositionClipboard(std::move(copy.front()));
}

} // namespace

// Runs a command from the keyboard or the note inspector. Cases that end in break change notes and
// go on to PhraseChanged and thus to a possible undo step; cases that return have done their own
// updates. Unknown codes are ignored.
void RunNoteCommand(PhraseEditorPanelState& state, uint32 code) {
    PhraseEditorElement* editor = state.phraseEditor;
    NoteInspector* inspector = state.noteInspector;
    if (editor == nullptr)
        return;
    switch (code) {
    case FourCC("SAll"):
    case FourCC("seal"):
        editor->SelectAllNotes();
        // A selection alone is no undo step.
        editor->Invalidate(0);
        ShowSelectedNotes(state);
        return;
    case FourCC("Dese"):
    case FourCC("dese"):
        editor->DeselectAllNotes();
        editor->Invalidate(0);
        ShowSelectedNotes(state);
        return;
    case FourCC("Remo"):
    case FourCC("remo"):
        editor->RemoveSelectedNotes();
        break;
    case FourCC("Dete"):
        editor->DetectTempo();
        break;
    case FourCC("Alig"):
        editor->AlignNotesToBeats();
        break;
    case FourCC("Quan"):
        // Without an inspector the commands use fixed defaults: option 0 here, factors of 1 for
        // timing, and start times not preserved for the horizontal mirror.
        editor->QuantizeNotes(inspector != nullptr ? inspector->QuantizeOption() : 0);
        break;
    case FourCC("Timi"):
        editor->AdjustTiming(inspector != nullptr ? inspector->StartFactor() : 1,
                             inspector != nullptr ? inspector->DurationFactor() : 1);
        break;
    case FourCC("MirH"):
        editor->MirrorNotesHorizontally(inspector != nullptr && inspector->PreserveStartTimes());
        break;
    case FourCC("MirV"):
        editor->MirrorNotesVertically();
        break;
    case FourCC("Join"):
        editor->JoinSelectedNotes();
        break;
    case FourCC("Splt"):
        editor->SplitNotesAtMarker();
        break;
    case FourCC("SplG"):
        editor->SplitNotesOnGrid(state.editedPhrase != nullptr ? state.editedPhrase->Length() : 0);
        break;
    case FourCC("Lega"):
        editor->MakeNotesLegato();
        break;
    case FourCC("Clip"):
    case FourCC("copy"):
        CopyNotesToClipboards(state, editor);
        return;
    case FourCC("cut "):
        // Copied first, since the removal takes away the very notes the clipboard needs.
        CopyNotesToClipboards(state, editor);
        editor->RemoveSelectedNotes();
        break;
    case FourCC("past"): {
        std::vector<std::unique_ptr<Phrase>> clipboard;
        // When the composition offers its clipboard, only that one is asked, even if it is empty.
        // The roll's own clipboard serves when no such link is set.
        if (state.fromCompositionClipboard) {
            if (std::unique_ptr<Phrase> first = state.fromCompositionClipboard())
                clipboard.push_back(std::move(first));
        } else {
            clipboard = PhraseEditorElement::TakeClipboardCopy();
        }
        if (clipboard.empty())
            break;
        const PhraseDefinition& notes = clipboard[0]->definition;
        // The notes go in at the roll's marker, into the single phrase it shows. The last argument
        // is true for the first note only, which tells PasteNote where a new paste begins.
        for (int32 i = 0; i < notes.CountNotes(); ++i) {
            editor->focusPhrase = editor->PhraseAt(0);
            editor->PasteNote(editor->markerTick, notes.NoteAt(i), i == 0);
        }
        break;
    }
    case FourCC("mvlt"):
        editor->MoveSelectedNotes(-kTicksPerBeat, 0);
        break;
    case FourCC("mvrt"):
        editor->MoveSelectedNotes(kTicksPerBeat, 0);
        break;
    case FourCC("mvup"):
        editor->MoveSelectedNotes(0, 1);
        break;
    case FourCC("mvdn"):
        editor->MoveSelectedNotes(0, -1);
        break;
    case FourCC("PE>>"):
        // The keyboard's play key reaching the inspector works as PLAY does.
        if (state.playButton != nullptr)
            state.playButton->SetValue(PreviewPlaying() ? 0 : 1);
        // A key press does not flip the PLAY button by itself, so its face is set beforehand from
        // whether a preview is playing now.
        TogglePreview(state);
        return;
    case FourCC("PElo"):
        state.loopPreview = state.loopPreview != 0 ? 0 : 1;
        if (state.loopButton != nullptr)
            state.loopButton->SetValue(int32(state.loopPreview));
        return;
    default:
        return;
    }
    // Shared by the cases that ended in break. The inspector is filled last because the edit may
    // have removed or renumbered the notes it was showing.
    PhraseChanged(state);
    ShowSelectedNotes(state);
}

// Returns true if the message was meant for this tab. Codes not listed here go on to the harmony
// row, whose answer is returned.
bool HandleMessage(PhraseEditorPanelState& state, CxMessage* message) {
    switch (message->what) {
    case kNoteSelectionCode: {
        void* phrase = nullptr;
        message->FindPointer("phrase", &phrase);
        // Stays -1, no single note, if the message carries no index.
        int32 index = -1;
        message->FindInt32("note_ix", &index);
        // On the main looper, while the mouse worker draws notes into the roll under the views.
        UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
        state.selectedNoteIndex = index;
        ShowSelectedNotes(state);
        return true;
    }
    case kChangedCode: {
        UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
        SyncAfterEdit(state);
        return true;
    }
    case kOpenPopupCode: {
        CxPoint at;
        if (state.phraseEditor == nullptr || message->FindPoint("pos", &at) != kCxOk)
            return false;
        OpenNoteInspector(state, at);
        return true;
    }
    case kFollowCode:
        FollowPreview(state);
        return true;
    case kExtendCode: {
        UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
        if (state.phraseEditor != nullptr)
            state.phraseEditor->FitPhrasesToNotes();
        PhraseChanged(state);
        return true;
    }
    case kLengthCode: {
        int32 length = 0;
        if (message->FindInt32("length", &length) == 0)
            ShowLength(state, length);
        return true;
    }
    // Both codes carry an on/off "state", and a missing one counts as off. 'PEpc' only stores its
    // option, while 'PEuc' changes how the preview sounds and so has the phrase rendered again.
    case FourCC("PEpc"):
    case FourCC("PEuc"): {
        int32 on = 0;
        message->FindInt32("state", &on);
        if (message->what == FourCC("PEpc")) {
            state.pitchedOption = on != 0 ? 1 : 0;
            return true;
        }
        state.previewAsPitched = on != 0 ? 1 : 0;
        HarmonyFromControls(state);
        PhraseChanged(state);
        return true;
    }
    case kMidiRecordingTimeout: {
        // The recorder's own end: only for the take this tab runs.
        int32 recorder = 0;
        // The message has room for 32 bits, so the recorder's address is compared by its low half:
        // 0x123456789 would arrive as 0x23456789. Without a match the message is left to other
        // handlers.
        message->FindInt32("lParam", &recorder);
        if (state.recorder == nullptr ||
            recorder != int32(uint32(reinterpret_cast<uintptr_t>(state.recorder))))
            return false;
        ToggleRecording(state, false);
        return true;
    }
    default:
        return HandleHarmonyMessage(state, message);
    }
}

// Opens a phrase of the composition. What is edited, and later written back by ApplyChanges, is
// the phrase at the end of its source links, not the linked copy that was clicked.
void EditSongEditorPhrase(PhraseEditorPanelState& state, Phrase* phrase, Track* track, int32 position) {
    if (phrase == nullptr)
        return;
    Phrase* root = phrase;
    // Stops at a phrase without a source or one detached from it. The limit of 64 steps ends the
    // walk if the links should form a ring.
    for (int32 guard = 0; guard < 64 && root->source != nullptr && !root->sourcedetached; ++guard)
        root = root->source;
    state.editedDefinition.Copy(root->definition);
    // A phrase the track never rendered (one of its idea phrases) is edited from its generator.
    if ((state.editedDefinition.flags & PhraseDefinition::kGenerated) != 0 &&
        root->processed.notes.count > 0) {
        state.editedDefinition.Copy(root->processed);
        for (PhraseNote& note : state.editedDefinition.notes)
            note.noteflags &= ~PhraseNote::kEditMark;
        // Clears the same flag bits as EditGeneratedCopy and EditRecord do once the processed
        // notes stand in for the generator.
        state.editedDefinition.flags &= ~0xCC140u;
    }
    // A drum phrase's transposition is worked into its notes: 36 with a transpose of 2 is edited
    // as 38. ApplyChanges sets the target's transpose to 0, so it is not added twice.
    if (track != nullptr && track->GetKind() == Track::kDrumTrack && root->transpose != 0)
        state.editedDefinition.TransposeNotes(root->transpose);
    if (track != nullptr)
        PreviewOnTrack(state, track);
    if (state.editedDefinition.length == 0)
        state.editedDefinition.length = root->Length();
    // Set before LoadDefinition, which reads the harmony at this position and the drum map of this
    // track.
    state.sourcePhrase = root;
    state.sourcePosition = position;
    state.sourceTrack = track;
    state.fromLibrary = false;
    state.libraryGroup = root->definition.group;
    state.libraryName = state.editedDefinition.name;
    PushUndo(state, state.editedDefinition);
    LoadDefinition(state);
}

// Opens the notes a generated phrase plays now. With a target, Apply writes to that phrase in the
// composition; with a null target the copy is treated like a library record, and the track serves
// for the preview alone.
void EditGeneratedCopy(PhraseEditorPanelState& state, const Phrase& copy, Phrase* target, Track* track) {
    // What the copy plays now, as plain notes: the editor changes notes, not a generator.
    state.editedDefinition.Copy(copy.processed);
    for (PhraseNote& note : state.editedDefinition.notes)
        note.noteflags &= ~PhraseNote::kEditMark;
    state.editedDefinition.flags &= ~0xCC140u;
    state.editedDefinition.name = copy.definition.name;
    // The processed notes may come without a length: the copy's own length is next, and four beats
    // if that is not above 0 either.
    if (state.editedDefinition.length == 0)
        state.editedDefinition.length = copy.length > 0 ? copy.length : kNewPhraseLength;
    if (track != nullptr)
        PreviewOnTrack(state, track);
    state.sourcePhrase = target;
    state.sourcePosition = target != nullptr ? target->start : 0;
    state.sourceTrack = target != nullptr ? track : nullptr;
    state.fromLibrary = target == nullptr;
    state.libraryGroup = copy.definition.group;
    state.libraryName = state.editedDefinition.name;
    PushUndo(state, state.editedDefinition);
    LoadDefinition(state);
}

// Opens a library record. The undo step and the load are the same as for a composition phrase, but
// Apply will go to the library.
void EditRecord(PhraseEditorPanelState& state, const PhraseDefinition& definition, const char* group) {
    if ((definition.flags & PhraseDefinition::kGenerated) != 0) {
        // A generator's record is edited as the notes it makes: a phrase of its own generates them, and
        // the copy keeps the notes without the generator.
        Phrase generated(&definition);
        if (generated.definition.length <= 0)
            generated.definition.length = kNewPhraseLength;
        generated.SetLength(generated.definition.length);
        // The flag has to be set before Process, so that the notes are generated anew; a length
        // above 0 is needed by then too, hence the fallback before it.
        generated.definition.flags |= PhraseDefinition::kNeedsRegeneration;
        generated.Process(nullptr, nullptr);
        state.editedDefinition.CopyFrom(generated.processed, false);
        state.editedDefinition.flags &= ~0xCC140u;
        for (PhraseNote& note : state.editedDefinition.notes)
            note.noteflags &= ~PhraseNote::kEditMark;
        // The name is set after the copy, so the record's own name stands whatever the processed
        // notes carried.
        state.editedDefinition.name = definition.name;
        if (state.editedDefinition.length <= 0)
            state.editedDefinition.length = generated.definition.length;
    } else {
        state.editedDefinition.Copy(definition);
    }
    if (state.editedDefinition.length == 0)
        state.editedDefinition.length = kNewPhraseLength;
    // With no source phrase, LoadDefinition keeps the harmony already chosen and shows no drum
    // rows left over from an earlier phrase.
    state.sourcePhrase = nullptr;
    state.sourceTrack = nullptr;
    state.sourcePosition = 0;
    state.fromLibrary = true;
    state.libraryName = definition.name;
    state.libraryGroup = group != nullptr ? group : "";
    PushUndo(state, state.editedDefinition);
    LoadDefinition(state);
}

// Writes the edited phrase to where it came from and returns true on success. For a composition
// phrase it first checks that the track and phrase still exist, then writes under the locks, and
// only after releasing them alerts or notifies.
bool ApplyChanges(PhraseEditorPanelState& state) {
    Phrase* edited = state.editedPhrase.get();
    if (edited == nullptr)
        return false;
    if (state.fromLibrary)
        return ApplyToLibrary(state);
    const char* refusal = nullptr;
    {
        // The press runs off the window thread, which paints the edited phrase and, in the composition's
        // lanes, the phrase it writes to; the render thread reads that phrase's track.
        UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
        Song* song = state.song ? state.song() : nullptr;
        // The stored track may have been deleted since the phrase was opened. Its address is only
        // compared with the song's tracks here and is not followed until it has been found among
        // them.
        bool trackThere = false;
        for (int32 i = 0; song != nullptr && i < song->CountTracks(); ++i)
            trackThere |= song->TrackAt(i) == state.sourceTrack;
        // The phrase may be one the track keeps for its idea generation rather than one it plays.
        const bool pooled = trackThere && state.sourcePhrase != nullptr &&
                            state.sourceTrack->idea.possiblePhrases.IndexOf(state.sourcePhrase) >= 0;
        if (state.sourceTrack == nullptr || !trackThere)
            refusal = "Cannot apply edited phrase: track or original phrase was deleted!";
        else if (state.sourcePhrase == nullptr ||
                 (!pooled && !state.sourceTrack->ContainsPhrase(state.sourcePhrase)))
            refusal = "Cannot apply edited phrase: original phrase was deleted!";
        if (refusal == nullptr) {
            // Converts first, so the definition copied to the target below holds the latest notes.
            edited->ConvertToEdited(true);
            // The tokens of the names ("{date}", "{title}" ...) take their values now.
            TokenTable tokens;
            FillTokens(state, tokens);
            // Both names are expanded before they are compared. A field that still shows "{title}"
            // would otherwise differ from a current name that already holds its value, and count
            // as newly typed.
            const std::string current = tokens.Expand(edited->definition.name.Text()).Text();
            const std::string typed = tokens.Expand(NameText(state)).Text();
            const std::string name = NextVersionName(current, typed);
            edited->definition.name = name.c_str();
            Phrase* target = state.sourcePhrase;
            // Held to the end of this block, so the render thread does not meet the phrase between
            // its new notes, its new length and the track's update.
            Track::EditLock hold(*state.sourceTrack);
            target->SetDefinition(edited->definition);
            // The target's flattened notes must match its new definition. Both are then rid of
            // their mark flags, so the edit marks do not stay in the composition.
            target->flattened.Copy(target->definition);
            target->flattened.TakeMarkFlags();
            target->definition.TakeMarkFlags();
            if (state.sourceTrack->GetKind() == Track::kDrumTrack)
                target->SetTranspose(0, 2);
            target->SetLength(edited->definition.length);
            state.sourceTrack->InvalidateAll(true);
            state.sourceTrack->Update();
        }
    }
    // The locks ended with the block above, so the alert does not hold up painting while it is
    // open.
    if (refusal != nullptr) {
        if (state.alert)
            state.alert(refusal);
        return false;
    }
    // The track is refreshed before the history step is recorded and the composition shown. Each
    // link is optional and passed over when not set.
    if (state.trackChanged)
        state.trackChanged(state.sourceTrack);
    if (state.recordStep)
        state.recordStep("Phrase edited");
    if (state.showComposition)
        state.showComposition();
    return true;
}

// Lets the tab's other sources add a step, since PushUndo itself is local to this one.
void PushUndoStep(PhraseEditorPanelState& state, const PhraseDefinition& definition) {
    PushUndo(state, definition);
}

// Step 0 is the oldest, so there is nothing to go back to below index 1. Only the definition is
// restored; the source and library fields, and with them the target of Apply, stay as they are.
bool Undo(PhraseEditorPanelState& state) {
    if (state.undoIndex < 1 || state.undoIndex >= int32(state.undoSteps.size()))
        return false;
    --state.undoIndex;
    state.editedDefinition.Copy(*state.undoSteps[size_t(state.undoIndex)]);
    LoadDefinition(state);
    return true;
}

// Works while undone steps lie after the current one; the next different edit cuts them off in
// PushUndo.
bool Redo(PhraseEditorPanelState& state) {
    if (state.undoIndex < 0 || state.undoIndex + 1 >= int32(state.undoSteps.size()))
        return false;
    ++state.undoIndex;
    state.editedDefinition.Copy(*state.undoSteps[size_t(state.undoIndex)]);
    LoadDefinition(state);
    return true;
}

// Moves all notes from tick 0 on by one beat and makes the range one beat longer: a phrase shown
// up to 1024 then ends at 1280.
void InsertBeatBeforeFirst(PhraseEditorPanelState& state) {
    PhraseEditorElement* editor = state.phraseEditor;
    Phrase* phrase = state.editedPhrase.get();
    if (editor == nullptr || phrase == nullptr)
        return;
    phrase->flattened.ShiftNotesFrom(0, kTicksPerBeat);
    editor->SetEditedPhraseLength(editor->VisibleEnd() + kTicksPerBeat, true, true);
    // Taken from the phrase before PhraseChanged, which renders only up to this length; with the
    // old one the added beat would be left out.
    state.editedDefinition.length = phrase->Length();
    ShowLength(state, editor->VisibleEnd());
    PhraseChanged(state);
}

// The reverse of InsertBeatBeforeFirst. It needs more than one beat on show, so 256 ticks are
// refused and 512 become 256, and the phrase cannot shrink to nothing.
void RemoveFirstBeat(PhraseEditorPanelState& state) {
    PhraseEditorElement* editor = state.phraseEditor;
    Phrase* phrase = state.editedPhrase.get();
    if (editor == nullptr || phrase == nullptr || editor->VisibleEnd() < kTicksPerBeat + 1)
        return;
    phrase->flattened.ShiftNotesFrom(0, -kTicksPerBeat);
    editor->SetEditedPhraseLength(editor->VisibleEnd() - kTicksPerBeat, true, true);
    state.editedDefinition.length = phrase->Length();
    ShowLength(state, editor->VisibleEnd());
    PhraseChanged(state);
}

} // namespace PhraseEditorPanel
