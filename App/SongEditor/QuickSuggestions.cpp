// The Quick Suggestions pop-up over a master-track chord section: the chords the composition's rule set
// allows after the previous chord, borrowed chords, substitutions and passing chords. A click on one
// replaces the section's chord at once and the pop-up stays open; the rows that depend on the chord are
// rebuilt. Beside it opens the small chord entry menu that switches to another way of entering chords.
#include "App/SongEditor/QuickSuggestions.h"

#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/PopupFrame.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/ChordProgression/ChordSuggestion.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Modal, closed by a press outside that then goes on to what lies below, raised on a press, upper band.
constexpr uint32 kPopupLayerFlags = 0x594;
constexpr uint32 kMenuLayerFlags = 0x794;
constexpr uint32 kRuleButtonStyle = 0x1407;
constexpr uint32 kRowButtonStyle = 0x407;
constexpr uint32 kOptionsIconRole = 0xF30000;
constexpr float kHeaderAlignment = 0.85f;
constexpr int32 kRomanNotation = 1;
constexpr int32 kNameOptions = 15;
constexpr float kMenuButtonSize = 40;
// The kOption numbers index context->options, where 0 means off. The options menu flips them, and
// ShowQuickSuggestions hides the sections whose option is 0.
constexpr int32 kOptionBorrowed = 2;
constexpr int32 kOptionSubstitutions = 3;
constexpr int32 kOptionPassing = 6;
constexpr int32 kOptionScaleChords = 4;
constexpr int32 kOptionChordBuilder = 5;
constexpr int32 kOptionVoicingEditor = 8;
constexpr int32 kOptionQuietWithSelector = 9;
constexpr uint32 kOpenInspector = FourCC("open");
constexpr uint32 kFlashRuleSet = FourCC("HLcr");
constexpr uint32 kFlashScale = FourCC("HLsc");

UITextView* Text(const char* text, bool bold) {
    return PopupFrame::Text(text, bold);
}

UIControl* Link(const char* text, UIControl::Function action) {
    return PopupFrame::Link(text, std::move(action));
}

UIView* Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, 0, 0);
    row->SetSpacing(4);
    return row;
}

// The options button of the header: which sections the pop-up shows (at once in the open one and in the
// next ones) and whether it opens while the chord selector is shown.
UIView* QuickSuggestionsOptions(SongEditorContext* context) {
    struct Entry {
        const char* label;
        int32 option;
    };
    // The last entry below a separator, as the menu shows it (-1 for the separator).
    static constexpr Entry kEntries[] = {
        {"Show Borrowed Chords", kOptionBorrowed},
        {"Show Chord Substitutions", kOptionSubstitutions},
        {"Show Passing Chords", kOptionPassing},
        {"Show Chords On Scale", kOptionScaleChords},
        {"Show Chord Builder", kOptionChordBuilder},
        {"Show Chord Voicing Editor", kOptionVoicingEditor},
        {nullptr, -1},
        {"Do Not Show Quick Suggestions When Chord Selector Is Open", kOptionQuietWithSelector}};
    auto* menu = new UIMenu();
    for (const Entry& entry : kEntries) {
        if (entry.label == nullptr) {
            menu->AddSeparator();
            continue;
        }
        auto* item = new UIMenuItem(entry.label, uint32(0), 0, 0);
        item->SetMarked(context->Option(entry.option) != 0);
        menu->AddItem(item);
    }
    auto* field = new UIPopupField(CxRect(0, 0, 20, 20), "quickoptions", nullptr, "", 0, menu, 0, nullptr);
    field->SetHelpText("Configure what is displayed in the Quick Suggestions pop-up");
    // The options icon is the face: a text label in a 24-pixel field showed cut.
    field->SetFaceStyle(UIControl::kFaceImageButton);
    field->SetIcon(FourCC("gear"), kOptionsIconRole, 16);
    field->SetSizeLimits(24, 24, 20, 20, UIView::kWeightFixed, 0.5f);
    // The chosen item's position in the menu serves as its position in kEntries, so menu and
    // table, the separator included, must keep the same order. The range check and the test for a
    // negative option drop a choice that matches no option.
    field->selectionFunctionObject = [context](UIPopupField* chosenIn, UIMenuItem* chosen) {
        const int32 index = chosenIn->Menu() != nullptr ? chosenIn->Menu()->IndexOf(chosen) : -1;
        if (index < 0 || index >= int32(std::size(kEntries)) || kEntries[index].option < 0)
            return;
        // The choice arrives on the mouse worker once the menu is closed; the window paints the sections.
        UIViewLock views(chosenIn->Window(), UIViewLock::kWait, true);
        // Without the views neither the option nor the mark is changed, so the two cannot drift
        // apart.
        if (!views.Held())
            return;
        const int32 option = kEntries[index].option;
        const int32 value = context->Option(option) != 0 ? 0 : 1;
        context->options[option] = value;
        chosen->SetMarked(value != 0);
        // The open pop-up's section shows or hides at once, nothing rebuilt.
        QuickSuggestionsData* open = context->quickSuggestionsData.get();
        // Stays null when no pop-up data exists or when the option has no section, as with
        // kOptionQuietWithSelector; the new value is then simply kept for the next opening.
        UIView* section = nullptr;
        if (open != nullptr)
            section = option == kOptionBorrowed        ? open->borrowedSection
                      : option == kOptionSubstitutions ? open->substitutionsSection
                      : option == kOptionPassing       ? open->passingSection
                      : option == kOptionScaleChords   ? open->scaleChordsSection
                      : option == kOptionChordBuilder  ? open->chordBuilderSection
                      : option == kOptionVoicingEditor ? open->voicingSection
                                                       : nullptr;
        if (section == nullptr)
            return;
        if (value != 0 && section->IsHiddenSelf())
            section->Show();
        else if (value == 0 && !section->IsHiddenSelf())
            section->Hide();
        section->RequestRelayout(0, CxPoint(0, 0));
    };
    return field;
}

