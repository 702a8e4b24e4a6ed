#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Views/UIControl.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class UIChordButtonTest : public ::testing::Test {
protected:
    StandardHarmonyLibraries libraries;
};

TEST_F(UIChordButtonTest, LengthTexts) {
    struct Case {
        int32 length;
        const char* text;
    };
    const Case cases[] = {{0, "---"},   {-5, "---"},         {64, "1/16"},  {128, "1/8"},       {192, "3/16"},
                          {256, "1/4"}, {320, "1/4 + 1/16"}, {1024, "4/4"}, {704, "2/4 + 3/16"}};
    for (const Case& c : cases)
        EXPECT_STREQ(UIChordButton::FormatLength(c.length, CxString("old")).Text(), c.text) << c.length;
    // A remainder that is no sixteenth keeps what was shown.
    EXPECT_STREQ(UIChordButton::FormatLength(300, CxString("old")).Text(), "old");
}

TEST_F(UIChordButtonTest, LengthMenuChoices) {
    struct Case {
        int32 length, value, result;
    };
    const Case cases[] = {
        {0, 64, 64},                               // "+1/16" on none: a sixteenth
        {320, 512, 576},                           // "2/4" keeps the sixteenth
        {320, UIChordButton::kWholeQuarters, 256}, // "+0" drops it
        {0, UIChordButton::kWholeQuarters, 256},   // "+0" on none: a quarter
        {320, UIChordButton::kBelowQuarter, 64},   // "Smaller Than 1/4" keeps only the part
        {0, UIChordButton::kBelowQuarter, 64},     //
        {256, UIChordButton::kThird, 64},          // divisions floor to sixteenths, at least one
        {192, UIChordButton::kThird, 64},          //
        {0, UIChordButton::kThird, 64},            //
        {1024, UIChordButton::kHalve, 512},        //
        {0, UIChordButton::kTimesTwo, 0},          // none stays none
        {320, UIChordButton::kTimesThree, 960},    //
        {320, UIChordButton::kNoLength, 0},        //
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIChordButton::LengthAfterChoice(c.length, c.value), c.result)
            << c.length << " " << c.value;
}

TEST_F(UIChordButtonTest, ALengthChoiceReachesTheGroup) {
    ChordButtonGroup group;
    std::vector<std::unique_ptr<UIChordButton>> buttons;
    for (int32 length : {0, 0, 0}) {
        Chord chord = Chord::ChordFromText("C");
        chord.length = length;
        buttons.push_back(std::make_unique<UIChordButton>(&chord, UIChordButton::kLengthLink));
        buttons.back()->group = &group;
        group.buttons.push_back(buttons.back().get());
    }
    int32 told = 0;
    group.onLengthsChanged = [&] { ++told; };
    // Either every chord has a length or none has.
    buttons[1]->ApplyLengthChoice(64);
    for (const auto& button : buttons) {
        EXPECT_EQ(button->GetChord().length, 64);
        EXPECT_STREQ(button->LengthLink()->Label(), "1/16");
    }
    buttons[0]->ApplyLengthChoice(UIChordButton::kTimesThree);
    EXPECT_EQ(buttons[2]->GetChord().length, 192);
    buttons[2]->ApplyLengthChoice(UIChordButton::kNoLength);
    for (const auto& button : buttons)
        EXPECT_STREQ(button->LengthLink()->Label(), "---");
    EXPECT_EQ(told, 3);
}

TEST_F(UIChordButtonTest, ChordsWithoutALengthTakeTheChosenOne) {
    struct Case {
        int32 value, clicked, others;
    };
    // "2/4" on 1/4 + 1/16: the clicked chord keeps its sixteenth, the others get what was chosen;
    // "+0" names no length, so they take the clicked chord's.
    const Case cases[] = {{512, 576, 512}, {128, 384, 128}, {UIChordButton::kWholeQuarters, 256, 256}};
    for (const Case& c : cases) {
        ChordButtonGroup group;
        std::vector<std::unique_ptr<UIChordButton>> buttons;
        for (int32 length : {320, 0}) {
            Chord chord = Chord::ChordFromText("C");
            chord.length = length;
            buttons.push_back(std::make_unique<UIChordButton>(&chord, UIChordButton::kLengthLink));
            buttons.back()->group = &group;
            group.buttons.push_back(buttons.back().get());
        }
        buttons[0]->ApplyLengthChoice(c.value);
        EXPECT_EQ(buttons[0]->GetChord().length, c.clicked) << c.value;
        EXPECT_EQ(buttons[1]->GetChord().length, c.others) << c.value;
    }
}

