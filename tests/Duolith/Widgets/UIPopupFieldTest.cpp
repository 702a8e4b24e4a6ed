// The popup field: its face text from the menu's marks, and choosing from its menu in a real (headless)
// window: marks, the face text, the menu's place and how the choice is reported.
#include "Duolith/Widgets/UIPopupField.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "support/MenuDriving.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace menu_driving;

namespace {

// Checks how a field's face text comes from its menu, and what a click on the field sets off. The
// direct tests build a field around a menu and ask for its text; the window tests open a field in
// a headless window, press it, click a row in the menu window that appears and then wait. Two
// waits are needed before the result is read, one for the menu to close and one for the worker,
// which still has the choice to report after that. Menus are handed over to the fields and not
// deleted here.
constexpr uint32 kChosen = FourCC("chsn");

// The indexes count separators too and have to exist, because ItemAt gives null past the end and
// its result is used at once.
UIMenu* MarkedMenu(const char* items, std::initializer_list<int32> marked) {
    auto* menu = new UIMenu(items);
    for (int32 index : marked)
        menu->ItemAt(index)->SetMarked(true);
    return menu;
}

// A window at (100, 200) holding one popup field at (10, 10) in its root panel.
class UIPopupFieldWindow : public ::testing::Test {
protected:
    // Shows the field at (110, 210) on the screen, covering 10 to 160 across and 10 to 30 down
    // inside the window. The presses and the expected menu positions are worked out from these
    // numbers. The native window is read only after Show.
    void Open(UIPopupField* newField) {
        field = newField;
        window = new UIWindow(CxRect(100, 200, 400, 300), "fields", "Fields", 1,
                              UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new UIPanelView(CxRect(0, 0, 300, 100), "root", 0xFF202020, 0);
        root->SetPreferredSize(300, 100);
        field->MoveTo(CxPoint(10, 10), false);
        field->ResizeTo(150, 20, false);
        root->AddChild(field);
        window->SetRootView(root);
        window->Show();
        window->ResizeTo(300, 100);
        window->UpdateNow();
        headless = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    // Menus left open by a failed check are closed before their owner window goes.
    void TearDown() override {
        CloseMenus();
        if (window != nullptr)
            window->Quit();
    }
    // Presses on the field's face; its menu window opens.
    NativeWindowHeadless* PressField(int32 x = 15, int32 y = 15) {
        headless->InjectClicks(x, y, 1, 1, 0);
        return WaitForMenuWindow(0);
    }
    void WaitForMenuClosed() {
        EXPECT_TRUE(WaitFor([] { return UIMenu::OpenMenuWindows() == 0; }));
    }
    // Idle means that the click has been dealt with to the end, including the report, which comes
    // after the menu has closed.
    void WaitForWorker() {
        EXPECT_TRUE(WaitFor([&] { return window->MouseWorkerIdle(); }));
    }

    UIWindow* window = nullptr;
    UIPopupField* field = nullptr;
    NativeWindowHeadless* headless = nullptr;
};

} // namespace

TEST(UIPopupField, FaceTextFollowsTheMarks) {
    struct Case {
        const char* items;
        std::initializer_list<int32> marked;
        uint32 flags;
        const char* text;
    };
    const Case cases[] = {
        {"A|B|C", {1}, UIPopupField::kSingleChoice, "B"},
        {"A|B|C", {}, UIPopupField::kSingleChoice, "Select"},
        {"A|B|C", {0, 2}, UIPopupField::kMultipleChoice, "A, C"},
        {"A|B|C", {}, UIPopupField::kMultipleChoice, "Select"},
        {"A|B|-|C", {}, UIPopupField::kListMode | UIPopupField::kListCount, "(2) A, B"},
        {"-|A", {}, UIPopupField::kListMode | UIPopupField::kListCount, "<none>"},
        {"-|A", {}, UIPopupField::kListMode, ""},
    };
    for (const Case& c : cases) {
        UIPopupField field(MarkedMenu(c.items, c.marked), c.flags, nullptr);
        // This constructor is followed by an explicit update; the longer one used below has the
        // text ready from the start.
        field.UpdateLabel();
        EXPECT_STREQ(c.text, field.Label()) << c.items << " flags " << c.flags;
    }
    UIPopupField built(CxRect(0, 0, 100, 20), "f", "Caption:", "Select", 0, MarkedMenu("X|Y", {1}),
                       UIPopupField::kSingleChoice, nullptr);
    EXPECT_STREQ("Y", built.Label()) << "the checked item's label from the start";
    EXPECT_STREQ("Caption:", built.SecondLabel());
    // With a null menu the field makes an empty one itself, so Menu() can be used without a check.
    UIPopupField empty(nullptr, 0, nullptr);
    ASSERT_NE(nullptr, empty.Menu());
    EXPECT_EQ(0, empty.Menu()->CountItems());
}

TEST(UIPopupField, MultipleChoiceTextStaysWithinItsLimit) {
    auto* menu = new UIMenu();
    const std::string label(1000, 'x');
    // Six labels of 1000 characters and five separators of two would make 6010 characters; the
    // face text stops at 4095.
    for (int32 i = 0; i < 6; ++i)
        menu->AddItem((new UIMenuItem(label.c_str(), 0u, 0, 0))->SetMarked(true));
    UIPopupField field(menu, UIPopupField::kMultipleChoice, nullptr);
    field.UpdateLabel();
    EXPECT_EQ(4095u, std::string(field.Label()).size());
}

TEST(UIPopupField, LatinSignsBecomeUtf8AndUtf8StaysAsItIs) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A byte above 0x7F that stands alone is read as Latin-1 and becomes two bytes: AE turns into
    // C2 AE. Bytes that already form a UTF-8 character stay as they are, even when one of them
    // would be a sign of its own.
    const Case cases[] = {
        {"\xAE", "\xC2\xAE"},
        {"Model\xB2 \xA9", "Model\xC2\xB2 \xC2\xA9"},
        {"\xC2\xAE", "\xC2\xAE"},
        // The last byte of "é" is 0xA9 too: it belongs to its character.
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x84\xA2", "\xE2\x84\xA2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, std::string(UIPopupField::ConvertText(c.in.c_str()).Text()));
    // The marked item holds the lone byte, so this shows that the face text goes through the same
    // conversion.
    UIPopupField field(MarkedMenu("caf\xC3\xA9|\xAE", {1}), UIPopupField::kSingleChoice, nullptr);
    field.UpdateLabel();
    EXPECT_STREQ("\xC2\xAE", field.Label());
}

TEST_F(UIPopupFieldWindow, ChoosingMarksTheItemAloneAndShowsIt) {
    Open(new UIPopupField(CxRect(0, 0, 150, 20), "choice", nullptr, "Select", 0,
                          MarkedMenu("One|Two|Three", {1}), UIPopupField::kSingleChoice, nullptr));
    EXPECT_STREQ("Two", field->Label());
    NativeWindowHeadless* menuWindow = PressField();
    ASSERT_NE(nullptr, menuWindow);
    // The checked item lies over the field.
    EXPECT_EQ(110, menuWindow->ClientFrame().x);
    // The checked item is at index 1, so the menu starts one row above the field's top edge at
    // 210.
    EXPECT_EQ(210 - static_cast<int32>(UIMenu::kItemHeight), menuWindow->ClientFrame().y);
    Click(menuWindow, RowCentre(*field->Menu(), 2));
    WaitForMenuClosed();
    WaitForWorker();
    EXPECT_STREQ("Three", field->Label());
    // In single choice the new mark replaces the old one.
    EXPECT_FALSE(field->Menu()->ItemAt(1)->IsMarked());
    EXPECT_TRUE(field->Menu()->ItemAt(2)->IsMarked());
    EXPECT_EQ(field->Menu()->ItemAt(2), field->Menu()->FindMarkedItem());
}

TEST_F(UIPopupFieldWindow, ThePlainSelectionFunctionRuns100MillisecondsAfterTheChoice) {
    // The selection function is a plain function pointer, so its lambda cannot capture anything
    // and its results go into statics. They outlast one run, which is why the count is set back.
    static std::atomic<int32> calls{0};
    static UIMenuItem* seen = nullptr;
    calls = 0;
    Open(new UIPopupField(CxRect(0, 0, 150, 20), "choice", nullptr, "Select", 0, new UIMenu("One|Two"),
                          UIPopupField::kSingleChoice, [](UIPopupField*, UIMenuItem* item) {
                              // The item is stored before the count goes up, so whoever sees the
                              // count also sees the item.
                              seen = item;
                              ++calls;
                          }));
    CxManualClock clock;
    NativeWindowHeadless* menuWindow = PressField();
    ASSERT_NE(nullptr, menuWindow);
    Click(menuWindow, RowCentre(*field->Menu(), 1));
    // Only when the worker sleeps has the delay begun; advancing before that would not count
    // towards it.
    ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
    EXPECT_EQ(0, calls.load());
    // One millisecond short of the delay nothing may have been called; the next 1000 microseconds
    // complete the 100 ms.
    clock.Advance(99000);
    EXPECT_EQ(0, calls.load());
    clock.Advance(1000);
    EXPECT_TRUE(WaitFor([&] { return calls.load() == 1; }));
    EXPECT_EQ(field->Menu()->ItemAt(1), seen);
    // The clock is destroyed at the end of this body, before TearDown, so the worker has to be
    // finished with it by now.
    WaitForWorker();
}

TEST_F(UIPopupFieldWindow, OnlyTheFirstWayOfReportingIsUsed) {
    static std::atomic<int32> plainCalls{0};
    plainCalls = 0;
    auto* menu = new UIMenu();
    std::atomic<int32> itemCalls{0}, objectCalls{0};
    menu->AddItem(new UIMenuItem("Own", [&](UIMenuItem*) { ++itemCalls; }));
    menu->AddItem(new UIMenuItem("Coded", kChosen, 0, 0));
    Open(new UIPopupField(CxRect(0, 0, 150, 20), "choice", nullptr, "Select", 0, menu,
                          UIPopupField::kSingleChoice, [](UIPopupField*, UIMenuItem*) { ++plainCalls; }));
    // From here on the field has both a function object and a plain function, and the first item
    // has its own callback as well, so each click shows which of them comes first.
    field->selectionFunctionObject = [&](UIPopupField*, UIMenuItem*) { ++objectCalls; };

    // The item's own callback: nothing else.
    Click(PressField(), RowCentre(*menu, 0));
    WaitForMenuClosed();
    WaitForWorker();
    EXPECT_EQ(1, itemCalls.load());
    EXPECT_EQ(0, objectCalls.load());
    // The function object before the plain function.
    Click(PressField(), RowCentre(*menu, 1));
    WaitForMenuClosed();
    WaitForWorker();
    EXPECT_EQ(1, objectCalls.load());
    EXPECT_EQ(0, plainCalls.load());

    // Neither: the item's message goes to the field's target.
    field->selectionFunctionObject = nullptr;
    // A second field without any function, placed at (10, 50) below the first, which is why it is
    // pressed at (15, 55).
    auto* plainField = new UIPopupField(CxRect(0, 0, 150, 20), "plain", nullptr, "Select", 0, new UIMenu(),
                                        UIPopupField::kSingleChoice, nullptr);
    plainField->Menu()->AddItem(new UIMenuItem("Coded", kChosen, 0, 0));
    plainField->MoveTo(CxPoint(10, 50), false);
    plainField->ResizeTo(150, 20, false);
    std::atomic<int32> posted{0};
    // The handler is a plain function as well, so the counter travels through the cookie pointer.
    // The comma expression counts and then returns true.
    window->AddHandler(
        kChosen, [](void* cookie, CxMessage*) { return ++*static_cast<std::atomic<int32>*>(cookie), true; },
        &posted);
    // The window is already showing, so its view tree may be changed only while the views are
    // locked.
    ASSERT_TRUE(window->LockViews());
    window->RootView()->AddChild(plainField);
    window->UnlockViews();
    Click(PressField(15, 55), RowCentre(*plainField->Menu(), 0));
    EXPECT_TRUE(WaitFor([&] { return posted.load() == 1; }));
    EXPECT_EQ(0, plainCalls.load());
}

TEST_F(UIPopupFieldWindow, APressOutsideTheFaceOnlyCallsTheOpeningFunction) {
    Open(new UIPopupField(CxRect(0, 0, 150, 20), "choice", "Caption that is long:", "Select", 0,
                          new UIMenu("One"), UIPopupField::kSingleChoice, nullptr));
    std::atomic<int32> openings{0};
    field->openingFunction = [&](UIMenu*) { ++openings; };
    // x = 12 is 2 pixels inside the field, where the caption lies. Without a caption the face
    // starts further left, which is why the other tests can press at 15.
    headless->InjectClicks(12, 15, 1, 1, 0);
    EXPECT_TRUE(WaitFor([&] { return openings.load() == 1; }));
    // That no menu opened can be said only after the worker is done; before that, one might still
    // be on its way.
    WaitForWorker();
    EXPECT_EQ(0, UIMenu::OpenMenuWindows());
}