// A section of the lower part: a header row of texts and a body row, hidden views taking no room.
UIView* Section(std::initializer_list<UIView*> header, UIView* body) {
    // The header views and the body become children of the new section; callers keep plain
    // pointers to some of them for later refills and do not delete them.
    auto* section = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    section->SetFlags(section->Flags() | UIView::kFlagHiddenTakesNoRoom);
    auto* head = Row(nullptr);
    bool first = true;
    for (UIView* item : header) {
        if (!first)
            item->SetSizeLimits(-1, -1, -1, -1, -4, kHeaderAlignment);
        first = false;
        head->AddChild(item);
    }
    section->AddChildren(head, body);
    return section;
}

// Takes the chord by value, so formatting works on a copy, and turns the result into a string
// while that copy still exists. A null name gives an empty string.
std::string RomanName(Chord chord, const Scale* scale) {
    const char* name = chord.FormatName(kRomanNotation, scale, true, false, nullptr, false, false, nullptr);
    return name != nullptr ? name : "";
}

// Drops the buttons that lie under the subtree from the list and reports them to the services. It
// has to run while those views still exist, because both the subtree test and forget use the
// button pointers.
void RemoveButtonsIn(std::vector<UIView*>& buttons, UIView* subtree) {
    ChordButtonServices& services = ChordButtonServices::Get();
    std::erase_if(buttons, [&](UIView* button) {
        if (!subtree->IsInSubtree(button))
            return false;
        if (services.forget)
            services.forget(button);
        return true;
    });
}

// Marks the view and those above it for new sizes, so that the next layout sees a rebuilt row.
void RequestSizesUpTo(UIView* view) {
    for (UIView* each = view; each != nullptr; each = each->Parent())
        each->RequestRelayout();
}

} // namespace

namespace QuickSuggestions {

// Turns a suggestion's text into the chord its button carries. The Roman name is taken from the
// chord as parsed, before FromScaleDegrees may rewrite it; that conversion runs only when the low
// four bits of the notation are 0 and a scale is known. Null text is parsed as empty.
Chord Prepare(const char* text, const Scale* scale, int32 notation, std::string* romanName) {
    Chord chord;
    chord.Parse(text != nullptr ? text : "");
    if (romanName != nullptr)
        *romanName = RomanName(chord, scale);
    if ((notation & 0xF) == 0 && scale != nullptr)
        chord.FromScaleDegrees(scale, false);
    return chord;
}

std::string RuleName(const Chord& chord, const Scale* scale) {
    return RomanName(chord, scale);
}

// Looks for a name the rule set has rules from, shortening the chord by its last note until one
// fits. A five-note chord is tried whole, then as the library chord of its first four notes, then
// of its first three; with three notes left and still no rule the result is false with kNoRule. On
// failure the name holds the last one tried.
bool UsableRuleName(const ChordProgressionRule& set, const Chord& chord, const Scale* scale,
                    std::string* name, const char** message) {
    *message = nullptr;
    Chord copy = chord;
    *name = RomanName(copy, scale);
    while (!set.HasRulesFrom(name->c_str(), false)) {
        if (copy.UsedNoteCount() < 4) {
            *message = kNoRule;
            return false;
        }
        const ChordLibrary* library = ChordLibrary::Current();
        // Without a current library no smaller chord can be found, so a chord of four or more
        // notes without rules ends with kNoRuleForChord.
        const Chord* smaller =
            library != nullptr ? library->FindByIntervals(copy.notes, copy.UsedNoteCount() - 1) : nullptr;
        if (smaller == nullptr) {
            *message = kNoRuleForChord;
            return false;
        }
        // The library chord supplies the notes; base, alteration and degree are carried over, so
        // that the next Roman name is not built from the library entry's own values.
        Chord named = *smaller;
        named.base = copy.base;
        named.basealter = copy.basealter;
        named.degree = copy.degree;
        copy = named;
        *name = RomanName(copy, scale);
    }
    return true;
}

// Without a previous chord, meaning no notes or an empty name, the set's start rules are returned.
// Otherwise the previous chord is named by UsableRuleName, whose message goes on to the caller
// with an empty result.
std::vector<const cprule*> RulesAfter(const ChordProgressionRule& set, const Chord& previous,
                                      const Scale* scale, const char** message) {
    *message = nullptr;
    CxList found;
    if (previous.UsedNoteCount() < 1 || previous.name[0] == 0) {
        set.CollectStartRules(found, true);
    } else {
        std::string name;
        if (!UsableRuleName(set, previous, scale, &name, message))
            return {};
        set.FindRulesFrom(name.c_str(), found, true);
    }
    std::vector<const cprule*> rules;
    for (int32 i = 0; i < found.CountItems(); ++i)
        rules.push_back(static_cast<const cprule*>(found.ItemAt(i)));
    return rules;
}

} // namespace QuickSuggestions

using namespace QuickSuggestions;

// One table shared by all callers, created on first use. Its entries may be empty functions, which
// is why the code here tests an entry before calling it or asks Available first.
ChordButtonServices& ChordButtonServices::Get() {
    static ChordButtonServices services;
    return services;
}

void SongEditorContext::QuickSuggestionsClosed(UILayer* layer) {
    // A late close of an earlier layer must not clear what a newer pop-up has put into the
    // context, so only the current layer is cleaned up after.
    if (chordPopupLayer != layer)
        return;
    chordPopupLayer = nullptr;
    if (ChordButtonServices::Get().end)
        ChordButtonServices::Get().end();
    quickSuggestionButtons.clear();
    // The data block itself stays until the next opening replaces it; only its views are
    // forgotten, and only when its panel is the one in this layer.
    if (quickSuggestionsData != nullptr && quickSuggestionsData->panel == layer->view)
        quickSuggestionsData->ForgetViews();
}

