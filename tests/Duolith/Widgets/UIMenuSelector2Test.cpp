// The menu selector: its table and fillers, stepping, and in a real (headless) window the stepper's
// repeat on the injected clock, the wheel and the item menu.
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIEditBox.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/MenuDriving.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace menu_driving;

// The plain tests call a selector directly, without a window; the fixture tests put one into a
// headless window, inject native mouse and key events and wait for the effect. That input is
// handled away from the test's thread, so each step is awaited with WaitFor before its result is
// read. Time moves only when a test advances its CxManualClock, and waiting for one sleeper first
// makes sure that the code under test has begun its delay. Change reports land in two counters
// shared by the tests, so a test that counts reports first sets gChanges to 0.
TEST(UIMenuSelector2, NoteNamesAndStepping) {
    UIMenuSelector2 selector("Note", "Note", nullptr, 0x8A, nullptr);
    // Both ends of the range belong to the table, which gives 128 entries for 0 to 127. After this
    // fill a step up moves to the next entry, the opposite of a table made with AddItem, so that
    // up means a higher note.
    selector.SetNoteItems(0, 127, 1, 1);
    ASSERT_EQ(128, selector.CountEntries());
    EXPECT_STREQ("C-1", selector.EntryAt(0)->name);
    EXPECT_STREQ("G9", selector.EntryAt(127)->name);
    // Octaves count from -1, so 60 is C of octave 60 / 12 - 1 = 4. One step up gives 61, C#4, and
    // two steps down from there give 59, B3.
    selector.SetValue(60);
    EXPECT_STREQ("Note: C4", selector.Label());
    selector.StepUp();
    EXPECT_STREQ("Note: C#4", selector.Label());
    EXPECT_EQ(61, selector.Value());
    selector.StepDown();
    selector.StepDown();
    EXPECT_STREQ("Note: B3", selector.Label());

    UIMenuSelector2 both(nullptr, nullptr, nullptr, 0, nullptr);
    both.SetNoteItems(60, 62, 0, UIMenuSelector2::kSpellBoth);
    EXPECT_STREQ("C#4/Db4", both.EntryAt(1)->name);
    // A low end above the high end is an empty range: the three entries from before are dropped
    // and none take their place.
    both.SetNoteItems(5, 4, 0, 1);
    EXPECT_EQ(0, both.CountEntries());
    EXPECT_EQ(UIMenuSelector2::kModeItems, both.Mode());

    struct Case {
        int32 spelling;
        const char* second;
    };
    // Spelling 0 gives both names, 1 the sharp and 2 the flat. Entry 1 is the first pitch class
    // where the three differ.
    for (const Case& c : {Case{0, "C#/Db"}, Case{1, "C#"}, Case{2, "Db"}}) {
        UIMenuSelector2 classes("", "", nullptr, 0, nullptr);
        classes.AddPitchClassItems(c.spelling);
        EXPECT_STREQ(c.second, classes.EntryAt(1)->name);
        EXPECT_EQ(11, classes.EntryAt(11)->value);
        classes.SetValue(1);
        EXPECT_STREQ(c.second, classes.Label()) << "an empty prefix shows the entry alone";
    }
    UIMenuSelector2 degrees("Degree", "Degree", nullptr, 0, nullptr);
    // Each degree brings two entries, the flat one first, and the flat's value lies 100 below the
    // plain one: -102 for bI against -2 for I. The next degree starts at -103 by the same rule.
    degrees.AddDegreeItems(2);
    ASSERT_EQ(4, degrees.CountEntries());
    EXPECT_STREQ("bI", degrees.EntryAt(0)->name);
    EXPECT_EQ(-102, degrees.EntryAt(0)->value);
    EXPECT_STREQ("I", degrees.EntryAt(1)->name);
    EXPECT_EQ(-2, degrees.EntryAt(1)->value);
    EXPECT_EQ(-103, degrees.EntryAt(2)->value);
    EXPECT_TRUE(degrees.SelectorFlags() & UIMenuSelector2::kReversedSteps);
}

