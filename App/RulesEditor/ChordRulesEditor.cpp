// The chord rules editor page: the set chosen in "Edit Rules:", its name, and its blocks of chords.

#include "App/RulesEditor/ChordRulesEditor.h"

#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIDisclosureToggle.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kChordWidth = 80.0f;
constexpr float kWeightBarHeight = 8.0f;
constexpr uint32 kRedFace = 0xFFFF4040;
constexpr uint32 kRedSelected = 0xFFAF0000;
constexpr uint32 kSecondary = 2;

// Least and greatest size are equal and the weights are zero, so the gap neither grows nor shrinks
// with the window.
UIView* Spacer(float width, float height) {
    auto* spacer = new UIView(UIView::kKindRow, nullptr, 0, 0);
    spacer->SetSizeLimits(width, width, height, height, 0, 0);
    return spacer;
}

// A width of 0 leaves the label at its own size, as the name entry's hint uses it.
UIView* Label(const char* text, float width, const char* help) {
    auto* label = new UITextView(text, nullptr, 0xF30000, true);
    if (width > 0)
        label->SetSizeLimits(width, width, 10, 30, 0, 0.5f);
    if (help != nullptr)
        label->SetHelpText(help);
    return label;
}

// The arrow between a source chord and its next chords, drawn: the interface faces hold no glyph for it.
class NextArrow : public UIView {
public:
    NextArrow() : UIView(UIView::kKindRow, "nextarrow", 0, 0) { SetSizeLimits(12, 12, 10, 30, 0, 0.5f); }
    void Draw(CxBufferWindow& target, CxRect) override {
        CxRect box = Frame();
        const float side = 10;
        // Centres a 10-pixel square in the row: a height of 22 leaves 12, so the arrow starts 6
        // pixels down. Rounding down keeps it on whole pixels.
        box.top += std::floor((box.Height() - side) / 2);
        box.bottom = box.top + side;
        const uint32 color = ColorManager::Resolve(0xF30000);
        // A resolved color above 0xFFFFFF has something in its alpha byte and is used as it is;
        // one without alpha would not show as intended, so opaque black takes its place.
        UIDisclosureToggle::DrawTriangle(target, box, false, color > 0xFFFFFF ? color : 0xFF000000);
    }
};

// An entry's kind is told by which name is empty: a start rule has no from-chord, an end rule no
// to-chord. AddChord creates them in that form, and a rename must fill the other field or the
// entry would change kind.
bool IsStart(const cprule* entry) {
    return entry->from[0] == '\0';
}

bool IsEnd(const cprule* entry) {
    return entry->to[0] == '\0';
}

// The name a row shows and a rename edits: the source chord, or the to-chord (the from-chord of an end).
char* ShownName(cprule* entry, bool isSource) {
    // The result points into the entry itself, so it is good only while the entry lives and
    // changes when the entry is renamed.
    return isSource || IsEnd(entry) ? entry->from : entry->to;
}

// A name is valid when it parses to a chord with at least one note.
bool ValidChord(const char* name) {
    return Chord::ChordFromText(name).notecount > 0;
}

} // namespace

// Keeps the press data inside the button. ChordRow hands the address of this member to the mouse
// hook, so the data lives exactly as long as the button that uses it.
class ChordRulesEditor::EntryButton : public UIControl {
public:
    EntryButton(const char* label, ButtonEntry given) : UIControl("chd", label, 0, nullptr), entry(given) {}
    ButtonEntry entry;
};

ChordRulesEditor::ChordRulesEditor(std::function<ChordRulesDB*()> rules, Services given)
    : libraryOf(std::move(rules)), services(std::move(given)) {}

// Asks the function anew on each call instead of keeping a pointer, so a library that turns up
// after the page was built is found. Null is a normal answer until then.
ChordRulesDB* ChordRulesEditor::Library() const {
    return libraryOf ? libraryOf() : nullptr;
}

void ChordRulesEditor::CopyName(char* field, const char* text) {
    CopyRuleName(field, text);
}

// Returns the name itself if it is free, otherwise the first free numbered one, counting from 2.
// With "Jazz Copy" and "Jazz Copy 2" taken, the result is "Jazz Copy 3". Without a library there
// is nothing to clash with.
std::string ChordRulesEditor::FreeName(const ChordRulesDB* rules, const std::string& name) {
    if (rules == nullptr || rules->RuleSetByName(name.c_str()) == nullptr)
        return name;
    for (int32 n = 2;; ++n) {
        const std::string numbered = name + " " + std::to_string(n);
        if (rules->RuleSetByName(numbered.c_str()) == nullptr)
            return numbered;
    }
}

