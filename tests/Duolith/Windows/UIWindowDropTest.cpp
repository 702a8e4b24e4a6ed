// Files dropped from another program: one '_DRP' carrying every file in order and the point in client
// coordinates, taken by the view that accepts the code or else by the window's looper.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Received {
    std::mutex mutex;
    std::vector<CxMessage> messages;
    size_t Count() {
        std::lock_guard guard(mutex);
        return messages.size();
    }
    // A looper handler keeping a copy of each message.
    static bool Record(void* cookie, CxMessage* message) {
        auto* received = static_cast<Received*>(cookie);
        std::lock_guard guard(received->mutex);
        received->messages.push_back(*message);
        return true;
    }
};

std::vector<std::string> Files(const CxMessage& message) {
    std::vector<std::string> files;
    const char* file = nullptr;
    for (int32 i = 0; message.FindString("file", &file, i) == kCxOk; ++i)
        files.emplace_back(file);
    return files;
}

TEST(UIWindowDrop, TwoFilesGiveOneMessageToTheLooperOrTheAcceptingView) {
    TestWindow w(200, 120);
    Received looper;
    w.window->AddHandler(FourCC("_DRP"), &Received::Record, &looper);
    Received view;
    auto* zone = w.Add(new UIPanelView(CxRect(100, 0, 200, 120), "zone", 0xFF404040, 0));
    zone->AddAcceptedCode(FourCC("_DRP"))->SetDropCallback([&](UIView*, CxMessage* message) {
        std::lock_guard guard(view.mutex);
        view.messages.push_back(*message);
    });
    const std::string tooLong(PATH_MAX, 'a');
    w.native->InjectDrop(30, 40, {"/music/a b.mid", tooLong, "/music/Song.qvCOMP"});
    ASSERT_TRUE(WaitFor([&] { return looper.Count() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"/music/a b.mid", "/music/Song.qvCOMP"}), Files(looper.messages[0]));
    EXPECT_EQ(CxPoint(30, 40), looper.messages[0].GetPoint("drop_point"));

    w.native->InjectDrop(150, 10, {"/x.sf2"});
    ASSERT_TRUE(WaitFor([&] { return view.Count() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"/x.sf2"}), Files(view.messages[0]));
    EXPECT_EQ(CxPoint(150, 10), view.messages[0].GetPoint("drop_point"));
    // Nothing usable dropped: no message at all.
    w.native->InjectDrop(30, 40, {tooLong});
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(1u, looper.Count());
    EXPECT_EQ(1u, view.Count());

    // Something that is no file: 'UNKN' at its point, never a '_DRP'.
    Received unknown;
    w.window->AddHandler(FourCC("UNKN"), &Received::Record, &unknown);
    w.native->InjectDrop(30, 40, {});
    ASSERT_TRUE(WaitFor([&] { return unknown.Count() == 1; }));
    EXPECT_EQ(CxPoint(30, 40), unknown.messages[0].GetPoint("drop_point"));
    EXPECT_EQ(1u, looper.Count());
}

