// The selector's tabs beside the Chord List: Palette, Scale Degrees, Relative Chords, Builder and Circle Of
// Fifths, each built from scratch into the content view under the window's view lock. A chord clicked on
// any of them is picked as on the Chord List; the tabs' own controls post to the window's looper, which
// changes the selector's state and rebuilds the tab.
#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/ChordButtonOptions.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIChordController.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32 kTabChordStyle = 0x1007; // the whole name shown
constexpr uint32 kDegreeChordStyle = 0x1007;
constexpr uint32 kDegreeBassStyle = 0x294007;
constexpr int32 kRowLength = 10;
constexpr float kCaptionWidth = 50.0f;
constexpr int32 kKinds[] = {5, 6, 7, 9, 11, 13};
// Fifths upward from C, and the builder's interval names above the root.
constexpr int16 kFifths[12] = {0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5};
constexpr const char* kIntervalNames[21] = {"1", "b2", "2",  "b3", "3",  "4",  "b5", "5",   "#5", "6",  "b7",
                                            "7", "8",  "b9", "9",  "#9", "10", "11", "#11", "12", "b13"};
constexpr uint32 kInScaleEdge = 0xFF20A020;
constexpr uint32 kOutsideEdge = 0xFFC02020;

UIView* Gap(float width, float height) {
    return new UIView(CxRect(0, 0, 1, 1), nullptr, 0, width, width, height, height, UIView::kWeightFixed, 0);
}

UIView* Text(const char* text) {
    return new UITextView(text, nullptr, 0xF30000, false);
}

// The library chords on the root that the scale holds (all of them without a scale), by kind when one
// is given (0 any), relative chords only when asked for.
std::vector<Chord> ChordsOn(int16 root, const Scale* scale, int32 kind, bool relative) {
    std::vector<Chord> out;
    const ChordLibrary* library = ChordLibrary::Current();
    for (int32 i = 0; library != nullptr && library->ChordAt(i) != nullptr; ++i) {
        Chord chord = *library->ChordAt(i);
        if ((chord.relative != 0) != relative || chord.notecount <= 0)
            continue;
        chord.SetRoot(root);
        if (scale != nullptr && !scale->ContainsChord(chord))
            continue;
        if (kind != 0 && chord.SpanKind() != kind)
            continue;
        out.push_back(chord);
    }
    return out;
}

// The scale's degrees as pitch classes, from its base.
std::vector<int16> DegreeRoots(const Scale& scale) {
    std::vector<int16> roots;
    for (int32 d = 0; d < scale.UsedIntervalCount(); ++d)
        roots.push_back(int16(((scale.Base() + scale.DegreeInterval(d)) % 12 + 12) % 12));
    return roots;
}

} // namespace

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
    UIWindow* window = mWindow;
    if (withScale) {
        auto* picker = new ScaleController(ScaleController::kCompact | ScaleController::kNoKeyboard,
                                           FourCC("DeSc"), FourCC("DeSp"), nullptr, nullptr);
        picker->SetName("tabscale");
        picker->SetScale(&scale);
        picker->SetHelpText("Current scale");
        // The pick reaches the looper, which owns the selector's scale, and the tab is rebuilt there.
        picker->SetChangeFunction([window](ScaleController* changed) {
            CxMessage pick(kTabScale);
            pick.AddString("name", changed->GetScale()->name);
            pick.AddInt32("base", changed->GetScale()->Base());
            window->PostMessage(&pick);
        });
        row->AddChildren(Text("Scale:"), picker, Gap(10, 1));
    }
    row->AddChild(ButtonOptions());
    return row;
}

