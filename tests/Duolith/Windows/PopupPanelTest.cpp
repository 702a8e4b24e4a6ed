// Pop-up panels, pop-ups with "Cancel" and "OK", notices and floating labels.
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIFloatingLabel.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A window of that width, 200 high, never shown.
UIWindow* MakeWindow(float width = 400) {
    auto* window =
        new UIWindow(CxRect(0, 0, width, 200), "popups", "Pop-ups", 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* root = new UIPanelView(CxRect(0, 0, width, 200), "root", 0xFF202020, 0);
    // With this flag the root is meant to keep the given frame, so positions in the tests can be
    // worked out from the width and the height of 200.
    root->SetFlags(root->Flags() | UIView::kFlagKeepFrameSize);
    window->SetRootView(root);
    return window;
}

// The cast is unchecked: pass only layers whose view is a callout, as those from OpenPopupPanel
// and OpenPopupWithCancel are. A null layer gives null.
UICalloutView* Callout(UILayer* layer) {
    return layer != nullptr ? static_cast<UICalloutView*>(layer->view) : nullptr;
}

// A view that says when it is deleted.
struct Watched : UIView {
    // The flag is written from the destructor, so it has to outlive the view.
    explicit Watched(bool* deleted) : UIView(UIView::kKindColumn, "content", 0, 0), gone(deleted) {}
    ~Watched() override { *gone = true; }
    bool* gone;
};

TEST(PopupPanels, NoticesStayThreeSecondsOrSixAboveAHundredBytesThenCloseThemselves) {
    CxManualClock clock;
    const int64 start = CxManualClock::kDefaultStart;
    UIWindow* window = MakeWindow(1000);
    // 100 bytes is the longest text that still gets the short stay; the 101 bytes of the next one
    // get the long stay.
    window->ShowNotice(std::string(100, 'a').c_str());
    window->ShowWarningNotice(std::string(101, 'b').c_str());
    ASSERT_EQ(2, window->CountLayers());
    UILayer* shortNotice = window->LayerAt(0);
    UILayer* longNotice = window->LayerAt(1);
    EXPECT_EQ(0x818u, window->LayerFlags(shortNotice));
    // Centred in the window.
    const CxRect frame = shortNotice->view->Frame();
    EXPECT_FLOAT_EQ(std::floor((1000 - frame.Width()) / 2), frame.left);
    EXPECT_FLOAT_EQ(std::floor((200 - frame.Height()) / 2), frame.top);

    // Moves the clock to an offset from the start and waits until the animator has dealt with it.
    // The pass count is read before the clock is set, so a pass made at the old time can't end the
    // wait; a non-zero SleepingUntil shows that the animator has gone back to sleep.
    auto at = [&](int64 microseconds) {
        const int64 passes = window->Animator().Passes();
        clock.Set(start + microseconds);
        return WaitFor(
            [&] { return window->Animator().Passes() > passes && window->Animator().SleepingUntil() != 0; });
    };
    // Each notice fades in to 0.8, not to full opacity, and has reached it by 0.3 s.
    ASSERT_TRUE(at(300000));
    EXPECT_FLOAT_EQ(0.8f, shortNotice->alpha);
    ASSERT_TRUE(at(3300000)); // held until 3.3 s, then fading
    EXPECT_FLOAT_EQ(0.8f, shortNotice->alpha);
    // The fade-out runs from 3.3 s to 3.8 s, so 3.55 s is half-way and alpha is half of 0.8.
    ASSERT_TRUE(at(3550000));
    EXPECT_NEAR(0.4f, shortNotice->alpha, 1e-5);
    // The first layer is gone from here on, so `shortNotice` must not be used again; the long
    // notice moves down to index 0.
    ASSERT_TRUE(at(3800000));
    ASSERT_EQ(1, window->CountLayers());
    EXPECT_EQ(longNotice, window->LayerAt(0));
    EXPECT_FLOAT_EQ(0.8f, longNotice->alpha);
    // 0.3 s of fading in plus six seconds: still at full strength here, and closed after another
    // half second.
    ASSERT_TRUE(at(6300000));
    EXPECT_FLOAT_EQ(0.8f, longNotice->alpha);
    clock.Set(start + 6800000);
    ASSERT_TRUE(WaitFor([&] { return window->CountLayers() == 0; }));
    window->Quit();
}

TEST(PopupPanels, CancelNeverCallsTheCallbackAndOkCallsItOnce) {
    UIWindow* window = MakeWindow();
    window->Show();
    window->UpdateNow();
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(nullptr, native);
    // The callback holds a reference to this counter, and the clicks are handled while the test
    // waits, hence an atomic declared outside the pop-ups.
    std::atomic<int32> calls{0};
    auto open = [&] {
        auto* content = new UIView(CxRect(0, 0, 80, 30), "content", 0, 80, 80, 30, 30, 0, 0);
        return window->OpenPopupWithCancel(CxRect(150, 80, 170, 100), 1, content, "Rename",
                                           UIWindow::kPopupOk | UIWindow::kPopupCancel, 0,
                                           [&](UIControl*) { calls.fetch_add(1); });
    };
    // Clicks by injected input, as a person clicks.
    auto click = [&](const char* name, int32 times) {
        // The lookup is by name across the window, so only one pop-up with these buttons may be
        // open at a time.
        UIView* button = window->FindView(name);
        ASSERT_NE(nullptr, button);
        const CxPoint centre = button->Frame().Center();
        native->InjectClicks(int32(centre.x), int32(centre.y), 1, times, 0);
        // An empty queue alone isn't enough: the last event may have been taken off it and still
        // be in the mouse worker's hands.
        ASSERT_TRUE(WaitFor([&] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); }));
    };
    ASSERT_NE(nullptr, open());
    UIView* cancel = window->FindView("Cancel");
    UIView* ok = window->FindView("OK");
    ASSERT_NE(nullptr, cancel);
    ASSERT_NE(nullptr, ok);
    EXPECT_LT(cancel->Frame().left, ok->Frame().left); // "Cancel" left of "OK"
    EXPECT_FLOAT_EQ(cancel->Frame().Width(), ok->Frame().Width());
    click("Cancel", 1);
    ASSERT_TRUE(WaitFor([&] { return window->CountLayers() == 0; }));
    EXPECT_EQ(0, calls.load());

    ASSERT_NE(nullptr, open());
    // Two clicks in a row on "OK" still count as one answer.
    click("OK", 2);
    ASSERT_TRUE(WaitFor([&] { return window->CountLayers() == 0; }));
    EXPECT_EQ(1, calls.load());

    // Closed by its owner first: a late answer still reaches the callback but touches no layer.
    UILayer* layer = open();
    ASSERT_NE(nullptr, layer);
    // The button is looked up while its layer is still in the window, since the pointer is needed
    // after the removal.
    auto* lateOk = static_cast<UIControl*>(window->FindView("OK"));
    UIView* panel = layer->view;
    // With false the panel isn't deleted along with the layer. That keeps `lateOk` valid for the
    // call below and leaves the panel for the test to delete.
    window->RemoveLayer(layer, false);
    lateOk->Invoke();
    EXPECT_EQ(2, calls.load());
    delete panel;
    window->Quit();
}