// Does nothing when there is no library or it has no lock. Each Lock needs its Unlock on the same
// path, so leave no return between the two; the editing methods make their early exits before
// locking.
void ChordRulesEditor::Lock() {
    if (Library() != nullptr && Library()->lock)
        Library()->lock->Lock();
}

void ChordRulesEditor::Unlock() {
    if (Library() != nullptr && Library()->lock)
        Library()->lock->Unlock();
}

// With no confirm service the answer is yes, so deletions then go ahead without a question.
bool ChordRulesEditor::Confirm(const char* title, const char* text) {
    return !services.confirm || services.confirm(title, text);
}

void ChordRulesEditor::Alert(const char* text) {
    if (services.alert)
        services.alert(text);
}

// Creates the page once and keeps pointers to the parts that later calls update. The order counts
// at two places: the popup must exist before FillMenu, and the column before the closing
// ShowRuleSet, which puts up the hint and disables the controls that need a chosen set.
UIView* ChordRulesEditor::Build() {
    if (hintFont == nullptr)
        hintFont = CxFontEngine::Instance()->GetFont("system", 0, 48, 0);
    auto* page = new UIPanelView(CxRect(0, 0, 100, 100), "proot", 0xF00000, 0);
    page->SetKind(UIView::kKindRow);
    page->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
    root = page;
    page->AddChild(Spacer(16, 1));
    auto* main = new UIView(UIView::kKindColumn, "rulesmain", 1.0f, 0);
    main->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
    page->AddChild(main);
    main->AddChild(Spacer(1, 16));
    auto* top = new UIView(UIView::kKindRow, "rulestop", 0, 0);
    top->SetSpacing(6);
    top->SetSizeLimits(1, 6000, 22, 30, 0, 0);
    main->AddChild(top);

    popup = new UIPopupField(CxRect(0, 0, 200, 22), "editrules", "Edit Rules:", UIPopupField::kSelectText, 0,
                             nullptr, 1, nullptr);
    popup->SetSizeLimits(10, 400, 10, 50, 0, 0.5f);
    popup->SetHelpText("Select the rule to edit.");
    popup->selectionFunctionObject = [this](UIPopupField*, UIMenuItem* item) {
        if (item == nullptr || popup->Menu() == nullptr)
            return;
        // The menu items all carry the same code, so a choice is known by its position alone. The
        // menu must therefore list the sets in the order RuleSetAt counts them.
        const int32 index = popup->Menu()->IndexOf(item);
        ChordProgressionRule* set = Library() != nullptr ? Library()->RuleSetAt(index) : nullptr;
        SelectRuleSet(set != nullptr ? set->GetName() : nullptr);
    };
    // The library may have loaded, or sets come and gone, since the last fill.
    popup->openingFunction = [this](UIMenu* menu) { FillMenu(menu); };
    top->AddChild(popup);
    FillMenu();
    // A narrow gap: the row's buttons stay whole at the window's smallest width.
    top->AddChild(Spacer(4, 1));

    nameField = new UITextControlWin32(CxRect(0, 0, 200, 22), "rulesname", "Name:", -1, 0, nullptr);
    nameField->SetHelpText(
        "Edit rule name.\nBe cautious when renaming an existing rule.\nYou need to press Enter "
        "so that editing takes effect.");
    nameField->SetEnterCallback(
        [this](UITextControlWin32* field) { RenameCurrent(field->TextString().Text()); });
    top->AddChild(nameField);
    auto* add = new UIControl("newrules", "New Rules", 0, nullptr);
    add->SetCallback([this](UIControl*) { NewRules(); });
    add->SetHelpText("Create a new set of rules.");
    top->AddChild(add);
    duplicateButton = new UIControl("duplrules", "Duplicate Rules", 0, nullptr);
    duplicateButton->SetCallback([this](UIControl*) { DuplicateRules(); });
    duplicateButton->SetHelpText("Duplicate the current rules.\n\"Copy\" will be appended to the name.");
    top->AddChild(duplicateButton);
    deleteButton = new UIControl("delerules", "Delete Rules", 0, nullptr);
    deleteButton->SetCallback([this](UIControl*) { DeleteRules(); });
    deleteButton->SetHelpText("Delete the current rules.\nA confirmation window opens first.");
    top->AddChild(deleteButton);

    column = new UIView(UIView::kKindColumn, "rulescolumn", 0, 0);
    column->SetSpacing(4);
    auto* scroller = new UIScrollView(0, "rules", 2, 2, column, nullptr);
    scroller->SetSizeLimits(100, 6000, 1, 6000, 1.0f, 0);
    main->AddChild(scroller);
    ShowRuleSet(nullptr);
    return page;
}

