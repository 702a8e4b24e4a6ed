// The selector's tabs beside the Chord List: Palette, Scale Degrees, Relative Chords, Builder and Circle Of
// Fifths, each built from scratch into the content view under the window's view lock. A chord clicked on
// any of them is picked as on the Chord List; the tabs' own controls post to the window's looper, which
// changes the selector's state and rebuilds the tab.
#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UICircleOfFifth.h"
#include "App/MusicControls/UIUniversalController.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Widgets/UIWrapRow.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32 kTabChordStyle = 0x1007;      // the whole name shown
constexpr uint32 kRelativeChordStyle = 0x1017; // the type part only: a relative chord has no root
constexpr uint32 kDegreeChordStyle = 0x1007;
constexpr uint32 kDegreeBassStyle = 0x294007;
constexpr int32 kRowLength = 10;
constexpr float kCaptionWidth = 50.0f;
// The chord spans shown by the six rows of the Scale Degrees tab, compared with SpanKind. The 0
// stands for the first row, which takes the spans below 6.
constexpr int32 kKinds[] = {0, 6, 7, 9, 11, 13};
// The builder's toggles: label, semitones above the root, and whether it ends its column.
struct BuilderToggle {
    const char* label;
    int32 offset;
    bool endsColumn;
};
// Offsets above 12 keep the upper notes apart from the lower ones: "2" is 2 and "9" is 14, though
// both fall on the same pitch class. Entries run column by column, so their order is the layout.
// The labels are split into two literals because a digit straight after a hex escape would be read
// as part of it.
constexpr BuilderToggle kBuilderToggles[20] = {
    {"Root", 0, true},
    {"2", 2, true},
    {"\xE2\x99\xAD"
     "3",
     3, false},
    {"3", 4, true},
    {"4", 5, true},
    {"\xE2\x99\xAD"
     "5",
     6, false},
    {"5", 7, false},
    {"\xE2\x99\xAF"
     "5",
     8, true},
    {"6", 9, true},
    {"\xE2\x99\xAD"
     "7",
     10, false},
    {"7", 11, true},
    {"\xE2\x99\xAD"
     "9",
     13, false},
    {"9", 14, false},
    {"\xE2\x99\xAF"
     "9",
     15, true},
    {"\xE2\x99\xAD"
     "11",
     16, false},
    {"11", 17, false},
    {"\xE2\x99\xAF"
     "11",
     18, true},
    {"\xE2\x99\xAD"
     "13",
     20, false},
    {"13", 21, false},
    {"\xE2\x99\xAF"
     "13",
     22, true},
};
// The toggles of one column exclude each other in the chord too.
constexpr int32 kBuilderExclusive[6][4] = {{3, 4, -1, -1},   {6, 7, 8, -1},    {10, 11, -1, -1},
                                           {13, 14, 15, -1}, {16, 17, 18, -1}, {20, 21, 22, -1}};
constexpr uint32 kInScaleEdge = 0xFF00FF00;
constexpr uint32 kOutsideEdge = 0xFFFF0000;

UIView* Gap(float width, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0);
}

UIView* Text(const char* text) {
    return new UITextView(text, nullptr, 0xF30000, false);
}

} // namespace

// Makes a button, enters it in the group's list and marks it if it matches the current chord. The
// group only points at the button; the view the caller adds it to owns it. The order of calls is
// the order in the list, which the Scale Degrees tab relies on.
UIView* ChordPalette::TabChordButton(const Chord& shown, uint32 style, ChordButtonGroup& group, int32 kind) {
    auto* button = new UIChordButton(&shown, style);
    button->SetName("tabchord");
    button->SetGroup(&group);
    group.buttons.push_back(button);
    button->SetClickCallback([this, kind](UIChordButton* clicked) { PostPick(kind, clicked); });
    button->SetSelected(chord.IsSameRootAndName(&shown, &scale) ? 1 : 0);
    return button;
}

UIView* ChordPalette::TabOptions(bool withScale) {
    auto* row = new UIView(UIView::kKindRow, "taboptions", 1.0f, 0.0f);
    row->SetSpacing(4);
    if (withScale)
        row->AddChildren(Text("Scale:"), TabScalePicker(FourCC("DeSc"), FourCC("DeSp")), Gap(10, 1));
    row->AddChild(ButtonOptions());
    return row;
}

// The two codes are passed on to the controller. The change function holds the window by value and
// sends the scale as name and base, so the message keeps no pointer to the picker, which the
// rebuild replaces.
UIView* ChordPalette::TabScalePicker(uint32 changeCode, uint32 previewCode) {
    auto* picker = new ScaleController(ScaleController::kCompact | ScaleController::kNoKeyboard, changeCode,
                                       previewCode, nullptr, nullptr);
    picker->SetName("tabscale");
    picker->SetScale(&scale);
    picker->SetHelpText("Current scale");
    // The pick reaches the looper, which owns the selector's scale, and the tab is rebuilt there.
    UIWindow* window = mWindow;
    picker->SetChangeFunction([window](ScaleController* changed) {
        CxMessage pick(kTabScale);
        pick.AddString("name", changed->GetScale()->name);
        pick.AddInt32("base", changed->GetScale()->Base());
        window->PostMessage(&pick);
    });
    return picker;
}

// The panel works directly on the selector's settings, while each choice is also posted as a code
// to the looper. Suggestions are a separate section, left out unless the caller asks for them.
UIView* ChordPalette::ButtonOptions(bool withSuggestions) {
    // Name entry belongs to other panels.
    const uint32 sections = ChordButtonOptions::kColors | ChordButtonOptions::kCommonNotes |
                            ChordButtonOptions::kPreview | ChordButtonOptions::kMidiIn |
                            (withSuggestions ? ChordButtonOptions::kSuggestion : 0u);
    auto* options = new ChordButtonOptions(sections);
    options->SetName("options");
    options->SetSettings(&settings);
    UIWindow* window = mWindow;
    options->onChoice = [window](uint32 code) {
        CxMessage choice(kOption);
        choice.AddInt32("code", int32(code));
        window->PostMessage(&choice);
    };
    return options;
}