// Sides are numbered 0 right, 1 below, 2 left and 3 above the anchor. PointerSide uses the same
// numbers and gives the side the pop-up ended on, not the one asked for. In the first case the
// anchor ends at 395 of 400, so 60 units of content can't fit to its right and side 0 turns into
// 2.
TEST(PopupPanels, PopUpsTurnOverAtTheWindowsEdges) {
    UIWindow* window = MakeWindow();
    struct Case {
        CxRect anchor;
        int32 side;
        int32 pointerSide;
    };
    const Case kCases[] = {
        {CxRect(380, 90, 395, 110), 0, 2}, // right of it would pass the right edge: left of it
        {CxRect(100, 2, 120, 10), 3, 1},   // above it would pass the top: below it
        {CxRect(100, 90, 120, 110), 1, 1}, // room enough: as asked
    };
    for (const Case& c : kCases) {
        UILayer* layer = window->OpenPopupWithCancel(
            c.anchor, c.side, new UIView(CxRect(0, 0, 60, 20), "c", 0, 60, 60, 20, 20, 0, 0), nullptr, 0, 0,
            nullptr);
        ASSERT_NE(nullptr, layer);
        EXPECT_EQ(c.pointerSide, Callout(layer)->PointerSide());
        EXPECT_EQ(0x1584u, window->LayerFlags(layer));
        // Each layer is removed before the next case opens its own.
        window->RemoveLayer(layer, true);
    }
    window->Quit();
}