SongEditorContext* SongEditor::EditorContext() const {
    return dynamic_cast<SongEditorContext*>(Target());
}

// chordEntryMode decides what opens. Modes 0 and 1 both lead to Quick Suggestions, and
// ShowQuickSuggestions sets the mode to 1 once it has opened; a mode outside the list opens
// nothing.
void SongEditor::OpenChordPopup(SongFragment* section, CxRect rect) {
    switch (chordEntryMode) {
    case 0:
    case 1:
        ShowQuickSuggestions(section, rect);
        break;
    case 2:
        OpenChordTextEntry(section, rect);
        break;
    case kMidiKeyboardChords:
        OpenMidiChordEntry(section, rect);
        break;
    case kCircleOfFifths:
        OpenCircleOfFifths(section, rect);
        break;
    default:
        break;
    }
}

void SongEditor::ReopenChordPopup(SongFragment* section, CxRect rect) {
    // The same pop-ups as a press on the section opens; any other mode opens nothing.
    if (chordEntryMode >= 0 && chordEntryMode <= kCircleOfFifths)
        OpenChordPopup(section, rect);
}

void SongEditor::CloseChordPopup() {
    // The layers' close callbacks run as they close.
    CloseChordPopups();
}

// Moves an open chord pop-up to another section by closing it and opening the current mode's
// pop-up there; when none is open, nothing happens. CloseChordPopups takes the view lock again
// while it is held here, so the lock has to allow nesting on one thread.
void SongEditor::FollowChordPopup(SongFragment* section) {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    // Handled on the window's looper: the pop-ups, the entry they edit and the blocks they point at are
    // changed under the views, as painting reads them.
    const UIViewLock views(window);
    if (context == nullptr || !views.Held() || context->chordPopupLayer == nullptr ||
        !SectionStillShown(section))
        return;
    const CxRect box = SectionBlockRect(section);
    // Tested before the close, so a box turned inside out leaves the open pop-up where it is.
    if (box.right < box.left || box.bottom < box.top)
        return;
    CloseChordPopup();
    ReopenChordPopup(section, box);
    Invalidate(0);
}

// Creates one suggestion button through the services, or returns null, on which the callers stop
// filling their row. The click carries the section and the kind; the chord is read back from the
// clicked button by ApplySuggestion, which also checks that the section is still shown.
UIView* SongEditor::SuggestionButton(const char* text, uint32 style, SongFragment* section, ApplyKind kind,
                                     std::string* romanName) {
    ChordButtonServices& services = ChordButtonServices::Get();
    if (!services.Available())
        return nullptr;
    const Scale* scale = section->GetScale();
    const Chord chord = Prepare(text, scale, section->GetChordNotation(), romanName);
    UIView* button = services.create(
        chord, style, [this, section, kind](UIView* clicked) { ApplySuggestion(section, clicked, kind); });
    if (button != nullptr)
        button->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
    return button;
}

// Replaces the row's contents with a column for each suggestion, button above label, or with the
// empty text when the list is empty. It returns early without the context's quickSuggestionsData,
// so that block has to be in place before the first fill.
void SongEditor::FillSuggestionRow(SongFragment* section, UIView* row, ChordSuggestionList& list,
                                   ApplyKind kind, const char* emptyText) {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    if (context == nullptr || row == nullptr || context->quickSuggestionsData == nullptr)
        return;
    // Without a window the row is filled unlocked; with one, a refused lock leaves the row as it
    // was.
    const bool locked = window != nullptr && window->LockViews();
    if (window != nullptr && !locked)
        return;
    // Done before the columns are deleted, because the list still points at their buttons.
    RemoveButtonsIn(context->quickSuggestionButtons, row);
    // The clicked button may be in one of the columns while its own click runs: the window keeps that
    // column until the click has ended.
    while (row->CountChildren() > 0)
        if (row->DeleteChild(row->ChildAt(0)) != 0)
            break;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const ChordSuggestion* record = list.ItemAt(i);
        UIView* button = SuggestionButton(record->chord.Text(), kRowButtonStyle, section, kind, nullptr);
        if (button == nullptr)
            break;
        button->SetHelpText(record->description.Text());
        if (ChordButtonServices& services = ChordButtonServices::Get(); services.setWeight)
            services.setWeight(button, record->weight);
        auto* column = new UIView(UIView::kKindColumn, nullptr, 0, 0);
        UITextView* label = Text(record->label.Text(), false);
        label->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
        column->AddChildren(button, label);
        row->AddChild(column);
        context->quickSuggestionButtons.push_back(button);
    }
    if (list.CountItems() == 0 && emptyText != nullptr) {
        UITextView* text = Text(emptyText, false);
        text->SetSizeLimits(-1, -1, -1, -1, -4, 0.5f);
        row->AddChild(text);
    }
    RequestSizesUpTo(row);
    if (locked)
        window->UnlockViews();
}

// The list owns its suggestions and frees them when it goes out of scope, after the row has been
// filled from them. Passing no empty text leaves the row blank when nothing is found.
void SongEditor::FillBorrowedChords(SongFragment* section, UIView* row) {
    ChordSuggestionList list;
    list.ownsItems = true;
    SuggestBorrowedChords(section->chord, section->GetScale(), list);
    FillSuggestionRow(section, row, list, ApplyKind::kBorrowed, nullptr);
}

// Unlike the borrowed row, this one shows kNoneFound for an empty list, and its kind makes a click
// rebuild both rows.
void SongEditor::FillChordSubstitutions(SongFragment* section, UIView* row) {
    ChordSuggestionList list;
    list.ownsItems = true;
    SuggestFamilySubstitutions(section->chord, section->GetScale(), list);
    FillSuggestionRow(section, row, list, ApplyKind::kList, kNoneFound);
}

