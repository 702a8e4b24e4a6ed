// What a person sees of the settings pages' "Hints..." on a real X server: pressed, each opens its note
// beside the button, in the pop-up help's colours on a rounded panel lighter at its top, without a close
// mark; pressed again, the note goes. The audio page's note is matched with its golden.
#include "App/Browsers/PanelLink.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

bool Near(uint32 a, uint32 b, int32 by) {
    for (const int32 shift : {16, 8, 0})
        if (std::abs(int32((a >> shift) & 0xFF) - int32((b >> shift) & 0xFF)) > by)
            return false;
    return true;
}

// The press reaches the window's mouse worker as the server's would.
void Click(UIWindow* window, CxPoint at) {
    window->PostMouseButton(int32(at.x), int32(at.y), 0, 1, 1);
    window->PostMouseRelease(int32(at.x), int32(at.y));
}

} // namespace

TEST(SettingsHintsScreenTest, EachPagesHintsOpenAsANoteInThePopUpHelpColoursAndCloseAgain) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    Context* app = VARNEditor::Instance()->ApplicationContext();
    const uint32 background = ColorManager::Resolve(0xFD0000) & 0xFFFFFF;
    const uint32 text = ColorManager::Resolve(0xFE0000) & 0xFFFFFF;
    ASSERT_FALSE(Near(background, text, 40)) << "the text stands out from the note";

    const struct {
        const char* page;
        const char* button;
        const char* note;
        const char* golden;
    } pages[] = {{"Audio", "audiohintsbutton", "audiohints", "settings-hint"},
                 {"MIDI", "midihintsbutton", "midihints", nullptr},
                 {"Soundfonts", "sf2hintsbutton", "sf2hints", nullptr}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        ASSERT_TRUE(screen.program->OpenSettingsPage(page.page));
        UIView* button = nullptr;
        CxRect pressed;
        ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
            button = window->FindView(page.button);
            pressed = button != nullptr ? button->Frame() : CxRect();
            return pressed.Width() > 1;
        }));
        const CxPoint at = viewsearch::Centre(button);
        ASSERT_TRUE(UIDriver::WaitUntilPressReaches(window, at, button));
        Click(window, at);
        PanelLink* note = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            note = PanelLink::FindOpen(app, page.note);
            return note != nullptr && viewsearch::UnderViewLock(window, [&] {
                       return note->Layer() != nullptr && LayersSettled(window) && !window->HasPendingPaint();
                   });
        }));
        CxRect frame;
        bool closeMark = true;
        ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
            frame = note->View()->Frame();
            closeMark = note->View()->FindChild("X") != nullptr;
            return true;
        }));
        // Beside the button: its top-left corner at the button's top-right, moved up as far as the
        // window's bottom edge asks.
        EXPECT_EQ(pressed.right, frame.left);
        EXPECT_EQ(std::min(pressed.top, window->Bounds().Height() - frame.Height()), frame.top);
        EXPECT_FALSE(closeMark) << "a note has no close mark";

        Screenshot shot;
        ASSERT_TRUE(screen.Shoot(window, shot));
        const Screenshot part = CropScreenshot(shot, frame);
        ASSERT_GT(part.height, 20);
        // The fill ends in the pop-up help's background at its bottom and is lighter at its top; the
        // text is drawn in the pop-up help's text colour.
        const uint32 low = part.At(part.width / 2, part.height - 4);
        const uint32 high = part.At(part.width / 2, 3);
        EXPECT_TRUE(Near(low, background, 12)) << std::hex << low << " " << background;
        EXPECT_GT(ColorLuminance(high | 0xFF000000), ColorLuminance(low | 0xFF000000)) << std::hex << high;
        int32 ink = 0;
        for (const uint32 pixel : part.pixels)
            ink += Near(pixel, text, 24) ? 1 : 0;
        EXPECT_GT(ink, 100) << "the text shows";
        if (page.golden != nullptr) {
            EXPECT_EQ("", CompareWithGolden(page.golden, part));
        }

        // Pressed again, the button puts the note away.
        Click(window, at);
        ASSERT_TRUE(WaitFor([&] { return PanelLink::FindOpen(app, page.note) == nullptr; }));
    }
    ASSERT_TRUE(screen.Close(window));
}