// Empties the menu before filling it, so it can run again at each opening without doubling the
// sets.
void ChordRulesEditor::FillMenu(UIMenu* menu) {
    if (menu == nullptr)
        return;
    menu->RemoveAllItems();
    std::vector<RuleSetMenuItem> items;
    FillRuleSetMenu(Library(), items, nullptr);
    for (const RuleSetMenuItem& item : items)
        menu->AddItem(new UIMenuItem(item.label.c_str(), FourCC("rul2"), 0, 0));
}

// Also renews the popup's label from the current set. The current pointer must be null or valid by
// then, which is why DeleteRules clears it first.
void ChordRulesEditor::FillMenu() {
    if (popup == nullptr)
        return;
    FillMenu(popup->Menu());
    popup->SetLabel(current != nullptr ? current->GetName() : UIPopupField::kSelectText);
}

// To be called after each edit of the current set. The methods here do so once they have released
// the lock.
void ChordRulesEditor::Changed() {
    // The set's file is written at once: nothing is lost when the program ends before the next save.
    if (Library() != nullptr && current != nullptr)
        Library()->StoreRuleSet(current);
}

void ChordRulesEditor::SelectRuleSet(const char* name) {
    ChordProgressionRule* set =
        Library() != nullptr && name != nullptr ? Library()->RuleSetByName(name) : nullptr;
    // Going to the top has to come before ShowRuleSet. If the chosen set is already the current
    // one, Rebuild reads the offset and restores it, and the list would stay where it was.
    if (column != nullptr)
        column->SetScrollOffset(CxPoint(0, 0));
    ShowRuleSet(set);
}

// Returns true if the set bears the name afterwards, including when it already did. An empty name,
// no current set or a name in use by another set gives false.
bool ChordRulesEditor::RenameCurrent(const char* name) {
    if (current == nullptr || Library() == nullptr || name == nullptr || name[0] == '\0')
        return false;
    // Copied, because the old name is still needed after SetName: the library gets it to find what
    // the set was known by.
    const std::string oldName = current->GetName();
    if (oldName == name)
        return true;
    // A rename onto another set's name would replace that set.
    ChordProgressionRule* other = Library()->RuleSetByName(name);
    if (other != nullptr && other != current) {
        Alert(kNameUsed);
        if (nameField != nullptr)
            nameField->SetText(oldName.c_str());
        return false;
    }
    Lock();
    current->SetName(name);
    Unlock();
    Library()->RenameRuleSet(current, oldName.c_str());
    // Looked up again by the new name, so that the page goes on with the object the library now
    // holds under it.
    current = Library()->RuleSetByName(name);
    FillMenu();
    ShowRuleSet(current);
    return true;
}

void ChordRulesEditor::NewRules() {
    if (Library() == nullptr)
        return;
    auto* set = new ChordProgressionRule();
    const std::string name = FreeName(Library(), kNewName);
    set->SetName(name.c_str());
    Library()->StoreRuleSet(set);
    // The page shows the set the library returns for the name and not the object just created, so
    // later edits reach the one that is in the library.
    ChordProgressionRule* stored = Library()->RuleSetByName(name.c_str());
    ShowRuleSet(stored);
    FillMenu();
}

void ChordRulesEditor::DuplicateRules() {
    if (Library() == nullptr || current == nullptr)
        return;
    auto* copy = new ChordProgressionRule();
    Lock();
    copy->CopyFrom(*current);
    Unlock();
    // "Jazz" becomes "Jazz Copy", and a second duplicate of it "Jazz Copy 2". The name is set
    // after CopyFrom, so nothing copied from the source can replace it.
    const std::string name = FreeName(Library(), std::string(current->GetName()) + " Copy");
    copy->SetName(name.c_str());
    Library()->StoreRuleSet(copy);
    ChordProgressionRule* stored = Library()->RuleSetByName(name.c_str());
    ShowRuleSet(stored);
    FillMenu();
}