// Called by Relayout with the view lock held, the groups reset and a new, empty content view in
// place. The rules are attached before any tab adds buttons to the group.
void ChordPalette::BuildOtherTab() {
    content->SetInsets(20, 10, 20, 10);
    chordGroupsGroup.rules = &rules;
    switch (tab) {
    case kPaletteTab:
        BuildPaletteTab();
        break;
    case kScaleDegreesTab:
        BuildScaleDegreesTab();
        break;
    case kCircleTab:
        BuildCircleOfFifthsTab();
        break;
    case kBuilderTab:
        BuildBuilderTab();
        break;
    case kRelativeTab:
        BuildRelativeChordsTab();
        break;
    default:
        break;
    }
}

// The triads a scale holds on each degree, each as a degree chord: its root numbered against the major or
// natural minor table for scales of nine or more notes that contain one, else by position.
std::vector<Chord> ChordPalette::DegreeChords(const Scale& key) {
    // Indexed by semitones above the scale's root; each entry is the degree, counted from 0, and
    // its accidental. Six semitones give {4, -1}, the fifth degree lowered by one.
    static constexpr int8 kMajorNumbering[12][2] = {{0, 0},  {1, -1}, {1, 0},  {2, -1}, {2, 0},  {3, 0},
                                                    {4, -1}, {4, 0},  {5, -1}, {5, 0},  {6, -1}, {6, 0}};
    // The same for scales read as minor. Three semitones are {2, 0} here, a plain third degree,
    // but {2, -1} in the major table.
    static constexpr int8 kMinorNumbering[12][2] = {{0, 0},  {1, -1}, {1, 0}, {2, 0},  {3, -1}, {3, 0},
                                                    {4, -1}, {4, 0},  {5, 0}, {6, -1}, {6, 0},  {6, 1}};
    // The order must match the bits of TriadOnDegree: bit 0 stands for {0, 4, 7}, bit 1 for {0, 3,
    // 7}, and so on.
    static constexpr int16 kTriads[4][3] = {{0, 4, 7}, {0, 3, 7}, {0, 3, 6}, {0, 4, 8}};
    std::vector<Chord> out;
    const int32 reference = key.DiatonicKind();
    const ChordLibrary* library = ChordLibrary::Current();
    for (int32 i = 0; i < key.UsedIntervalCount(); ++i) {
        const int32 x = key.intervals[i];
        // One degree can yield several chords. With bits 0 and 1 set, a mask of 3, it gives a
        // major and a minor triad that share base and accidental, which is how
        // BuildDegreeChordRows later pairs them.
        const int32 bits = key.TriadOnDegree(i);
        int32 d = i, accidental = 0;
        if (reference != Scale::kOwnIntervals && x >= 0 && x <= 11) {
            const int8(&numbering)[12][2] =
                reference == Scale::kReadAsMajor ? kMajorNumbering : kMinorNumbering;
            d = numbering[x][0];
            accidental = numbering[x][1];
        }
        for (int32 t = 0; t < 4; ++t) {
            if ((bits & (1 << t)) == 0)
                continue;
            // The library's own entry is preferred. Without a library or a match, the triad is
            // made from its notes under a temporary name.
            const Chord* known = library != nullptr ? library->FindByIntervals(kTriads[t], 3) : nullptr;
            Chord triad =
                known != nullptr ? *known : Chord::ChordFromNotes("tmp", 3, kTriads[t], 0, -1, false);
            // A nonzero degree marks the chord as numbered by degree, so base holds d and not a
            // pitch. FromScaleDegrees must turn it back before its root can be read as a pitch.
            triad.degree = 1;
            triad.octave = Chord::kOctaveUnset;
            triad.base = int16(d);
            triad.basealter = accidental;
            triad.bass = Chord::kNoBass;
            out.push_back(triad);
        }
    }
    return out;
}

// Converts a copy to letters or degrees, whichever degreesUseUniversal asks for. A chord already
// in that notation comes back unchanged, so calling it twice does no harm.
Chord ChordPalette::InDegreesNotation(const Chord& source) const {
    Chord shown = source;
    if (degreesUseUniversal != 0 && shown.degree == 0)
        shown.ToScaleDegrees(&scale, false);
    else if (degreesUseUniversal == 0 && shown.degree != 0)
        shown.FromScaleDegrees(&scale, false);
    return shown;
}