// Files dragged in from another program show over the views they pass, as the program's own drags do: a
// zone that takes files lights green, red for something that is no file, and clears when the drag leaves
// or drops there.
TEST(UIWindowDrop, AnotherProgramsDragShowsOverTheViewsItPasses) {
    TestWindow w(200, 120);
    auto* zone = w.Add(new UIDropZone("Drop files", FourCC("_DRP"), 0, 0, 0));
    zone->MoveTo(CxPoint(100, 0), false);
    zone->ResizeTo(100, 120, false);
    Received taken;
    zone->SetDropCallback([&](UIView*, CxMessage* message) {
        std::lock_guard guard(taken.mutex);
        taken.messages.push_back(*message);
    });
    const auto feedback = [&] {
        EXPECT_TRUE(w.Settle());
        std::lock_guard guard(w.window->ViewLock());
        return zone->Feedback();
    };
    const std::vector<std::string> song{"/music/Song.qvCOMP"};
    struct Step {
        int32 x;
        std::vector<std::string> files;
        bool leave;
        int32 shown;
    };
    const Step steps[] = {
        {150, song, false, UIDropZone::kFeedbackAccept}, {160, song, false, UIDropZone::kFeedbackAccept},
        {30, song, false, UIDropZone::kFeedbackNone},    {150, song, false, UIDropZone::kFeedbackAccept},
        {0, {}, true, UIDropZone::kFeedbackNone},        {150, {}, false, UIDropZone::kFeedbackReject},
        {0, {}, true, UIDropZone::kFeedbackNone},
    };
    for (const Step& s : steps) {
        if (s.leave)
            w.native->InjectDragLeave();
        else
            w.native->InjectDragOver(s.x, 60, s.files);
        EXPECT_EQ(s.shown, feedback()) << s.x << (s.leave ? " left" : "");
    }
    // Dropped where it hovered: the zone takes the files and shows nothing more.
    w.native->InjectDragOver(150, 60, song);
    EXPECT_EQ(UIDropZone::kFeedbackAccept, feedback());
    w.native->InjectDrop(150, 60, song);
    ASSERT_TRUE(WaitFor([&] { return taken.Count() == 1; }));
    EXPECT_EQ(song, Files(taken.messages[0]));
    EXPECT_EQ(UIDropZone::kFeedbackNone, feedback());
}

} // namespace

namespace {

// Starts a drag of its own message when pressed, showing a 40 x 20 picture held at (5, 5).
struct DragSource : UIPanelView {
    DragSource()
        : UIPanelView(CxRect(0, 0, 100, 100), "source", 0xFF606060, 0), picture(CxRect(0, 0, 40, 20), 4) {
        SetFlags(Flags() | kFlagMouseHook);
        auto* pixels = reinterpret_cast<uint32*>(picture.Pixels());
        std::fill(pixels, pixels + 40 * 20, 0xFF3366CCu);
    }
    void MouseDown(CxPoint, uint32, int32, uint32) override {
        CxMessage drag(FourCC("TEST"));
        drag.AddString("what", "row").AddInt32("index", 3);
        Window()->StartDrag(file.empty() ? drag : CxMessage(FourCC("_DRP")).AddString("file", file.c_str()),
                            &picture, CxPoint(5, 5));
    }
    CxBufferWindow picture;
    // When set, the drag offers this file, as a drag out to other programs does.
    std::string file;
};

// The picture the source window's pointer shows: its width, or 0 without one.
int32_t CursorWidth(NativeWindowHeadless* native, int32_t* hotX = nullptr) {
    int32_t width = 0, height = 0, x = 0, y = 0;
    native->ImageCursor(&width, &height, &x, &y);
    if (hotX != nullptr)
        *hotX = x;
    return width;
}

// Records the moves that carry a drag, and the drops.
struct DropTarget : UIPanelView {
    DropTarget() : UIPanelView(CxRect(0, 0, 200, 100), "target", 0xFF404040, 0) {
        SetFlags(Flags() | kFlagTakesMoves);
        AddAcceptedCode(FourCC("TEST"));
        SetDropCallback([this](UIView*, CxMessage* message) {
            std::lock_guard guard(mutex);
            drops.push_back(*message);
            lastBeforeDrop = transits.empty() ? 0 : transits.back();
        });
    }
    void MouseMoved(CxPoint, int32 transit, const CxMessage* drag) override {
        if (drag == nullptr)
            return;
        std::lock_guard guard(mutex);
        transits.push_back(transit);
        codes.push_back(drag->what);
    }
    int32 LastTransit() {
        std::lock_guard guard(mutex);
        return transits.empty() ? 0 : transits.back();
    }
    size_t Drops() {
        std::lock_guard guard(mutex);
        return drops.size();
    }
    std::mutex mutex;
    std::vector<int32> transits;
    std::vector<uint32> codes;
    std::vector<CxMessage> drops;
    // The last move the view was told of when the latest drop came.
    int32 lastBeforeDrop = 0;
};

// Two windows side by side: the source at x 100 to 300, the target at 400 to 600, both at y 100.
struct TwoWindows {
    TwoWindows() : source(200, 100, "dragsource"), target(200, 100, "droptarget") {
        target.window->MoveTo(CxPoint(400, 100));
        EXPECT_TRUE(WaitFor([&] { return target.window->Frame().left == 400; }));
        dragSource = source.Add(new DragSource());
        view = target.Add(new DropTarget());
    }
    TestWindow source;
    TestWindow target;
    DragSource* dragSource = nullptr;
    DropTarget* view = nullptr;
};

// The source pressed and the drag carried over the target's view.
::testing::AssertionResult DragOverTarget(TwoWindows& w) {
    w.source.native->InjectButton(50, 50, 1, true, 0);
    if (!WaitFor([&] { return w.source.window->IsDragging(); }))
        return ::testing::AssertionFailure() << "no drag";
    w.source.native->InjectMotion(350, 50, 0);
    if (!WaitFor([&] { return w.view->LastTransit() == UIView::kTransitEntered; }))
        return ::testing::AssertionFailure() << "the target's view was not entered";
    return ::testing::AssertionSuccess();
}

TEST(UIWindowDrag, BetweenWindowsTheTargetSeesTheDragAndTakesTheDropAtItsPoint) {
    TwoWindows w;
    NativeWindowHeadless* native = w.source.native;
    native->InjectButton(50, 50, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return w.source.window->IsDragging(); }));
    // The dragged picture is the pointer while the drag lasts.
    int32_t hotX = 0;
    ASSERT_TRUE(WaitFor([&] { return CursorWidth(native, &hotX) == 40; }));
    EXPECT_EQ(5, hotX);
    // Over the target (source coordinates 350, 50 are the target's 50, 50).
    native->InjectMotion(350, 50, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->LastTransit() == UIView::kTransitEntered; }));
    native->InjectMotion(360, 60, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->LastTransit() == UIView::kTransitInside; }));
    // Back over the source: the target's view is left.
    native->InjectMotion(150, 50, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->LastTransit() == UIView::kTransitExited; }));
    native->InjectMotion(370, 40, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->LastTransit() == UIView::kTransitEntered; }));
    native->InjectButton(370, 40, 1, false, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->Drops() == 1; }));
    EXPECT_FALSE(w.source.window->IsDragging());
    ASSERT_TRUE(WaitFor([&] { return CursorWidth(native) == 0; }));
    const CxMessage& drop = w.view->drops[0];
    EXPECT_EQ(FourCC("TEST"), drop.what);
    EXPECT_STREQ("row", drop.GetString("what"));
    EXPECT_EQ(3, drop.GetInt32("index"));
    EXPECT_EQ(CxPoint(70, 40), drop.GetPoint("drop_point"));
    for (const uint32 code : w.view->codes)
        EXPECT_EQ(FourCC("TEST"), code);
}

