// The universal value control: which presentation a width shows, what each presentation does with the
// value, how changes are reported, and choices cleared under a built row.
#include "App/MusicControls/UIUniversalController.h"
#include "App/MusicControls/UIButtonList2.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/MenuDriving.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Builds a control that belongs to no window, so the tests lay it out and press it on their own
// thread. Labels are handed out in order and there are four of them; a longer list of values would
// read past the array.
std::unique_ptr<UIUniversalController> Control(uint32 kind, uint32 flags,
                                               std::initializer_list<int32> values) {
    static const char* const labels[] = {"One", "Two", "Three", "Four"};
    auto control = std::make_unique<UIUniversalController>(kind, flags);
    int32 i = 0;
    for (int32 value : values)
        control->AddChoice(labels[i++], value);
    return control;
}

// Presses a row button as the mouse worker would.
void Press(UIControl* button) {
    // Press and release land one pixel inside the top left corner. Both calls run on the caller's
    // thread, so the value and any callback can be checked as soon as this returns.
    button->MouseDown(CxPoint(button->Frame().left + 1, button->Frame().top + 1), 1, 1, 0);
    button->MouseUp(CxPoint(button->Frame().left + 1, button->Frame().top + 1));
}

// The cast is unchecked and the row must exist already: call it after a LayoutTo that shows the
// button row. Indices follow the order in which the choices were added.
UIControl* Button(UIUniversalController& control, int32 index) {
    return static_cast<UIControl*>(control.ButtonRow()->ChildAt(index));
}

} // namespace

// The flags 0x6 permit both the row and the popup. At a width of 600 the row fits, at 100 just the
// popup does, and at 40 neither.
TEST(UIUniversalController, TheWidestPresentationThatFitsIsShown) {
    auto control = Control(UIUniversalController::kKindOneValue, 0x6, {10, 20, 30});
    // Set before any presentation exists; the value is kept and shown by the row once the first
    // layout builds it.
    control->SetValue(20);
    control->LayoutTo(600, 30);
    ASSERT_EQ(UIUniversalController::kButtonRow, control->Mode());
    EXPECT_TRUE(control->ButtonRow()->IsRadio());
    EXPECT_EQ(3, control->ButtonRow()->CountChildren());
    EXPECT_FALSE(control->ButtonRow()->IsHidden());
    EXPECT_TRUE(control->Popup()->IsHidden());
    EXPECT_EQ(1, Button(*control, 1)->Value());
    EXPECT_EQ(0, Button(*control, 0)->Value());

    control->LayoutTo(100, 30);
    ASSERT_EQ(UIUniversalController::kPopupField, control->Mode());
    // Changing presentation hides one view and shows the other. Both remain children of the
    // control, so a test must look at IsHidden() and not at whether the pointer is null.
    EXPECT_TRUE(control->ButtonRow()->IsHidden());
    EXPECT_FALSE(control->Popup()->IsHidden());
    EXPECT_EQ(UIPopupField::kSingleChoice, control->Popup()->ModeFlags());
    EXPECT_STREQ("Two", control->Popup()->Label());

    control->LayoutTo(40, 30);
    // Mode() reports that nothing fits, but the view shown last is left alone, so Mode() and what
    // is visible can differ here.
    EXPECT_EQ(UIUniversalController::kNone, control->Mode());
    EXPECT_FALSE(control->Popup()->IsHidden()) << "what was shown stays shown";
}

