#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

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
