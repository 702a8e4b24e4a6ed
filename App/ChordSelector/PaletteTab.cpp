// The Palette tab: for every note of the current scale (and of up to two added reference scales) the
// library chords built on it, sorted into columns by how far they reach above their lowest note, with a
// pop-up for the chords that do not fit. Its controls post to the window's looper, which changes the
// selector's state and rebuilds the tab there; the highlighting of chords and notes is recomputed under
// the view lock.
#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/PaletteGrid.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UIUniversalController.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UILinkView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Builds a tree of notes, categories and chords, turns it into a grid of buttons and keeps the
// marks on those buttons up to date. BuildPaletteTab runs the steps in order: collect the tree,
// size the grid from its counts, create the views, then refresh the marks. The tree items hold
// pointers to their buttons, which is how RefreshPaletteLocked gets from a chord to its view.
// Controls post messages that HandlePaletteMessage unpacks and, for the general options, passes to
// OnPaletteOption. Changes of content or layout go through Relayout, while highlighting and naming
// change the existing buttons.
constexpr const char* kCategoryTitles[6] = {"Base", "+6", "+7", "+9", "+11", "+13"};
// Entry k is the SpanKind that belongs in column k, so this table and the titles must keep the
// same order. Kind 0 has no entry and is put in the first column by CollectPaletteTree.
constexpr int32 kCategoryKinds[6] = {5, 6, 7, 9, 11, 13};
constexpr uint32 kChordStyle = 0x1007;
constexpr uint32 kNoteStyle = 0x44009;
constexpr uint32 kSmallStyle = 0x80000;
// Odd and even count the columns from one: indices 0, 2 and 4 take kOddPanel, indices 1, 3 and 5
// take kEvenPanel.
constexpr uint32 kOddPanel = 0xF00110;
constexpr uint32 kEvenPanel = 0xF00210;

// Expects a pitch class already reduced to 0..11; 6 is a black key, but 18 would not be
// recognised.
bool IsBlackKey(int32 pc) {
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Many controls share this one message. What value means depends on the option: a new state, a
// step of -1 or 1, or nothing at all; index names the scale or the pitch class where one is
// needed.
void PostPaletteOption(UIWindow* window, int32 option, int32 value, int32 index = 0) {
    CxMessage changed(ChordPalette::kPaletteOption);
    changed.AddInt32("option", option);
    changed.AddInt32("value", value);
    changed.AddInt32("index", index);
    window->PostMessage(&changed);
}

// Equal limits make a fixed gap; different limits give it weight 1, so that it takes up spare
// room.
UIView* Spacer(float minWidth, float maxWidth, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, minWidth, maxWidth, height, height,
                      minWidth == maxWidth ? UIView::kWeightFixed : 1.0f, 0);
}

// The callback posts the state after the click, together with the option and index fixed when the
// toggle was made.
UIControl* Toggle(const char* label, const char* help, UIWindow* window, int32 option, int32 index) {
    auto* toggle = new UIControl(label, [window, option, index](UIControl* changed) {
        PostPaletteOption(window, option, changed->Value(), index);
    });
    toggle->SetStyle(UIControl::kToggle);
    toggle->SetHelpText(help);
    toggle->SetSizeLimits(-1, -1, -1, -1, UIView::kWeightFixed, 0.5f);
    return toggle;
}

} // namespace

// Kind -1 marks the structural items (root, note row, category), 0 a note label and 5 a chord.
// Level is the depth in the tree: 0 root, 1 row, 2 label or category, 3 chord.
ChordPalette::PaletteItem::PaletteItem(int32 itemKind, int32 itemLevel, int16 pc)
    : kind(itemKind), level(itemLevel), pitchClass(pc) {}

