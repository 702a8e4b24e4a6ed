// The piano keyboard: its sizes by range and height, the keys a point hits, toggling by injected clicks
// (the two-note rule, the secondary button, the range menu) and the colours keys are drawn in.
#include "App/MusicControls/UIKeyboard.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UIMenuView.h"
#include "Duolith/Widgets/UIMenuWindow.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

float PreferredWidth(UIKeyboard& keyboard) {
    float width = 0, height = 0;
    keyboard.GetPreferredSize(&width, &height);
    return width;
}

// The middle of a white key's lower half, where no black key reaches.
CxPoint WhiteKeyPoint(const UIKeyboard& keyboard, int32 whiteIndex) {
    const CxRect frame = keyboard.Frame();
    return CxPoint(frame.left + float(whiteIndex * keyboard.WhiteKeyWidth() + keyboard.WhiteKeyWidth() / 2),
                   frame.top + float(keyboard.Height() - 2));
}

} // namespace

TEST(UIKeyboard, WidthFollowsTheRangeAndTheHeight) {
    const struct {
        int32 first, last, whiteKeys;
    } cases[] = {{0, 11, 7}, {0, 16, 10}, {0, 17, 11}, {0, 19, 14}, {30, 40, 14}, {0, 35, 21}};
    for (const auto& c : cases) {
        UIKeyboard keyboard(c.first, c.last, 64, false, nullptr);
        EXPECT_EQ(PreferredWidth(keyboard), float(c.whiteKeys * 16)) << c.first << "-" << c.last;
        EXPECT_EQ(keyboard.Frame().Width(), float(c.whiteKeys * 16)) << c.first << "-" << c.last;
    }
    UIKeyboard keyboard(0, 11, 64, false, nullptr);
    EXPECT_EQ(keyboard.WhiteKeyWidth(), 16);
    EXPECT_EQ(keyboard.BlackKeyWidth(), 12);
    EXPECT_EQ(keyboard.BlackKeyZone(), 42);
    // Keys without width are refused: the last good height stays.
    keyboard.SetHeight(3);
    EXPECT_EQ(keyboard.Height(), 64);
    keyboard.SetHeight(40);
    EXPECT_EQ(keyboard.WhiteKeyWidth(), 10);
    // The constructor keeps a short range; SetRange gives at least one octave.
    UIKeyboard shortRange(0, 5, 40, false, nullptr);
    EXPECT_EQ(shortRange.LastNote(), 5);
    shortRange.SetRange(0, 5);
    EXPECT_EQ(shortRange.LastNote(), 11);
}

TEST(UIKeyboard, SettersRefuseNotesOutsideTheMidiRange) {
    UIKeyboard keyboard(0, 127, 40, true, nullptr);
    for (int32 note : {-1, 128, 1000, -300})
        keyboard.SetKey(note, true);
    keyboard.SetKeyDegree(200, 3, false);
    keyboard.SetRootKey(200, true);
    EXPECT_EQ(keyboard.CountKeys(), 0);
    EXPECT_EQ(keyboard.RootKey(), UIKeyboard::kNoKey);
    keyboard.SetKeyDegree(-11, 5, true);
    EXPECT_EQ(keyboard.keyDegrees[1], 5);
    EXPECT_EQ(keyboard.keyDegrees[121], 5);
    // The mask starts at the first note and ignores keys past the top.
    UIKeyboard high(120, 127, 40, false, nullptr);
    high.SetKeyMask(0xFFF);
    EXPECT_EQ(high.CountKeys(), 8);
    EXPECT_EQ(high.GetKeyMask(), 0xFFu);
    std::vector<uint8> notes;
    high.GetSelectedNotes(notes);
    EXPECT_EQ(notes.front(), 120);
    EXPECT_EQ(notes.back(), 127);
}

