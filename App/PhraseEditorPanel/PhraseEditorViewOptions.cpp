// The Phrase Editor tab's settings row: the snap and grid selectors and the view-options menu.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"

#include <algorithm>
#include <iterator>

namespace {

struct Choice {
    const char* text;
    int32 value;
};

// A quarter note is 256 ticks here, and each halving of the note halves the number. Triplet
// lengths are two thirds of the straight ones with the fraction dropped: 256 * 2 / 3 gives 170,
// 128 gives 85 and 64 gives 42. "Off" is one tick, the least length SetSnap keeps.
constexpr Choice kSnaps[] = {
    {"1/4", 256},        {"1/8", 128},         {"1/16", 64}, {"1/32", 32},  {"1/64", 16},
    {"1/128", 8},        {"1/256", 4},         {"1/512", 2}, {"1/1024", 1}, {"Triplet", 170},
    {"1/8 Triplet", 85}, {"1/16 Triplet", 42}, {"Off", 1},
};

// Zero is not a length but the choice to follow the snap. SetSnap tests for it, and SetGrid lets
// it through where SetSnap would raise it to 1.
constexpr Choice kGrids[] = {
    {"1/4", 256}, {"1/8", 128},     {"1/16", 64},        {"1/32", 32},         {"1/64", 16},
    {"1/128", 8}, {"Triplet", 170}, {"1/8 Triplet", 85}, {"1/16 Triplet", 42}, {"(Snap)", 0},
};

// One row of a group that behaves like radio items. The code finds the menu item; the mode is what
// the state holds, the editor is given and the settings store.
struct Coloring {
    const char* text;
    uint32 code;
    uint32 mode;
};

constexpr Coloring kColorings[] = {
    {"Do Not Use Shading For Notes", FourCC("ColN"), 11},
    {"Color Notes By Velocity", FourCC("Col0"), 139},
    {"Color Notes By Note Kind (Chord/Scale/Bass/Absolute)", FourCC("Col1"), 12},
    {"Color Notes By Note Kind + Accent", FourCC("Col2"), 140},
    {"Color Notes By Rendered Note Kind (Chord/Scale/Out-of-scale)", FourCC("Col3"), 13},
    {"Color Notes By Rendered Note Kind + Velocity", FourCC("Col4"), 141},
};

// Carries its state field as a member pointer, so building the menu and flipping a value need no
// case per option. A new toggle takes a row in kToggles and a line in ApplyViewOptions to reach
// the editor.
struct Toggle {
    const char* text;
    uint32 code;
    const char* key;
    uint32 PhraseEditorPanelState::*field;
};

constexpr Toggle kToggles[] = {
    {"Show Note Parameters", FourCC("NoPa"), "pe_show_parameters",
     &PhraseEditorPanelState::showNoteParameters},
    {"Automatically Extend Phrase", FourCC("Exte"), "pe_auto_extend_phrase",
     &PhraseEditorPanelState::autoExtendPhrase},
    {"Show All Note Names On Keyboard", FourCC("AllN"), "pe_show_all_keyboard_notes",
     &PhraseEditorPanelState::showAllNoteNames},
    {"Shade Chord Notes", FourCC("ShCh"), "pe_shade_chord_notes", &PhraseEditorPanelState::shadeChordNotes},
    {"Shade Scale Notes Instead Of Black Keys", FourCC("ShSc"), "pe_shade_scale_notes",
     &PhraseEditorPanelState::shadeScaleNotes},
};

// ChooseViewOption tests these two codes before it walks the tables, so they must differ from the
// codes used there.
constexpr uint32 kRemoveFirstBeat = FourCC("Rem1");
constexpr uint32 kInsertBeat = FourCC("Add1");

// The start value is set before the caller attaches its change function, so filling the selector
// cannot run SetSnap or SetGrid.
UIMenuSelector2* Selector(const Choice* choices, size_t count, int32 value) {
    auto* selector =
        new UIMenuSelector2(nullptr, nullptr, nullptr, PhraseEditorPanel::kSelectorFlags, nullptr);
    for (size_t i = 0; i < count; ++i)
        selector->AddItem(choices[i].text, choices[i].value);
    selector->SetValue(value);
    selector->SetSizeLimits(90, 90, 10, 30, UIView::kWeightFixed, 0.5f);
    return selector;
}

void Repaint(PhraseEditorPanelState& state) {
    if (state.phraseEditor != nullptr) {
        state.phraseEditor->ResetLayout();
        state.phraseEditor->Invalidate(0);
    }
}

// Without a storeSetting function the change still holds in memory but is not handed on to be
// kept.
void Store(PhraseEditorPanelState& state, const char* key, int32 value) {
    if (state.storeSetting)
        state.storeSetting(key, value);
}

} // namespace