// Suggests chords that lead from the section before to the one after. For a section at 960 with
// length 480 the song is asked at 959 and at 1440; a section at 0 has no previous neighbour.
void SongEditor::FillPassingChords(SongFragment* section, UIView* row) {
    SongFragment* before = section->position > 0 ? song->FragmentAt(section->position - 1, -1) : nullptr;
    SongFragment* after = song->FragmentAt(section->position + section->length, -1);
    // The lookup may return the section itself, which does not count as its own neighbour.
    if (before == section)
        before = nullptr;
    if (after == section)
        after = nullptr;
    ChordSuggestionList list;
    list.ownsItems = true;
    // A missing next section is reported before a missing previous one; either leaves the list
    // empty, so that the text shows in the row.
    const char* empty = after == nullptr ? kNoNext : (before == nullptr ? kNoPrevious : kNoneFound);
    if (before != nullptr && after != nullptr)
        SuggestApproachChords(before->GetChord(), *after->GetChord(), section->GetScale(), list);
    FillSuggestionRow(section, row, list, ApplyKind::kList, empty);
}

// Writes the clicked button's chord into the section, refreshes the dependent rows of the open
// pop-up, then repaints, announces the change and records a step. When the pop-up no longer shows
// this section, the chord still changes and only the refresh of the rows is left out.
void SongEditor::ApplySuggestion(SongFragment* section, UIView* button, ApplyKind kind) {
    SongEditorContext* context = EditorContext();
    // Read only until the chord has been changed, because the refill further down deletes rows
    // that may hold the clicked button.
    const Chord* clicked =
        ChordButtonServices::Get().chordOf ? ChordButtonServices::Get().chordOf(button) : nullptr;
    if (context == nullptr || clicked == nullptr || !SectionStillShown(section))
        return;
    QuickSuggestionsData* data = context->quickSuggestionsData.get();
    UIWindow* window = Window();
    {
        SongEditHold hold(window, song);
        // Asked again under the hold, because the section may have gone while waiting for it.
        if (!hold.Held() || !SectionStillShown(section))
            return;
        section->chord.ChangeChord(*clicked, true);
        song->InvalidateRange(0, kWholeSong, true);
    }
    if (data != nullptr && data->panel != nullptr && data->section == section && window != nullptr &&
        window->LockViews()) {
        // Drawing stays off while the rows are emptied and refilled, so that no half-built state
        // is painted; it is turned on again once the layer has its new size.
        window->EnableDrawing(false);
        // The rows that follow the chord; the rule row and the passing chords keep what they showed.
        if (kind != ApplyKind::kBorrowed) {
            // Skipped for a borrowed chord, so that its row keeps offering the chords borrowed for
            // the chord that was there before.
            FillBorrowedChords(section, data->borrowedRow);
            FillChordSubstitutions(section, data->substitutionsRow);
            UpdateSlashButtons(section);
        }
        if (data->chordBuilderBody != nullptr)
            BuildChordBuilder(section, data->chordBuilderBody, false);
        RebuildVoicingEditor(section, data->voicingEditorView);
        FitQuickSuggestions();
        window->EnableDrawing(true);
        window->UnlockViews();
    }
    Refresh();
    context->RaiseEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
    // Naming caches the name in the chord: a copy is named, since the window thread paints the section's.
    Chord named(section->chord);
    const char* name = named.NameText(kNameOptions, section->GetScale());
    const std::string step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    context->RecordStep(step.c_str());
}

// Resizes the layer to the panel's new preferred size. It takes no lock itself; ApplySuggestion
// calls it with the views locked and drawing off. Without a panel, or with a layer that the window
// no longer has, it does nothing.
void SongEditor::FitQuickSuggestions() {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    if (context == nullptr || window == nullptr || context->quickSuggestionsData == nullptr)
        return;
    UIView* panel = context->quickSuggestionsData->panel;
    UILayer* layer = context->chordPopupLayer;
    if (panel == nullptr || layer == nullptr || !window->HasLayer(layer))
        return;
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    window->ResizeLayer(layer, width, height);
}