void ChordPalette::BuildScaleDegreesTab() {
    UIWindow* window = mWindow;
    // The scale, the naming and the button options continue on a second line in the window's width.
    auto* top = new UIWrapRow("taboptions");
    top->SetSizeLimits(-1, -1, -1, -1, 1.0f, 0.0f);
    top->SetSpacing(4);
    auto* picker = new ScaleController(ScaleController::kCompact | ScaleController::kNoKeyboard,
                                       FourCC("DeSc"), FourCC("DeSp"), nullptr, nullptr);
    picker->SetName("tabscale");
    picker->SetScale(&scale);
    picker->SetHelpText("Current scale");
    picker->SetChangeFunction([window](ScaleController* changed) {
        CxMessage pick(kTabScale);
        pick.AddString("name", changed->GetScale()->name);
        pick.AddInt32("base", changed->GetScale()->Base());
        window->PostMessage(&pick);
    });
    auto* naming =
        new UIUniversalController(UIUniversalController::kKindOneValue,
                                  UIUniversalController::kPopup | UIUniversalController::kRowOneLine);
    naming->SetName("degreesnaming");
    naming->AddChoice("C, D, E...", 0)->AddChoice("I, II, III...", 1);
    naming->SetValue(degreesUseUniversal != 0 ? 1 : 0);
    naming->SetHelpText("Set chord naming scheme (letters or universal notation).\nChord names are converted "
                        "using the active scale.");
    // Only posts the choice. OnDegreesOption then renames the buttons on the looper and leaves
    // this control in place, as it lies outside the rows that are rebuilt.
    naming->changeFunction = [window](UIUniversalController* changed, int32) {
        CxMessage chosen(kDegreesOption);
        chosen.AddInt32("option", kDegreesNaming);
        chosen.AddInt32("value", changed->GetValue());
        window->PostMessage(&chosen);
    };
    top->AddChildren(Text("Scale:"), picker,
                     new UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 6000, 1, 1, 1.0f, 0), naming,
                     ButtonOptions());
    Adopt(content, top);
    // The settings get the address of each list, so buttons added below are seen too. Relayout
    // unregisters both codes before it resets the groups.
    settings.RegisterGroup(FourCC("Degr"), &chordGroupsGroup.buttons);
    settings.RegisterGroup(FourCC("Deg/"), &tabGroup2.buttons);
    // Kept as a member because the rows and the naming change use it later. Its size also tells
    // how many buttons at the front of chordGroupsGroup belong to the degree triads, so those must
    // be added before any row button.
    degreeChords = DegreeChords(scale);
    // "Notes": the triad the scale builds on each degree, and under it the bass button of that degree.
    auto* notes = new UIView(UIView::kKindRow, "Notes", 0.0f, 0.0f);
    notes->SetSpacing(2);
    notes->AddChild(Gap(kCaptionWidth, 1));
    for (const Chord& degreeChord : degreeChords) {
        Chord shown = InDegreesNotation(degreeChord);
        shown.SetVoicing(chord.VoicingText());
        auto* column = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.5f);
        column->SetSpacing(1);
        column->AddChild(TabChordButton(shown, kDegreeChordStyle, chordGroupsGroup, kPickType));
        // The shown chord may be numbered by degree, so a copy in letters supplies the real root
        // for the tag and for the comparison with the current bass.
        Chord resolved = degreeChord;
        resolved.FromScaleDegrees(&scale, false);
        Chord bass = shown;
        bass.bass = bass.base;
        bass.bassalter = 0;
        auto* bassButton = new UIChordButton(&bass, kDegreeBassStyle);
        bassButton->SetName("bassnote");
        bassButton->Tag = uint32(resolved.RootOrZero());
        bassButton->SetGroup(&tabGroup2);
        tabGroup2.buttons.push_back(bassButton);
        bassButton->SetClickCallback([this](UIChordButton* clicked) { PostPick(kPickBass, clicked); });
        // The current chord may itself be stored in degrees. It is converted in a copy, so that
        // its bass can be compared with a pitch and the selector's chord stays as it is.
        Chord current = chord;
        current.FromScaleDegrees(&scale, false);
        bassButton->SetSelected(current.bass == resolved.RootOrZero() ? 1 : 0);
        column->AddChild(bassButton);
        notes->AddChild(column);
    }
    Adopt(content, notes);
    Adopt(content, Gap(1, 10));
    BuildDegreeChordRows();
}

// Builds a check box and a row of chords for each of the six spans, with one column per entry of
// degreeChords. It runs when the tab is built and again after a naming change, when it first
// retires the old rows. The caller holds the view lock.
void ChordPalette::BuildDegreeChordRows() {
    if (UIView* old = content->FindChild("chordgrp"))
        Retire(content, old);
    // The degree chords' buttons stay; those of the old rows went with their view.
    if (chordGroupsGroup.buttons.size() > degreeChords.size())
        chordGroupsGroup.buttons.resize(degreeChords.size());
    UIWindow* window = mWindow;
    auto* rows = new UIView(UIView::kKindColumn, "chordgrp", 0.0f, 0.0f);
    rows->SetSpacing(0);
    const bool twoNotes = mHost.twoNoteChords && mHost.twoNoteChords();
    const ChordLibrary* library = ChordLibrary::Current();
    for (int32 r = 0; r < 6; ++r) {
        const int32 kind = r == 0 ? 0 : kKinds[r];
        // Bit 0 is not used by the rows: the first row has 2, and the 9th's, at r = 3, have 16.
        // OnDegreesOption finds the row from the same formula.
        const int32 bit = 1 << (r + 1);
        char caption[16];
        std::snprintf(caption, sizeof(caption), kind == 0 ? "5th's" : "%dth's:", kind);
        auto* box = new UICheckBox(caption, uint32(0), nullptr, false);
        box->SetName("kindtoggle");
        box->SetValue((degreesShown & bit) != 0 ? 1 : 0);
        box->SetCallback([window, bit](UIControl*) {
            CxMessage toggled(kDegreesOption);
            toggled.AddInt32("option", kDegreesRow);
            toggled.AddInt32("value", bit);
            window->PostMessage(&toggled);
        });
        auto* row = new UIView(UIView::kKindRow, "kindrow", 0.0f, 0.0f);
        row->SetSpacing(2);
        // A hidden row must give up its height, or switching it off would leave a gap between the
        // check boxes. Its buttons are built even while it is hidden, so showing it later needs no
        // rebuild.
        row->SetFlags(row->Flags() | UIView::kFlagHiddenTakesNoRoom);
        row->AddChild(Gap(kCaptionWidth, 1));
        rows->AddChildren(box, row);
        if ((degreesShown & bit) == 0)
            row->Hide();
        for (const Chord& degreeChord : degreeChords) {
            auto* column = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.0f);
            column->SetSpacing(1);
            // A degree holding both a major and a minor triad splits the row's chords between them.
            int32 pair = 0;
            // pair stays 0 when the degree has a single triad, and its column then takes all
            // fitting chords. With both triads, the major column gets 1 and drops chords with a
            // minor triad, while the minor column gets 2 and keeps only those. Without this split
            // both columns would list the same chords.
            if (degreeChord.notecount >= 3 && degreeChord.notes[0] == 0) {
                const bool major = degreeChord.notes[1] == 4 && degreeChord.notes[2] == 7;
                const bool minor = degreeChord.notes[1] == 3 && degreeChord.notes[2] == 7;
                for (const Chord& other : degreeChords) {
                    if (other.base != degreeChord.base || other.basealter != degreeChord.basealter ||
                        other.notecount < 3 || other.notes[2] != 7)
                        continue;
                    if (major && other.notes[1] == 3)
                        pair = 1;
                    if (minor && other.notes[1] == 4)
                        pair = 2;
                }
            }
            Chord resolved = degreeChord;
            resolved.FromScaleDegrees(&scale, false);
            // Runs through the library by index until ChordAt returns null. Each entry is copied,
            // because the root set further down must not change the library's chord.
            for (int32 i = 0; library != nullptr && library->ChordAt(i) != nullptr; ++i) {
                Chord candidate = *library->ChordAt(i);
                if (candidate.degree != 0 || candidate.relative != 0 || candidate.notecount <= 0)
                    continue;
                if (candidate.notecount < 3 && !twoNotes)
                    continue;
                // The first row takes spans below 6; the others need an exact match, so a span of
                // 9 appears only in the 9th's row.
                const int32 span = candidate.SpanKind();
                if (kind != 0 && span != kind)
                    continue;
                if (kind == 0 && span >= 6)
                    continue;
                // These four triads already have their buttons in the "Notes" row above, so the
                // first row leaves them out.
                if (kind == 0 && candidate.notecount == 3 && candidate.notes[0] == 0 &&
                    ((candidate.notes[1] == 4 && (candidate.notes[2] == 7 || candidate.notes[2] == 8)) ||
                     (candidate.notes[1] == 3 && (candidate.notes[2] == 7 || candidate.notes[2] == 6))))
                    continue;
                // The library chord has to sit on this degree's root before the scale can be asked
                // whether it contains all of it.
                candidate.SetRoot(resolved.RootOrZero());
                if (!scale.ContainsChord(candidate))
                    continue;
                const bool minorTriad = candidate.notecount >= 3 && candidate.HasInterval(0) &&
                                        candidate.HasInterval(3) && candidate.HasInterval(7);
                if ((pair == 1 && minorTriad) || (pair == 2 && !minorTriad))
                    continue;
                column->AddChild(TabChordButton(InDegreesNotation(candidate), kTabChordStyle,
                                                chordGroupsGroup, kPickType));
            }
            // An empty column still takes the width of a button, so that the columns after it stay
            // under their own degree.
            if (column->CountChildren() == 0)
                column->SetSizeLimits(UIChordButton::DefaultWidth(), UIChordButton::DefaultWidth(), 1, 1, 0,
                                      0);
            row->AddChild(column);
        }
    }
    Adopt(content, rows);
}

