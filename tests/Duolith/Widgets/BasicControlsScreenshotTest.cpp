// What a person sees of the basic controls on a real X server: check boxes, a radio group, a labelled
// control, a folded section and a scroll view under a callout pop-up, compared with their golden.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIDisclosureToggle.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/BuiltinFaces.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

// Rows of alternating colours with their numbers' widths, scrolled by the view's offset.
class StripedContent : public UIView {
public:
    StripedContent() : UIView(CxRect(0, 0, 1, 1), "content", kFlagDrawsItself, 1, 6000, 1, 6000, 1.0f, 0) {}
    void Draw(CxBufferWindow& target, CxRect) override {
        // Drawing starts above the frame by the scroll offset. At an offset of 150, row 7 starts
        // 140 - 150 = -10 from the frame's top, so its upper half is scrolled away.
        const float top = mFrame.top - ScrollOffset().y;
        // The 30 rows of 20 fill exactly the 600 of data height that BasicControls sets; change
        // the two together. Rows outside the frame are not skipped here.
        for (int32 row = 0; row < 30; ++row) {
            const float y = top + float(row) * 20;
            FillRect(target, CxRect(mFrame.left, y, mFrame.right, y + 20), kFillCopy,
                     row % 2 == 0 ? 0xFF3C4650 : 0xFF2E353C);
            FillRect(target,
                     CxRect(mFrame.left + 8, y + 7, mFrame.left + 8 + float(10 + (row * 37) % 90), y + 13),
                     kFillCopy, 0xFF9FB4C8);
        }
    }
};

UIView* Row(float spacing = 12) {
    auto* row = new UIView(UIView::kKindRow, "row", 0, 0);
    row->SetSpacing(spacing);
    return row;
}

// Builds the whole tree and returns its root. The striped content is also passed out through the
// parameter, so the test can scroll it later; it still belongs to the tree.
UIView* BasicControls(UIView** scrolled) {
    auto* root = new UIBackgroundView(CxRect(0, 0, 1, 1), "root", 0xF00000, 0);
    root->cornerRadius = 0;
    root->SetKind(UIView::kKindColumn)->SetSpacing(10)->SetInsets(14, 14, 14, 14);

    UIView* boxes = Row();
    auto* loop = new UICheckBox("Loop", uint32(0), nullptr, false);
    loop->SetValue(1);
    // One box is ticked and one is not, so the golden covers both looks.
    boxes->AddChildren(loop, new UICheckBox("Metronome", uint32(0), nullptr, false));

    UIView* radios = Row();
    // The last argument, true here and false for the boxes above, is what makes these a radio
    // group.
    auto* major = new UICheckBox("Major", uint32(0), nullptr, true);
    major->SetValue(1);
    radios->AddChildren(major, new UICheckBox("Minor", uint32(0), nullptr, true),
                        new UICheckBox("Dorian", uint32(0), nullptr, true));

    auto* button = new UIControl("4 bars", uint32(0), nullptr);
    auto* labelled = new UILabelView("Length:", 80, button, 0, nullptr, UITextView::kNormalText);

    UIView* fold = Row(4);
    auto* section = new UITextView("Hidden options", nullptr, UITextView::kNormalText, true);
    // The toggle is told which section it folds, but the section is not its child: it is added to
    // the root right below this row. The toggle starts folded, so the section has to be hidden
    // separately to agree with it.
    fold->AddChildren(new UIDisclosureToggle(section, false, nullptr),
                      new UITextView("Advanced", nullptr, UITextView::kNormalText, true));

    auto* content = new StripedContent;
    // The data is taller than the whole 350 pixel window, so the scroll to 150 in the test is
    // within range and is not cut back.
    content->SetDataRect(CxRect(0, 0, 300, 600), 1, 1);
    auto* scroller = new UIScrollView(0x10, "scroller", 0, 2, content, nullptr);
    scroller->SetSizeLimits(200, 6000, 120, 6000, 1.0f, 0);
    scroller->ScrollBar(1)->SetSteps(23, 0, 0);
    *scrolled = content;

    root->AddChildren(boxes, radios, labelled, fold, section, scroller);
    // Folded: the section takes no room.
    section->Hide();
    return root;
}

using BasicControlsScreen = BuiltinFacesTest;

TEST_F(BasicControlsScreen, ControlsScrollViewAndCalloutLookAsTheirGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    // A missing server or xwd skips the test, but missing font faces fail it.
    ASSERT_GT(faces, 0);
    OnXDisplay x(server);
    TempFolder folder;

    auto* window = new UIWindow(CxRect(40, 30, 460, 380), "controls", "Basic controls", 1, 0, 0);
    // A failed ASSERT returns from the test at once, and this still quits the window. It is
    // declared after the server and the display, so it is destroyed before them and the window
    // quits while its server is running.
    struct Ending {
        // A reference to the pointer, not a copy: setting the test's variable to null is what
        // stops a second Quit.
        UIWindow*& window;
        ~Ending() {
            if (window != nullptr)
                window->Quit();
        }
    } ending{window};
    UIView* content = nullptr;
    window->SetRootView(BasicControls(&content));
    window->Show();
    window->ResizeTo(420, 350);
    // The native window's report of its new size reaches the window's frame (the native one is its thread's).
    ASSERT_TRUE(WaitFor([&] { return window->Frame().Width() == 420; }));
    ASSERT_TRUE(window->UpdateNow());

    // The scroll view's content scrolled part of the way, and a callout pointing at its bar.
    ASSERT_TRUE(window->LockViews());
    content->ScrollTo(CxPoint(0, 150));
    auto* callout = new UICalloutView(0xFFF4E8B0, 0);
    callout->borderStyle = PanelLook::kBorderSolid;
    callout->borderColor = 0xFF806020;
    // The bottom inset is the 8 of the top plus the 10 given to SetPointer for that same side.
    callout->SetKind(UIView::kKindColumn)->SetInsets(10, 8, 10, 8 + 10);
    callout->SetPointer(UICalloutView::kSideBottom, 0.8f, 10);
    callout->AddChild(new UITextView("Drag the knob to scroll", nullptr, 0xFF302000, true));
    UILayer* layer =
        window->AddLayer(callout, CxPoint(170, 150), 1.0f, UILayer::kFlagCalloutPanel, 0, true, 0, 0);
    // Unlocked before the layer is checked, because a failing ASSERT would otherwise return with
    // the views still locked.
    window->UnlockViews();
    ASSERT_NE(nullptr, layer);
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());

    // The screenshot is taken from outside by window id, which the X11 window provides.
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    const std::string file = folder.Path() + "/shot.xwd";
    Screenshot shot;
    // Tried again until a capture succeeds.
    ASSERT_TRUE(WaitFor([&] { return TakeScreenshot(server.Display(), native->WindowId(), file, shot); }));
    EXPECT_EQ(420, shot.width);
    EXPECT_EQ(350, shot.height);
    // An empty string means the picture matches; otherwise the text says what went wrong.
    EXPECT_EQ("", CompareWithGolden("basic-controls", shot));

    window->Quit();
    window = nullptr;
    // Waits for the window thread to end while the server still exists.
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

} // namespace