// A view that previews a drop while a drag is over it (a lane placing the phrase) takes the preview away
// when the drag leaves: that leave must reach it before the drop, even while another thread holds the
// window's view lock longer than a move waits for it. Missed, the preview stayed beside the dropped item.
TEST(UIWindowDrag, TheDropComesAfterTheLeaveThoughTheViewLockWasBusy) {
    TwoWindows w;
    ASSERT_TRUE(DragOverTarget(w));
    NativeWindowHeadless* native = w.source.native;
    // Released while this thread paints, as it were, in the target: the drag waits for the lock.
    ASSERT_TRUE(w.target.window->LockViews());
    native->InjectButton(350, 50, 1, false, 0);
    const bool waited = WaitFor([&] { return w.target.window->ViewLockWaiters() > 0; });
    w.target.window->UnlockViews();
    ASSERT_TRUE(waited);
    ASSERT_TRUE(WaitFor([&] { return w.view->Drops() == 1; }));
    std::lock_guard guard(w.view->mutex);
    EXPECT_EQ(UIView::kTransitExited, w.view->lastBeforeDrop);
}

// A notice over the target (a help bubble, a message fading out) that closes while the drag is over the
// view does not make the window forget that view: the drag's leave still reaches it before the drop.
TEST(UIWindowDrag, ALayerClosingElsewhereKeepsTheViewThatTheDragLeaves) {
    TwoWindows w;
    ASSERT_TRUE(DragOverTarget(w));
    NativeWindowHeadless* native = w.source.native;
    UILayer* notice =
        w.target.window->AddLayer(new UIPanelView(CxRect(0, 0, 40, 20), "notice", 0xFF808080, 0),
                                  CxPoint(150, 70), 1.0f, UILayer::kFlagMouseTransparent, 0, false);
    ASSERT_NE(notice, nullptr);
    w.target.window->CloseLayerOnItsOwn(notice, true);
    native->InjectButton(350, 50, 1, false, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->Drops() == 1; }));
    std::lock_guard guard(w.view->mutex);
    EXPECT_EQ(UIView::kTransitExited, w.view->lastBeforeDrop);
}