TEST(UIKeyboard, KeysUnderAPoint) {
    UIKeyboard keyboard(30, 47, 64, true, nullptr);
    keyboard.MoveTo(CxPoint(0, 0), false);
    const struct {
        float x, y;
        int32 key;
    } cases[] = {
        {0, 60, 24},  // drawing, and hitting, start at C of the first note's octave
        {0, 10, 24},  // the left edge of a C has no black key
        {15, 10, 25}, // the right edge of C in the black-key zone is C#
        {15, 50, 24}, // below the zone it is C
        {17, 10, 25}, // the left edge of D is C#
        {49, 10, 29}, // the left edge of F has no black key
        {47, 10, 28}, // nor the right edge of E
        {63, 10, 30}, // the right edge of F is F#
        {112, 50, 36}, {-1, 50, -1}, {500, 50, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyboard.KeyAt(CxPoint(c.x, c.y)), c.key) << c.x << "," << c.y;
}

TEST(UIKeyboard, DegreeColoursRootAndBass) {
    const uint32 expected[] = {0xFFBFCEFF, 0xFFBFC5FF, 0xFFC2BFFF, 0xFFCBBFFF,
                               0xFFD4BFFF, 0xFFDDBFFF, 0xFFE6BFFF};
    UIKeyboard keyboard(0, 11, 40, false, nullptr);
    for (int32 i = 0; i < 7; ++i)
        EXPECT_EQ(keyboard.DegreeColor(2 * i + 1), expected[i]) << 2 * i + 1;
    EXPECT_EQ(keyboard.DegreeColor(2), 0u);
    EXPECT_EQ(keyboard.WhiteKeyColor(0), 0xFFFFFFFFu);
    keyboard.SetRootKey(4, true);
    const uint32 root = keyboard.WhiteKeyColor(4);
    keyboard.SetBassKey(4, true);
    EXPECT_NE(keyboard.WhiteKeyColor(4), root);
    EXPECT_EQ(keyboard.WhiteKeyColor(4), ColorManager::Resolve(0xF10BB0));
    // Label mode 3 colours by degree; mode 2 draws as mode 0.
    keyboard.SetKeyDegree(7, 5, false);
    keyboard.labelMode = 2;
    EXPECT_EQ(keyboard.WhiteKeyColor(7), 0xFFFFFFFFu);
    keyboard.labelMode = UIKeyboard::kLabelDegrees;
    EXPECT_EQ(keyboard.WhiteKeyColor(7), expected[2]);
    keyboard.SetEnabled(false);
    EXPECT_EQ(keyboard.WhiteKeyColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(keyboard.WhiteKeyColor(7), 0xFFE0DFFFu);
}

// The degree and note-name labels are drawn in the default face at 10 points, small enough for the keys.
TEST(UIKeyboard, KeyLabelsAreDrawnAtTenPoints) {
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0) {
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    for (const int32 mode : {UIKeyboard::kLabelDegrees, UIKeyboard::kLabelNoteNames}) {
        UIKeyboard keyboard(0, 11, 64, false, nullptr);
        keyboard.labelMode = mode;
        keyboard.SetKeyDegree(4, 3, false);
        CxBufferWindow target(CxRect(0, 0, 200, 80), 4);
        keyboard.Draw(target, CxRect(0, 0, 200, 80));
        CxFont* font = keyboard.KeyLabelFont();
        ASSERT_NE(font, nullptr) << mode;
        EXPECT_FLOAT_EQ(font->Size(), 10) << mode;
    }
}

TEST(UIKeyboard, ClicksToggleKeysAndTellTheOwner) {
    TestWindow window(400, 120);
    CxMessage toggled(FourCC("kTog"));
    auto* keyboard = window.Add(new UIKeyboard(0, 11, 64, true, &toggled));
    std::atomic<int32> told{0};
    keyboard->onToggle = [&](UIKeyboard*) { ++told; };
    ASSERT_TRUE(UIDriver::Click(window.window, WhiteKeyPoint(*keyboard, 2)));
    EXPECT_TRUE(keyboard->IsKeyOn(4));
    // A secondary click without a range menu toggles too.
    ASSERT_TRUE(UIDriver::Click(window.window, WhiteKeyPoint(*keyboard, 2), UIDriver::kSecondary));
    EXPECT_FALSE(keyboard->IsKeyOn(4));
    EXPECT_EQ(told.load(), 2);

    // With two keys on, neither can be turned off; a third can, and then one of three.
    keyboard->RequireTwoNotes();
    keyboard->SetKey(0, true);
    keyboard->SetKey(2, true);
    ASSERT_TRUE(UIDriver::Click(window.window, WhiteKeyPoint(*keyboard, 0)));
    EXPECT_TRUE(keyboard->IsKeyOn(0));
    EXPECT_EQ(told.load(), 2);
    EXPECT_EQ(window.window->CountLayers(), 1);
    keyboard->SetKey(4, true);
    ASSERT_TRUE(UIDriver::Click(window.window, WhiteKeyPoint(*keyboard, 0)));
    EXPECT_FALSE(keyboard->IsKeyOn(0));
    EXPECT_EQ(keyboard->CountKeys(), 2);
}

// With degree labels only the keys that carry a degree answer a click.
TEST(UIKeyboard, InDegreeModesOnlyKeysWithADegreeToggle) {
    for (const int32 mode : {UIKeyboard::kLabelDegrees, UIKeyboard::kLabelNoteNames}) {
        TestWindow window(400, 120);
        auto* keyboard = window.Add(new UIKeyboard(0, 11, 64, true, nullptr));
        keyboard->labelMode = mode;
        keyboard->SetKeyDegree(4, 3, false);
        ASSERT_TRUE(UIDriver::Click(window.window, WhiteKeyPoint(*keyboard, 1))); // D: no degree
        ASSERT_TRUE(UIDriver::Click(window.window, WhiteKeyPoint(*keyboard, 2))); // E: the third
        EXPECT_FALSE(keyboard->IsKeyOn(2)) << mode;
        EXPECT_TRUE(keyboard->IsKeyOn(4)) << mode;
    }
}

TEST(UIKeyboard, AKeyboardThatIsNotClickableOnlyReportsTheClick) {
    TestWindow window(400, 120);
    auto* keyboard = window.Add(new UIKeyboard(0, 11, 64, false, nullptr));
    std::atomic<int32> clicks{0};
    keyboard->onClick = [&](UIKeyboard*) { ++clicks; };
    ASSERT_TRUE(UIDriver::Click(window.window, WhiteKeyPoint(*keyboard, 1)));
    EXPECT_EQ(clicks.load(), 1);
    EXPECT_EQ(keyboard->CountKeys(), 0);
}

TEST(UIKeyboard, TheRangeMenuShiftsByOctaves) {
    TestWindow window(1200, 120);
    auto* keyboard = window.Add(new UIKeyboard(24, 83, 40, true, nullptr));
    keyboard->EnableRangeMenu(-2, 2);
    const CxPoint at = WhiteKeyPoint(*keyboard, 3);
    NativeWindowHeadless* native = window.native;
    native->InjectClicks(int32(at.x), int32(at.y), UIDriver::kSecondary, 1, 0);
    // One entry per shift, the range shown now marked.
    std::vector<std::string> labels;
    std::string marked;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
            if (windows.empty())
                return;
            UIMenu* menu = static_cast<UIMenuWindow*>(windows[0])->MenuView()->Menu();
            labels.clear();
            for (int32 i = 0; i < menu->CountItems(); ++i) {
                labels.emplace_back(menu->ItemAt(i)->Label());
                if (menu->ItemAt(i)->IsMarked())
                    marked = menu->ItemAt(i)->Label();
            }
        });
        return !labels.empty();
    }));
    EXPECT_EQ(labels, (std::vector<std::string>{"Display C-1 To B3", "Display C0 To B4", "Display C1 To B5",
                                                "Display C2 To B6", "Display C3 To B7"}));
    EXPECT_EQ(marked, "Display C1 To B5");
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Display C-1 To B3"));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(keyboard->FirstNote(), 0);
    EXPECT_EQ(keyboard->LastNote(), 59);
    EXPECT_EQ(keyboard->CountKeys(), 0);
}