TEST(UIUniversalController, ButtonsChangeTheValueByKind) {
    std::vector<int32> reported;
    // The choice values are single bits. The starting value 5 is 1 | 4, so the first and third
    // buttons are on and the second is off.
    auto flags = Control(UIUniversalController::kKindBitFlags, 0x4, {1, 2, 4});
    flags->changeFunction = [&](UIUniversalController* c, int32 zero) {
        EXPECT_EQ(0, zero);
        reported.push_back(c->GetValue());
    };
    flags->SetValue(5);
    flags->LayoutTo(600, 30);
    EXPECT_EQ(1, Button(*flags, 0)->Value());
    EXPECT_EQ(0, Button(*flags, 1)->Value());
    EXPECT_EQ(1, Button(*flags, 2)->Value());
    EXPECT_FALSE(flags->ButtonRow()->IsRadio());
    Press(Button(*flags, 1));
    Press(Button(*flags, 1));
    // Pressing the button for 2 turns 5 into 7, and pressing it again gives back 5. The order of
    // the vector also shows that each report comes after the value has changed.
    EXPECT_EQ((std::vector<int32>{7, 5}), reported);
    EXPECT_TRUE(reported.size() == 2) << "SetValue reported nothing";

    // One choice: its button toggles between the choice's value and 0.
    int32 linked = 0;
    auto single = Control(UIUniversalController::kKindOneValue, 0x4, {9});
    // The control writes through this pointer, so the variable has to outlive it; being declared
    // first, it is destroyed last.
    single->LinkValue(&linked);
    single->LayoutTo(600, 30);
    // A radio button can't be switched off by pressing it, so a lone choice gets a plain toggle
    // even though the kind holds one value.
    EXPECT_FALSE(single->ButtonRow()->IsRadio());
    Press(Button(*single, 0));
    EXPECT_EQ(9, linked);
    Press(Button(*single, 0));
    EXPECT_EQ(0, linked);

    // Kind 2: each choice keeps its own flag and nothing is reported.
    auto own = Control(UIUniversalController::kKindOwnFlags, 0x4, {0, 0});
    int32 ownReports = 0;
    own->changeFunction = [&](UIUniversalController*, int32) { ++ownReports; };
    own->LayoutTo(600, 30);
    Press(Button(*own, 1));
    // The state sits in the choice and not in the control's value, which is how two choices with
    // the same value 0 can be told apart.
    EXPECT_EQ(1, own->ChoiceAt(1)->flag);
    EXPECT_EQ(0, own->ChoiceAt(0)->flag);
    EXPECT_EQ(0, ownReports);
}

// The box shows on for any value but 0, so 5 and -3 count as on though no choice has them.
// Pressing it yields the values of the two choices, 1 and then 0.
TEST(UIUniversalController, ACheckBoxStandsForTwoChoices) {
    std::vector<int32> reported;
    auto box = Control(UIUniversalController::kKindOneValue, 0x20, {0, 1});
    box->SetLabel("Loop");
    box->changeFunction = [&](UIUniversalController* c, int32) { reported.push_back(c->GetValue()); };
    box->LayoutTo(300, 30);
    ASSERT_EQ(UIUniversalController::kCheckBox, box->Mode());
    EXPECT_STREQ("Loop", box->CheckBox()->Label()) << "the caption is the box's own label";
    for (int32 value : {1, 5, -3}) {
        box->SetValue(value);
        EXPECT_EQ(1, box->CheckBox()->Value()) << value;
    }
    box->SetValue(0);
    EXPECT_EQ(0, box->CheckBox()->Value());
    Press(box->CheckBox());
    Press(box->CheckBox());
    // Holding exactly two entries also proves that the four SetValue calls above reported nothing.
    EXPECT_EQ((std::vector<int32>{1, 0}), reported);

    // With three choices the check box is not even created, although its flag is set, since a box
    // has just two states to offer.
    auto three = Control(UIUniversalController::kKindOneValue, 0x20 | 0x2, {0, 1, 2});
    three->LayoutTo(300, 30);
    EXPECT_EQ(nullptr, three->CheckBox());
}

TEST(UIUniversalController, TheChangeFunctionWinsOverTheMessage) {
    // Neither value is 0 on purpose of the check below: a missing field reads as 0, so a prepared
    // message would stand out.
    auto control = Control(UIUniversalController::kKindOneValue, 0x4, {3, 4});
    CxMessage message(FourCC("valu"));
    control->SetMessage(message);
    int32 calls = 0;
    control->changeFunction = [&](UIUniversalController*, int32) { ++calls; };
    control->LayoutTo(600, 30);
    Press(Button(*control, 1));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0, control->MessageTemplate().GetInt32("value")) << "no message was prepared";
    // With the function removed the same kind of press falls back to the message, and the chosen
    // value 3 is written into the template's "value" field.
    control->changeFunction = nullptr;
    Press(Button(*control, 0));
    EXPECT_EQ(3, control->MessageTemplate().GetInt32("value"));
}