void ChordRulesEditor::DeleteRules() {
    if (Library() == nullptr || current == nullptr)
        return;
    // The text is copied since it is used again after the set it came from has been let go.
    const std::string name = current->GetName();
    char question[256];
    std::snprintf(question, sizeof question, "Do you really want to delete '%s'?", name.c_str());
    if (!Confirm("Confirm Deletion", question))
        return;
    // Cleared before the library deletes the set, so that neither FillMenu nor ShowRuleSet meets a
    // pointer to a deleted object.
    current = nullptr;
    Library()->DeleteRuleSet(name.c_str());
    FillMenu();
    ShowRuleSet(nullptr);
}

// The one way to change what the page shows: it updates the name field, the buttons, the popup's
// label and the rows together. Null stands for no set. Edits call it with the current set to renew
// the rows, which keeps the scroll position.
void ChordRulesEditor::ShowRuleSet(ChordProgressionRule* set) {
    // Must be worked out before current is overwritten, or the answer would be true for each set
    // shown.
    const bool sameSet = set != nullptr && set == current;
    current = set;
    if (nameField != nullptr) {
        nameField->SetText(set != nullptr ? set->GetName() : "");
        nameField->SetEnabled(set != nullptr);
    }
    if (duplicateButton != nullptr)
        duplicateButton->SetEnabled(set != nullptr);
    if (deleteButton != nullptr)
        deleteButton->SetEnabled(set != nullptr);
    if (popup != nullptr)
        popup->SetLabel(set != nullptr ? set->GetName() : UIPopupField::kSelectText);
    Rebuild(sameSet);
}

// Throws all rows away and makes them anew from the current set, as buttons and sliders hold plain
// pointers to entries that an edit may have removed. Drawing is off meanwhile, so the half-built
// list does not show; each path past that point has to turn it on again.
void ChordRulesEditor::Rebuild(bool sameSet) {
    if (column == nullptr)
        return;
    UIWindow* window = root != nullptr ? root->Window() : nullptr;
    if (window != nullptr)
        window->EnableDrawing(false);
    // Read while the old rows are still in place, since an emptied column may no longer have that
    // offset.
    const CxPoint offset = column->ScrollOffset();
    // The rows shown until now may hold the control whose press asked for this, or one another thread is
    // pressing: the window keeps such a row until that press has ended. A window that has begun to quit
    // lets nothing be taken out.
    while (column->CountChildren() > 0)
        if (column->DeleteChild(column->ChildAt(column->CountChildren() - 1)) != 0)
            break;
    if (current == nullptr) {
        auto* hint = new UITextView(kHintText, hintFont, 0xF00D40, true);
        hint->SetName("ruleshint");
        column->AddChild(hint);
    } else {
        // The lock covers the whole walk over the three lists, so the entries cannot be changed by
        // another holder of the lock while rows are made from them.
        Lock();
        current->Sort();
        std::vector<cprule*> entries;
        for (int32 i = 0; i < current->start_rules.CountItems(); ++i)
            entries.push_back(current->start_rules.ItemAt(i));
        AddBlock(kStart, column, entries);
        entries.clear();
        for (int32 i = 0; i < current->end_rules.CountItems(); ++i)
            entries.push_back(current->end_rules.ItemAt(i));
        AddBlock(kEnd, column, entries);
        // One block per run of entries from one source chord.
        for (int32 i = 0; i < current->rules.CountItems();) {
            entries.clear();
            cprule* head = current->rules.ItemAt(i);
            while (i < current->rules.CountItems()) {
                cprule* entry = current->rules.ItemAt(i);
                if (std::strcmp(entry->from, head->from) != 0 ||
                    std::strcmp(entry->context1, head->context1) != 0 ||
                    std::strcmp(entry->context2, head->context2) != 0)
                    break;
                entries.push_back(entry);
                ++i;
            }
            AddBlock(kNext, column, entries);
        }
        Unlock();
        auto* last = new UIView(UIView::kKindRow, nullptr, 0, 0);
        last->AddChild(Spacer(20, 1));
        last->AddChild(AddButton(kSource, nullptr, "Add New Source Chord"));
        column->AddChild(last);
    }
    // A filler lets the list take the page's height: the scroll view is only as tall as the column may
    // grow, and a short list left an empty page under its scroll bar.
    auto* fill = new UIView(UIView::kKindColumn, "rulesfill", 0, 0);
    fill->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0);
    column->AddChild(fill);
    column->RequestRelayout();
    if (root != nullptr)
        root->RequestRelayout(0, CxPoint());
    // Showing the same set again, as after an edit, keeps the place in the list; another set
    // starts at the top.
    column->SetScrollOffset(sameSet && offset.x >= 0 ? offset : CxPoint(0, 0));
    if (window != nullptr)
        window->EnableDrawing(true);
}