TEST_F(UIChordButtonTest, LabelParts) {
    UIChordButton plain(nullptr, UIChordButton::kTypePart);
    EXPECT_STREQ(plain.LabelText(), "M");
    Chord minor = Chord::ChordFromText("Dm7");
    EXPECT_STREQ(UIChordButton::LabelFor(minor, UIChordButton::kTypePart).Text(), "m7");
    EXPECT_STREQ(UIChordButton::LabelFor(minor, UIChordButton::kRootPart).Text(), "D");
    EXPECT_STREQ(UIChordButton::LabelFor(minor, UIChordButton::kBassPart).Text(), "-");
    Chord slash = Chord::ChordFromText("C/E");
    EXPECT_STREQ(UIChordButton::LabelFor(slash, UIChordButton::kBassPart).Text(), "/E");
    EXPECT_STREQ(UIChordButton::LabelFor(slash, UIChordButton::kTypePart).Text(), "M/E");
}

TEST_F(UIChordButtonTest, CommonNotesColours) {
    const Chord c = Chord::ChordFromText("C");
    // Every note in common, nothing outside: red 100, green 227, blue 128.
    EXPECT_EQ(UIChordButton::CommonNotesColor(c, c), 0xFF64E380u);
    // Am shares C and E with C major and adds A: green 100 + 170 / 2, blue 128 + 255 / 8.
    EXPECT_EQ(UIChordButton::CommonNotesColor(Chord::ChordFromText("Am"), c), 0xFF64B99Fu);
    // A current chord without notes divides nothing: white.
    Chord empty = c;
    empty.notecount = 0;
    EXPECT_EQ(UIChordButton::CommonNotesColor(c, empty), UIChordButton::kWhite);
    Chord g = Chord::ChordFromText("G");
    EXPECT_EQ(UIChordButton::ColorFor(ChordButtonSettings::kColorCommonNotes, g, nullptr, nullptr),
              UIChordButton::kWhite);
    EXPECT_EQ(UIChordButton::ColorFor(ChordButtonSettings::kColorNone, g, &c, nullptr),
              UIChordButton::kWhite);
    EXPECT_EQ(UIChordButton::ColorFor(ChordButtonSettings::kColorTonality, g, &c, nullptr),
              g.TonalityColor());
}

TEST_F(UIChordButtonTest, ButtonColourFollowsTheSettings) {
    ChordButtonSettings settings;
    ChordButtonGroup group;
    Chord current = Chord::ChordFromText("C");
    Scale scale(0);
    group.Reset(&settings, &current, &scale);
    Chord g = Chord::ChordFromText("G");
    UIChordButton button(&g, UIChordButton::kSelectable);
    std::vector<UIChordButton*> list{&button};
    settings.RegisterGroup(FourCC("List"), &list);
    button.SetGroup(&group);
    EXPECT_EQ(button.FaceColor(), g.TonalityColor());
    settings.SetColorMode(ChordButtonSettings::kColorCommonNotes);
    settings.UpdateAllColors();
    EXPECT_EQ(button.FaceColor(), UIChordButton::CommonNotesColor(g, current));
    settings.SetColorMode(ChordButtonSettings::kColorDistance);
    settings.UpdateAllColors();
    EXPECT_EQ(button.FaceColor(), g.TonalCenterDistanceColor(&scale));
    // Passive buttons (the root and bass rows) are never coloured.
    UIChordButton passive(&g, UIChordButton::kPassive | UIChordButton::kGreyFace);
    passive.SetGroup(&group);
    EXPECT_EQ(passive.FaceColor(), UIChordButton::kGrey);
}