// The copies of drags that nothing received, for the program to free what they own.
std::vector<uint32>& Undelivered() {
    static std::vector<uint32> codes;
    return codes;
}

TEST(UIWindowDrag, EscapeEndsTheDragWithoutADrop) {
    Undelivered().clear();
    const UIWindow::UndeliveredDropFunction previous = UIWindow::SetUndeliveredDropFunction(
        [](CxMessage& message) { Undelivered().push_back(message.what); });
    TwoWindows w;
    NativeWindowHeadless* native = w.source.native;
    native->InjectButton(50, 50, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return w.source.window->IsDragging(); }));
    native->InjectMotion(350, 50, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->LastTransit() == UIView::kTransitEntered; }));
    native->InjectKey(0xFF1B, 0, true, "\x1B");
    ASSERT_TRUE(WaitFor([&] { return !w.source.window->IsDragging(); }));
    EXPECT_EQ(UIView::kTransitExited, w.view->LastTransit());
    native->InjectButton(350, 50, 1, false, 0);
    ASSERT_TRUE(w.source.Settle());
    ASSERT_TRUE(w.target.Settle());
    EXPECT_EQ(0u, w.view->Drops());
    EXPECT_EQ(std::vector<uint32>{FourCC("TEST")}, Undelivered());
    // A drop the target takes is not handed back.
    native->InjectButton(50, 50, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return w.source.window->IsDragging(); }));
    native->InjectMotion(350, 50, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->LastTransit() == UIView::kTransitEntered; }));
    native->InjectButton(350, 50, 1, false, 0);
    ASSERT_TRUE(WaitFor([&] { return w.view->Drops() == 1; }));
    EXPECT_EQ(1u, Undelivered().size());
    UIWindow::SetUndeliveredDropFunction(previous);
}

TEST(UIWindowDrag, AFileDraggedOverNoWindowOfTheProgramGoesOutToOtherProgramsAndComesBack) {
    TwoWindows w;
    w.dragSource->file = "/music/take.mid";
    NativeWindowHeadless* native = w.source.native;
    native->InjectButton(50, 50, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return w.source.window->IsDragging(); }));
    // Between the two windows (screen 320, 150) lies no window of the program.
    native->InjectMotion(220, 50, 0);
    ASSERT_TRUE(WaitFor([&] { return native->LastDragOut().moves > 0; }));
    EXPECT_EQ((std::vector<std::string>{"/music/take.mid"}), native->LastDragOut().paths);
    EXPECT_EQ(320, native->LastDragOut().x);
    EXPECT_EQ(150, native->LastDragOut().y);
    // Back over the target window: the outside drag is left; released there, the target takes it.
    native->InjectMotion(350, 50, 0);
    ASSERT_TRUE(WaitFor([&] { return native->LastDragOut().left; }));
    native->InjectMotion(230, 40, 0);
    ASSERT_TRUE(WaitFor([&] { return native->LastDragOut().moves > 0 && !native->LastDragOut().left; }));
    native->InjectButton(230, 40, 1, false, 0);
    ASSERT_TRUE(WaitFor([&] { return native->LastDragOut().dropped; }));
    EXPECT_FALSE(native->LastDragOut().left);
    EXPECT_EQ(0u, w.view->Drops());
}

} // namespace
