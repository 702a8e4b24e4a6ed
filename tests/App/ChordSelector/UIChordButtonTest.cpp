#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "Duolith/Views/UIControl.h"
#include "support/TestWindow.h"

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

} // namespace