TEST_F(UIChordButtonTest, SettingsRecordRoundTripsAndRefusesOthers) {
    ChordButtonSettings written(3, 0x8009, 0, 1, 7, 0);
    CxBuffer buffer;
    written.Write(buffer);
    ChordButtonSettings read;
    CxBuffer input(buffer.buffer, buffer.offset);
    ASSERT_EQ(read.Read(input), 0);
    EXPECT_EQ(read.ColorMode(), 3);
    EXPECT_EQ(read.PreviewFlags(), 0x8009u);
    EXPECT_FALSE(read.NameEntryAllowed());
    EXPECT_EQ(read.MidiFlagS(), 1);
    EXPECT_EQ(read.reserved, 7);
    EXPECT_FALSE(read.MidiInEnabled());

    // Another version, and a record cut short, store nothing.
    std::vector<uint8> bytes(buffer.buffer, buffer.buffer + buffer.offset);
    bytes[4] = 2;
    ChordButtonSettings untouched;
    CxBuffer wrongVersion(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(untouched.Read(wrongVersion), -1);
    CxBuffer cut(buffer.buffer, buffer.offset - 2);
    EXPECT_EQ(untouched.Read(cut), -1);
    EXPECT_EQ(untouched.ColorMode(), ChordButtonSettings::kColorTonality);

    // A bound value is what is written and read back through the accessors.
    int32 bound = 5;
    untouched.Bind(0, &bound);
    EXPECT_EQ(untouched.ColorMode(), 5);
    untouched.SetColorMode(1);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(untouched.colorMode, ChordButtonSettings::kColorTonality);
}

TEST_F(UIChordButtonTest, PreviewFlagsWithoutSourceOrContentGetDefaults) {
    struct Case {
        uint32 stored;
        uint32 sanitised;
    };
    const Case cases[] = {{0, 9}, {2, 10}, {4, 5}, {0x8000, 0x8009}, {0x22, 0x22}};
    for (const Case& c : cases) {
        ChordButtonSettings settings;
        settings.SetPreviewFlags(c.stored);
        settings.SanitisePreviewFlags();
        EXPECT_EQ(settings.PreviewFlags(), c.sanitised) << c.stored;
    }
}

// Multiple selection in a list of twelve buttons: Ctrl toggles, Shift fills from the nearest selected one.
TEST_F(UIChordButtonTest, ShiftAndCtrlSelection) {
    TestWindow window(900, 60);
    ChordButtonSettings settings;
    ChordButtonGroup group;
    group.settings = &settings;
    auto* row = window.Add(new UIView(UIView::kKindRow, "row", 1.0f, 0.0f));
    window.window->LockViews();
    for (int32 i = 0; i < 12; ++i) {
        auto* button = new UIChordButton(nullptr, UIChordButton::kSelectable | UIChordButton::kMultiSelect);
        button->SetGroup(&group);
        group.buttons.push_back(button);
        row->AddChild(button);
    }
    window.window->UnlockViews();
    auto selected = [&] {
        std::string text;
        for (size_t i = 0; i < group.buttons.size(); ++i) {
            if (group.buttons[i]->IsSelected() != 0)
                text += std::to_string(i) + " ";
        }
        return text;
    };
    auto reset = [&] {
        for (UIChordButton* button : group.buttons)
            button->SetSelected(0);
        group.buttons[2]->SetSelected(1);
        group.buttons[9]->SetSelected(1);
        group.anchor = group.buttons[9];
    };
    reset();
    group.buttons[10]->MouseDown(CxPoint(0, 0), 1, 1, UIChordButton::kShift);
    EXPECT_EQ(selected(), "2 9 10 ");
    reset();
    group.buttons[4]->MouseDown(CxPoint(0, 0), 1, 1, UIChordButton::kShift);
    EXPECT_EQ(selected(), "2 3 4 9 ");
    EXPECT_EQ(group.anchor, group.buttons[9]);
    // Ctrl on the anchor moves the anchor to the first selected button.
    reset();
    group.buttons[9]->MouseDown(CxPoint(0, 0), 1, 1, UIChordButton::kCtrl);
    EXPECT_EQ(selected(), "2 ");
    EXPECT_EQ(group.anchor, group.buttons[2]);
}

// Mode 4: a grey face where the rules never go from the current chord to this one, greener with the
// weight of the first rule that does, full from weight 1 on.
TEST_F(UIChordButtonTest, SuggestionColoursFollowTheRuleWeights) {
    ChordProgressionRule rules;
    rules.rules.AddItem(new cprule("I", "IV", 0.5f));
    rules.rules.AddItem(new cprule("I", "V", 3.0f));
    Scale scale(0);
    Chord c = Chord::ChordFromText("C");
    auto hsv = [](uint32 saturation, uint32 value) {
        return HsvToRgbPacked(0xFF000000u | 85u << 16 | saturation << 8 | value);
    };
    struct Case {
        const char* chord;
        uint32 color;
    };
    const Case cases[] = {{"F", hsv(75, 190)}, {"G", hsv(150, 150)}, {"Am", 0xFFE6E6E6u}};
    for (const Case& k : cases) {
        Chord chord = Chord::ChordFromText(k.chord);
        EXPECT_EQ(UIChordButton::ColorFor(ChordButtonSettings::kColorSuggestion, chord, &c, &scale, &rules),
                  k.color)
            << k.chord;
    }
    // Without rules or a current chord there is nothing to suggest: white.
    Chord f = Chord::ChordFromText("F");
    EXPECT_EQ(UIChordButton::ColorFor(ChordButtonSettings::kColorSuggestion, f, &c, &scale, nullptr),
              UIChordButton::kWhite);
    EXPECT_EQ(UIChordButton::ColorFor(ChordButtonSettings::kColorSuggestion, f, nullptr, &scale, &rules),
              UIChordButton::kWhite);
}

// The indicator (0x400) only shows the weight; the slider (0x800) writes what the user sets into the
// bound rule and marks its set for saving. Presses on either never pick the chord.
TEST_F(UIChordButtonTest, WeightSlidersShowAndWriteTheRuleWeight) {
    TempFolder folder;
    ChordRulesDB library(folder.Path().c_str());
    auto* set = new ChordProgressionRule();
    set->SetName("Mine");
    auto* entry = new cprule("I", "IV", 0.5f);
    set->rules.AddItem(entry);
    library.StoreRuleSet(set);
    ASSERT_EQ(library.CountRecords(), 1);
    library.RecordAt(0)->is_dirty = 0;

    TestWindow window(300, 120);
    ChordButtonSettings settings;
    ChordButtonGroup group;
    group.settings = &settings;
    int32 clicks = 0;
    auto* row = new UIView(UIView::kKindRow, "row", 1.0f, 0.0f);
    auto* shown = new UIChordButton(nullptr, 0x1407);
    auto* edited = new UIChordButton(nullptr, UIChordButton::kSelectable | UIChordButton::kWeightSlider);
    for (UIChordButton* button : {shown, edited}) {
        button->SetGroup(&group);
        group.buttons.push_back(button);
        button->SetClickCallback([&](UIChordButton*) { ++clicks; });
        row->AddChild(button);
    }
    shown->SetWeight(5.0f);
    edited->BindRule(entry, &library);
    window.Add(row);
    ASSERT_TRUE(window.window->LockViews());
    row->MoveTo(CxPoint(10, 10), false);
    row->LayoutTo(280, 60);
    window.window->UnlockViews();
    ASSERT_TRUE(window.window->UpdateNow());
    ASSERT_NE(shown->WeightSlider(), nullptr);
    ASSERT_NE(edited->WeightSlider(), nullptr);
    // A weight above 1 shows the slider at its end; the bound rule's 0.5 shows half way.
    EXPECT_FLOAT_EQ(shown->WeightSlider()->GetValue(), 20.0f);
    EXPECT_FLOAT_EQ(edited->WeightSlider()->GetValue(), 10.0f);
    // The bar lies under the face, as wide as it.
    ASSERT_TRUE(window.window->LockViews());
    const CxRect face = edited->Label()->Frame(), bar = edited->WeightSlider()->Frame(),
                 indicator = shown->WeightSlider()->Frame();
    window.window->UnlockViews();
    EXPECT_GE(bar.top, face.bottom - 1);
    EXPECT_FLOAT_EQ(bar.Width(), face.Width());
    EXPECT_FLOAT_EQ(bar.Height(), 8.0f);

    // The indicator takes no value from a press.
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(indicator.left + 2, indicator.top + 4)));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_FLOAT_EQ(shown->Weight(), 5.0f);
    // The left end stores the least weight, the right end 1.
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(bar.left, bar.top + 4)));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_FLOAT_EQ(entry->weight, 0.05f);
    EXPECT_FLOAT_EQ(edited->Weight(), 0.05f);
    EXPECT_EQ(library.RecordAt(0)->is_dirty, 1);
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(bar.right - 1, bar.top + 4)));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_FLOAT_EQ(entry->weight, 1.0f);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edited->IsSelected(), 0);
}

} // namespace