// Runs on the looper for both options of the tab. A row toggle changes only what is visible; a
// naming change renames the top buttons and rebuilds the rows. Either is stored before the view
// lock is tried, so the choice is kept even if the lock fails.
void ChordPalette::OnDegreesOption(int32 option, int32 value) {
    if (option == kDegreesRow) {
        // The value is the row's bit, not a new state, so each message flips the row: 16 turns the
        // 9th's on if they were off.
        degreesShown ^= value;
        StoreMembers(this);
        if (!mWindow->LockViews())
            return;
        // The row after the toggled check box shows or hides; nothing else is rebuilt.
        if (UIView* rows =
                tab == kScaleDegreesTab && content != nullptr ? content->FindChild("chordgrp") : nullptr) {
            for (int32 r = 0; r < 6; ++r) {
                // Check boxes and rows alternate among the children, so row r is child 2 * r + 1:
                // the 9th's row, r = 3, is child 7.
                UIView* row = rows->ChildAt(2 * r + 1);
                if (row == nullptr || (1 << (r + 1)) != value)
                    continue;
                if ((degreesShown & value) != 0 && row->IsHidden())
                    row->Show();
                else if ((degreesShown & value) == 0 && !row->IsHidden())
                    row->Hide();
                row->RequestRelayout(0, CxPoint(0, 0));
            }
        }
        mWindow->UnlockViews();
        return;
    }
    if (option != kDegreesNaming)
        return;
    degreesUseUniversal = value;
    StoreMembers(this);
    if (tab != kScaleDegreesTab || !mWindow->LockViews())
        return;
    // The degree and bass buttons change in place under the view lock; the rows are rebuilt.
    mWindow->EnableDrawing(false);
    // In the first group only the leading degree triads are renamed, since the buttons after them
    // belong to rows about to be replaced. All bass buttons are renamed.
    for (ChordButtonGroup* group : {&chordGroupsGroup, &tabGroup2}) {
        for (size_t i = 0;
             i < group->buttons.size() && (group != &chordGroupsGroup || i < degreeChords.size()); ++i) {
            Chord shown = InDegreesNotation(group->buttons[i]->GetChord());
            group->buttons[i]->SetChord(&shown);
        }
    }
    BuildDegreeChordRows();
    mWindow->EnableDrawing(true);
    mWindow->UnlockViews();
}

// Lists the library's relative chords in rows of ten: 23 chords make rows of 10, 10 and 3. Their
// buttons go into the group registered here, so the settings reach them as they do other chord
// buttons.
void ChordPalette::BuildRelativeChordsTab() {
    Adopt(content, TabOptions(false));
    settings.RegisterGroup(FourCC("List"), &chordGroupsGroup.buttons);
    Chord resolved = chord;
    resolved.FromScaleDegrees(&scale, false);
    // Relative chords are shown and applied as stored (in scale steps, on no root of their own), the
    // simplest first, equals in library order.
    CxOwningList<Chord> listed;
    // Without a library the list stays empty, and the tab ends with its options and the
    // placeholder row.
    if (const ChordLibrary* library = ChordLibrary::Current())
        library->ListRelativeChords(listed);
    std::vector<Chord> relatives;
    for (int32 i = 0; i < listed.CountItems(); ++i)
        relatives.push_back(*listed.ItemAt(i));
    std::stable_sort(relatives.begin(), relatives.end(),
                     [](const Chord& a, const Chord& b) { return a.Complexity() < b.Complexity(); });
    UIView* row = nullptr;
    for (const Chord& relative : relatives) {
        if (row == nullptr || row->CountChildren() >= kRowLength) {
            row = Adopt(content, (new UIView(UIView::kKindRow, "chordgrp", 0.0f, 0.0f))->SetSpacing(2));
            if (row == nullptr)
                return;
        }
        auto* button = static_cast<UIChordButton*>(
            TabChordButton(relative, kRelativeChordStyle, chordGroupsGroup, kPickType));
        // Replaces the selection made in TabChordButton, which compares roots as well. A relative
        // chord has no root, so the name alone decides.
        button->SetSelected(std::strcmp(relative.name, resolved.name) == 0 ? 1 : 0);
        row->AddChild(button);
    }
    // A library without relative chords leaves a placeholder row below the options.
    if (row == nullptr)
        Adopt(content, (new UIView(UIView::kKindRow, "chordgrp", 0.0f, 0.0f))
                           ->SetSizeLimits(1, 1, 1, 1, UIView::kWeightFixed, 0));
}