namespace PhraseEditorPanel {

UIMenuSelector2* MakeSnapSelector(PhraseEditorPanelState& state) {
    state.snapSelector = Selector(kSnaps, std::size(kSnaps), PianoRollSettings::Get().phraseEditorSnap);
    state.snapSelector->SetHelpText("Snap setting in the editor in beats (quarter notes).");
    // The function keeps a reference to the state, so the state has to outlive the selector. The
    // grid selector and the options popup depend on it in the same way.
    state.snapSelector->changeFunctionObject = [&state](UIMenuSelector2* selector) {
        SetSnap(state, selector->Value());
    };
    return state.snapSelector;
}

UIMenuSelector2* MakeGridSelector(PhraseEditorPanelState& state) {
    state.gridSelector = Selector(kGrids, std::size(kGrids), PianoRollSettings::Get().phraseEditorGrid);
    state.gridSelector->SetHelpText("Grid setting in the editor in beats (quarter notes).");
    state.gridSelector->changeFunctionObject = [&state](UIMenuSelector2* selector) {
        SetGrid(state, selector->Value());
    };
    return state.gridSelector;
}

// Values below 1 become 1, and the number stored is the one read back from the settings: 0 comes
// in, 1 is kept and 1 is stored. With a grid of its own, say 64, a new snap asks for no repaint.
void SetSnap(PhraseEditorPanelState& state, int32 ticks) {
    PianoRollSettings::Get().phraseEditorSnap = ticks < 1 ? 1 : ticks;
    Store(state, "pesnap", PianoRollSettings::Get().phraseEditorSnap);
    // A grid that follows the snap moves with it.
    if (PianoRollSettings::Get().phraseEditorGrid == 0)
        Repaint(state);
}

// Negative values become 0, which means following the snap. The repaint is unconditional because
// the grid itself has changed.
void SetGrid(PhraseEditorPanelState& state, int32 ticks) {
    PianoRollSettings::Get().phraseEditorGrid = ticks < 0 ? 0 : ticks;
    Store(state, "pegrid", PianoRollSettings::Get().phraseEditorGrid);
    Repaint(state);
}

// The marks show the state at the moment of building. Later changes are marked by
// ChooseViewOption, which reaches the items through state.viewOptionsPopup, so the field is
// recorded there before it is returned.
UIPopupField* MakeViewOptionsPopup(PhraseEditorPanelState& state) {
    auto* menu = new UIMenu();
    for (const Coloring& coloring : kColorings)
        menu->AddItem((new UIMenuItem(coloring.text, coloring.code, 0, 0))
                          ->SetMarked(state.noteColoring == coloring.mode));
    menu->AddSeparator();
    for (const Toggle& toggle : kToggles)
        menu->AddItem((new UIMenuItem(toggle.text, toggle.code, 0, 0))->SetMarked(state.*toggle.field != 0));
    menu->AddSeparator();
    menu->AddItem(new UIMenuItem("Remove First Beat", kRemoveFirstBeat, 0, 0));
    menu->AddItem(new UIMenuItem("Insert One Beat Before First", kInsertBeat, 0, 0));
    auto* field = new UIPopupField(CxRect(0, 0, 70, 20), "PEviewoptions", nullptr, UIPopupField::kSelectText,
                                   0, menu, 0x20000, nullptr);
    field->SetSizeLimits(70, 570, 10, 50, UIView::kWeightFixed, 0.5f);
    field->SetHelpText("View options and actions for inserting/removing the first beat.");
    field->selectionFunctionObject = [&state](UIPopupField*, UIMenuItem* item) {
        if (item != nullptr && item->Message() != nullptr)
            ChooseViewOption(state, item->Message()->what);
    };
    state.viewOptionsPopup = field;
    return field;
}

// Hands over the whole view state rather than the one option that changed, so a single call also
// brings a newly set editor into line with the state.
void ApplyViewOptions(PhraseEditorPanelState& state) {
    PhraseEditorElement* editor = state.phraseEditor;
    if (editor == nullptr)
        return;
    editor->SetNoteColorMode(state.noteColoring);
    editor->SetShowNoteLabels(uint8(state.showNoteParameters != 0 ? 1 : 0));
    editor->SetGrowPhraseWithNotes(state.autoExtendPhrase);
    editor->SetLabelAllRows(state.showAllNoteNames);
    editor->SetChordShading(state.shadeChordNotes);
    editor->SetScaleShadingMode(state.shadeScaleNotes);
}

// Returns true once the phrase has been placed. The order of the tests matters: the editor is
// checked before its frame is read, and the pointer from the message before it is dereferenced.
// Committing and syncing run after a successful placement only.
bool DropPhrase(PhraseEditorPanelState& state, const CxMessage* message, CxPoint point) {
    PhraseEditorElement* editor = state.phraseEditor;
    void* dropped = nullptr;
    if (editor == nullptr || message == nullptr || !editor->IsShownThroughParents() ||
        !editor->Frame().Contains(point) || message->FindPointer("phrase", &dropped) != kCxOk ||
        dropped == nullptr)
        return false;
    const int32 snap = editor->EffectiveSnap(0);
    // A point left of the first tick counts as tick 0, so no negative time reaches the snapping.
    const int32 tick = SnapTimeRound(std::max(0, editor->TickAtX(point.x, 1, true)), snap);
    if (!editor->PlaceDropIntoEditedPhrase(*static_cast<const PhraseDefinition*>(dropped), tick))
        return false;
    editor->CommitDropIntoEditedPhrase();
    PhraseChanged(state);
    SyncAfterEdit(state);
    return true;
}

// The two beat actions return early, as they alter the phrase and not the view state. Colorings
// and toggles fall through to the common end, where the editor receives the new state and is
// redrawn.
void ChooseViewOption(PhraseEditorPanelState& state, uint32 code) {
    UIMenu* menu = state.viewOptionsPopup != nullptr ? state.viewOptionsPopup->Menu() : nullptr;
    auto mark = [menu](uint32 itemCode, bool on) {
        if (UIMenuItem* item = menu != nullptr ? menu->FindItemByWhat(itemCode) : nullptr)
            item->SetMarked(on);
    };
    if (code == kRemoveFirstBeat) {
        // A phrase of at most one beat keeps its beat and nothing is redrawn.
        if (state.phraseEditor != nullptr && state.phraseEditor->VisibleEnd() < 257)
            return;
        RemoveFirstBeat(state);
        Repaint(state);
        return;
    }
    if (code == kInsertBeat) {
        InsertBeatBeforeFirst(state);
        Repaint(state);
        return;
    }
    for (const Coloring& coloring : kColorings) {
        if (coloring.code != code)
            continue;
        state.noteColoring = coloring.mode;
        Store(state, "pe_color_notes", int32(coloring.mode));
        // Every item of the group is marked anew, which clears the old mark without having to know
        // which one it was.
        for (const Coloring& other : kColorings)
            mark(other.code, other.code == code);
    }
    for (const Toggle& toggle : kToggles) {
        if (toggle.code != code)
            continue;
        // Any nonzero value counts as on, so 1 or 5 turns into 0, and 0 turns into 1.
        state.*toggle.field = state.*toggle.field != 0 ? 0 : 1;
        Store(state, toggle.key, int32(state.*toggle.field));
        mark(toggle.code, state.*toggle.field != 0);
    }
    ApplyViewOptions(state);
    Repaint(state);
}

} // namespace PhraseEditorPanel