UIControl* ChordRulesEditor::AddButton(int32 kind, const cprule* first, const char* help) {
    // The widget set's own small round add button.
    auto* button = new UIControl(kind == kSource ? "addsource" : "addnext", "+", 0, nullptr);
    button->SetSizeLimits(20, 20, 20, 20, 0, 0.5f);
    button->SetFaceParams(0, -1, 10);
    button->SetEdge(0, -1, 10);
    button->SetHelpText(help);
    // Captures the entry by pointer, which holds only while that entry is in the set. Edits that
    // add or remove entries rebuild the rows, and with them these buttons.
    button->SetCallback([this, kind, first](UIControl*) { AddChord(kind, first); });
    return button;
}

// Lays out one row. For I-IV and I-V it is the source I, an arrow, then IV and V with their
// weights and the add button. Start and end rows have a label in place of source and arrow, and
// appear even when empty, so that a first chord can be added.
void ChordRulesEditor::AddBlock(int32 kind, UIView* target, const std::vector<cprule*>& entries) {
    auto* row = new UIView(UIView::kKindRow,
                           kind == kStart ? "startblock" : (kind == kEnd ? "endblock" : "block"), 0, 0);
    row->SetSpacing(8);
    if (kind == kStart) {
        row->AddChild(Label("Starts with:", 100,
                            "Cadence can start with one of these chords.\nThe weight numbers control the "
                            "likelihood of using a given chord."));
    } else if (kind == kEnd) {
        row->AddChild(Label("Ends with:", 100,
                            "Cadence can end with one of these chords.\nThe weight numbers control the "
                            "likelihood of using a given chord."));
    } else if (!entries.empty()) {
        row->AddChild(ChordRow(entries.front(), false, kChordWidth));
        row->AddChild(new NextArrow());
    }
    for (cprule* entry : entries)
        row->AddChild(ChordRow(entry, true, kChordWidth));
    // Any entry of the block would serve here, since AddChord takes just the from-chord, which
    // they share.
    row->AddChild(AddButton(kind, entries.empty() ? nullptr : entries.back(), "Add New 'Next' Chord"));
    target->AddChild(row);
}