TEST(UIUniversalController, ClearedChoicesStayUntilTheRebuildAndTheOldRowIsIgnored) {
    auto control = Control(UIUniversalController::kKindOneValue, 0x6, {1, 2});
    std::vector<int32> reported;
    control->changeFunction = [&](UIUniversalController* c, int32) { reported.push_back(c->GetValue()); };
    control->LayoutTo(600, 30);
    // This button belongs to the row built from the first choices. The pointer is good until the
    // row is rebuilt and must not be used after that.
    UIControl* old = Button(*control, 1);
    control->ClearChoices()->AddChoice("Other", 7);
    // 2 was the value of the cleared choice behind the old button. The button still goes off, so
    // it looks its choice up again and doesn't compare with a remembered value.
    control->SetValue(2);
    EXPECT_EQ(0, old->Value()) << "a cleared choice shows off";
    Press(old);
    EXPECT_TRUE(reported.empty()) << "the stale row's press is ignored";
    ASSERT_EQ(1, control->Popup()->Menu()->CountItems()) << "the popup follows the choices at once";
    EXPECT_STREQ("Other", control->Popup()->Menu()->ItemAt(0)->Label());

    // The size doesn't change, so the relayout is asked for explicitly; it is this pair of calls
    // that replaces the stale row with one button for "Other".
    control->RequestRelayout();
    control->LayoutTo(600, 30);
    ASSERT_EQ(1, control->ButtonRow()->CountChildren());
    Press(Button(*control, 0));
    // The value was still 2, which matches no choice. Pressing the lone button sets its value 7
    // and doesn't clear to 0, as it would if the button had been on.
    EXPECT_EQ((std::vector<int32>{7}), reported);
    EXPECT_STREQ("Other", control->CurrentLabel());
    EXPECT_EQ(7, control->ValueOfLabel(CxString("Other")));
    // An unknown label gives -1 and an unknown value a null label. A choice whose own value is -1
    // couldn't be told from a miss.
    EXPECT_EQ(-1, control->ValueOfLabel(CxString("One")));
    EXPECT_EQ(nullptr, control->LabelOfValue(1));
}

TEST(UIUniversalController, CaptionWidths) {
    struct Case {
        float width;
        float expected;
    };
    // Width 0 means measure the text: four letters of 6 pixels plus 10 give 34. Other widths are
    // taken as they are, but not below 10, so 120 stays and 5 becomes 10.
    for (const Case& c : {Case{0, 4 * 6.0f + 10}, Case{120, 120}, Case{5, 10}}) {
        auto control = Control(UIUniversalController::kKindOneValue, 0x2, {1, 2});
        control->SetLabel("Size")->SetLabelWidth(c.width);
        control->LayoutTo(600, 30);
        // Checked fatally because the next line dereferences the first child, which is the
        // caption.
        ASSERT_GT(control->CountChildren(), 0);
        EXPECT_FLOAT_EQ(c.expected, control->ChildAt(0)->preferredWidth) << c.width;
    }
    auto control = Control(UIUniversalController::kKindOneValue, 0x2, {1, 2});
    control->SetLabel("A long caption");
    // Sizes are calculated by hand since Layout() is called directly, for the sake of its return
    // value. It returns true here, where the control turned itself from a row into a column.
    control->CalcSizes();
    EXPECT_TRUE(control->Layout(20, 30)) << "too narrow: the caption goes above";
    EXPECT_EQ(UIView::kKindColumn, control->Kind());
}