// Rebuilds the tree as root, note rows, then in every row the label followed by its categories,
// which hold the chords. Category k is therefore child k + 1 of its row, and the other methods
// index it that way. The items are owned by paletteEntries, and the children lists are plain
// pointers into it, so clearing it invalidates every item pointer taken earlier.
void ChordPalette::CollectPaletteTree() {
    paletteEntries.clear();
    paletteRoot = nullptr;
    // Items live on the heap behind unique_ptr, so the returned pointers stay valid while the
    // vector grows.
    auto make = [this](int32 kind, int32 level, int16 pc) {
        paletteEntries.push_back(std::make_unique<PaletteItem>(kind, level, pc));
        return paletteEntries.back().get();
    };
    paletteRoot = make(-1, 0, 0);
    // The current scale takes part without condition; an inactive reference scale is null and is
    // skipped by the loops below.
    const Scale* scales[3] = {&scale, scale2Active != 0 ? &scale2 : nullptr,
                              scale3Active != 0 ? &scale3 : nullptr};
    bool shown[12] = {};
    for (const Scale* s : scales) {
        if (s == nullptr)
            continue;
        // Base plus interval is folded into 0..11, also for negative sums: 9 + 4 = 13 gives 1, and
        // -1 gives 11. Notes shared by several scales set the same flag and so produce one row.
        for (int32 i = 0; i < s->UsedIntervalCount(); ++i)
            shown[((s->Base() + s->intervals[i]) % 12 + 12) % 12] = true;
    }
    const bool twoNotes = mHost.twoNoteChords && mHost.twoNoteChords();
    // With showAll at 0 there is just the first column; at 5 there are all six. The clamp keeps k
    // inside the category tables.
    const int32 categories = 1 + std::clamp(showAll, 0, 5);
    const ChordLibrary* library = ChordLibrary::Current();
    // Walks one octave upwards from the base of the current scale, so the added scales' notes are
    // slotted in by pitch and not appended as a block.
    for (int32 pitch = scale.Base(); pitch < scale.Base() + 12; ++pitch) {
        const int16 pc = int16(((pitch % 12) + 12) % 12);
        if (!shown[pc])
            continue;
        PaletteItem* row = make(-1, 1, 0);
        // The last note walked ends on top.
        paletteRoot->children.insert(paletteRoot->children.begin(), row);
        row->children.push_back(make(0, 2, pc));
        for (int32 k = 0; k < categories; ++k) {
            // The category is created even if no chord fits it or no library is loaded. Rows then
            // have equal numbers of children, which the shared column widths depend on.
            PaletteItem* category = make(-1, 2, pc);
            row->children.push_back(category);
            for (int32 i = 0; library != nullptr && library->ChordAt(i) != nullptr; ++i) {
                // A copy, because it is given a root below and the library's chord must stay as it
                // is.
                Chord copy = *library->ChordAt(i);
                // Only chords stored without a scale degree or a relative reference can be moved
                // to a plain root; entries without notes are dropped too.
                if (copy.degree != 0 || copy.notecount <= 0 || copy.relative != 0)
                    continue;
                // Chords of one or two notes appear only if the host supplies the hook and it
                // answers yes.
                if (copy.notecount < 3 && !twoNotes)
                    continue;
                const int32 kind = copy.SpanKind();
                // A chord whose kind is neither 0 nor the column's own value is skipped, so a kind
                // missing from the table appears in no column.
                if (!(kind == kCategoryKinds[k] || (k == 0 && kind == 0)))
                    continue;
                // The root must be set before the scale test, since the same chord type may fit
                // the scale on one note and not on another.
                copy.SetRoot(pc);
                // One scale has to contain the whole chord. A chord with some notes in the first
                // scale and the rest in the second does not count.
                bool fits = false;
                for (const Scale* s : scales)
                    fits = fits || (s != nullptr && s->ContainsChord(copy));
                if (!fits)
                    continue;
                PaletteItem* item = make(5, 3, pc);
                item->chord = copy;
                category->children.push_back(item);
            }
        }
    }
}

// Counts the chords per row and category in tree order, so that entry r of the resulting rows
// belongs to child r of the root. Without a tree the counts are empty.
PaletteGrid ChordPalette::PaletteGridSizes() const {
    std::vector<std::vector<int32>> counts;
    if (paletteRoot != nullptr) {
        for (const PaletteItem* row : paletteRoot->children) {
            std::vector<int32> perCategory;
            // Starts at 1 because child 0 is the note label.
            for (size_t k = 1; k < row->children.size(); ++k)
                perCategory.push_back(int32(row->children[k]->children.size()));
            counts.push_back(std::move(perCategory));
        }
    }
    return PaletteGrid::Size(counts, layoutMaxRowsPerBox, layoutMaxColumns);
}