// Fills the data block and returns a column whose children the caller moves into the panel.
// Without a rule set the column holds only a link to choose one, and with a set that cannot be
// loaded only a message. Otherwise it gets the header, the rule row, the link to more suggestions
// and the six lower sections. The first two cases return before the rows are made, so the caller
// tests borrowedRow before filling.
UIView* SongEditor::BuildQuickSuggestionsContent(QuickSuggestionsData& data, SongFragment* section) {
    SongEditorContext* context = EditorContext();
    auto* content = new UIView(UIView::kKindColumn, nullptr, 0, 0);
    content->SetSpacing(4);
    CxString ruleSetName;
    SongFragment* ruleSource = nullptr;
    section->GetRuleSetName(ruleSetName, &ruleSource);
    // Kept in the view's coordinates and converted at the click, so the inspector opens at the
    // section even if the view has scrolled meanwhile. Links that use windowAnchor keep the point
    // of the opening instead.
    const CxPoint boxCorner = data.anchor;
    if (section->song == nullptr || ruleSetName.Length() == 0) {
        SongFragment* root = song->GetRoot();
        const CxPoint popupAnchor = data.windowAnchor;
        content->AddChild(Link(kNoRuleSet, [this, root, popupAnchor](UIControl*) {
            OpenInMasterTrackInspector(root, popupAnchor, kFlashRuleSet);
        }));
        return content;
    }
    data.ruleSetLoaded = LoadRuleSetByName(gChordRulesDB, ruleSetName.Text(), &data.ruleSet) == 0;
    if (!data.ruleSetLoaded) {
        char text[256];
        std::snprintf(text, sizeof text, kRuleSetMissing, ruleSetName.Text());
        UITextView* missing = Text(text, false);
        missing->SetSizeLimits(1, 200, 1, 50, -4, 0.7f);
        missing->FixSizeToPreferred();
        content->AddChild(missing);
        return content;
    }

    // Header: the title and the rule set, whose link opens the fragment that chose it.
    UIView* header = Row(nullptr);
    UIControl* ruleLink = Link(ruleSetName.Text(), [this, ruleSource, boxCorner](UIControl*) {
        OpenInMasterTrackInspector(ruleSource, WindowPointOf(boxCorner), kFlashRuleSet);
    });
    UITextView* based = Text(" based on", false);
    based->SetSizeLimits(-1, -1, -1, -1, -4, kHeaderAlignment);
    ruleLink->SetSizeLimits(-1, -1, -1, -1, -4, kHeaderAlignment);
    auto* stretch = new UIView(UIView::kKindNone, nullptr, 1, 0);
    stretch->SetSizeLimits(1, 6000, 1, 1, 1, 0);
    header->AddChildren(Text(kTitle, true), based, ruleLink, stretch, QuickSuggestionsOptions(context));
    content->AddChild(header);

    // The rule suggestions after the previous chord.
    Chord before;
    // PreviousChords writes into a local chord that is then kept in the data; one without notes
    // makes RulesAfter return the start rules.
    song->PreviousChords(section, nullptr, nullptr, before);
    data.previousChord = before;
    ChordButtonServices& services = ChordButtonServices::Get();
    // The button group is emptied and begun anew before the first SuggestionButton, with the
    // section's chord as it is now.
    context->quickSuggestionButtons.clear();
    if (services.begin)
        services.begin(kButtonsCode, section->chord);
    const Scale* scale = section->GetScale();
    // Roman names are compared rather than chords, so a rule's button is marked when its text
    // gives the same name as the section's chord. Rules that share this name are all marked.
    const std::string current = RomanName(*section->GetChord(), scale);
    UIView* rulesRow = Row("allchords");
    const char* message = nullptr;
    const std::vector<const cprule*> rules = RulesAfter(data.ruleSet, data.previousChord, scale, &message);
    if (message != nullptr)
        rulesRow->AddChild(Text(message, false));
    for (size_t i = 0; i < rules.size() && i < size_t(kMaxRuleButtons); ++i) {
        std::string roman;
        UIView* button = SuggestionButton(rules[i]->to, kRuleButtonStyle, section, ApplyKind::kFull, &roman);
        if (button == nullptr)
            break;
        if (services.setWeight)
            services.setWeight(button, rules[i]->weight);
        if (roman == current && services.setSelected)
            services.setSelected(button, true);
        rulesRow->AddChild(button);
        context->quickSuggestionButtons.push_back(button);
    }
    content->AddChild(rulesRow);
    data.allChordsRow = rulesRow;

    // The larger chord suggestions take over from this pop-up, which closes once the click is done.
    UIView* more = Row(nullptr);
    auto* moreSpacer = new UIView(UIView::kKindNone, nullptr, 1, 0);
    moreSpacer->SetSizeLimits(1, 6000, 1, 1, 1, 0);
    const CxPoint popupAnchor = data.windowAnchor;
    // moreSuggestionsRequest, when set, takes the place of ShowChordSuggestions. The close is left
    // to AfterPresses because this link is itself part of the pop-up that goes away; the deferred
    // call takes the view lock for itself.
    UIControl* moreLink = Link(kMoreSuggestions, [this, section, popupAnchor](UIControl*) {
        if (moreSuggestionsRequest)
            moreSuggestionsRequest(section, popupAnchor);
        else
            ShowChordSuggestions(popupAnchor, section);
        if (UIWindow* own = Window())
            own->AfterPresses([this, own] {
                if (!own->LockViews())
                    return;
                CloseChordPopups();
                own->UnlockViews();
            });
    });
    moreLink->SetName("moresuggestions");
    more->AddChildren(moreSpacer, moreLink);
    content->AddChild(more);

    // The lower sections.
    data.borrowedRow = Row(nullptr);
    UIControl* modesLink = Link("church modes", [this](UIControl* link) {
        // The panel opens at the middle of the link's lower edge, in whole pixels: a link at 100
        // with a width of 41 gives 120.
        const CxRect frame = link->Frame();
        OpenChurchModesPanel(CxPoint(std::floor(frame.left + frame.Width() / 2), frame.bottom));
    });
    data.borrowedSection =
        Section({Text("Borrowed Chords", true), Text(" from ", false), modesLink}, data.borrowedRow);
    data.substitutionsRow = Row(nullptr);
    data.substitutionsSection = Section({Text("Chord Substitutions", true)}, data.substitutionsRow);
    data.passingRow = Row(nullptr);
    data.passingSection = Section(
        {Text("Passing Chords", true), Text(" (between previous and next chord)", false)}, data.passingRow);
    const Scale* sectionScale = section->GetScale();
    Scale named = sectionScale != nullptr ? *sectionScale : Scale();
    SongFragment* scaleSource = nullptr;
    section->GetScale(&scaleSource);
    UIControl* scaleLink = Link(named.ReadableName(), [this, scaleSource, boxCorner](UIControl*) {
        OpenInMasterTrackInspector(scaleSource, WindowPointOf(boxCorner), kFlashScale);
    });
    data.scaleChordsRow = Row("scalechords");
    data.scaleChordsSection =
        Section({Text("Chords", true), Text(" on ", false), scaleLink}, data.scaleChordsRow);
    data.chordBuilderBody = Row("chordbuilder");
    data.chordBuilderSection = Section({Text("Chord Builder", true)}, data.chordBuilderBody);
    // The embedded voicing editor, built whether shown or not, so that the option can show it at once.
    auto* voicingBody = Row("voicingeditor");
    // Built with the rebuilt flag off, so ApplyVoicingToSection stores its choices under the name
    // "Custom". It may be null, and then the section's body stays empty.
    data.voicingEditorView = BuildVoicingEditor(section, false);
    if (data.voicingEditorView != nullptr)
        voicingBody->AddChild(data.voicingEditorView);
    data.voicingSection = Section({Text("Chord Voicing Editor", true)}, voicingBody);
    for (UIView* view : {data.borrowedSection, data.substitutionsSection, data.passingSection,
                         data.scaleChordsSection, data.chordBuilderSection, data.voicingSection})
        content->AddChild(view);
    return content;
}