// Shows the current chord as interval toggles, an optional voicing editor and a chord picker. All
// of them work from a copy converted to letters, so a chord stored in degrees keeps its form until
// something is changed.
void ChordPalette::BuildBuilderTab() {
    Chord resolved = chord;
    resolved.FromScaleDegrees(&scale, false);
    const int16 root = resolved.RootOrZero();
    auto* grid = new UIView(UIView::kKindRow, "builder", 0.0f, 0.0f);
    grid->SetSpacing(2);
    UIWindow* window = mWindow;
    UIView* column = nullptr;
    for (const BuilderToggle& entry : kBuilderToggles) {
        // A column is opened for the first toggle after an endsColumn entry and joins the grid at
        // the next such entry. The last table entry must therefore end its column, or that column
        // would never be added.
        if (column == nullptr) {
            column = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.5f);
            column->SetSpacing(2);
        }
        const int32 offset = entry.offset;
        auto* toggle = new UIControl(entry.label, [window, offset](UIControl* changed) {
            CxMessage toggled(kBuilderInterval);
            toggled.AddInt32("interval", offset);
            toggled.AddInt32("value", changed->Value());
            window->PostMessage(&toggled);
        });
        toggle->SetName("interval");
        toggle->Tag = uint32(offset);
        toggle->SetStyle(UIControl::kToggle);
        // The root toggle is on for any chord that has notes, even if the chord doesn't list
        // interval 0. The others show whether their interval is in the chord.
        toggle->SetValue(offset == 0 ? (resolved.notecount > 0 ? 1 : 0)
                                     : (resolved.HasInterval(int16(offset)) ? 1 : 0));
        // The edge colour tells whether the note lies in the scale. With root 9 and offset 4 the
        // sum 13 wraps to pitch class 1.
        const bool inScale = scale.ContainsPitchClass(int16((root + offset) % 12));
        toggle->SetEdge(inScale ? kInScaleEdge : kOutsideEdge, 2, 8);
        toggle->SetFaceParams(inScale ? kInScaleEdge : kOutsideEdge, 2, 8);
        toggle->SetSizeLimits(40, 40, 22, 22, UIView::kWeightFixed, 0.5f);
        column->AddChild(toggle);
        if (entry.endsColumn) {
            grid->AddChild(column);
            column = nullptr;
        }
    }
    // The chord as a picker: root, octave, type and bass, its keyboard picture, its preview and the MIDI
    // record toggle.
    builderChord = new UIChordController(UIChordController::kNoVoicing, kBuilderChord, kPreviewChord);
    builderChord->SetName("builderchord");
    builderChord->SetScale(scale);
    builderChord->SetChord(&resolved);
    Adopt(content, grid);
    Adopt(content, Gap(1, 20));
    // The chord's voicing and inversion, chosen on a keyboard; a choice is applied on the looper.
    if (mHost.voicingEditor) {
        // The host's editor is optional and may also return null; in both cases the tab goes
        // without it. The text is copied into the message, with an empty string in place of a null
        // one.
        UIView* voicing = mHost.voicingEditor(resolved, &scale, [window](const CxString& text) {
            CxMessage chosen(kBuilderVoicing);
            chosen.AddString("voicing", text.Text() != nullptr ? text.Text() : "");
            window->PostMessage(&chosen);
        });
        if (voicing != nullptr) {
            voicing->SetName("buildervoicing");
            Adopt(content, voicing);
            Adopt(content, Gap(1, 20));
        }
    }
    // Adopt has deleted the picker if it returns null, so the member must not go on pointing at
    // it.
    if (Adopt(content, builderChord) == nullptr)
        builderChord = nullptr;
}

// Tells whether an interval is one the builder has a toggle for: 14 is, 12 is not.
bool ChordPalette::IsBuilderOffset(int32 offset) {
    for (const BuilderToggle& entry : kBuilderToggles)
        if (entry.offset == offset)
            return true;
    return false;
}

// Applies one toggle to a copy of the chord in letters, has the library name the result, then
// applies, previews and lays out the tab again. Working on the copy means that a result without
// notes can be dropped with the selector's chord untouched.
void ChordPalette::OnBuilderInterval(int32 interval, bool on) {
    Chord built = chord;
    built.FromScaleDegrees(&scale, false);
    if (interval == 0 && !on) {
        // The root stays: the toggle goes back on and says why; the chord is still named and applied.
        if (mWindow->LockViews()) {
            if (UIView* grid = content != nullptr ? content->FindChild("builder") : nullptr) {
                // The toggles sit inside columns, so the grid is searched through all its levels.
                // The name is tested before the cast, as the columns are not controls.
                std::function<void(UIView*)> rootOn = [&](UIView* view) {
                    if (std::strcmp(view->Name(), "interval") == 0 &&
                        static_cast<UIControl*>(view)->Tag == 0) {
                        static_cast<UIControl*>(view)->SetValue(1);
                        const CxRect frame = view->Frame();
                        mWindow->ShowHelp(kRootAlwaysOn, CxPoint(frame.left, frame.bottom));
                    }
                    for (int32 i = 0; i < view->CountChildren(); ++i)
                        rootOn(view->ChildAt(i));
                };
                rootOn(grid);
            }
            mWindow->UnlockViews();
        }
    } else if (on) {
        // Each set ends at its first -1. Turning on 8 takes out 6 and 7 first, so the chord never
        // keeps two fifths from this set. An interval in no set, such as 9, removes nothing.
        for (const int32* set : kBuilderExclusive)
            for (int32 i = 0; set[i] >= 0; ++i)
                if (set[i] == interval)
                    for (int32 j = 0; set[j] >= 0; ++j)
                        if (set[j] != interval)
                            built.RemoveInterval(int16(set[j]));
        if (interval != 0)
            built.AddInterval(int16(interval));
    } else {
        built.RemoveInterval(int16(interval));
    }
    if (built.notecount < 1)
        return;
    // Starts as a copy of the built chord, so there is something to apply even without a library.
    Chord named = built;
    if (ChordLibrary* library = ChordLibrary::Current())
        library->AddUserDefinedChord(built, named);
    // Octave and bass are taken from the built chord again, so whatever the library wrote into
    // named can't move the chord or change its bass.
    named.octave = built.octave;
    named.bass = built.bass;
    // Read before ChangeChord replaces the chord with one in letters. A chord that was held in
    // degrees is then turned back into degrees, so editing it here doesn't change how it is
    // stored.
    const bool wasDegrees = chord.degree != 0;
    chord.ChangeChord(named, true);
    if (wasDegrees)
        chord.ToScaleDegrees(&scale, false);
    ApplyChord();
    PreviewCounter::PreviewChord(settings.previewFlags, chord, &scale, mWindow);
    Relayout();
}