TEST(UIKeyboard, HighlightedKeysAreDrawnInTheSelectionColour) {
    TestWindow window(200, 80);
    auto* keyboard = window.Add(new UIKeyboard(0, 11, 64, false, nullptr));
    window.window->LockViews();
    keyboard->SetKey(4, true);
    window.window->UnlockViews();
    window.window->UpdateNow();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    const CxPoint on = WhiteKeyPoint(*keyboard, 2), off = WhiteKeyPoint(*keyboard, 1);
    const uint32_t onPixel = window.native->PresentedPixel(int32_t(on.x), int32_t(on.y)) & 0xFFFFFF;
    const uint32_t offPixel = window.native->PresentedPixel(int32_t(off.x), int32_t(off.y)) & 0xFFFFFF;
    EXPECT_EQ(offPixel, 0xFFFFFFu);
    EXPECT_EQ(onPixel, keyboard->WhiteKeyColor(4) & 0xFFFFFF);
    EXPECT_NE(onPixel, offPixel);
    // A black key is drawn black, its edge line lighter.
    const CxRect frame = keyboard->Frame();
    EXPECT_EQ(window.native->PresentedPixel(int32_t(frame.left + 16 - 5), int32_t(frame.top + 40)) & 0xFFFFFF,
              0u);
}