TEST(UIMenuSelector2, SetValueTakesTheNearestEntry) {
    struct Case {
        std::vector<int32> values;
        int32 wanted;
        int32 selected;
    };
    // 17 is 5 away from 12 and 7 from 24, so 12 wins. 6 is equally far from 0 and 12, and the tie
    // goes to the earlier entry. 100 lies past the table and takes the last one.
    const Case cases[] = {
        {{0, 12, 24}, 17, 12}, {{0, 12}, 6, 0}, {{0, 12, 24}, 100, 24}, {{0, 12, 24}, 12, 12}};
    for (const Case& c : cases) {
        UIMenuSelector2 selector("V", "V", nullptr, 0, nullptr);
        for (int32 value : c.values)
            selector.AddItem(std::to_string(value).c_str(), value);
        selector.SetValue(c.wanted);
        // Value() gives the value of the entry that was selected, not the number that was asked
        // for.
        EXPECT_EQ(c.selected, selector.Value()) << c.wanted;
    }
}

TEST(UIMenuSelector2, SteppingSkipsSeparatorsAndStopsAtTheEnds) {
    UIMenuSelector2 selector("Pick", "Pick", nullptr, 0, nullptr);
    EXPECT_EQ(0, selector.SelectedIndex()) << "a safe selection before any value is set";
    EXPECT_EQ(0, selector.Value());
    selector.AddItem("A", 1);
    // Both forms with a leading dash are rows that a step may not stop on, so one step down from
    // index 0 has to land on index 3.
    selector.AddItem("-", 0);
    selector.AddItem("-Notes:", 0);
    selector.AddItem("B", 2, "Bee");
    selector.StepUp();
    EXPECT_EQ(0, selector.SelectedIndex()) << "already the first";
    selector.StepDown();
    EXPECT_EQ(3, selector.SelectedIndex());
    EXPECT_STREQ("Pick: Bee", selector.Label()) << "the display name when there is one";
    selector.StepDown();
    EXPECT_EQ(3, selector.SelectedIndex());

    // The long name tries the limit of a stored name, which is cut to 127 characters; the loop
    // tries the limit of the table.
    const std::string longName(200, 'n');
    UIMenuSelector2 full(longName.c_str(), nullptr, nullptr, 0, nullptr);
    for (int32 i = 0; i < 130; ++i)
        full.AddItem(longName.c_str(), i);
    EXPECT_EQ(128, full.CountEntries()) << "entries past the 128th are ignored";
    EXPECT_EQ(127u, std::string(full.EntryAt(127)->name).size());
    // The entries for 128 and 129 were never stored, so the nearest value to 129 is 127.
    full.SetValue(129);
    EXPECT_EQ(127, full.Value());
}