namespace {

// The options button's face: three bars on a transparent ground, made once.
const CxBufferWindow* MenuBarsIcon() {
    static CxBufferWindow* icon = [] {
        auto* made = new CxBufferWindow(CxRect(0, 0, 16, 16), 4);
        std::memset(made->Pixels(), 0, size_t(made->ByteSize()));
        made->clip = made->Bounds();
        for (int32 bar : {3, 7, 11})
            FillRect(*made, CxRect(2, float(bar), 14, float(bar + 2)), kFillCopy, 0xFF404040);
        return made;
    }();
    return icon;
}

void PostCircleOption(UIWindow* window, int32 option, int32 value) {
    CxMessage changed(ChordPalette::kCircleOption);
    changed.AddInt32("option", option);
    changed.AddInt32("value", value);
    // Ctrl and Alt as they are at the click decide whether a mode button sets the scale.
    changed.AddInt32("modifiers", int32(GetModifierKeys()));
    window->PostMessage(&changed);
}

// The control comes back without choices or a value: callers add the choices and then select one.
// Its change function is already set and captures the option by value, so one handler serves every
// setting.
UIUniversalController* CircleChoice(const char* label, uint32 flags, int32 value, UIWindow* window,
                                    int32 option, const char* help) {
    auto* control = new UIUniversalController(UIUniversalController::kKindOneValue, flags);
    control->SetLabel(label);
    control->SetHelpText(help);
    control->changeFunction = [window, option](UIUniversalController* changed, int32) {
        PostCircleOption(window, option, changed->GetValue());
    };
    (void)value;
    return control;
}

} // namespace