// Makes the button for one chord, with a weight bar below it unless it is the source. Start and
// end entries come in as next chords, so they have weights too.
UIView* ChordRulesEditor::ChordRow(cprule* entry, bool isNext, float width) {
    const bool isSource = !isNext;
    const char* name = ShownName(entry, isSource);
    auto* cell = new UIView(UIView::kKindColumn, "chordrow", 0, 0);
    cell->SetSpacing(0);
    auto* button = new EntryButton(name, ButtonEntry{this, entry, isSource});
    button->SetSizeLimits(width, width, 10, 30, 0, 0.5f);
    button->SetStyle(4);
    // A progression can go on from a chord that is a source itself, or stop properly at one that
    // is an end chord. A chord that is neither gets the warning below.
    const bool continues = current->HasRulesFrom(name, false) || current->FindEndRule(name, nullptr);
    const char* help = nullptr;
    // Declared out here because help may point to it until SetHelpText has been called.
    char text[256];
    // Red unless shown otherwise: just the last branch clears it. The placeholder is tested first,
    // as "?" would otherwise be reported as an invalid chord.
    bool red = true;
    if (name[0] == '?') {
        help = isSource ? "Please name this source chord." : "Please name this chord and set the weight.";
    } else if (!ValidChord(name)) {
        help =
            "Invalid chord name\nMake sure the 'note' is a roman numeral (the scale degree)\nand the 'name' "
            "following it is a valid chord short name.";
    } else if (!continues) {
        help =
            "Warning: no source chord exists, neither among the 'end' rules:\nthere is no next rule to "
            "continue the progression with.\nMake sure you add the same chord as a 'source' or 'end' chord.";
    } else {
        red = false;
        if (isSource) {
            std::snprintf(
                text, sizeof text,
                "When the current chord is %s, the next possible chords\nare listed here with weights.",
                name);
            help = text;
        } else {
            help = "Possible next chord with weight.\nThe weight numbers control the likelihood of using a "
                   "given "
                   "chord.";
        }
    }
    if (red) {
        button->SetColor(kRedFace);
        button->SetSelectedColor(kRedSelected);
    }
    button->SetHelpText(help);
    button->SetMouseDownHook(&ChordRulesEditor::ChordMouseDown, &button->entry);
    cell->AddChild(button);
    if (isNext) {
        // No number fits an 8-pixel bar: its length shows the weight, as a chord button's weight bar does.
        auto* slider =
            new SliderControl(nullptr, "%.0f", 0, 20, nullptr, nullptr, nullptr, SliderControl::kNoMainText);
        slider->SetName("weight");
        slider->SetBarHeight(kWeightBarHeight);
        slider->SetSizeLimits(10, 80, kWeightBarHeight, kWeightBarHeight, 0, 0.5f);
        slider->SetDisplayStyle(5, 0, 0);
        slider->SetColors(0xFF5FEFB8, 0xFF000000);
        // The slider runs from 0 to 20 and the weight is a twentieth of it, so a new entry's 0.5
        // shows as 10. The value is set before the callback is attached, so making a row does not
        // write the set's file.
        slider->SetValue(entry->weight * 20.0f, SliderControl::kSilent);
        slider->SetCallback(
            [this, entry](SliderControl* control, int32) { SetWeight(entry, control->GetValue()); });
        cell->AddChild(slider);
    }
    return cell;
}

// Turns the slider's value back into a weight: 10 gives 0.5. The rows are not rebuilt, which
// leaves the slider being dragged in place.
void ChordRulesEditor::SetWeight(cprule* entry, float sliderValue) {
    if (current == nullptr || entry == nullptr)
        return;
    Lock();
    // Zero at the left end of the bar counts as 1, giving a weight of 0.05, so a chord cannot be
    // set to no weight at all with the slider.
    entry->weight = (sliderValue <= 0.0f ? 1.0f : sliderValue) / 20.0f;
    Unlock();
    Changed();
}

// Puts in a placeholder named "?" with a middle weight, to be named by the user afterwards. The
// kind decides the list and which side stays empty: a start has no from-chord, an end no to-chord.
// A new source chord needs both names, since it exists only as the from-chord of a rule.
void ChordRulesEditor::AddChord(int32 kind, const cprule* first) {
    if (current == nullptr)
        return;
    Lock();
    switch (kind) {
    case kStart:
        current->start_rules.AddItem(new cprule("", "?", 0.5f));
        break;
    case kEnd:
        current->end_rules.AddItem(new cprule("?", "", 0.5f));
        break;
    case kNext:
        current->rules.AddItem(new cprule(first != nullptr ? first->from : "?", "?", 0.5f));
        break;
    default:
        current->rules.AddItem(new cprule("?", "?", 0.5f));
        break;
    }
    current->Sort();
    Unlock();
    Changed();
    ShowRuleSet(current);
    // The first-use help appears when helpShown answers 0, and not at all without that service. It
    // is noted as shown before the alert opens.
    if (services.helpShown && services.helpShown() == 0) {
        if (services.setHelpShown)
            services.setHelpShown();
        if (services.infoAlert)
            services.infoAlert(kFirstAddHelp);
    }
}