namespace {

// A window at (100, 200) holding one selector at (10, 10), 150 by 20.
class UIMenuSelector2Window : public ::testing::Test {
protected:
    // Puts the selector into a panel and the panel into a shown window, and reads the native
    // window only after Show. In window coordinates the selector covers 10 to 160 across and 10 to
    // 30 down, which the injected points rely on; on the screen its corner is at (110, 210). The
    // fixture keeps plain pointers and deletes none of them.
    void Open(UIMenuSelector2* newSelector) {
        selector = newSelector;
        window = new UIWindow(CxRect(100, 200, 400, 300), "selectors", "Selectors", 1,
                              UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new UIPanelView(CxRect(0, 0, 300, 100), "root", 0xFF202020, 0);
        root->SetPreferredSize(300, 100);
        selector->MoveTo(CxPoint(10, 10), false);
        selector->ResizeTo(150, 20, false);
        root->AddChild(selector);
        window->SetRootView(root);
        window->Show();
        window->ResizeTo(300, 100);
        window->UpdateNow();
        headless = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    // A failed assertion can leave a menu open, so menus are closed before the window they belong
    // to quits. The pointer is null when a test has already quit its window itself.
    void TearDown() override {
        CloseMenus();
        if (window != nullptr)
            window->Quit();
    }

    UIWindow* window = nullptr;
    UIMenuSelector2* selector = nullptr;
    NativeWindowHeadless* headless = nullptr;
};

// Atomic because the reports are written on another thread than the one that checks them.
std::atomic<int32> gChanges{0};
std::atomic<int32> gLastValue{-1};

// The value is stored before the count goes up, so a test that has seen the new count also sees
// the value of that report.
void RecordChange(UIMenuSelector2*, int32 value) {
    gLastValue = value;
    ++gChanges;
}

} // namespace

TEST_F(UIMenuSelector2Window, HoldingTheStepperRepeatsFasterAndReportsOnceOnRelease) {
    gChanges = 0;
    Open(new UIMenuSelector2("Note", "Note", nullptr, 0x8A, &RecordChange));
    selector->SetNoteItems(0, 127, 1, 1);
    selector->SetValue(0);
    CxManualClock clock;
    const int64 start = clock.SystemTime();
    // The poll counter runs from the window's creation, so the loop below counts from this
    // reading.
    const int32 polls = headless->PointerPolls();
    // The upper half of the stepper at the face's right end.
    headless->InjectButton(155, 12, 1, true, 0);
    // A sleeper means that the first step is done and the wait for the next poll has begun.
    ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
    EXPECT_EQ(1, selector->Value()) << "the first step comes at once";
    std::vector<int64> stepTimes;
    int32 seen = 1;
    int32 expectedPolls = polls;
    // Each round lets exactly one poll interval pass and then waits until the pointer was polled
    // and the stepper sleeps again. Advancing earlier could run two intervals together and give a
    // step the wrong time.
    while (stepTimes.size() < 6) {
        clock.Advance(UIMenuSelector2::kPollInterval);
        ++expectedPolls;
        ASSERT_TRUE(
            WaitFor([&] { return headless->PointerPolls() >= expectedPolls && clock.Sleepers() == 1; }));
        if (selector->Value() != seen) {
            seen = selector->Value();
            // The clock counts microseconds; the list holds milliseconds since the press.
            stepTimes.push_back((clock.SystemTime() - start) / 1000);
        }
    }
    // The first repeat comes after 400 ms, the next after 200, and each later gap is 10 ms
    // shorter: 190, 180, 170, 160, which adds up to 1300.
    EXPECT_EQ((std::vector<int64>{400, 600, 790, 970, 1140, 1300}), stepTimes);
    EXPECT_EQ(0, gChanges.load()) << "nothing is reported while held";
    headless->InjectButton(155, 12, 1, false, 0);
    // The release is noticed at the next poll, so one more interval has to pass before the worker
    // can finish.
    clock.Advance(UIMenuSelector2::kPollInterval);
    ASSERT_TRUE(WaitFor([&] { return window->MouseWorkerIdle(); }));
    EXPECT_EQ(1, gChanges.load());
    // The report passes 0 and not the new selection; a callback that needs the selection asks
    // Value().
    EXPECT_EQ(0, gLastValue.load());
}

TEST_F(UIMenuSelector2Window, TheWheelReportsEvenAtTheEndOfTheTable) {
    gChanges = 0;
    Open(new UIMenuSelector2("V", "V", nullptr, 0x8A, &RecordChange));
    selector->AddItem("a", 1);
    selector->AddItem("b", 2);
    selector->SetValue(1);
    // The report count is the only sign that this turn was handled, since the value stays the
    // same.
    headless->InjectWheel(50, 15, kNativeWheelNotch, 0);
    ASSERT_TRUE(WaitFor([] { return gChanges.load() == 1; }));
    EXPECT_EQ(1, selector->Value()) << "stepping up from the first entry changes nothing";
    headless->InjectWheel(50, 15, -kNativeWheelNotch, 0);
    ASSERT_TRUE(WaitFor([] { return gChanges.load() == 2; }));
    EXPECT_EQ(2, selector->Value());
}

TEST_F(UIMenuSelector2Window, AnItemMenuChoiceReportsAfter100Milliseconds) {
    gChanges = 0;
    gLastValue = -1;
    Open(new UIMenuSelector2("Key", "Key", nullptr, 0x8A, &RecordChange));
    selector->AddItem("-Notes:", -100);
    selector->AddItem("C", 0);
    selector->AddItem("-", -100);
    selector->AddItem("D", 2);
    selector->SetValue(0);
    // The clock has to be in place before the click, so that the delay after the choice runs on
    // it.
    CxManualClock clock;
    headless->InjectClicks(30, 15, 1, 1, 0);
    NativeWindowHeadless* menuWindow = WaitForMenuWindow(0);
    ASSERT_NE(nullptr, menuWindow);
    UIMenu* menu = selector->Menu();
    // The menu has one item for each table entry, at the same index: the heading loses its dash
    // and is disabled, and the lone dash becomes a separator.
    ASSERT_EQ(4, menu->CountItems());
    EXPECT_FALSE(menu->ItemAt(0)->IsEnabled());
    EXPECT_STREQ("Notes:", menu->ItemAt(0)->Label());
    EXPECT_TRUE(menu->ItemAt(1)->IsMarked());
    EXPECT_TRUE(menu->ItemAt(2)->IsSeparator());
    // The selected item lies over the face.
    EXPECT_EQ(210 - static_cast<int32>(menu->ItemAt(1)->Frame().top), menuWindow->ClientFrame().y);
    Click(menuWindow, RowCentre(*menu, 3));
    // The choice is already taken and shown while the report is still waiting out its delay.
    ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
    EXPECT_STREQ("Key: D", selector->Label());
    EXPECT_EQ(0, gChanges.load());
    clock.Advance(UIMenuSelector2::kMenuChoiceDelay);
    ASSERT_TRUE(WaitFor([] { return gChanges.load() == 1; }));
    EXPECT_EQ(0, gLastValue.load());
    EXPECT_EQ(2, selector->Value());
}

TEST_F(UIMenuSelector2Window, TheWheelShowsTheStepperHalfPressedFor50Milliseconds) {
    Open(new UIMenuSelector2("V", "V", nullptr, 0x8A, nullptr));
    CxManualClock clock;
    selector->AddItem("a", 1);
    selector->AddItem("b", 2);
    selector->AddItem("c", 3);
    selector->SetValue(2);
    // The state is read under the view lock because the window's own threads change it.
    const auto spinState = [&] {
        UIViewLock lock(window);
        return selector->SpinState();
    };
    headless->InjectWheel(50, 15, kNativeWheelNotch, 0);
    ASSERT_TRUE(WaitFor([&] { return selector->Value() == 1; }));
    EXPECT_EQ(1, spinState()) << "the upper half shows pressed";
    // With a mark time of 50 ms the first turn's mark ends at 50, and the second turn, made at 25,
    // ends at 75. The later advance of 45 ms brings the clock to 70, between the two.
    clock.Advance(UIMenuSelector2::kWheelMarkTime / 2);
    headless->InjectWheel(50, 15, -kNativeWheelNotch, 0);
    ASSERT_TRUE(WaitFor([&] { return selector->Value() == 2; }));
    EXPECT_EQ(2, spinState()) << "the lower half for a turn down";
    // The first turn's deadline passes: the second turn keeps its mark until its own.
    clock.Advance(UIMenuSelector2::kWheelMarkTime / 2 + 20000);
    {
        UIViewLock lock(window);
        // Stepping the animations by hand makes the deadlines be looked at now; otherwise the mark
        // could still be there only because nothing had checked it yet.
        window->StepAnimations();
    }
    EXPECT_EQ(2, spinState());
    clock.Advance(UIMenuSelector2::kWheelMarkTime);
    ASSERT_TRUE(WaitFor([&] { return spinState() == 0; }));
}

TEST_F(UIMenuSelector2Window, ClicksOpenTheInPlaceEditAsTheFlagsSay) {
    struct Case {
        uint32 flags;
        int32 clicks;
        bool edits;
    };
    // The double-click flag opens the edit even when clicks are otherwise to do nothing. With no
    // flags a single click is enough.
    const Case cases[] = {
        {UIMenuSelector2::kDoubleClickEdits | UIMenuSelector2::kClicksDoNothing, 2, true},
        {UIMenuSelector2::kClicksDoNothing, 2, false},
        {0, 1, true},
        {UIMenuSelector2::kClicksDoNothing, 1, false},
    };
    for (const Case& c : cases) {
        Open(new UIMenuSelector2("Key", "Key", nullptr, c.flags, nullptr));
        selector->AddItem("C", 0);
        selector->SetValue(0);
        headless->InjectClicks(30, 15, 1, c.clicks, 0);
        // The cases without an edit prove something only once the click has been handled
        // completely, hence the wait for an idle worker and an empty event queue.
        ASSERT_TRUE(WaitFor([&] { return window->MouseWorkerIdle() && headless->PendingEvents() == 0; }));
        if (c.edits) {
            ASSERT_TRUE(WaitFor([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }))
                << c.flags << " " << c.clicks;
            EXPECT_STREQ("Key: C", window->GetEditText().Text()) << "the face text is edited";
            const std::shared_ptr<UIEditBox> box = window->TextEditBox();
            ASSERT_NE(nullptr, box);
            // The selector spans (10, 10) to (160, 30); taking 2 off each side leaves (12, 12) to
            // (158, 28).
            const CxRect rect = box->Rect();
            EXPECT_EQ((std::vector<float>{12, 12, 158, 28}),
                      (std::vector<float>{rect.left, rect.top, rect.right, rect.bottom}))
                << "over the selector, 2 pixels in";
        } else {
            EXPECT_EQ(UIWindow::kTextEditNone, window->TextEditState()) << c.flags << " " << c.clicks;
        }
        window->Quit();
        // Cleared so that TearDown does not quit the same window a second time.
        window = nullptr;
    }
}

TEST_F(UIMenuSelector2Window, AnAcceptedEditReportsTheSelectionAndEscapeNothing) {
    gChanges = 0;
    gLastValue = -1;
    Open(new UIMenuSelector2("Key", "Key", nullptr, 0x44, &RecordChange));
    int32 objectCalls = 0;
    // Unlike a popup field, which uses one way of reporting, an accepted edit here calls both the
    // plain function and this object.
    selector->changeFunctionObject = [&](UIMenuSelector2*) { ++objectCalls; };
    selector->AddItem("C", 0);
    selector->AddItem("D", 2);
    selector->SetValue(2);
    // Escape goes first: the counters add up over both rounds, so they must still be 0 after it
    // and 1 after Return.
    for (const bool accept : {false, true}) {
        headless->InjectClicks(30, 15, 1, 2, 0);
        ASSERT_TRUE(WaitFor([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
        headless->InjectKeyStroke('x', 0, "x", "x");
        // The closing key is sent only when the typed letter has arrived, so that there is a
        // changed text to accept or to drop.
        ASSERT_TRUE(WaitFor([&] { return std::string(window->GetEditText().Text()).back() == 'x'; }));
        headless->InjectKeyStroke(accept ? kReturn : kEscape, 0, "", "");
        ASSERT_TRUE(WaitFor([&] { return window->TextEditState() == UIWindow::kTextEditNone; }));
        ASSERT_TRUE(window->UpdateNow());
        EXPECT_EQ(accept ? 1 : 0, gChanges.load()) << accept;
        EXPECT_EQ(accept ? 1 : 0, objectCalls);
    }
    EXPECT_EQ(0, gLastValue.load()) << "called with 0, at once";
    EXPECT_EQ(2, selector->Value()) << "a typed value is not taken";
    EXPECT_STREQ("Key: D", selector->Label());
}