// Lays out the options column, the diagram and its menu button from the scale and the co5th
// preferences. Its controls post option and value to the looper, where OnCircleOption updates the
// controls and the diagram in place, without a rebuild.
void ChordPalette::BuildCircleOfFifthsTab() {
    circleGroup.Reset(&settings, &chord, &scale);
    UIWindow* window = mWindow;
    auto* outer = new UIView(UIView::kKindColumn, "circletab", 0.0f, 0.0f);
    auto* row = new UIView(UIView::kKindRow, "circlerow", 0.0f, 0.0f);
    auto* options = new UIView(UIView::kKindColumn, "circleoptions", 0.0f, 0.0f);
    options->SetSpacing(2);

    auto* rootChoice = CircleChoice("Root:", UIUniversalController::kPopup, scale.Base(), window, kCircleRoot,
                                    "Scale root note");
    rootChoice->SetName("circleroot");
    // The position in the list is the value posted, and OnCircleOption takes it as the scale's
    // base, so the names must stay in pitch order from 0 to 11.
    const Scale::NameList& rootNames = Scale::SharpFlatNoteNames();
    for (int32 i = 0; i < rootNames.CountItems(); ++i)
        rootChoice->AddChoice(rootNames.ItemAt(i), i);
    rootChoice->SetValue(scale.Base());
    options->AddChildren(rootChoice, Gap(1, 10), Text("Modes:"));
    // A scale that is none of the modes has a negative index; the second button is then lit, so
    // that one is always on.
    const int32 modeIndex = scale.ModeIndex() < 0 ? 1 : scale.ModeIndex();
    const Scale::NameList& modes = Scale::ModeNamesWithAliases();
    // At most seven buttons are made, matching the range 0 to 6 that OnCircleOption accepts.
    for (int32 m = 0; m < modes.CountItems() && m < 7; ++m) {
        auto* button = new UIControl(modes.ItemAt(m),
                                     [window, m](UIControl*) { PostCircleOption(window, kCircleMode, m); });
        button->SetName("circlemode");
        button->Tag = uint32(m);
        button->SetStyle(UIControl::kToggle | UIControl::kRadio);
        button->SetValue(m == modeIndex ? 1 : 0);
        button->SetSizeLimits(1, 300, -1, -1, 0.0f, 0.0f);
        options->AddChild(button);
    }
    options->AddChild(Gap(1, 10));
    auto* flats =
        CircleChoice("Flats/Sharps:", UIUniversalController::kPopup | UIUniversalController::kRowOneLine,
                     co5thShowFlats, window, kCircleFlats, "Use sharps or flats in the diagram");
    flats->SetName("circleflats");
    flats->AddChoice("\xE2\x99\xAD", 1)->AddChoice("\xE2\x99\xAF", 0);
    flats->SetValue(co5thShowFlats != 0 ? 1 : 0);
    // The two ring layouts: the same kind of control, each with its preference.
    const struct {
        const char* name;
        const char* label;
        const char* help;
        int32 option;
        int32 value;
    } ringChoices[] = {{"circleparallel", UICircleOfFifth::kParallelMinorLabel,
                        UICircleOfFifth::kParallelMinorHelp, kCircleParallelMinor, co5thShowParallelMinor},
                       {"circlerings", UICircleOfFifth::kRingsLabel, UICircleOfFifth::kRingsHelp,
                        kCircleRings, co5thShowMajorMinorRings}};
    options->AddChild(flats);
    // The table is local, but the controls outlive it: the change function keeps a copy of the
    // option and no reference to the entry.
    for (const auto& ring : ringChoices) {
        auto* choice = CircleChoice(ring.label, UIUniversalController::kCheckBoxCaptioned, ring.value, window,
                                    ring.option, ring.help);
        choice->SetName(ring.name);
        choice->AddChoice("No", 0)->AddChoice("Yes", 1);
        choice->SetValue(ring.value != 0 ? 1 : 0);
        options->AddChild(choice);
    }

    auto* circle = new UICircleOfFifth();
    circle->SetUp(scale, chord, co5thColorScheme, co5thShowFlats != 0, co5thShowParallelMinor != 0,
                  co5thShowMajorMinorRings != 0);
    // The clicks reach the looper, which owns the chord and the scale; the release follows them there, so
    // it always ends the preview that click started.
    circle->SetClickCallback(
        [window](UICircleOfFifth*, const Chord& picked, const Scale& ring, uint32 modifiers, uint32 buttons) {
            CxMessage pick(kCirclePick);
            AddChord(pick, "chord", picked);
            AddScale(pick, "scale", ring);
            pick.AddInt32("modifiers", int32(modifiers));
            pick.AddInt32("buttons", int32(buttons));
            window->PostMessage(&pick);
        });
    circle->SetMouseUpCallback([window](UICircleOfFifth*) { window->PostWhat(kCircleRelease); });

    auto* menu = new UIMenu();
    // The order of this menu is fixed by OnCircleOption, which finds the items by position: the
    // schemes first, then the separator, then the two scale choices.
    for (const UICircleOfFifth::SchemeItem& item : UICircleOfFifth::kSchemeItems) {
        const int32 scheme = item.scheme;
        menu->AddItem((new UIMenuItem(item.label, [window, scheme](UIMenuItem*) {
                          PostCircleOption(window, kCircleColors, scheme);
                      }))->SetMarked(co5thColorScheme == scheme));
    }
    menu->AddSeparator();
    menu->AddItem(
        (new UIMenuItem("When clicking on a mode or chord: do not change scale", [window](UIMenuItem*) {
            PostCircleOption(window, kCircleScaleOption, 0);
        }))->SetMarked(co5thSetScaleOption == 0));
    menu->AddItem(
        (new UIMenuItem("When clicking on a mode or chord: set scale (Ctrl-click)", [window](UIMenuItem*) {
            PostCircleOption(window, kCircleScaleOption, 1);
        }))->SetMarked(co5thSetScaleOption == 1));
    auto* menuButton = new UIPopupField(menu, 0, nullptr);
    menuButton->SetName("circlemenubutton");
    menuButton->SetHelpText("Configure circle of fifths options");
    menuButton->SetImages(MenuBarsIcon(), MenuBarsIcon(), nullptr);
    const float side = CxFontEngine::Instance()->LineBoxHeight(nullptr, nullptr) - 4.0f;
    menuButton->SetSizeLimits(side, side, side, side, UIView::kWeightFixed, 0.0f);

    row->AddChildren(options, Gap(10, 1), circle, menuButton);
    outer->AddChild(row);
    // circleView is set only once the tree has taken the view. If Adopt refuses it, the diagram is
    // deleted along with it and the member stays null from Relayout.
    if (Adopt(content, outer) != nullptr)
        circleView = circle;
}

// Offers the message to the Palette first, then to the tabs here; false tells the caller that
// neither took it. A message without an option leaves it at -1, which both option handlers ignore.
bool ChordPalette::HandleTabMessage(CxMessage* message) {
    if (HandlePaletteMessage(message))
        return true;
    switch (message->what) {
    case kCirclePick:
        OnCirclePick(message);
        return true;
    case kDegreesOption: {
        int32 option = -1, value = 0;
        message->FindInt32("option", &option);
        message->FindInt32("value", &value);
        OnDegreesOption(option, value);
        return true;
    }
    case kCircleRelease:
        UIChordButton::EndClickPreview(settings.PreviewFlags());
        return true;
    case kCircleOption: {
        int32 option = -1, value = 0, modifiers = 0;
        message->FindInt32("option", &option);
        message->FindInt32("value", &value);
        message->FindInt32("modifiers", &modifiers);
        OnCircleOption(option, value, uint32(modifiers));
        return true;
    }
    default:
        return false;
    }
}