TEST(PopupPanels, APopupPanelTakesTheContentsChildrenInTheHelpColours) {
    UIWindow* window = MakeWindow();
    bool contentDeleted = false;
    auto* content = new Watched(&contentDeleted);
    auto* first = new UITextView("First line", false);
    auto* second = new UITextView("Second line", false);
    content->AddChildren(first, second);
    // The panel takes over the two children and deletes the emptied content view during this call,
    // so `content` dangles afterwards while `first` and `second` live on in the panel.
    UILayer* layer = window->OpenPopupPanel(CxPoint(200, 50), 1, CxString(), content, 0, nullptr);
    ASSERT_NE(nullptr, layer);
    EXPECT_TRUE(contentDeleted);
    UICalloutView* frame = Callout(layer);
    EXPECT_EQ(frame, first->Parent());
    // The children keep their order: the second is still at index 1.
    EXPECT_EQ(1, frame->IndexOfChild(second));
    EXPECT_EQ(0x496u, window->LayerFlags(layer));
    // A colour of 0 asks for the default help background; a non-zero one, such as 0xFF336699
    // further down, is used as given.
    EXPECT_EQ(0xFF91CCEAu, frame->color2); // "Pop-up Help Background " without a colour manager
    EXPECT_EQ(BlendColor(0xFF91CCEA, 0x20FFFFFF), frame->color1);
    // The pointer's tip touches the anchor.
    const CxPoint tip = frame->PointerTip();
    // The tip is relative to the panel, so the frame's origin is added to compare it with the
    // anchor at (200, 50).
    EXPECT_FLOAT_EQ(200, frame->Frame().left + tip.x);
    EXPECT_FLOAT_EQ(50, frame->Frame().top + tip.y);
    window->RemoveLayer(layer, true);

    // Left of the window: the panel stays inside and its pointer moves toward the anchor.
    layer = window->OpenPopupPanel(CxPoint(-10, 50), 1, CxString("Edge"), nullptr, 0xFF336699, nullptr);
    ASSERT_NE(nullptr, layer);
    EXPECT_GE(Callout(layer)->Frame().left, 0);
    // 0.5 is the middle of the panel's edge. The anchor lies at x = -10, so the pointer has to sit
    // nearer the left end.
    EXPECT_LT(Callout(layer)->PointerFraction(), 0.5f);
    EXPECT_EQ(0xFF336699u, Callout(layer)->color2);
    window->RemoveLayer(layer, true);

    // Views kept to another thread: nothing opens.
    window->SetLockThread(0x7FFF0002);
    EXPECT_EQ(nullptr, window->OpenPopupPanel(CxPoint(10, 10), 1, CxString("No"), nullptr, 0, nullptr));
    // The lock is lifted again before the window is used further and quit.
    window->SetLockThread(0);
    EXPECT_EQ(0, window->CountLayers());
    window->Quit();
}

TEST(PopupPanels, AFloatingLabelFollowsItsPointAndClosesOnce) {
    UIWindow* window = MakeWindow();
    UIFloatingLabel label(window, CxPoint(100, 80), "C4", 0xFFFFFFCC, nullptr, 0,
                          UIFloatingLabel::kAlignBottomMiddle, 4, 0xFF000000, 1, 3);
    ASSERT_TRUE(label.IsOpen());
    EXPECT_EQ(0x818u, window->LayerFlags(label.Layer()));
    CxRect frame = label.Panel()->Frame();
    EXPECT_FLOAT_EQ(80, frame.bottom);
    // The point is the middle of the label's bottom edge; half the width is rounded down, so a
    // width of 25 would start at 88.
    EXPECT_FLOAT_EQ(100 - std::floor(frame.Width() / 2), frame.left);
    label.MoveTo(CxPoint(150, 120));
    frame = label.Panel()->Frame();
    EXPECT_FLOAT_EQ(120, frame.bottom);
    label.SetText("C4 to E4", 0xFFCCFFCC, 0);
    // `frame` is a copy taken before SetText, so this compares the new width with the old.
    EXPECT_GT(label.Panel()->Frame().Width(), frame.Width());
    label.Close();
    EXPECT_FALSE(label.IsOpen());
    EXPECT_EQ(0, window->CountLayers());
    // After the first Close, a second Close, SetText and MoveTo must do nothing. The label is a
    // local that is destroyed after the window has quit, so it has to be closed before that.
    label.Close();
    label.SetText("gone", 0, 0);
    label.MoveTo(CxPoint(0, 0));
    window->Quit();
}

} // namespace