TEST(UIButtonList2, RowsWrapAndButtonsCarryTheirSegment) {
    UIButtonList2 group(UIButtonList2::kWrapWidest, false, false, 0, 2, 400, false, true);
    for (const char* label : {"Alpha", "Beta", "Gamma"})
        group.AddChild(new UIControl(label, [](UIControl*) {}));
    group.CalcSizes();
    // The sum has no gap between the two buttons: segments of a row touch each other, and the 2
    // given to the constructor appears between rows, as the height check shows.
    const float width = group.ChildAt(0)->preferredWidth + group.ChildAt(1)->preferredWidth;
    EXPECT_NE(0u, static_cast<UIControl*>(group.ChildAt(0))->Style() & UIButtonList2::kFirstSegment);
    EXPECT_NE(0u, static_cast<UIControl*>(group.ChildAt(1))->Style() & UIButtonList2::kMiddleSegment);
    EXPECT_NE(0u, static_cast<UIControl*>(group.ChildAt(2))->Style() & UIButtonList2::kLastSegment);
    // The low byte of the style holds the kind of button. The group sets it when a child is added,
    // so the caller doesn't have to choose a toggle.
    EXPECT_EQ(UIControl::kToggle, static_cast<UIControl*>(group.ChildAt(0))->Style() & 0xFF);
    // One pixel more than the first two buttons need, so the third wraps. The sizes are calculated
    // again afterwards because the stored height depends on the width.
    group.ResizeTo(width + 1, 40, false);
    group.CalcSizes();
    EXPECT_FLOAT_EQ(group.ChildAt(1)->preferredHeight + 2 + group.ChildAt(2)->preferredHeight,
                    group.StoredHeight());
    group.SetEnabled(false);
    EXPECT_FALSE(group.ChildAt(2)->IsEnabled());

    // The first layout, before the buttons have frames of their size, wraps where their sizes say.
    UIButtonList2 fresh(UIButtonList2::kWrapWidest, false, false, 0, 2, 400, false, true);
    for (const char* label : {"Alpha", "Beta", "Gamma"})
        fresh.AddChild(new UIControl(label, [](UIControl*) {}));
    fresh.CalcSizes();
    // Layout() gets the width directly, without a ResizeTo before it. Wrapping must then use the
    // preferred sizes, as the frames don't hold useful widths yet.
    fresh.Layout(width + 1, 40);
    EXPECT_GT(fresh.ChildAt(2)->Frame().top, fresh.ChildAt(0)->Frame().top);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_LE(fresh.ChildAt(i)->Frame().right, fresh.Frame().left + width + 1) << i;

    // A lone button is both the first and the last segment and never a middle one. The mask leaves
    // out the other style bits so that exactly these two are compared.
    UIButtonList2 one(UIButtonList2::kOneRow, true, false, 0, 2, 400, false, true);
    one.AddChild(new UIControl("Only", [](UIControl*) {}));
    one.CalcSizes();
    const uint32 style = static_cast<UIControl*>(one.ChildAt(0))->Style();
    EXPECT_EQ(
        UIButtonList2::kFirstSegment | UIButtonList2::kLastSegment,
        style & (UIButtonList2::kFirstSegment | UIButtonList2::kLastSegment | UIButtonList2::kMiddleSegment));
    EXPECT_NE(0u, style & UIControl::kRadio);
}