// Renames one chord and returns false if the name is refused, leaving the set as it was. An
// unchanged name returns true without a write to the file. What counts as a clash depends on the
// entry's kind, so the tests follow the kinds in turn.
bool ChordRulesEditor::ApplyChordName(cprule* entry, bool isSource, const char* typed) {
    if (current == nullptr || entry == nullptr || typed == nullptr)
        return false;
    char name[cprule::kNameSize];
    // Brought into the form of a rule's name field first, so that the comparison and the clash
    // tests see the text as it would be stored.
    CopyName(name, typed);
    const char* shown = ShownName(entry, isSource);
    if (std::strcmp(shown, name) == 0)
        return true;
    bool clash = false;
    if (isSource) {
        clash = current->HasRulesFrom(name, false);
    } else if (IsStart(entry)) {
        clash = current->FindStartRule(name, nullptr);
    } else if (IsEnd(entry)) {
        clash = current->FindEndRule(name, nullptr);
    } else {
        // A chord may not be its own next chord. The clash test after this looks only at the same
        // source: I-V and IV-V can both exist, a second I-V cannot.
        if (std::strcmp(name, entry->from) == 0) {
            Alert(kSameAsSource);
            return false;
        }
        clash = current->FindRuleTo(entry->from, name, nullptr, false);
    }
    if (clash) {
        Alert(kAlreadyAdded);
        return false;
    }
    Lock();
    if (isSource) {
        // A source chord is renamed through the set, as its name stands in each rule of its block.
        // The old name is copied because RenameChord may overwrite the very text passed to it.
        const std::string old = entry->from;
        current->RenameChord(old.c_str(), name);
    } else {
        CopyName(IsEnd(entry) ? entry->from : entry->to, name);
    }
    current->Sort();
    Unlock();
    Changed();
    ShowRuleSet(current);
    return true;
}

// Deleting a source chord removes its whole block, while any other button removes its one entry.
// The entry must not be used after this, and the rebuild replaces the buttons that point to it.
void ChordRulesEditor::DeleteChord(cprule* entry, bool isSource) {
    if (current == nullptr || entry == nullptr)
        return;
    char question[256];
    std::snprintf(question, sizeof question, "Do you really want to delete '%s'?",
                  ShownName(entry, isSource));
    if (!Confirm("Confirm Deletion", question))
        return;
    Lock();
    if (isSource) {
        // A copy, as the entry owning this text is among those deleted.
        const std::string from = entry->from;
        current->DeleteRulesFrom(from.c_str());
    } else {
        current->DeleteRule(entry);
    }
    Unlock();
    Changed();
    ShowRuleSet(current);
}

// Copies an entry, or all the rules of a source chord, without asking for a name.
void ChordRulesEditor::DuplicateChord(cprule* entry, bool isSource) {
    if (current == nullptr || entry == nullptr)
        return;
    Lock();
    if (isSource) {
        current->DuplicateRulesFrom(entry->from);
    } else {
        // A start or end entry's copy stays in its own list, beside it.
        auto* copy = new cprule(*entry);
        char* name = IsEnd(entry) ? copy->from : copy->to;
        // The added question mark keeps the copy apart from the original: "V" becomes "V?", which
        // the user then renames.
        const std::string copyName = std::string(name) + "?";
        CopyName(name, copyName.c_str());
        // The list is looked up by the original, since the copy is in no list yet.
        RuleList* list = current->ListOf(entry);
        (list != nullptr ? list : &current->rules)->AddItem(copy);
    }
    current->Sort();
    Unlock();
    Changed();
    ShowRuleSet(current);
}

// The name entry: an inspector panel of its own beside the chord button, shown and removed at once (no
// slide), deleted when it has closed.
class ChordRulesEditor::NamePanel : public UIInspector {
public:
    explicit NamePanel(ChordRulesEditor* editor) : UIInspector(nullptr, "chordpanel", -1), mEditor(editor) {
        skipPreferences = true;
        SetTitle("Enter Chord Name");
        SetDockedOnly(true);
        SetAnimationOverrides(this, 0, 0);
    }
    ~NamePanel() override {
        NamePanel* self = this;
        // Clears the editor's pointer only if it still names this panel. A newer panel may have
        // taken its place before this one finished closing, and must stay registered.
        if (mEditor != nullptr)
            mEditor->namePanel.compare_exchange_strong(self, nullptr);
    }
    int32 MessageReceived(CxMessage* message) override {
        switch (message->what) {
        case kClosed:
            // The panel owns itself and goes once it has closed. No member may be touched after
            // this, hence the immediate return.
            delete this;
            return 1;
        default:
            return UIInspector::MessageReceived(message);
        }
    }
    // The editor goes first: the panel closes and forgets it.
    void Forget() {
        // Cleared before closing, so that the destructor, which may run after the editor is gone,
        // does not reach into it.
        mEditor = nullptr;
        ClosePanel();
    }

private:
    ChordRulesEditor* mEditor;
};