// Creates the editor through the services, or returns null without that service, a section or a
// chord. The rebuilt flag is bound into the callback, so an editor keeps the same way of storing
// its choices for as long as it lives.
UIView* SongEditor::BuildVoicingEditor(SongFragment* section, bool rebuilt) {
    ChordButtonServices& services = ChordButtonServices::Get();
    if (!services.voicingEditor || section == nullptr)
        return nullptr;
    const Chord* chord = section->GetChord();
    if (chord == nullptr)
        return nullptr;
    UIView* editor =
        services.voicingEditor(*chord, section->GetScale(), [this, section, rebuilt](const CxString& text) {
            ApplyVoicingToSection(section, text, rebuilt);
        });
    if (editor != nullptr)
        editor->SetName("quickvoicing");
    return editor;
}

// Puts a fresh editor in the place of the old one after the chord has changed. The old view has to
// be the one on record and not null; if no new editor can be made, the old one stays.
void SongEditor::RebuildVoicingEditor(SongFragment* section, UIView* old) {
    SongEditorContext* context = EditorContext();
    QuickSuggestionsData* data = context != nullptr ? context->quickSuggestionsData.get() : nullptr;
    UIWindow* window = Window();
    if (data == nullptr || old == nullptr || data->voicingEditorView != old || window == nullptr ||
        !window->LockViews())
        return;
    UIView* fresh = BuildVoicingEditor(section, true);
    if (fresh != nullptr) {
        data->voicingEditorView = fresh;
        if (UIView* parent = old->Parent()) {
            // Taken before the delete, so that the new editor lands at the same position.
            const int32 index = parent->IndexOfChild(old);
            // A press inside the old editor may still be running: the window keeps it until that ends.
            parent->DeleteChild(old);
            parent->AddChild(fresh, index);
            RequestSizesUpTo(parent);
        }
    }
    window->UnlockViews();
}

// Stores a voicing chosen in the editor. The first editor's choice is rendered, renamed and set
// again, while an editor built after a chord change stores the text as it comes. The final render,
// the slash note and the invalidation follow under the same hold; the preview, the repaint and the
// recorded step come after it.
void SongEditor::ApplyVoicingToSection(SongFragment* section, const CxString& voicing, bool rebuilt) {
    SongEditorContext* context = EditorContext();
    if (context == nullptr || !SectionStillShown(section))
        return;
    const Scale* scale = section->GetScale();
    {
        SongEditHold hold(Window(), song);
        if (!hold.Held() || !SectionStillShown(section))
            return;
        section->chord.SetVoicing(voicing);
        if (!rebuilt) {
            // The first editor's choice becomes the section's own voicing.
            section->chord.Render(scale);
            // Read after the render above and set again below, since RenameVoicing works on this
            // local text and not on the chord.
            CxString custom = section->chord.VoicingText();
            RenameVoicing(custom, "Custom");
            section->chord.SetVoicing(custom);
        }
        section->chord.Render(scale);
        // The voicing's lowest note becomes the chord's slash note, as the setting asks.
        section->chord.UpdateSlashNote(scale);
        song->InvalidateChordDependentPhrases(section);
        song->InvalidateRange(0, kWholeSong, true);
    }
    // The slash chords follow the new voicing.
    if (!rebuilt)
        UpdateSlashButtons(section);
    // The preview gets a copy with the voicing as the editor gave it, so that rendering it does
    // not touch the section.
    Chord heard(section->chord);
    heard.SetVoicing(voicing);
    heard.Render(scale);
    ChordButtonServices& services = ChordButtonServices::Get();
    if (services.setPreviewVoicing)
        services.setPreviewVoicing(voicing);
    if (services.preview)
        services.preview(heard, scale);
    Refresh();
    context->RaiseEvent("FragmentDataChanged", nullptr, section, 0, nullptr, false);
    // Naming caches the name in the chord: a copy is named, since the window thread paints the section's.
    Chord named(section->chord);
    const char* name = named.NameText(kNameOptions, scale);
    const std::string step = std::string("Chord changed to '") + (name != nullptr ? name : "") + "'";
    context->RecordStep(step.c_str());
}

// Turns a point of the scrolled view into window coordinates. Only x takes the scroll offset: with
// the frame at (20, 100) and a scroll of 300, the point (500, 40) becomes (220, 140).
CxPoint SongEditor::WindowPointOf(CxPoint viewPoint) const {
    const CxRect frame = Frame();
    return CxPoint(viewPoint.x + frame.left - ScrollOffset().x, viewPoint.y + frame.top);
}

// Asks the "MasterTrack" context to open on a fragment and does nothing when either is missing.
// The context is looked for by way of the editor context's parent, or through Context::Find when
// there is none. A flash code other than 0 is posted second, so that it follows the request to
// open.
void SongEditor::OpenInMasterTrackInspector(SongFragment* fragment, CxPoint windowPoint, uint32 flash,
                                            int32 kind) {
    SongEditorContext* context = EditorContext();
    Context* app = context != nullptr ? context->Parent() : nullptr;
    Context* inspector = app != nullptr ? app->FindByName("MasterTrack") : Context::Find("MasterTrack");
    if (inspector == nullptr || fragment == nullptr)
        return;
    CxMessage open(kOpenInspector);
    open.AddPoint("pos", windowPoint);
    open.AddPointer("fragment", fragment);
    open.AddPointer("window", Window());
    if (kind != 0)
        open.AddInt32("open_kind", kind);
    inspector->PostMessage(&open, true, 0);
    if (flash != 0) {
        CxMessage highlight(flash);
        inspector->PostMessage(&highlight, true, 0);
    }
}