UIView* ChordPalette::ButtonOptions() {
    // Colours, previews and MIDI input; chord suggestions and name entry belong to other tabs.
    auto* options = new ChordButtonOptions(ChordButtonOptions::kColors | ChordButtonOptions::kCommonNotes |
                                           ChordButtonOptions::kPreview | ChordButtonOptions::kMidiIn);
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

void ChordPalette::BuildPaletteTab() {
    Adopt(content, TabOptions(true));
    settings.RegisterGroup(FourCC("Pale"), &chordGroupsGroup.buttons);
    // One row per scale note: its name, then the chords on it reaching no further than a minor sixth.
    for (int16 root : DegreeRoots(scale)) {
        auto* row = new UIView(UIView::kKindRow, "paletterow", 0.0f, 0.0f);
        row->SetSpacing(2);
        CxString name;
        auto* label = Text(NoteNameString(name, root, false, &scale, false).Text());
        label->SetSizeLimits(30, 30, -1, -1, UIView::kWeightFixed, 0.5f);
        row->AddChild(label);
        int32 shown = 0;
        for (const Chord& base : ChordsOn(root, &scale, 5, false)) {
            if (shown++ >= kRowLength)
                break;
            row->AddChild(TabChordButton(base, kTabChordStyle, chordGroupsGroup, kPickType));
        }
        Adopt(content, row);
    }
}

void ChordPalette::BuildScaleDegreesTab() {
    Adopt(content, TabOptions(true));
    settings.RegisterGroup(FourCC("Degr"), &chordGroupsGroup.buttons);
    settings.RegisterGroup(FourCC("Deg/"), &tabGroup2.buttons);
    const std::vector<int16> roots = DegreeRoots(scale);
    // "Notes": the triad the scale builds on each degree, and under it the bass button of that degree.
    auto* notes = new UIView(UIView::kKindRow, "Notes", 0.0f, 0.0f);
    notes->SetSpacing(2);
    // Under the rows' captions: each degree's column stands over its chords below.
    notes->AddChild(Gap(kCaptionWidth, 1));
    for (int16 root : roots) {
        const std::vector<Chord> triads = ChordsOn(root, &scale, 5, false);
        auto* column = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.5f);
        column->SetSpacing(1);
        Chord triad = triads.empty() ? Chord::ChordFromText("tmp") : triads.front();
        if (triads.empty())
            triad.SetRoot(root);
        column->AddChild(TabChordButton(triad, kDegreeChordStyle, chordGroupsGroup, kPickType));
        Chord bass = chord;
        bass.FromScaleDegrees(&scale, false);
        bass.bass = root;
        bass.bassalter = 0;
        auto* bassButton = new UIChordButton(&bass, kDegreeBassStyle);
        bassButton->SetName("bassnote");
        bassButton->SetGroup(&tabGroup2);
        tabGroup2.buttons.push_back(bassButton);
        bassButton->SetClickCallback([this](UIChordButton* clicked) { PostPick(kPickBass, clicked); });
        bassButton->SetSelected(chord.bass == root ? 1 : 0);
        column->AddChild(bassButton);
        notes->AddChild(column);
    }
    Adopt(content, notes);
    Adopt(content, Gap(1, 10));
    auto* rows = new UIView(UIView::kKindColumn, "chordgrp", 0.0f, 0.0f);
    rows->SetSpacing(2);
    for (int32 kind : kKinds) {
        char caption[16];
        std::snprintf(caption, sizeof(caption), kind == 5 ? "5th's" : "%dth's:", kind);
        auto* row = new UIView(UIView::kKindRow, "kindrow", 0.0f, 0.0f);
        row->SetSpacing(2);
        auto* label = Text(caption);
        label->SetSizeLimits(kCaptionWidth, kCaptionWidth, -1, -1, UIView::kWeightFixed, 0.0f);
        row->AddChild(label);
        for (int16 root : roots) {
            auto* column = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.0f);
            column->SetSpacing(1);
            for (const Chord& fitting : ChordsOn(root, &scale, kind, false))
                column->AddChild(TabChordButton(fitting, kTabChordStyle, chordGroupsGroup, kPickType));
            if (column->CountChildren() == 0)
                column->AddChild(Gap(40, 1));
            row->AddChild(column);
        }
        rows->AddChild(row);
    }
    Adopt(content, rows);
}

void ChordPalette::BuildRelativeChordsTab() {
    Adopt(content, TabOptions(false));
    settings.RegisterGroup(FourCC("List"), &chordGroupsGroup.buttons);
    Chord resolved = chord;
    resolved.FromScaleDegrees(&scale, false);
    UIView* row = nullptr;
    for (const Chord& relative : ChordsOn(resolved.RootOrZero(), nullptr, 0, true)) {
        if (row == nullptr || row->CountChildren() >= kRowLength) {
            row = Adopt(content, (new UIView(UIView::kKindRow, "chordgrp", 0.0f, 0.0f))->SetSpacing(2));
            if (row == nullptr)
                return;
        }
        row->AddChild(TabChordButton(relative, kTabChordStyle, chordGroupsGroup, kPickType));
    }
    if (row == nullptr)
        Adopt(content, Text("The chord library holds no relative chords."));
}