UIView* ChordPalette::PaletteOptionsRow() {
    UIWindow* window = mWindow;
    auto* row = new UIView(UIView::kKindRow, "paletteoptions", 1.0f, 0.0f);
    row->SetSpacing(4);
    Scale* scales[3] = {&scale, &scale2, &scale3};
    const int32 active[3] = {1, scale2Active, scale3Active};
    static constexpr const char* kToggleTexts[3] = {"Scale:", "Scale #2:", "Scale #3:"};
    static constexpr const char* kToggleHelp[3] = {"Highlight scale notes and chords",
                                                   "Highlight reference scale #2 notes and chords",
                                                   "Highlight reference scale #3 notes and chords"};
    // The current scale has no check box since it cannot be removed; indices 1 and 2 are the
    // reference scales, and the same index is posted with the messages.
    for (int32 i = 0; i < 3; ++i) {
        if (i > 0) {
            row->AddChild(Spacer(10, 10, 1));
            auto* box = new UICheckBox("", uint32(0), nullptr, false);
            box->SetCallback([window, i](UIControl* changed) {
                PostPaletteOption(window, kPaletteReferenceScale, changed->Value(), i);
            });
            box->SetName(i == 1 ? "paletteref2" : "paletteref3");
            box->SetValue(active[i] != 0 ? 1 : 0);
            box->SetHelpText(i == 1 ? "Add reference scale #2" : "Add reference scale #3");
            row->AddChild(box);
        }
        UIControl* toggle = Toggle(kToggleTexts[i], kToggleHelp[i], window, kPaletteScaleToggle, i);
        toggle->SetName("palettescaletoggle");
        toggle->SetEnabled(active[i] != 0);
        // Kept so that OnPaletteOption can read the other toggles and RefreshPaletteLocked can set
        // them. The pointers are replaced whenever this row is built again.
        scaleToggle[i] = toggle;
        row->AddChild(toggle);
        auto* picker = new ScaleController(ScaleController::kCompact | ScaleController::kNoKeyboard,
                                           FourCC(i == 0 ? "DeSc" : "CASc"), FourCC(i == 0 ? "DeSp" : "CASp"),
                                           nullptr, nullptr);
        picker->SetName("palettescale");
        picker->SetScale(scales[i]);
        picker->SetHelpText(i == 0 ? "Current scale" : "Reference scale");
        // Posts the picked scale with its index. HandlePaletteMessage then assigns it to the
        // matching member, so the picker itself does not write to the selector.
        picker->SetChangeFunction([window, i](ScaleController* changed) {
            CxMessage pick(kPaletteScalePicked);
            pick.AddInt32("index", i);
            AddScale(pick, "scale", *changed->GetScale());
            window->PostMessage(&pick);
        });
        // A reference scale's picker shows only while it is added; adding one rebuilds the tab.
        if (active[i] != 0)
            row->AddChild(picker);
        else
            delete picker;
    }
    return row;
}

UIView* ChordPalette::PaletteLayoutControls() {
    UIWindow* window = mWindow;
    auto* row = new UIView(UIView::kKindRow, "palettelayoutrow", 0.0f, 0.0f);
    row->SetSpacing(4);
    // Scale degrees are relative to the current scale, so the naming choice is offered only
    // without reference scales. PaletteGridView applies the same condition before it uses degrees.
    if (scale2Active == 0 && scale3Active == 0) {
        auto* naming =
            new UIUniversalController(UIUniversalController::kKindOneValue,
                                      UIUniversalController::kPopup | UIUniversalController::kRowOneLine);
        naming->SetName("palettenaming");
        naming->AddChoice("C, D, E...", 0)->AddChoice("I, II, III...", 1);
        naming->SetValue(degreesUseUniversal != 0 ? 1 : 0);
        naming->SetHelpText("Set chord naming scheme (letters or universal notation).\nChord names are "
                            "converted using the active scale.");
        naming->changeFunction = [window](UIUniversalController* changed, int32) {
            PostPaletteOption(window, kPaletteNaming, changed->GetValue());
        };
        row->AddChild(naming);
    }
    // The Layout menu's choices are posted: the rebuild they ask for deletes this very field.
    auto* layout = new UIMenu();
    // The posted 0 is not used: OnPaletteOption flips the setting, and the mark shows its state at
    // the time of building.
    layout->AddItem((new UIMenuItem("Use Smaller Chord Buttons", [window](UIMenuItem*) {
                        PostPaletteOption(window, kPaletteSmallButtons, 0);
                    }))->SetMarked(useSmallChordButtons >= 1));
    layout->AddSeparator();
    // Offers 6, 8 and so on up to 20. A stored limit between these, such as 7, still applies but
    // leaves no entry marked.
    for (int32 count = 6; count <= 20; count += 2) {
        char text[40];
        std::snprintf(text, sizeof(text), "Allow Maximum %d Columns", count);
        layout->AddItem((new UIMenuItem(text, [window, count](UIMenuItem*) {
                            // The limits use messages of their own with the number in "cnt", which
                            // HandlePaletteMessage checks against a range before storing it.
                            CxMessage choice(kPaletteMaxColumns);
                            choice.AddInt32("cnt", count);
                            window->PostMessage(&choice);
                        }))->SetMarked(layoutMaxColumns == count));
    }
    layout->AddSeparator();
    for (int32 count = 2; count <= 6; ++count) {
        char text[40];
        std::snprintf(text, sizeof(text), "Allow Maximum %d Rows Per Note", count);
        layout->AddItem((new UIMenuItem(text, [window, count](UIMenuItem*) {
                            CxMessage choice(kPaletteMaxRows);
                            choice.AddInt32("cnt", count);
                            window->PostMessage(&choice);
                        }))->SetMarked(layoutMaxRowsPerBox == count));
    }
    auto* layoutField = new UIPopupField(layout, 0, nullptr);
    layoutField->SetName("palettelayout");
    layoutField->SetLabel("Layout");
    layoutField->SetHelpText(
        "Select layout options.\nAll the chords won't fit on the screen, especially on "
        "smaller resolutions.\nYou can limit the palette size horizontally and vertically.");
    layoutField->SetSizeLimits(-1, -1, -1, -1, UIView::kWeightFixed, 0.5f);
    // The palette's rule set for suggestions can colour its buttons.
    row->AddChildren(layoutField, ButtonOptions(true));
    return row;
}