// False when the service is not supplied, so Quick Suggestions then opens whatever the quiet
// option says.
bool SongEditor::ChordSelectorShown() {
    ChordButtonServices& services = ChordButtonServices::Get();
    return services.selectorShown && services.selectorShown();
}

// Opens the pop-up for a section and the entry menu beside it. The steps build on each other: the
// data block goes into the context first, the content is built and moved into the panel,
// switched-off sections are hidden, the rows are filled, and only then is the panel measured and
// opened as a layer.
void SongEditor::ShowQuickSuggestions(SongFragment* section, CxRect rect) {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    // The pop-up's layer and the editor's chord-entry state are the window thread's to paint: they change
    // under its view lock, from the looper as from a press.
    UIViewLock lock(window);
    if (!lock.Held())
        return;
    if (context == nullptr || window == nullptr || !SectionStillShown(section))
        return;
    if (context->Option(kOptionQuietWithSelector) != 0 && ChordSelectorShown()) {
        // With the selector shown and the quiet option on, only the entry menu appears, but the
        // mode still becomes 1 as after a full opening.
        OpenChordEntryMenu(section, rect);
        chordEntryMode = 1;
        hoverBlock = hoverScaleBlock = hoverTempoBlock = hoverSignatureBlock = nullptr;
        window->InvalidateAll();
        return;
    }
    // 0 opens below the section, 1 to its right and other values to its left.
    int32 placement = SongEditorSettings::Get().quickSuggestionPlacement;
    // Two rounds are enough: only a pointer on the left edge can report noRoom, and the second
    // round opens on the left of the box with the pointer on the right edge.
    for (int32 attempt = 0; attempt < 2; ++attempt) {
        CxPoint anchor;
        int32 mode;
        if (placement == 0) {
            anchor = rect.LeftBottom();
            mode = UICalloutView::kSideTop;
        } else if (placement == 1) {
            anchor = rect.RightCenter();
            mode = UICalloutView::kSideLeft;
        } else {
            anchor = rect.LeftCenter();
            mode = UICalloutView::kSideRight;
        }
        anchor = WindowPointOf(anchor);

        auto data = std::make_unique<QuickSuggestionsData>();
        // The data keeps two points: the lower left corner of the box in view coordinates,
        // whatever the placement, and the chosen anchor in window coordinates.
        data->anchor = rect.LeftBottom();
        data->section = section;
        data->windowAnchor = anchor;
        UICalloutView* panel = PopupFrame::Make(mode);
        panel->SetName("quicksuggestions");
        // The edge with the pointer gets 12 more than its plain inset, the pointer's length: 22
        // instead of 10 at the sides and 14 instead of 2 at the top.
        if (mode == UICalloutView::kSideLeft)
            panel->SetInsets(22, 2, 10, 10);
        else if (mode == UICalloutView::kSideTop)
            panel->SetInsets(10, 14, 10, 10);
        else
            panel->SetInsets(10, 2, 22, 10);
        // The previous opening's block goes now: its buttons leave the shared group with it.
        context->quickSuggestionsData = std::move(data);
        QuickSuggestionsData& current = *context->quickSuggestionsData;
        current.panel = panel;
        UIView* content = BuildQuickSuggestionsContent(current, section);
        // The children move into the panel in their order; each removal shifts the rest, so index
        // 0 is always the next one. The emptied holder can then be deleted without them.
        while (content->CountChildren() > 0) {
            UIView* child = content->ChildAt(0);
            content->RemoveChild(child);
            panel->AddChild(child);
        }
        delete content;
        // The sections switched off are hidden once in the panel (a move between parents resets it).
        const std::pair<UIView*, int32> switchable[] = {{current.borrowedSection, kOptionBorrowed},
                                                        {current.substitutionsSection, kOptionSubstitutions},
                                                        {current.passingSection, kOptionPassing},
                                                        {current.scaleChordsSection, kOptionScaleChords},
                                                        {current.chordBuilderSection, kOptionChordBuilder},
                                                        {current.voicingSection, kOptionVoicingEditor}};
        for (const auto& [view, option] : switchable)
            if (view != nullptr && context->Option(option) == 0)
                view->Hide();
        if (current.borrowedRow != nullptr) {
            FillBorrowedChords(section, current.borrowedRow);
            FillChordSubstitutions(section, current.substitutionsRow);
            FillPassingChords(section, current.passingRow);
            FillScaleChords(section, current.scaleChordsRow);
            BuildChordBuilder(section, current.chordBuilderBody, false);
        }

        bool noRoom = false;
        UILayer* layer = PopupFrame::Open(window, panel, anchor, kPopupLayerFlags, &noRoom);
        if (noRoom) {
            // On the right of the box it would leave the window: on its left instead.
            context->quickSuggestionsData->ForgetViews();
            // Done before the panel is deleted, as the buttons are found by their place in it.
            RemoveButtonsIn(context->quickSuggestionButtons, panel);
            delete panel;
            placement = -1;
            continue;
        }
        if (layer == nullptr) {
            // No second try is made when the layer is refused for a reason other than room; the
            // panel still belongs to this method and is deleted.
            context->quickSuggestionsData->ForgetViews();
            RemoveButtonsIn(context->quickSuggestionButtons, panel);
            delete panel;
            return;
        }
        layer->closeCallback = [context, layer](UILayer*) { context->QuickSuggestionsClosed(layer); };
        context->chordPopupLayer = layer;
        OpenChordEntryMenu(section, rect);
        chordEntryMode = 1;
        hoverBlock = hoverScaleBlock = hoverTempoBlock = hoverSignatureBlock = nullptr;
        window->InvalidateAll();
        return;
    }
}