TEST(UIUniversalControllerWindow, KindThreeFromTheMenuGivesSevenThenFive) {
    auto* window =
        new UIWindow(CxRect(100, 100, 300, 160), "values", "Values", 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* root = new UIPanelView(CxRect(0, 0, 200, 60), "root", 0xFF202020, 0);
    root->SetKind(UIView::kKindRow);
    auto* control = new UIUniversalController(UIUniversalController::kKindBitFlags, 0x6);
    control->AddChoice("One", 1)->AddChoice("Two", 2)->AddChoice("Four", 4);
    control->SetValue(5);
    // The callback doesn't run on the test's thread, so the count is atomic.
    std::atomic<int32> reports{0};
    control->changeFunction = [&](UIUniversalController*, int32) { ++reports; };
    root->AddChild(control);
    window->SetRootView(root);
    window->Show();
    window->ResizeTo(100, 40);
    // ResizeTo returns before the window thread has laid out the new size. Until the popup mode
    // appears, the menu used below may not be there.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(
        window, [&] { return control->Mode() == UIUniversalController::kPopupField; }));
    UIMenu* menu = control->Popup()->Menu();
    // Marks follow the bits of 5: entries 1 and 4 are marked, 2 is not.
    EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
    EXPECT_FALSE(menu->ItemAt(1)->IsMarked());
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked());
    int32 expectedReports = 0;
    // The same entry is chosen twice: 5 | 2 gives 7, then removing the bit gives 5 again.
    for (int32 expected : {7, 5}) {
        // The window thread lays the control out as the window takes its size.
        CxRect face;
        {
            // The frame is copied under the view lock, which is let go before the click; the
            // window thread needs that lock to handle the press.
            std::lock_guard guard(window->ViewLock());
            face = control->Popup()->Frame();
        }
        UIDriver::Headless(window)->InjectButton(static_cast<int32>(face.left) + 5,
                                                 static_cast<int32>(face.top) + 5, 1, true, 0);
        // The entry is chosen between press and release of the button, as in a menu held open by
        // the mouse.
        ASSERT_TRUE(UIDriver::ChooseMenuItem("Two"));
        UIDriver::Headless(window)->InjectButton(static_cast<int32>(face.left) + 5,
                                                 static_cast<int32>(face.top) + 5, 1, false, 0);
        // The plain selection function follows 100 ms after the choice.
        ++expectedReports;
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return reports.load() == expectedReports; }));
        EXPECT_EQ(expected, control->GetValue());
    }
    // Waiting for each count could miss a late extra report, so the total is compared once more at
    // the end.
    EXPECT_EQ(2, reports.load());
    menu_driving::CloseMenus();
    window->Quit();
}

// A choice of several bits, shown as on while any of them is set: picking it clears them all, picking it
// again sets them all, from the menu as from the buttons (a flip would leave the other bit set).
TEST(UIUniversalControllerWindow, AKindThreeEntryOfSeveralBitsSetsAndClearsThemAll) {
    auto* window =
        new UIWindow(CxRect(100, 100, 300, 160), "values", "Values", 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* root = new UIPanelView(CxRect(0, 0, 200, 60), "root", 0xFF202020, 0);
    root->SetKind(UIView::kKindRow);
    auto* control = new UIUniversalController(UIUniversalController::kKindBitFlags, 0x6);
    control->AddChoice("Pair", 3)->AddChoice("Four", 4);
    // 5 holds bit 1 of the pair but not bit 2, so "Pair" starts partly on. The first choice clears
    // both and leaves 4, the second sets both and gives 7; flipping would have made 5 ^ 3 = 6.
    control->SetValue(5);
    std::atomic<int32> reports{0};
    control->changeFunction = [&](UIUniversalController*, int32) { ++reports; };
    root->AddChild(control);
    window->SetRootView(root);
    window->Show();
    window->ResizeTo(100, 40);
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(
        window, [&] { return control->Mode() == UIUniversalController::kPopupField; }));
    int32 expectedReports = 0;
    for (int32 expected : {4, 7}) {
        CxRect face;
        {
            std::lock_guard guard(window->ViewLock());
            face = control->Popup()->Frame();
        }
        UIDriver::Headless(window)->InjectButton(static_cast<int32>(face.left) + 5,
                                                 static_cast<int32>(face.top) + 5, 1, true, 0);
        ASSERT_TRUE(UIDriver::ChooseMenuItem("Pair"));
        UIDriver::Headless(window)->InjectButton(static_cast<int32>(face.left) + 5,
                                                 static_cast<int32>(face.top) + 5, 1, false, 0);
        ++expectedReports;
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return reports.load() == expectedReports; }));
        EXPECT_EQ(expected, control->GetValue());
    }
    menu_driving::CloseMenus();
    {
        // The control now lives in a shown window, so calling it directly from the test thread
        // needs the view lock. The block ends before Quit() so that the lock isn't held while the
        // window closes.
        std::lock_guard guard(window->ViewLock());
        control->SetValue(1);
        // SelectChoice takes the index of the choice, not its value. From 1 the partly set pair
        // goes to 0, and the second call sets both bits to give 3.
        ASSERT_TRUE(control->SelectChoice(0));
        EXPECT_EQ(0, control->GetValue()) << "an entry partly on is switched off";
        ASSERT_TRUE(control->SelectChoice(0));
        EXPECT_EQ(3, control->GetValue());
    }
    window->Quit();
}