// Stores the option first, then brings the open tab in line with it. A root or mode out of range
// returns before anything is stored or redrawn.
void ChordPalette::OnCircleOption(int32 option, int32 value, uint32 modifiers) {
    // With the setting at 1 the scale follows each mode click; at 0 it follows only with Ctrl or
    // Alt held. Only the mode case below uses this.
    const bool scaleFollows = co5thSetScaleOption == 1 ||
                              (co5thSetScaleOption == 0 && (modifiers & (kModifierControl | kModifierAlt)));
    switch (option) {
    case kCircleColors:
        co5thColorScheme = value;
        break;
    case kCircleScaleOption:
        co5thSetScaleOption = value == 0 ? 0 : 1;
        break;
    case kCircleFlats:
        co5thShowFlats = value >= 1 ? 1 : 0;
        break;
    case kCircleParallelMinor:
        co5thShowParallelMinor = value != 0 ? 1 : 0;
        break;
    case kCircleRings:
        co5thShowMajorMinorRings = value != 0 ? 1 : 0;
        break;
    case kCircleRoot:
        if (value < 0 || value > 11)
            return;
        scale.SetBase(int16(value));
        break;
    case kCircleMode:
        // Nothing is kept for a mode here beyond the range check; the work is done on the diagram
        // below, under the view lock.
        if (value < 0 || value > 6)
            return;
        break;
    default:
        return;
    }
    StoreMembers(this);
    if (!mWindow->LockViews())
        return;
    // Options can still arrive after the user has left the tab. The preference is then stored, and
    // the diagram is left alone.
    UICircleOfFifth* circle = tab == kCircleTab ? circleView : nullptr;
    if (circle != nullptr) {
        switch (option) {
        case kCircleColors:
            circle->SetColorScheme(value);
            break;
        case kCircleFlats:
            circle->SetUseFlats(co5thShowFlats != 0);
            break;
        case kCircleParallelMinor:
            circle->SetShowParallelMinor(co5thShowParallelMinor != 0);
            break;
        case kCircleRings:
            circle->SetShowMajorMinorRings(co5thShowMajorMinorRings != 0);
            break;
        case kCircleRoot:
            circle->SetRoot(int16(value));
            break;
        case kCircleMode: {
            circle->SetMode(value);
            if (scaleFollows) {
                // The new scale takes the mode from the button and its base from the diagram's
                // root. When the scale doesn't follow, only the diagram turns and the selector's
                // scale stays.
                Scale moded(value);
                moded.SetBase(circle->Root());
                scale = moded;
            }
            // One mode button is on at a time.
            std::function<void(UIView*)> walk = [&](UIView* view) {
                // Buttons are found by name at any depth, and the name is checked before the cast.
                // The comparison gives 1 for the button whose tag is the chosen mode and 0 for the
                // rest.
                if (std::strcmp(view->Name(), "circlemode") == 0)
                    static_cast<UIControl*>(view)->SetValue(int32(static_cast<UIControl*>(view)->Tag) ==
                                                            value);
                for (int32 i = 0; i < view->CountChildren(); ++i)
                    walk(view->ChildAt(i));
            };
            walk(content);
            break;
        }
        default:
            break;
        }
    }
    if (UIView* menuButton = content->FindChild("circlemenubutton"); menuButton != nullptr) {
        UIMenu* menu = static_cast<UIPopupField*>(menuButton)->Menu();
        // Positions 0 to 3 are the colour schemes and 4 is the separator, so the two scale choices
        // are at 5 and 6. A change to the menu in BuildCircleOfFifthsTab has to be matched here.
        for (int32 i = 0; i < 4 && menu != nullptr; ++i)
            if (UIMenuItem* item = menu->ItemAt(i))
                item->SetMarked(UICircleOfFifth::kSchemeItems[i].scheme == co5thColorScheme);
        for (int32 i = 0; i < 2 && menu != nullptr; ++i)
            if (UIMenuItem* item = menu->ItemAt(5 + i))
                item->SetMarked(co5thSetScaleOption == i);
    }
    mWindow->UnlockViews();
}

// Takes over the clicked chord, writes the scale if asked to, applies the chord, and then starts
// or stops its preview. A message without a chord or a scale, or with a chord that has no notes,
// is dropped before anything changes.
void ChordPalette::OnCirclePick(CxMessage* message) {
    Chord picked;
    Scale ring;
    if (!FindChord(*message, "chord", picked) || !FindScale(*message, "scale", ring) || picked.notecount <= 0)
        return;
    int32 modifiers = 0, buttons = 1;
    message->FindInt32("modifiers", &modifiers);
    message->FindInt32("buttons", &buttons);
    chord.ChangeChord(picked, true);
    const bool setScale =
        co5thSetScaleOption == 1 ||
        (co5thSetScaleOption == 0 && (uint32(modifiers) & (kModifierControl | kModifierAlt)) != 0);
    // The song's scale is written only in master track mode with a section being edited. It comes
    // before ApplyChord, so the chord is applied with the new scale already in the song.
    if (setScale && mode == kForMasterTrack && mEdited != nullptr)
        WriteCircleScale(ring, uint32(modifiers));
    ApplyChord();
    const uint32 flags = settings.PreviewFlags();
    if (buttons == 1) {
        // The preview uses a copy, so the voicing from the settings is heard but doesn't get into
        // the selected chord.
        Chord previewed = chord;
        if (settings.Voicing().Length() > 0)
            previewed.SetVoicing(settings.Voicing());
        // The flags are recorded only if a preview source is chosen and the preview has started.
        // With no source, PreviewChord isn't called at all.
        if ((flags & ChordButtonSettings::kPreviewSourceMask) != 0 &&
            PreviewCounter::PreviewChord(flags, previewed, &scale, mWindow))
            PreviewCounter::lastPreviewFlags.store(flags);
    } else {
        PreviewCounter::StopChordPreview(flags);
    }
    if (mWindow->LockViews()) {
        if (circleView != nullptr && tab == kCircleTab)
            circleView->SetChord(chord);
        mWindow->UnlockViews();
    }
}

// Writes the ring's scale into the song for the edited section. Without a host that can lock the
// song, or if the main window's views can't be locked, it does nothing.
void ChordPalette::WriteCircleScale(const Scale& picked, uint32 modifiers) {
    if (!mHost.lockSong)
        return;
    // The edit frame: the main window's view lock, then the song lock; the step is ApplyChord's.
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    if (main != nullptr && !main->LockViews())
        return;
    Song* song = mHost.lockSong();
    SongFragment* fragment = mEdited;
    // mEdited may point at a section that is no longer in the song, so the pointer is used only
    // after the song's tree is found to contain it. Otherwise it is cleared.
    if (song != nullptr && song->GetRoot() != nullptr &&
        song->GetRoot()->FindInSubtree(fragment) != nullptr) {
        // Ctrl (or a plain click) writes the scale where it is set; Alt alone gives the section one of its
        // own.
        SongFragment* holder = fragment;
        // Alt alone gives true, Ctrl with Alt gives false. When false, GetScale reports which
        // section the scale comes from and that one is changed; if it reports none, the edited
        // section takes the scale.
        const bool own = (modifiers & kModifierAlt) != 0 && (modifiers & kModifierControl) == 0;
        if (!own) {
            SongFragment* source = nullptr;
            fragment->GetScale(&source);
            if (source != nullptr)
                holder = source;
        }
        holder->scale = picked;
        song->InvalidateRange(0, 0x7FFFFF, true);
    } else {
        mEdited = nullptr;
    }
    // The locks are released in the reverse order of taking them, each only if it was obtained.
    // The branches above don't return early, so both releases are reached.
    if (song != nullptr)
        mHost.unlockSong(song);
    if (main != nullptr)
        main->UnlockViews();
}