// Opens the row of four buttons that switch to another way of entering chords, by default above
// the section's box. The view lock is taken only for measuring and placing; if it is refused, the
// layer is still added, at the height of the box's top edge.
void SongEditor::OpenChordEntryMenu(SongFragment* section, CxRect rect) {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    if (context == nullptr || window == nullptr)
        return;
    const CxPoint corner = WindowPointOf(rect.LeftTop());
    UICalloutView* panel = PopupFrame::Make(UICalloutView::kSideBottom);
    panel->SetPointer(UICalloutView::kSideBottom, 0, 0);
    panel->borderWidth = 1;
    panel->SetName("chordentrymenu");
    panel->SetKind(UIView::kKindRow);
    panel->SetSpacing(4);
    panel->SetInsets(6, 4, 6, 4);
    auto button = [](const char* label, const char* help, UIControl::Function action) {
        auto* control = new UIControl(label, std::move(action));
        control->SetName(label);
        control->SetEdge(0xFF089EFD, 3, -1);
        control->SetHelpText(help);
        control->SetSizeLimits(kMenuButtonSize + 24, kMenuButtonSize + 24, kMenuButtonSize, kMenuButtonSize,
                               UIView::kWeightFixed, 0.5f);
        return control;
    };
    panel->AddChild(
        button("Palette", "Open chord selector in a separate window", [this, section](UIControl*) {
            if (ChordButtonServices::Get().openSelector) {
                const CxRect frame = Frame();
                UIWindow* own = Window();
                // The selector goes to the editor's upper left corner, less the scroll offset
                // rounded to whole pixels: 300.3 and 300.5 both become 300, since 0.499 is added
                // before the floor.
                const CxPoint at(frame.left + 1 - std::floor(ScrollOffset().x + 0.499f), frame.top + 1);
                ChordButtonServices::Get().openSelector(section,
                                                        own != nullptr ? own->ConvertToScreen(at) : at);
            }
            CloseChordPopups();
        }));
    panel->AddChild(button("Circle", "Open Circle Of Fifths Chart", [this, section, rect](UIControl*) {
        // Closes first and opens afterwards, so that the close does not catch the new pop-up; the
        // section and its box are captured by value for the second step.
        CloseChordPopups();
        OpenCircleOfFifths(section, rect);
    }));
    panel->AddChild(button("MIDI", "Enter chords from your MIDI keyboard", [this, section, rect](UIControl*) {
        CloseChordPopups();
        OpenMidiChordEntry(section, rect);
    }));
    panel->AddChild(
        button("Keyboard", "Enter chords from your computer keyboard", [this, section, rect](UIControl*) {
            CloseChordPopups();
            OpenChordTextEntry(section, rect);
        }));
    float x = corner.x, y = std::max(0.0f, corner.y), width = 0, height = 0;
    // The menu's bottom sits on the section's top edge, a little left of it.
    float top = y;
    if (window->LockViews()) {
        panel->CalcSizes();
        panel->SetTarget(nullptr);
        panel->GetPreferredSize(&width, &height);
        const CxRect client = window->Bounds();
        // For a box at x 500, a menu 300 wide and a window 700 wide, x becomes 400, and the layer
        // then starts 40 further left at 360.
        if (x + width > client.Width())
            x = client.Width() - width;
        top = y - height;
        // Without room above the box the menu goes below it rather than over it or off the window.
        if (top < 0) {
            top = std::max(0.0f, corner.y) + rect.Height();
            // The pointer's side changes with the place, so the sizes are computed again before
            // they are used.
            panel->SetPointer(UICalloutView::kSideTop, 0, 0);
            panel->CalcSizes();
            panel->GetPreferredSize(&width, &height);
        }
        // With a box at y 30 and 40 high and a menu 48 high there is no room above, so top is 70;
        // in a window 100 high it is moved up again to 52.
        if (top + height > client.Height())
            top = std::max(0.0f, client.Height() - height);
        panel->ResizeTo(width, height, false);
        panel->Layout(width, height);
        window->UnlockViews();
    }
    UILayer* layer = window->AddLayer(panel, CxPoint(std::max(0.0f, x - 40), top), 1.0f, kMenuLayerFlags, 0,
                                      false, window->LayerMask(), 0);
    if (layer == nullptr) {
        delete panel;
        return;
    }
    // Clears the slot only while it still names this layer, so that closing an old menu does not
    // forget a newer one.
    layer->closeCallback = [context, layer](UILayer*) {
        if (context->chordEntryMenuLayer == layer)
            context->chordEntryMenuLayer = nullptr;
    };
    context->chordEntryMenuLayer = layer;
    window->InvalidateAll();
}

// Tells whether a chord pop-up or entry menu was open, and closes both if so. A slot whose layer
// the window no longer has does not count; a refused lock gives false.
bool SongEditor::CloseChordPopupsOnEscape() {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    if (context == nullptr || window == nullptr || !window->LockViews())
        return false;
    const bool open =
        (context->chordPopupLayer != nullptr && window->HasLayer(context->chordPopupLayer)) ||
        (context->chordEntryMenuLayer != nullptr && window->HasLayer(context->chordEntryMenuLayer));
    if (open)
        CloseChordPopups();
    window->UnlockViews();
    return open;
}

// Closes the pop-up first and the entry menu second. Slots that are null or name a layer the
// window no longer has are just cleared, so the call does no harm when nothing is open.
void SongEditor::CloseChordPopups() {
    SongEditorContext* context = EditorContext();
    UIWindow* window = Window();
    if (context == nullptr || window == nullptr)
        return;
    UIViewLock lock(window);
    // A menu button may run inside one of these views, or a press another thread hands on: the window
    // deletes such a view once that press has ended.
    for (UILayer** slot : {&context->chordPopupLayer, &context->chordEntryMenuLayer}) {
        // Copied out, because the close callback sets the slot to null while the layer is being
        // removed.
        UILayer* layer = *slot;
        if (layer == nullptr || !window->HasLayer(layer)) {
            *slot = nullptr;
            continue;
        }
        // The close callbacks clear the slots and what the pop-up registered.
        window->RemoveLayer(layer, true);
        *slot = nullptr;
    }
}