UIView* ChordPalette::PaletteSecondRow() {
    UIWindow* window = mWindow;
    auto* row = new UIView(UIView::kKindRow, "palettesecond", 1.0f, 0.0f);
    UIControl* lock =
        Toggle("Lock Highlighting",
               "Lock highlighting for the selected scales.\nWhen you enable this, clicking on a chord "
               "button\nwill keep the button colors.",
               window, kPaletteLock, 0);
    lock->SetName("palettelock");
    // Restored from the member, because the toggle is new after every rebuild while the setting
    // lives on.
    lock->SetValue(lockHighlighting);
    std::vector<RuleSetMenuItem> items;
    // Marks the entry named like the loaded rules, so the field shows the set now used for
    // suggestions.
    FillRuleSetMenu(gChordRulesDB, items, rules.GetName());
    auto* menu = new UIMenu();
    for (const RuleSetMenuItem& item : items) {
        // The entry's message already has the code that HandlePaletteMessage expects, so the
        // selection callback can send a copy without unpacking it.
        CxMessage rule(kPaletteRules);
        rule.AddInt32("ruleix", item.ruleix);
        rule.AddString("rulename", item.rulename.c_str());
        menu->AddItem((new UIMenuItem(item.label.c_str(), &rule, 0, 0))->SetMarked(item.marked));
    }
    auto* field = new UIPopupField(CxRect(0, 0, 300, 22), "paletterules",
                                   "Chord Rules For Suggestions:", UIPopupField::kSelectText, 0, menu,
                                   UIPopupField::kSingleChoice, nullptr);
    field->SetSizeLimits(10, 400, 10, 50, UIView::kWeightFixed, 1.0f);
    field->SetHelpText(
        "Select rules for chord suggestions and chord progressions.\nMake sure the rules match "
        "the scale.");
    field->selectionFunctionObject = [window](UIPopupField*, UIMenuItem* item) {
        if (item != nullptr && item->Message() != nullptr) {
            CxMessage chosen(*item->Message());
            window->PostMessage(&chosen);
        }
    };
    field->UpdateLabel();
    // The naming, the Layout menu and the button options end this row, so that the scales above have the
    // width they need.
    row->AddChildren(lock, Spacer(30, 30, 1), field, Spacer(30, 30, 1), PaletteLayoutControls());
    return row;
}