UIInspector* ChordRulesEditor::NameEntryPanel() const {
    return namePanel;
}

// An open name entry can outlive the editor, so it is told to forget it. The release answers the
// GetFont in Build.
ChordRulesEditor::~ChordRulesEditor() {
    if (NamePanel* open = namePanel.load())
        open->Forget();
    if (hintFont != nullptr)
        hintFont->Release();
}

// Opens a small panel beside the button with the current name in it. The set changes only when
// Enter is pressed, through ApplyChordName. Without a window to attach to, nothing opens.
void ChordRulesEditor::OpenNameEntry(cprule* entry, bool isSource, UIView* button) {
    UIWindow* window = button != nullptr ? button->Window() : nullptr;
    if (window == nullptr || entry == nullptr)
        return;
    // One name entry at a time.
    if (NamePanel* open = namePanel.load())
        open->ClosePanel();
    auto* content = new UIView(UIView::kKindColumn, "chordpanel", 0, 0);
    content->SetSizeLimits(100, 200, 15, 150, 0, 0);
    auto* field = new UITextControlWin32(CxRect(0, 0, 120, 22), "chdname", nullptr, 0, 0, nullptr);
    field->SetText(ShownName(entry, isSource));
    content->AddChild(field);
    content->AddChild(Label("Scale degree notation only", 0, nullptr));
    auto* panel = new NamePanel(this);
    namePanel = panel;
    panel->AddTab(nullptr, UIInspector::kKindProperties, content);
    field->SetEnterCallback([this, entry, isSource, panel](UITextControlWin32* typed) {
        // This function belongs to the field, which goes with the panel once it has closed (on another
        // thread): what it needs is copied first. The panel closes before the name is taken, so that an
        // alert about the name shows without it.
        ChordRulesEditor* editor = this;
        cprule* named = entry;
        const bool source = isSource;
        NamePanel* open = panel;
        const CxString text = typed->TextString();
        // The panel is closed only while it is the registered one; the pointer could otherwise
        // refer to one that has been replaced or deleted.
        if (editor->namePanel == open)
            open->ClosePanel();
        editor->ApplyChordName(named, source, text.Text());
    });
    const CxRect frame = button->Frame();
    OpenInspector(panel->Link(), window, CxPoint(frame.left - 10, frame.top - 30), 0);
}

// Returns true when the press was dealt with here: a secondary press opens the menu, a double
// click the name entry. A single primary press returns false and is left to the button.
bool ChordRulesEditor::ChordMouseDown(UIView* view, CxPoint, uint32 buttons, int32 clicks, uint32,
                                      void* userData) {
    auto* pressed = static_cast<ButtonEntry*>(userData);
    // The fields are copied out first, because deleting or duplicating a chord rebuilds the rows
    // and may delete the button that holds them.
    ChordRulesEditor* editor = pressed->editor;
    cprule* entry = pressed->entry;
    const bool isSource = pressed->isSource;
    if (buttons == kSecondary) {
        UIWindow* window = view->Window();
        if (window == nullptr)
            return true;
        UIMenu menu;
        menu.AddItem(new UIMenuItem("Delete Chord", FourCC("Pre0"), 0, 0));
        menu.AddItem(new UIMenuItem("Edit Chord Name", FourCC("Pre1"), 0, 0));
        menu.AddItem(new UIMenuItem("Duplicate Chord", FourCC("Pre2"), 0, 0));
        const CxRect frame = view->Frame();
        UIMenuItem* chosen = menu.Go(window->ConvertToScreen(CxPoint(frame.right, frame.top)), window);
        if (chosen == nullptr || chosen->Message() == nullptr)
            return true;
        // The code is read while the menu on the stack still exists, as the chosen item is one of
        // its items.
        const uint32 what = chosen->Message()->what;
        if (what == FourCC("Pre0"))
            editor->DeleteChord(entry, isSource);
        else if (what == FourCC("Pre1"))
            editor->OpenNameEntry(entry, isSource, view);
        else if (what == FourCC("Pre2"))
            editor->DuplicateChord(entry, isSource);
        return true;
    }
    if (clicks >= 2) {
        editor->OpenNameEntry(entry, isSource, view);
        return true;
    }
    return false;
}
