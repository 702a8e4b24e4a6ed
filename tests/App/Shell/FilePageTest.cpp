// The file page: its buttons in order with their codes, rows and help, and the handler that forwards to
// the main window.
#include "App/Shell/Pages/FilePage.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Gathers the controls among the column's children and grandchildren, in child order. A child that
// is itself a control comes before the controls inside it, and anything nested deeper is not
// found. The tests pick buttons by their place in this list, so the walk must keep that order.
std::vector<UIControl*> Buttons(UIView* column) {
    std::vector<UIControl*> buttons;
    for (int32 i = 0; i < column->CountChildren(); ++i) {
        UIView* child = column->ChildAt(i);
        if (auto* control = dynamic_cast<UIControl*>(child))
            buttons.push_back(control);
        for (int32 k = 0; k < child->CountChildren(); ++k)
            if (auto* control = dynamic_cast<UIControl*>(child->ChildAt(k)))
                buttons.push_back(control);
    }
    return buttons;
}

TEST(FilePage, ButtonsInOrderWithTheirCodesRowsAndHelp) {
    FilePage page(nullptr, nullptr, "Templates");
    const std::vector<UIControl*> buttons = Buttons(page.ActionPanel());
    std::vector<uint32> codes;
    for (UIControl* button : buttons) {
        // A button without a message counts as code 0, which the expected list does not contain,
        // so it fails the comparison below instead of being read through null.
        codes.push_back(button->Message() != nullptr ? button->Message()->what : 0);
        EXPECT_TRUE(button->Flags() & UIView::kFlagHiddenTakesNoRoom) << button->Label();
    }
    // The positions here are the ones used below: 1, 3 and 8 are the list buttons and 5 is Save.
    // Codes are case-sensitive, so WaEx and WaEX are two different buttons.
    EXPECT_EQ((std::vector<uint32>{FourCC("New!"), FourCC("OpnT"), FourCC("Open"), FourCC("OpnR"),
                                   FourCC("Merg"), FourCC("Save"), FourCC("SavA"), FourCC("MiIm"),
                                   FourCC("OpMR"), FourCC("MiEx"), FourCC("MiEI"), FourCC("TxEx"),
                                   FourCC("WaEx"), FourCC("WaEX"), FourCC("AiEx"), FourCC("AiEX")}),
              codes);
    EXPECT_EQ(buttons[1], page.TemplatesButton());
    EXPECT_EQ(buttons[3], page.RecentsButton());
    EXPECT_EQ(buttons[8], page.RecentMidiButton());
    EXPECT_STREQ("Save the composition\nShortcut: S, Ctrl-S", buttons[5]->HelpText());
    // The wide button of a row takes seven tenths of the extra width, the list button three.
    float weight = 0;
    // Only the weight is asked for; null is passed for the limits the test does not need.
    buttons[2]->GetSizeLimits(nullptr, nullptr, nullptr, nullptr, &weight, nullptr);
    EXPECT_FLOAT_EQ(0.7f, weight);
    buttons[3]->GetSizeLimits(nullptr, nullptr, nullptr, nullptr, &weight, nullptr);
    EXPECT_FLOAT_EQ(0.3f, weight);
}

TEST(FilePage, ChoicesAndForwardedCodesReachTheMainWindow) {
    struct Inbox {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<CxMessage> messages;
    };
    // Static, so that the handler's lambda can reach it without a capture. It therefore outlives
    // one run of the test and has to be emptied before use.
    static Inbox inbox;
    inbox.messages.clear();
    CxLooper window("filepagewindow", CxLooperOwner::kCreator);
    window.AddHandler(
        kCxAnyMessage,
        [](void*, CxMessage* message) {
            std::lock_guard guard(inbox.mutex);
            // Keeps a copy, because the test reads the messages after the handler has returned.
            inbox.messages.push_back(*message);
            inbox.changed.notify_all();
            return true;
        },
        nullptr);
    window.Run();
    // Declared after the looper and so destroyed before it; the page's pointer to the looper stays
    // valid for the page's whole life.
    FilePage page(nullptr, &window, "Templates");
    CxMessage chosen(FourCC("OpRe"));
    chosen.AddString("path", "/m/Song.qvCOMP");
    // The choice is translated on its way: OpRe with "path" arrives as Open with "file". OpTe
    // below becomes NewT in the same way, while Save keeps its code.
    EXPECT_TRUE(page.HandleMessage(&chosen));
    CxMessage save(FourCC("Save"));
    EXPECT_TRUE(page.HandleMessage(&save));
    CxMessage template_(FourCC("OpTe"));
    template_.AddString("path", "/t/Band.qvCOMP");
    EXPECT_TRUE(page.HandleMessage(&template_));
    // A choice without a path does nothing; a code the page does not know is left to others.
    CxMessage empty(FourCC("OpRe"));
    // True means the page knows the code, not that something was forwarded.
    EXPECT_TRUE(page.HandleMessage(&empty));
    CxMessage other(FourCC("what"));
    EXPECT_FALSE(page.HandleMessage(&other));
    {
        // The looper handles what it is sent apart from this thread, so the test waits, for ten
        // seconds at most, until three messages are in.
        std::unique_lock lock(inbox.mutex);
        ASSERT_TRUE(inbox.changed.wait_for(lock, std::chrono::seconds(10),
                                           [] { return inbox.messages.size() >= 3; }));
    }
    ASSERT_EQ(3u, inbox.messages.size());
    EXPECT_EQ(FourCC("Open"), inbox.messages[0].what);
    EXPECT_STREQ("/m/Song.qvCOMP", inbox.messages[0].GetString("file"));
    EXPECT_EQ(FourCC("Save"), inbox.messages[1].what);
    EXPECT_EQ(FourCC("NewT"), inbox.messages[2].what);
    EXPECT_STREQ("/t/Band.qvCOMP", inbox.messages[2].GetString("file"));
    window.Quit();
}

} // namespace

// Laid out at its preferred size, as the top bar's file panel shows it, every button has room to be
// seen and pressed.
TEST(FilePage, TheActionPanelAtItsPreferredSizeGivesEveryButtonItsHeight) {
    FilePage page(nullptr, nullptr, "Templates");
    UIView* column = page.ActionPanel();
    // The order matters: sizes are calculated afresh, the preferred size is read from them, and
    // only after LayoutTo do the buttons have the frames checked below.
    column->RequestRelayout();
    column->CalcSizes();
    float width = 0, height = 0;
    column->GetPreferredSize(&width, &height);
    column->LayoutTo(width, height);
    for (UIControl* button : Buttons(column)) {
        EXPECT_GE(button->Frame().Height(), 10.0f) << button->Label();
        EXPECT_GE(button->Frame().Width(), 50.0f) << button->Label();
    }
}