void ChordPalette::BuildBuilderTab() {
    Chord resolved = chord;
    resolved.FromScaleDegrees(&scale, false);
    const int16 root = resolved.RootOrZero();
    auto* grid = new UIView(UIView::kKindRow, "builder", 0.0f, 0.0f);
    grid->SetSpacing(2);
    UIWindow* window = mWindow;
    for (int32 column = 0; column < 10; ++column) {
        auto* pair = new UIView(UIView::kKindColumn, nullptr, 0.0f, 0.0f);
        pair->SetSpacing(2);
        for (int32 interval : {column * 2 + 1, column * 2 + 2}) {
            auto* toggle = new UIControl(kIntervalNames[interval], [window, interval](UIControl* changed) {
                CxMessage toggled(kBuilderInterval);
                toggled.AddInt32("interval", interval);
                toggled.AddInt32("value", changed->Value());
                window->PostMessage(&toggled);
            });
            toggle->SetName("interval");
            toggle->Tag = uint32(interval);
            toggle->SetStyle(UIControl::kToggle);
            toggle->SetValue(resolved.HasInterval(int16(interval)) ? 1 : 0);
            const bool inScale = scale.ContainsPitchClass(int16((root + interval) % 12));
            toggle->SetEdge(inScale ? kInScaleEdge : kOutsideEdge, 2, -1);
            toggle->SetFaceParams(inScale ? kInScaleEdge : kOutsideEdge, 2, -1);
            toggle->SetSizeLimits(36, 36, 22, 22, UIView::kWeightFixed, 0.5f);
            pair->AddChild(toggle);
        }
        grid->AddChild(pair);
    }
    // The chord as a picker: root, octave, type and bass, its keyboard picture, its preview and the MIDI
    // record toggle.
    builderChord = new UIChordController(UIChordController::kNoVoicing, kBuilderChord, kPreviewChord);
    builderChord->SetName("builderchord");
    builderChord->SetScale(scale);
    builderChord->SetChord(&resolved);
    if (Adopt(content, builderChord) == nullptr)
        builderChord = nullptr;
    Adopt(content, Gap(1, 10));
    Adopt(content, grid);
    Adopt(content, Gap(1, 20));
}

void ChordPalette::OnBuilderInterval(int32 interval, bool on) {
    Chord built = chord;
    built.FromScaleDegrees(&scale, false);
    if (on)
        built.AddInterval(int16(interval));
    else
        built.RemoveInterval(int16(interval));
    if (built.notecount < 1)
        return;
    Chord named = built;
    if (ChordLibrary* library = ChordLibrary::Current())
        library->AddUserDefinedChord(built, named);
    named.octave = built.octave;
    named.bass = built.bass;
    chord = named;
    ApplyChord();
    PreviewCounter::PreviewChord(settings.previewFlags, chord, &scale);
    Relayout();
}

void ChordPalette::BuildCircleOfFifthsTab() {
    Adopt(content, TabOptions(false));
    settings.RegisterGroup(FourCC("List"), &chordGroupsGroup.buttons);
    // The keys round the circle as two rings laid flat: the major chords by fifths, their relative minors
    // under them.
    for (const char* suffix : {"", "m"}) {
        auto* ring = new UIView(UIView::kKindRow, "circlering", 0.0f, 0.0f);
        ring->SetSpacing(2);
        for (int16 key : kFifths) {
            const int16 root = suffix[0] == '\0' ? key : int16((key + 9) % 12);
            CxString letter;
            std::string text = NoteNameString(letter, root, false, nullptr, false).Text();
            Chord shown = Chord::ChordFromText((text + suffix).c_str());
            if (shown.notecount <= 0) {
                shown = Chord::ChordFromText("tmp");
                shown.SetRoot(root);
            }
            ring->AddChild(TabChordButton(shown, kTabChordStyle, chordGroupsGroup, kPickType));
        }
        Adopt(content, ring);
    }
}