// Creates the header and one line per note row from the tree and the sizes computed for it; grid
// must come from the same tree, since its rows and columns are indexed in parallel. It also fills
// the button groups and writes the button pointers and overflow indices back into the tree.
UIView* ChordPalette::PaletteGridView(const PaletteGrid& grid) {
    UIWindow* window = mWindow;
    const float W = UIChordButton::DefaultWidth();
    float H = UIChordButton::DefaultHeight();
    // Integer arithmetic keeps the height whole: 32 becomes 26, and 20 becomes 16 because the rest
    // of 260 / 16 is dropped.
    if (useSmallChordButtons != 0)
        H = float(int32(H) * 13 / 16);
    const float labelWidth = float(int32(4 * W / 5));
    const bool universal = scale2Active == 0 && scale3Active == 0 && degreesUseUniversal != 0;
    auto* column = new UIView(UIView::kKindColumn, "palettegrid", 0.0f, 0.0f);
    column->SetSpacing(0);
    CxFontEngine* engine = CxFontEngine::Instance();
    const float fontHeight = std::max(12.0f, engine->FontHeight(nullptr));
    const int32 categories = int32(grid.columns.size());
    // The width of the button columns plus the gaps of 2 between them: 3 columns of 80 need 240 +
    // 4 = 244. Titles and cells share this width, so they line up, and the 2 has to match the
    // panel's spacing below.
    auto cellWidth = [&](int32 k) {
        return float(grid.columns[size_t(k)]) * W + 2.0f * float(grid.columns[size_t(k)] - 1);
    };

    if (paletteRoot != nullptr && !paletteRoot->children.empty()) {
        auto* header = new UIView(UIView::kKindRow, "paletteheader", UIView::kWeightFixed, 0.0f);
        header->SetSpacing(2);
        header->AddChild(Spacer(labelWidth, labelWidth, fontHeight));
        for (int32 k = 0; k < categories; ++k) {
            auto* panel =
                new UIPanelView(CxRect(0, 0, 1, 1), "palettetitle", (k % 2 == 0) ? kOddPanel : kEvenPanel, 0);
            panel->SetKind(UIView::kKindColumn);
            panel->SetSizeLimits(cellWidth(k), cellWidth(k), fontHeight, fontHeight, UIView::kWeightFixed,
                                 0.0f);
            auto* title = new UITextView(kCategoryTitles[k], nullptr, 0xF30000, false);
            title->SetSizeLimits(1, cellWidth(k), fontHeight, fontHeight, UIView::kWeightFixed, 0.5f);
            panel->AddChild(title);
            header->AddChild(panel);
        }
        // The links appear only where a step is possible: at 0 there is no "< Less" and at 5 no
        // "More >", the same limits to which OnPaletteOption clamps.
        if (showAll > 0) {
            auto* less = new UILinkView("< Less", false);
            less->SetName("paletteless");
            less->SetHelpText("Show less complex chords");
            less->SetCallback([window](UILinkView*) { PostPaletteOption(window, kPaletteShowAll, -1); });
            header->AddChild(less);
        }
        if (showAll < 5) {
            auto* more = new UILinkView("More >", false);
            more->SetName("palettemore");
            more->SetHelpText("Show more complex chords");
            more->SetCallback([window](UILinkView*) { PostPaletteOption(window, kPaletteShowAll, 1); });
            header->AddChild(more);
        }
        column->AddChild(header);
    }
    if (paletteRoot == nullptr)
        return column;
    for (size_t r = 0; r < paletteRoot->children.size(); ++r) {
        PaletteItem* noteRow = paletteRoot->children[r];
        // A note without chords has 0 rows in the grid but still needs the height of one for its
        // label.
        const int32 rows = std::max(1, grid.rows[r]);
        auto* line = new UIView(UIView::kKindRow, "paletterow", UIView::kWeightFixed, 0.0f);
        line->SetSpacing(2);
        PaletteItem* label = noteRow->children.front();
        // The label is a chord button, so it needs a chord to show; this one serves to carry the
        // root.
        Chord noteChord = Chord::ChordFromText("tmp");
        noteChord.SetRoot(label->pitchClass);
        if (universal)
            noteChord.ToScaleDegrees(&scale, false);
        auto* note =
            new UIChordButton(&noteChord, kNoteStyle | (IsBlackKey(label->pitchClass) ? 0x8000u : 0u));
        note->SetName("palettenote");
        note->Tag = uint32(label->pitchClass);
        note->SetGroup(&tabGroup);
        tabGroup.buttons.push_back(note);
        const int16 pc = label->pitchClass;
        // The pitch class is captured by value, so the callback does not depend on the tree item,
        // which the next collection destroys.
        note->SetClickCallback([window, pc](UIChordButton* clicked) {
            PostPaletteOption(window, kPaletteNote, clicked->IsSelected(), pc);
        });
        note->UpdatePreferredSize();
        // Lets RefreshPaletteLocked select or release the label when the highlighted notes change.
        label->button = note;
        line->AddChild(note);
        for (int32 k = 0; k < categories; ++k) {
            PaletteItem* category = noteRow->children[size_t(k) + 1];
            const int32 cols = grid.columns[size_t(k)];
            const int32 count = int32(category->children.size());
            // When a cell is too small, its last slot goes to the menu. With 10 chords in 3 rows
            // and 2 columns there are 6 slots: the index is 5, chords 0 to 4 get buttons and 5 to
            // 9 go into the menu.
            category->overflowIndex = PaletteGrid::OverflowIndex(count, rows, cols);
            auto* panel =
                new UIPanelView(CxRect(0, 0, 1, 1), "palettecell", (k % 2 == 0) ? kOddPanel : kEvenPanel, 0);
            panel->SetKind(UIView::kKindRow);
            panel->SetSpacing(2);
            // The buttons, the gaps of 1 between them and 1 more: 3 rows of 20 give 60 + 2 + 1 =
            // 63. The gap has to match the spacing set on the button columns.
            const float height = float(rows) * H + float(rows - 1) + 1.0f;
            panel->SetSizeLimits(cellWidth(k), cellWidth(k), height, height, UIView::kWeightFixed, 0.0f);
            UIView* current = nullptr;
            for (int32 i = 0; i < count; ++i) {
                // The cell fills downwards and then to the right: with 3 rows, chords 0 to 2 form
                // the first column and chord 3 opens the second.
                if (current == nullptr || i % rows == 0) {
                    current = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.0f);
                    current->SetSpacing(1);
                    panel->AddChild(current);
                }
                if (category->overflowIndex >= 1 && i == category->overflowIndex) {
                    auto* menu = new UIMenu();
                    // The menu takes the chord at the overflow index and all after it, and the
                    // label counts them: 10 chords with index 5 show "+ 5".
                    for (int32 j = category->overflowIndex; j < count; ++j) {
                        Chord named = category->children[size_t(j)]->chord;
                        // The callback owns its copy of the chord, because the tree may be rebuilt
                        // before the entry is chosen.
                        const Chord picked = named;
                        menu->AddItem(new UIMenuItem(named.NameText(kNotationAsStored, &scale),
                                                     [window, picked](UIMenuItem*) {
                                                         // There is no chord button behind a menu entry, so
                                                         // the message is put together here with the chord
                                                         // itself instead of going through PostPick.
                                                         CxMessage pick(kPick);
                                                         pick.AddInt32("kind", kPickType);
                                                         AddChord(pick, "chord", picked);
                                                         window->PostMessage(&pick);
                                                     }));
                    }
                    auto* overflow = new UIPopupField(menu, 0, nullptr);
                    overflow->SetName("paletteoverflow");
                    char text[32];
                    std::snprintf(text, sizeof(text), "+ %d        ", count - category->overflowIndex);
                    overflow->SetLabel(text);
                    overflow->SetHelpText("Chords did not fit into the box");
                    // The menu takes exactly the size of the button whose slot it fills, which
                    // keeps the cell's dimensions as calculated.
                    overflow->SetSizeLimits(W, W, H, H, UIView::kWeightFixed, 0.0f);
                    current->AddChild(overflow);
                    break;
                }
                PaletteItem* item = category->children[size_t(i)];
                // Converted in the tree item before the button is made from it, so both start out
                // with the same naming.
                if (universal)
                    item->chord.ToScaleDegrees(&scale, false);
                auto* button = new UIChordButton(
                    &item->chord, kChordStyle | (useSmallChordButtons != 0 ? kSmallStyle : 0u));
                button->SetName("tabchord");
                button->SetGroup(&chordGroupsGroup);
                chordGroupsGroup.buttons.push_back(button);
                button->SetClickCallback([this](UIChordButton* clicked) { PostPick(kPickType, clicked); });
                // Chords in the overflow menu do not get this far and keep no button;
                // RefreshPaletteLocked skips them for that reason.
                item->button = button;
                current->AddChild(button);
            }
            // A cell without chords gets a small spacer as its content.
            if (panel->CountChildren() == 0)
                panel->AddChild(Spacer(10, 10, 10));
            line->AddChild(panel);
        }
        column->AddChild(line);
    }
    return column;
}

