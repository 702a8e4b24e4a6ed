// The input panel over a headless window: its buttons, the callback each gives, the panel without
// buttons and the centred placement.
#include "App/Inspectors/UserInputPanel.h"
#include "App/Inspectors/UIInspector.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/PressGate.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Each test builds its own fixture, so both atomics start at -1 and no panel carries over. The
// callback made in Open captures this fixture, so a test that uses Open waits until the panel is
// gone before the fixture leaves scope. The window is declared after the context and is therefore
// destroyed before it.
struct PanelFixture {
    PanelFixture() {
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
    }
    // Returns a plain pointer to a panel that deletes itself on closing, so it may be used only
    // until the close is set off.
    UIInspector* Open(int32 buttons, CxPoint at) {
        auto* content = new UIView(UIView::kKindColumn, "content", 0, 0);
        content->AddChild(new UITextView("Name:", nullptr, 0xF30000, false));
        return ShowUserInputPanel(&app, window.window, "Title", buttons, content, at, [this](int32 which) {
            // The panel is still up when the callback runs.
            shownAtCallback.store(window.window->CountLayers());
            // Stored last: a test that sees the button number here can read shownAtCallback at
            // once, without a second wait.
            pressed.store(which);
        });
    }
    // Gives the middle of the named button, for example x 130 for a frame from 100 to 160. It uses
    // EXPECT because ASSERT needs a function returning void; a missing button is therefore
    // reported, and an empty rectangle stands in for its frame.
    CxPoint Centre(UIInspector* panel, const char* button) {
        UIView* view = panel->Link().panelView->FindChild(button);
        EXPECT_NE(view, nullptr) << button;
        const CxRect frame = view != nullptr ? view->Frame() : CxRect();
        return CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }

    Context app{"app"};
    TestWindow window{640, 480};
    std::atomic<int32> pressed{-1};
    std::atomic<int32> shownAtCallback{-1};
};

} // namespace

TEST(UserInputPanel, EachButtonGivesItsNumberAndThePanelGoes) {
    const struct {
        const char* button;
        // Written as plain numbers rather than through the UserInput constants, so a change of the
        // values a callback receives fails here.
        int32 which;
    } cases[] = {{"OK", 1}, {"Cancel", 2}};
    for (const auto& c : cases) {
        PanelFixture fixture;
        UIInspector* panel = fixture.Open(UserInput::kOk | UserInput::kCancel, CxPoint(20, 30));
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(fixture.window.window->CountLayers(), 1);
        EXPECT_STREQ(panel->Name().Text(), "userinput");
        EXPECT_EQ(panel->Link().panelView->borderColor, UserInput::kBorderColor);
        EXPECT_EQ(panel->Link().panelView->borderWidth, UserInput::kBorderWidth);
        EXPECT_FALSE(panel->Link().panelView->sizeGrip);
        EXPECT_EQ(panel->Link().panelView->FindChild("close"), nullptr);
        // "Cancel" sits left of "OK".
        EXPECT_LT(fixture.Centre(panel, "Cancel").x, fixture.Centre(panel, "OK").x);
        // Last use of the panel pointer. Its centre is worked out before the click is sent;
        // afterwards the panel may delete itself at any moment, so the remaining checks go through
        // the fixture and the context.
        ASSERT_TRUE(UIDriver::Click(fixture.window.window, fixture.Centre(panel, c.button)));
        EXPECT_TRUE(WaitUntil([&] { return fixture.pressed.load() == c.which; })) << c.button;
        EXPECT_EQ(fixture.shownAtCallback.load(), 1);
        EXPECT_TRUE(WaitUntil([&] { return fixture.window.window->CountLayers() == 0; }));
        // The panel deletes itself once closed.
        EXPECT_TRUE(WaitUntil([&] { return Context::Find("userinput") == nullptr; }));
    }
}

TEST(UserInputPanel, AButtonWithoutACallbackOnlyClosesThePanel) {
    PanelFixture fixture;
    auto* content = new UIView(UIView::kKindColumn, "content", 0, 0);
    UIInspector* panel = ShowUserInputPanel(&fixture.app, fixture.window.window, "Title", UserInput::kOk,
                                            content, CxPoint(20, 30), nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(UIDriver::Click(fixture.window.window, fixture.Centre(panel, "OK")));
    // With no callback to wait for, the vanished layer and the vanished context are the only signs
    // that the click was handled.
    EXPECT_TRUE(WaitUntil([&] { return fixture.window.window->CountLayers() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Context::Find("userinput") == nullptr; }));
}

TEST(UserInputPanel, NoButtonsLeavesOnlyTheContentUntilTheApplicationCloses) {
    PanelFixture fixture;
    UIInspector* panel = fixture.Open(0, CxPoint(10, 10));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Link().panelView->FindChild("OK"), nullptr);
    EXPECT_EQ(panel->Link().panelView->FindChild("Cancel"), nullptr);
    EXPECT_NE(panel->Link().panelView->FindChild("content"), nullptr);
    // There is no button to press here, so the test closes the panel itself.
    panel->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return Context::Find("userinput") == nullptr; }));
    // Read only after the panel is gone, when a callback run by the closing would already have
    // left its number.
    EXPECT_EQ(fixture.pressed.load(), -1);
}

TEST(UserInputPanel, NegativePointCentresThePanel) {
    PanelFixture fixture;
    UIInspector* panel = fixture.Open(UserInput::kOk, CxPoint(-1, -1));
    ASSERT_NE(panel, nullptr);
    const CxRect frame = PanelLinkBounds(panel->Link());
    // 320 and 240 are half of the 640 by 480 window, 200 and 70 half of a 400 by 140 panel, which
    // puts the corner at (120, 170).
    EXPECT_EQ(frame.left, 320 - 200);
    EXPECT_EQ(frame.top, 240 - 70);
    panel->ClosePanel();
    EXPECT_TRUE(WaitUntil([&] { return Context::Find("userinput") == nullptr; }));
}