// The order matters: the options row sets the scale toggles that the final refresh writes to, the
// tree must exist before it can be counted, and the grid view needs both the tree and its sizes.
void ChordPalette::BuildPaletteTab() {
    Adopt(content, PaletteOptionsRow());
    // The old registration is removed first, so that rebuilding the tab does not register the same
    // group a second time.
    settings.UnregisterGroup(FourCC("Pale"));
    settings.RegisterGroup(FourCC("Pale"), &chordGroupsGroup.buttons);
    chordGroupsGroup.rules = &rules;
    auto* column = new UIView(UIView::kKindColumn, "palettecolumn", 1.0f, 0.0f);
    column->SetSpacing(3);
    column->AddChild(PaletteSecondRow());
    CollectPaletteTree();
    const PaletteGrid grid = PaletteGridSizes();
    auto* scroll = new UIScrollView(8, "palette", 2, 2, PaletteGridView(grid), nullptr);
    scroll->SetSizeLimits(100, 6000, 100, 6000, 1.0f, 0.0f);
    column->AddChild(scroll);
    Adopt(content, column);
    // The flag makes the refresh ignore the highlighting lock, since freshly made buttons have no
    // marks yet.
    RefreshPaletteLocked(true);
}

void ChordPalette::RefreshPalette() {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    // Drawing is off during the pass, because buttons are first reset and then marked again and
    // the states in between should not be seen.
    mWindow->EnableDrawing(false);
    RefreshPaletteLocked(false);
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

// Derives the marks from the highlight state in three passes: chord buttons, scale toggles, note
// labels. It does not take the view lock itself; RefreshPalette does that around the call.
void ChordPalette::RefreshPaletteLocked(bool afterBuild) {
    if (tab != kPaletteTab)
        return;
    const bool locked = lockHighlighting != 0 && !afterBuild;
    const Scale* scales[3] = {&scale, &scale2, &scale3};
    const int32 active[3] = {1, scale2Active, scale3Active};
    // In this colour mode the pass sets no highlight marks on chords, but the current chord is
    // still selected.
    const bool suggestionColours = settings.ColorMode() == 4;
    for (const auto& entry : paletteEntries) {
        if (entry->kind != 5 || entry->button == nullptr)
            continue;
        UIChordButton* button = entry->button;
        button->highlighted = false;
        button->UpdateColor();
        if (button->IsSelected() != 0)
            button->SetSelected(0);
        Chord shown = entry->chord;
        // The current chord is shown as selected and takes no highlight in addition, whatever the
        // mode is.
        if (chord.IsSameRootAndName(&shown, &scale)) {
            button->SetSelected(1);
            continue;
        }
        if (locked || suggestionColours)
            continue;
        bool mark = false;
        // Mode 1 marks the chords contained in every highlighted scale at once, so highlighting a
        // second scale narrows the result. Without the any flag, a state with no highlighted scale
        // would mark all chords.
        if (highlightMode == 1) {
            bool any = false;
            mark = true;
            for (int32 i = 0; i < 3; ++i) {
                if (highlightScale[i] == 0)
                    continue;
                any = true;
                mark = mark && scales[i]->IsUsable() && scales[i]->ContainsChord(shown);
            }
            mark = mark && any;
        } else if (highlightMode == 2) {
            // Mode 2 marks the chords that contain all highlighted notes; other notes in the chord
            // do not matter. With C and E highlighted, C major and A minor are marked and F major
            // is not. OnPaletteOption leaves this mode when the last note is cleared, as an empty
            // set would match everything.
            mark = true;
            for (int32 pc = 0; pc < 12; ++pc)
                if (highlightNotes[pc] != 0 && shown.NoteIndexOfPitchClass(int16(pc), &scale) == -1)
                    mark = false;
        }
        if (mark) {
            button->highlighted = true;
            button->UpdateColor();
        }
    }
    // With the lock in force, the toggles and note labels below stay as they are.
    if (locked)
        return;
    for (int32 i = 0; i < 3; ++i) {
        UIControl* toggle = scaleToggle[i];
        if (toggle == nullptr)
            continue;
        // Starts from the present state, which is therefore kept in mode 0 for the current scale
        // and for usable, active reference scales.
        int32 on = toggle->Value();
        if (i > 0 && (!scales[i]->IsUsable() || active[i] == 0)) {
            on = 0;
        } else if (highlightMode == 1) {
            on = highlightScale[i] != 0 ? 1 : 0;
        } else if (highlightMode == 2) {
            // While notes are highlighted, a toggle tells whether its scale contains them all. For
            // C and F sharp, C major goes off and G major goes on.
            on = 1;
            for (int32 pc = 0; pc < 12; ++pc)
                if (highlightNotes[pc] != 0 && !scales[i]->ContainsPitchClass(int16(pc)))
                    on = 0;
        }
        if (toggle->Value() != on)
            toggle->SetValue(on);
    }
    if (paletteRoot == nullptr)
        return;
    for (const PaletteItem* row : paletteRoot->children) {
        const PaletteItem* label = row->children.empty() ? nullptr : row->children.front();
        if (label == nullptr || label->button == nullptr)
            continue;
        const int16 pc = label->pitchClass;
        bool on = false;
        if (highlightMode == 1) {
            // A note is lit if every highlighted scale contains it, the same intersection as for
            // the chords. OnPaletteOption enters mode 1 only with at least one scale highlighted.
            on = true;
            for (int32 i = 0; i < 3; ++i)
                if (highlightScale[i] != 0 && (!scales[i]->IsUsable() || !scales[i]->ContainsPitchClass(pc)))
                    on = false;
        } else if (highlightMode == 2) {
            on = highlightNotes[pc] != 0;
        }
        // Both sides are compared as true or false, and the button is touched only if its state is
        // wrong.
        if ((label->button->IsSelected() != 0) != on)
            label->button->SetSelected(on ? 1 : 0);
    }
}

// Cases that end in break change what the tab contains or how it is laid out, so they reach the
// store and the Relayout at the end. Cases that return have done their own update or need none.
void ChordPalette::OnPaletteOption(int32 option, int32 value, int32 index) {
    switch (option) {
    case kPaletteScaleToggle: {
        const Scale* scales[3] = {&scale, &scale2, &scale3};
        if (index < 0 || index > 2)
            return;
        // The clicked toggle's state comes from the message and the others' from their views,
        // hence the lock. A scale that is not usable cannot be highlighted.
        if (mWindow->LockViews()) {
            for (int32 i = 0; i < 3; ++i) {
                const int32 on =
                    i == index ? value : (scaleToggle[i] != nullptr ? scaleToggle[i]->Value() : 0);
                highlightScale[i] = scales[i]->IsUsable() && on != 0 ? 1 : 0;
            }
            mWindow->UnlockViews();
        }
        // Replaces a highlighting by notes. Switching off the last scale leads to mode 0, where no
        // chord is marked.
        highlightMode = (highlightScale[0] | highlightScale[1] | highlightScale[2]) != 0 ? 1 : 0;
        RefreshPalette();
        return;
    }
    case kPaletteNote:
        if (index < 0 || index > 11)
            return;
        // The first click on a note starts a new set and ignores the value. A label lit by scale
        // highlighting reports 0 when clicked, yet that note should become the highlighted one.
        if (highlightMode != 2) {
            std::fill(std::begin(highlightNotes), std::end(highlightNotes), uint8(0));
            highlightNotes[index] = 1;
            highlightMode = 2;
        } else {
            highlightNotes[index] = value > 0 ? 1 : 0;
            // Clearing the last note ends the mode; RefreshPaletteLocked would otherwise mark
            // every chord for an empty set.
            if (std::none_of(std::begin(highlightNotes), std::end(highlightNotes),
                             [](uint8 n) { return n != 0; }))
                highlightMode = 0;
        }
        RefreshPalette();
        return;
    case kPaletteLock:
        // Takes effect at the next refresh; the switch itself leaves the present marks alone.
        lockHighlighting = value > 0 ? 1 : 0;
        return;
    case kPaletteReferenceScale:
        if (index == 1)
            scale2Active = value >= 1 ? 1 : 0;
        else if (index == 2)
            scale3Active = value >= 1 ? 1 : 0;
        break;
    case kPaletteNaming:
        // Changing the names does not change the set of chords or the grid, so the buttons are
        // converted in place and no rebuild follows.
        degreesUseUniversal = value;
        StoreMembers(this);
        ConvertPaletteNaming();
        return;
    case kPaletteSmallButtons:
        // Flips the stored setting; the message's value plays no part.
        useSmallChordButtons = useSmallChordButtons >= 1 ? 0 : 1;
        break;
    case kPaletteShowAll:
        // The value is a step here, -1 from "< Less" and 1 from "More >". The clamp also holds if
        // several clicks were queued before the tab was rebuilt.
        showAll = std::clamp(showAll + value, 0, 5);
        break;
    default:
        return;
    }
    StoreMembers(this);
    Relayout();
}

void ChordPalette::ConvertPaletteNaming() {
    // The buttons change under the view lock, as every other change of the tab's views.
    if (!mWindow->LockViews())
        return;
    mWindow->EnableDrawing(false);
    for (ChordButtonGroup* group : {&tabGroup, &chordGroupsGroup}) {
        for (UIChordButton* button : group->buttons) {
            Chord copy = button->GetChord();
            // Degree 0 means the chord is named by letter. Only buttons in the other notation are
            // converted, so running this twice with the same setting changes nothing more.
            if (degreesUseUniversal == 0 && copy.degree != 0) {
                copy.FromScaleDegrees(&scale, false);
                button->SetChord(&copy);
            } else if (degreesUseUniversal != 0 && copy.degree == 0) {
                copy.ToScaleDegrees(&scale, false);
                button->SetChord(&copy);
            }
        }
    }
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

// Returns true for the palette's own messages even if their content is rejected, so the caller can
// stop there; false means the message is not one of these.
bool ChordPalette::HandlePaletteMessage(CxMessage* message) {
    switch (message->what) {
    case kPaletteOption: {
        // An option of -1 matches no case in OnPaletteOption, so a message without one has no
        // effect.
        int32 option = -1, value = 0, index = 0;
        message->FindInt32("option", &option);
        message->FindInt32("value", &value);
        message->FindInt32("index", &index);
        OnPaletteOption(option, value, index);
        return true;
    }
    case kPaletteScalePicked: {
        int32 index = 0;
        Scale picked;
        message->FindInt32("index", &index);
        // The scale is read into a local first, so an incomplete message or a bad index leaves the
        // three scales unchanged.
        if (!FindScale(*message, "scale", picked) || index < 0 || index > 2)
            return true;
        (index == 0 ? scale : (index == 1 ? scale2 : scale3)) = picked;
        Relayout();
        return true;
    }
    case kPaletteMaxColumns:
    case kPaletteMaxRows: {
        int32 count = 0;
        // The menus offer at most 20 columns and 6 rows, but the check admits 1 to 64. The lower
        // bound matters most, since a limit of 0 would leave no room for a chord.
        if (message->FindInt32("cnt", &count) != kCxOk || count < 1 || count > 64)
            return true;
        (message->what == kPaletteMaxColumns ? layoutMaxColumns : layoutMaxRowsPerBox) = count;
        StoreMembers(this);
        Relayout();
        return true;
    }
    case kPaletteRules: {
        const char* name = message->GetString("rulename");
        ChordProgressionRule loaded;
        // Loads into a temporary and copies on success, so that a missing or unreadable set leaves
        // the current rules in place.
        if (name != nullptr && LoadRuleSetByName(gChordRulesDB, name, &loaded) == 0) {
            rules.CopyFrom(loaded);
            // The generate dialog and quick generation use this name as well, so a choice made
            // here carries over to them.
            lastRuleSet = CxString(name);
            StoreMembers(this);
            RefreshPalette();
        }
        return true;
    }
    default:
        return false;
    }
}