namespace {

// A field whose press waits until the test lets it go, so the panel can close while a press is inside
// the field; what happens to it is kept in statics, since the field itself may be gone.
PressGate gGate;

class GatedField : public UITextControlWin32 {
public:
    GatedField() : UITextControlWin32(CxRect(0, 0, 200, 0), "labl", "Comment:", -1, 0, nullptr, nullptr) {}
    // Runs before the base class is torn down and copies inPress under the lock, so the test can
    // later tell whether the field died inside its press.
    ~GatedField() override {
        std::lock_guard guard(gGate.mutex);
        gGate.destroyed = true;
        gGate.destroyedDuringPress = gGate.inPress;
        gGate.changed.notify_all();
    }
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override {
        {
            std::unique_lock guard(gGate.mutex);
            gGate.entered = gGate.inPress = true;
            gGate.changed.notify_all();
            // The wait gives up the mutex, so the test and the destructor can take it meanwhile.
            // After ten seconds the press goes on by itself, so a test that stopped early does not
            // hold this thread for good.
            gGate.changed.wait_for(guard, std::chrono::seconds(10), [] { return gGate.released; });
            // If the field was destroyed during the wait, only the static gate may still be
            // touched; the base call below would read freed members.
            if (gGate.destroyed)
                return;
        }
        // The field's own press handling reads its members: the edit opening, when still in a window.
        UITextControlWin32::MouseDown(point, buttons, clicks, modifiers);
        // The press counts as running until the base handling has returned, so destruction during
        // that part is recorded too.
        std::lock_guard guard(gGate.mutex);
        gGate.inPress = false;
    }
};

} // namespace

// The panel deletes itself on its own looper as it closes; a press the window had already given to its
// text field (the focusing press of the opening, here held inside the field) finishes before the field
// is freed.
TEST(UserInputPanel, ClosingWhileAPressIsInsideItsFieldFreesTheFieldAfterThePress) {
    {
        // The gate is static and outlives a run, so a repeated run in the same process would
        // otherwise begin with the flags of the last one.
        std::lock_guard guard(gGate.mutex);
        gGate.entered = gGate.released = gGate.destroyed = gGate.destroyedDuringPress = gGate.inPress = false;
    }
    PanelFixture fixture;
    auto* content = new UIView(UIView::kKindColumn, "content", 0, 0);
    content->AddChild(new GatedField);
    UIInspector* panel =
        ShowUserInputPanel(&fixture.app, fixture.window.window, "Title", UserInput::kOk | UserInput::kCancel,
                           content, CxPoint(-1, -1), [&](int32 which) { fixture.pressed.store(which); });
    ASSERT_NE(panel, nullptr);
    {
        std::unique_lock guard(gGate.mutex);
        // The test sends no click of its own. Going on before the press has entered the field
        // would let the panel close with nothing held inside it.
        ASSERT_TRUE(gGate.changed.wait_for(guard, std::chrono::seconds(10), [] { return gGate.entered; }));
    }
    CxMessage ok(UserInput::kButton);
    ok.AddInt32("which", UserInput::kOkButton);
    // Posted straight to the panel, because the thread delivering presses is held in the field and
    // a click on OK would depend on it.
    panel->PostMessage(&ok, true, 0);
    EXPECT_TRUE(WaitUntil([] { return Context::Find("userinput") == nullptr; }));
    EXPECT_EQ(fixture.pressed.load(), UserInput::kOkButton);
    {
        std::unique_lock guard(gGate.mutex);
        // Checked under the same lock that then sets released, so the press cannot move on between
        // the two steps.
        EXPECT_FALSE(gGate.destroyed) << "the field went while its press was running";
        gGate.released = true;
        gGate.changed.notify_all();
        // Waiting gives up the lock, which both the end of the press and the destructor need.
        EXPECT_TRUE(gGate.changed.wait_for(guard, std::chrono::seconds(10), [] { return gGate.destroyed; }));
        EXPECT_FALSE(gGate.destroyedDuringPress);
    }
}

namespace {

// An inspector that tells when it is gone.
struct CountedPanel : UIInspector {
    CountedPanel(Context* parent, std::atomic<int32>* gone)
        : UIInspector(parent, "counted", -1), gone(gone) {}
    ~CountedPanel() override { ++*gone; }
    // Points to a counter owned by the test, which can still be read after the panel is deleted.
    std::atomic<int32>* gone;
};

} // namespace

TEST(UserInputPanel, DeletePanelOnCloseDeletesOnlyAtTheCloseMessage) {
    Context app("app");
    std::atomic<int32> gone{0};
    auto* panel = new CountedPanel(&app, &gone);
    CxMessage other(UIInspector::kSelect);
    // Any result but 0 would mean that a selection message was taken for the close.
    EXPECT_EQ(DeletePanelOnClose(panel, &other), 0);
    EXPECT_EQ(gone.load(), 0);
    CxMessage closed(UIInspector::kClosed);
    EXPECT_EQ(DeletePanelOnClose(nullptr, &closed), 1) << "no panel: nothing to delete";
    // The result is 1 with or without a panel: it tells that the message was the close, not that
    // something was deleted. The counter is read without waiting, so the deletion has to happen
    // within the call, and the pointer is dead afterwards.
    EXPECT_EQ(DeletePanelOnClose(panel, &closed), 1);
    EXPECT_EQ(gone.load(), 1);
}
