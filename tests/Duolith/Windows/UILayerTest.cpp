// Window layers on headless windows: stacking bands, placement, the hit tests over layers, closing,
// masks and what the layers add to the presented picture.
#include "Duolith/Windows/UILayer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32 kRootColor = 0xFF204060;
constexpr uint32 kLayerColor = 0xFFC08020;

// A 200 x 100 window shown on the headless system.
struct LayerWindow {
    LayerWindow() {
        window =
            new UIWindow(CxRect(0, 0, 200, 100), "layers", "Layers", 1, UIWindow::kFlagSmallBackBuffer, 0);
        root = new UIPanelView(CxRect(0, 0, 200, 100), "root", kRootColor, 0);
        window->SetRootView(root);
        window->Show();
        window->ResizeTo(200, 100);
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    ~LayerWindow() { window->Quit(); }
    UILayer* Add(float width, float height, CxPoint at, uint32 flags = 0, float alpha = 1.0f,
                 uint32 mask = 0) {
        auto* view = new UIPanelView(CxRect(0, 0, width, height), "panel", kLayerColor, 0);
        view->SetFlags(UIView::kFlagMouseHook | UIView::kFlagTakesMoves);
        return window->AddLayer(view, at, alpha, flags, 0, false, mask);
    }
    // The window thread paints the layers: a test changes one under the view lock.
    template <typename Change> void Under(Change change) {
        ASSERT_TRUE(window->LockViews());
        change();
        window->UnlockViews();
    }
    uint32 Pixel(int32 x, int32 y) {
        window->UpdateNow();
        return native->PresentedPixel(x, y);
    }

    UIWindow* window = nullptr;
    UIPanelView* root = nullptr;
    NativeWindowHeadless* native = nullptr;
};

// Records its notices.
class NoticeProbe : public UIPanelView {
public:
    NoticeProbe(std::vector<std::string>& log)
        : UIPanelView(CxRect(0, 0, 30, 20), "probe", kLayerColor, 0), log(log) {}
    ~NoticeProbe() override { log.push_back("deleted"); }
    void Notice(uint32 code) override { log.push_back(code == kNoticeHide ? "Hide" : "other"); }
    std::vector<std::string>& log;
};

// Blending lands up to one step short of an opaque colour.
bool Near(uint32 expected, uint32 actual) {
    for (int32 shift = 0; shift < 32; shift += 8) {
        const int32 a = int32((expected >> shift) & 0xFF), b = int32((actual >> shift) & 0xFF);
        if (a - b > 1 || b - a > 1)
            return false;
    }
    return true;
}

} // namespace

TEST(UILayer, BandsStackOrdinaryBelowUpperBelowTopAndTheNewestOnTopOfItsBand) {
    LayerWindow w;
    UILayer* ordinary = w.Add(10, 10, CxPoint(0, 0));
    UILayer* top = w.Add(10, 10, CxPoint(0, 0), UILayer::kFlagTopBand);
    UILayer* later = w.Add(10, 10, CxPoint(0, 0));
    UILayer* upper = w.Add(10, 10, CxPoint(0, 0), UILayer::kFlagUpperBand);
    UILayer* upperLater = w.Add(10, 10, CxPoint(0, 0), UILayer::kFlagUpperBand);
    const std::vector<UILayer*> expected{ordinary, later, upper, upperLater, top};
    ASSERT_EQ(5, w.window->CountLayers());
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(expected[size_t(i)], w.window->LayerAt(i)) << i;
    EXPECT_EQ(nullptr, w.window->LayerAt(5));
    EXPECT_EQ(top, w.window->FindLayerOf(top->view));
}

TEST(UILayer, APressRaisesALayerToTheTopOfItsOwnBandOnlyAndClosingTheTopSkipsNotices) {
    LayerWindow w;
    UILayer* pressed = w.Add(40, 40, CxPoint(0, 0), UILayer::kFlagRaisedOnPress);
    UILayer* later = w.Add(10, 10, CxPoint(100, 0));
    UILayer* upper = w.Add(10, 10, CxPoint(120, 0), UILayer::kFlagUpperBand);
    UILayer* top = w.Add(10, 10, CxPoint(140, 0), UILayer::kFlagTopBand);
    ASSERT_TRUE(UIDriver::Click(w.window, CxPoint(20, 20)));
    const std::vector<UILayer*> expected{later, pressed, upper, top};
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(expected[size_t(i)], w.window->LayerAt(i)) << i;
    // An upper-band layer rises above its band's newer layers and still stays below the top band.
    UILayer* upperPressed =
        w.Add(40, 40, CxPoint(0, 50), UILayer::kFlagUpperBand | UILayer::kFlagRaisedOnPress);
    UILayer* upperLater = w.Add(10, 10, CxPoint(160, 0), UILayer::kFlagUpperBand);
    ASSERT_TRUE(UIDriver::Click(w.window, CxPoint(20, 70)));
    const std::vector<UILayer*> then{later, pressed, upper, upperLater, upperPressed, top};
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(then[size_t(i)], w.window->LayerAt(i)) << i;
    // Closing the top layer closes the pressed pop-up, not a notice shown over it.
    w.window->SetLayerFlags(top, UILayer::kFlagTopBand | UILayer::kFlagMouseTransparent);
    w.window->CloseTopLayer(true);
    ASSERT_EQ(5, w.window->CountLayers());
    EXPECT_EQ(upperLater, w.window->LayerAt(3));
    EXPECT_EQ(top, w.window->LayerAt(4));
}

TEST(UILayer, PlacementPullsTheLayerInsideTheRootUnlessTold) {
    struct Case {
        CxPoint at;
        uint32 placement;
        CxPoint expected;
    };
    const Case cases[] = {
        {CxPoint(100, 100), UILayer::kPlaceRightEdge | UILayer::kPlaceBottomEdge, CxPoint(60, 70)},
        {CxPoint(10, 10), UILayer::kPlaceRightEdge | UILayer::kPlaceBottomEdge, CxPoint(0, 0)},
        {CxPoint(10, 10),
         UILayer::kPlaceRightEdge | UILayer::kPlaceBottomEdge | UILayer::kPlaceNegativeX |
             UILayer::kPlaceNegativeY,
         CxPoint(-30, -20)},
        // Past the root's right and bottom edges.
        {CxPoint(190, 95), 0, CxPoint(160, 70)},
        {CxPoint(190, 95), UILayer::kPlaceMayPassRight | UILayer::kPlaceMayPassBottom, CxPoint(190, 95)},
    };
    LayerWindow w;
    for (const Case& c : cases) {
        auto* view = new UIPanelView(CxRect(5, 5, 45, 35), "placed", kLayerColor, 0);
        UILayer* layer = w.window->AddLayer(view, c.at, 1.0f, 0, c.placement, false);
        ASSERT_NE(nullptr, layer);
        EXPECT_EQ(c.expected, view->Frame().LeftTop()) << c.at.x << "," << c.at.y << " " << c.placement;
        EXPECT_FLOAT_EQ(40, view->Frame().Width());
        EXPECT_EQ(w.window, view->Window());
        w.window->RemoveLayer(layer, true);
    }
    EXPECT_EQ(0, w.window->CountLayers());
}

TEST(UILayer, AFaintLayerIsNotHitYetStillBlocksADrop) {
    LayerWindow w;
    w.root->AddAcceptedCode(FourCC("DRph"));
    UILayer* layer = w.Add(50, 40, CxPoint(20, 20), 0, 0.19f);
    int32 index = -2;
    EXPECT_EQ(nullptr, w.window->ViewAtInLayers(CxPoint(30, 30), false, true, &index, nullptr));
    EXPECT_EQ(-1, index);
    bool blocked = false;
    EXPECT_EQ(nullptr, w.window->FindDropTarget(CxPoint(30, 30), FourCC("DRph"), &blocked));
    EXPECT_TRUE(blocked);
    // Outside the layer the root takes the drop.
    EXPECT_EQ(w.root, w.window->FindDropTarget(CxPoint(150, 30), FourCC("DRph"), &blocked));
    EXPECT_FALSE(blocked);

    w.Under([&] { layer->alpha = 0.2f; });
    EXPECT_EQ(layer->view, w.window->ViewAtInLayers(CxPoint(30, 30), false, true, &index, nullptr));
    EXPECT_EQ(0, index);
    // Transparent to the mouse: neither hit nor blocking.
    w.Under([&] { layer->flags |= UILayer::kFlagMouseTransparent; });
    EXPECT_EQ(nullptr, w.window->ViewAtInLayers(CxPoint(30, 30), false, true, &index, nullptr));
    EXPECT_EQ(w.root, w.window->FindDropTarget(CxPoint(30, 30), FourCC("DRph"), &blocked));
    // A view in the layer that takes the code gets the drop.
    w.Under([&] { layer->flags = 0; });
    layer->view->AddAcceptedCode(FourCC("DRph"));
    EXPECT_EQ(layer->view, w.window->FindDropTarget(CxPoint(30, 30), FourCC("DRph"), &blocked));
}

// A pop-up that closes on presses outside it, shown fading in: a press where it appears, before the fade's
// first step, is taken by the pop-up (not yet by its views) and does not close it; a press beside it does.
TEST(UILayer, APressOnAPopUpStillFadingInDoesNotCloseIt) {
    LayerWindow w;
    const uint32 flags = UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside;
    UILayer* layer = nullptr;
    // Under the view lock throughout, so that no step of the fade runs before the press.
    w.Under([&] {
        layer = w.Add(50, 40, CxPoint(20, 20), flags, 0.0f);
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(w.window->AnimateLayer(layer, 10000000, true, 0.0f, 1.0f, false, false, CxRect(), CxRect(),
                                         false, false, false),
                  nullptr);
        EXPECT_EQ(nullptr, w.window->HitTest(CxPoint(30, 30), false, true));
        EXPECT_TRUE(w.window->HasLayer(layer)) << "a press on the pop-up as it appears";
        EXPECT_EQ(nullptr, w.window->HitTest(CxPoint(150, 80), false, true));
        EXPECT_FALSE(w.window->HasLayer(layer)) << "a press beside it";
    });
}

TEST(UILayer, ClosingRunsTheCloseFunctionBeforeTheCallbackAndForgetsTheMouseViews) {
    LayerWindow w;
    std::vector<std::string> log;
    auto* probe = new NoticeProbe(log);
    UILayer* layer = w.window->AddLayer(probe, CxPoint(10, 10), 1.0f, 0, 0, false);
    ASSERT_NE(nullptr, layer);
    static std::vector<std::string>* sLog = nullptr;
    sLog = &log;
    layer->closeFunction = [](void* cookie) { sLog->push_back(static_cast<const char*>(cookie)); };
    layer->closeCookie = const_cast<char*>("function");
    layer->closeCallback = [&](UILayer* closing) {
        EXPECT_EQ(layer, closing);
        log.push_back("callback");
    };
    EXPECT_TRUE(w.window->HasLayer(layer));
    EXPECT_EQ(layer, w.window->FindLayer(probe));
    EXPECT_EQ(probe, w.window->FindView("probe"));
    EXPECT_TRUE(w.window->ContainsView(probe));
    w.window->RemoveLayer(layer, true);
    EXPECT_EQ((std::vector<std::string>{"Hide", "function", "callback", "deleted"}), log);
    EXPECT_EQ(0, w.window->CountLayers());
    EXPECT_EQ(nullptr, w.window->CapturedView());
    // Closing what is not (or no longer) a layer does nothing.
    w.window->RemoveLayer(layer, true);
    w.window->CloseTopLayer(true);
}

TEST(UILayer, LayersPaintOverTheRootByOpacityMaskAndModality) {
    LayerWindow w;
    EXPECT_EQ(kRootColor, w.Pixel(30, 30));
    UILayer* layer = w.Add(50, 40, CxPoint(20, 20));
    EXPECT_PRED2(Near, kLayerColor, w.Pixel(30, 30));
    EXPECT_EQ(kRootColor, w.Pixel(10, 10));

    // A masked layer shows only while the window's mask shares a bit with it.
    w.Under([&] { layer->mask = 0x2; });
    w.window->InvalidateAll();
    EXPECT_EQ(kRootColor, w.Pixel(30, 30));
    EXPECT_EQ(nullptr, w.window->ViewAtInLayers(CxPoint(30, 30), false, true, nullptr, nullptr));
    w.window->SetLayerMask(0x6);
    EXPECT_PRED2(Near, kLayerColor, w.Pixel(30, 30));

    // A modal layer greys out what lies below it, unless it closes on a press outside.
    w.Under([&] { layer->flags = UILayer::kFlagModal; });
    w.window->InvalidateAll();
    const uint32 grey = w.Pixel(150, 50);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    EXPECT_NE(kRootColor, grey);
    w.Under([&] { layer->flags = UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside; });
    w.window->InvalidateAll();
    EXPECT_EQ(kRootColor, w.Pixel(150, 50));

    // Half opacity mixes the two colours.
    w.Under([&] { layer->flags = 0; });
    w.Under([&] { layer->alpha = 0.5f; });
    w.window->InvalidateAll();
    const uint32 mixed = w.Pixel(30, 30);
    EXPECT_NE(kLayerColor, mixed);
    EXPECT_NE(kRootColor, mixed);

    // Moving paints at once.
    w.Under([&] { layer->alpha = 1.0f; });
    const int32 before = w.native->PresentCount();
    w.window->MoveLayerTo(layer, CxPoint(120, 20));
    EXPECT_GT(w.native->PresentCount(), before);
    EXPECT_PRED2(Near, kLayerColor, w.native->PresentedPixel(130, 30));
    EXPECT_EQ(kRootColor, w.native->PresentedPixel(30, 30));
    EXPECT_EQ(CxPoint(120, 20), layer->view->Frame().LeftTop());
}

TEST(UILayer, AWindowThatGoesAwayTakesItsOpenLayersWithIt) {
    std::vector<std::string> log;
    {
        LayerWindow w;
        ASSERT_NE(nullptr, w.window->AddLayer(new NoticeProbe(log), CxPoint(0, 0), 1.0f, 0, 0, false));
    }
    EXPECT_EQ(std::vector<std::string>{"deleted"}, log);
}

TEST(UILayer, PaintingAtOncePresentsAllItDrew) {
    LayerWindow w;
    ASSERT_EQ(kRootColor, w.Pixel(150, 80));
    UILayer* layer = w.Add(20, 20, CxPoint(10, 10));
    ASSERT_PRED2(Near, kLayerColor, w.Pixel(15, 15));
    // Held by this thread, the view lock keeps the window thread from painting in between: the paint at
    // once draws the collected area with its own, and presents both.
    ASSERT_TRUE(w.window->LockViews());
    w.root->SetColor(0xFF00FF00);
    w.window->Invalidate(CxRect(140, 70, 160, 90), 0);
    w.window->Invalidate(layer->view->Frame(), 1);
    const uint32 collected = w.native->PresentedPixel(150, 80);
    w.window->UnlockViews();
    EXPECT_EQ(0xFF00FF00u, collected);
}

TEST(UILayer, ALayerThatFollowsTheWindowTakesItsNewSize) {
    LayerWindow w;
    UILayer* following = w.Add(200, 100, CxPoint(0, 0), UILayer::kFlagResizedWithWindow);
    UILayer* fixed = w.Add(30, 20, CxPoint(0, 0));
    w.native->InjectResize(260, 140);
    ASSERT_TRUE(UIDriver::WaitIdle(w.window));
    ASSERT_EQ(CxRect(0, 0, 260, 140), w.window->Bounds());
    ASSERT_TRUE(w.window->LockViews());
    EXPECT_FLOAT_EQ(260, following->view->Frame().Width());
    EXPECT_FLOAT_EQ(140, following->view->Frame().Height());
    EXPECT_FLOAT_EQ(30, fixed->view->Frame().Width());
    w.window->UnlockViews();
}

// A pop-up smaller than its page both ways, the page in a fitted scroll view, opened as the editing help
// opens (modal, closing on a press outside, raised on a press). The page's frame runs on under both bars,
// where it is not seen: the wheel, a press on an arrow and a drag of the knob over the vertical bar reach
// the bar and scroll the page, and none of them closes the pop-up.
TEST(UILayer, APopUpsScrollBarTakesTheWheelAPressAndADragOfItsKnob) {
    LayerWindow w;
    auto* page = new UIView(CxRect(0, 0, 1, 1), "page", 0, 150, 6000, 400, 6000, 1.0f, 0);
    auto* panel = new UIPanelView(CxRect(0, 0, 100, 100), "popup", kLayerColor, 0);
    panel->SetKind(UIView::kKindColumn);
    auto* scroller = UIScrollView::Fitted("scroller", page);
    panel->AddChild(scroller);
    ASSERT_TRUE(w.window->LockViews());
    panel->CalcSizes();
    panel->ResizeTo(100, 100, true);
    UILayer* layer = w.window->AddLayer(panel, CxPoint(0, 0), 1.0f,
                                        UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside |
                                            UILayer::kFlagRaisedOnPress | UILayer::kFlagUpperBand,
                                        0, false);
    w.window->UnlockViews();
    ASSERT_NE(nullptr, layer);
    ASSERT_TRUE(UIDriver::WaitIdle(w.window));
    UIScrollBar* bar = scroller->ScrollBar(1);
    CxRect barFrame, down, knob;
    {
        UIViewLock views(w.window);
        ASSERT_FALSE(bar->IsHidden());
        ASSERT_FALSE(scroller->ScrollBar(0)->IsHidden());
        barFrame = bar->Frame();
        down = bar->SecondArrowRect();
        knob = bar->RecordedKnobRect();
    }
    ASSERT_GT(barFrame.Width(), 0);
    const auto offset = [&] {
        UIViewLock views(w.window);
        return page->ScrollOffset().y;
    };
    ASSERT_FLOAT_EQ(0, offset());

    ASSERT_TRUE(UIDriver::Wheel(w.window, CxPoint(barFrame.left + 8, barFrame.top + barFrame.Height() / 2),
                                -kNativeWheelNotch));
    const float wheeled = offset();
    EXPECT_GT(wheeled, 0) << "the wheel over the bar";

    ASSERT_TRUE(
        UIDriver::Click(w.window, CxPoint(down.left + down.Width() / 2, down.top + down.Height() / 2)));
    const float pressed = offset();
    EXPECT_GT(pressed, wheeled) << "a press on the arrow";

    {
        UIViewLock views(w.window);
        knob = bar->RecordedKnobRect();
    }
    const CxPoint grab(knob.left + knob.Width() / 2, knob.top + knob.Height() / 2);
    ASSERT_TRUE(UIDriver::Drag(w.window, grab, CxPoint(grab.x, grab.y + 20)));
    EXPECT_GT(offset(), pressed) << "a drag of the knob";
    EXPECT_EQ(layer, w.window->FindLayerOf(panel));
}

// The same pop-up, the page holding a view that takes presses but not the wheel, a scroll view of its own
// and rows that take nothing. The wheel over the rows and over the view scrolls the page, over the inner
// scroll view that one alone, and the pop-up stays open. The panel takes presses, so the hit stops on it
// above the page where nothing in the page takes them.
TEST(UILayer, TheWheelOverAPopUpsPageScrollsTheInnermostScrollViewAroundIt) {
    LayerWindow w;
    auto* page = new UIView(UIView::kKindColumn, "page", 1.0f, 0);
    auto* taker = new UIView(CxRect(0, 0, 1, 1), "taker", UIView::kFlagMouseHook, 150, 6000, 20, 20, 1.0f, 0);
    auto* innerPage = new UIView(CxRect(0, 0, 1, 1), "innerpage", 0, 150, 6000, 300, 6000, 1.0f, 0);
    auto* inner = UIScrollView::Fitted("inner", innerPage);
    inner->SetSizeLimits(1, 6000, 60, 60, 1.0f, 0);
    auto* rows = new UIView(CxRect(0, 0, 1, 1), "rows", 0, 150, 6000, 320, 6000, 1.0f, 0);
    page->AddChildren(taker, inner, rows);
    auto* panel = new UIPanelView(CxRect(0, 0, 100, 100), "popup", kLayerColor, 0);
    panel->SetFlags(panel->Flags() | UIView::kFlagMouseHook);
    panel->SetKind(UIView::kKindColumn);
    auto* scroller = UIScrollView::Fitted("scroller", page);
    panel->AddChild(scroller);
    ASSERT_TRUE(w.window->LockViews());
    panel->CalcSizes();
    panel->ResizeTo(100, 100, true);
    UILayer* layer = w.window->AddLayer(panel, CxPoint(0, 0), 1.0f,
                                        UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside |
                                            UILayer::kFlagRaisedOnPress | UILayer::kFlagUpperBand,
                                        0, false);
    w.window->UnlockViews();
    ASSERT_NE(nullptr, layer);
    ASSERT_TRUE(UIDriver::WaitIdle(w.window));
    const auto offsets = [&] {
        UIViewLock views(w.window);
        return std::pair(page->ScrollOffset().y, innerPage->ScrollOffset().y);
    };
    // The middle of the part of the view the scroll view shows.
    const auto seen = [&](UIView* view) {
        UIViewLock views(w.window);
        const CxRect frame = view->Frame(), content = scroller->ContentRect();
        const float top = std::max(frame.top, content.top), bottom = std::min(frame.bottom, content.bottom);
        EXPECT_LT(top + 2, bottom) << view->Name();
        return CxPoint((content.left + content.right) / 2, (top + bottom) / 2);
    };
    struct Case {
        UIView* over;
        bool pageScrolls;
        bool innerScrolls;
    };
    for (const Case& c : {Case{taker, true, false}, Case{inner, false, true}, Case{rows, true, false}}) {
        const auto before = offsets();
        ASSERT_TRUE(UIDriver::Wheel(w.window, seen(c.over), -kNativeWheelNotch));
        const auto after = offsets();
        EXPECT_EQ(c.pageScrolls, after.first > before.first) << c.over->Name();
        EXPECT_EQ(c.innerScrolls, after.second > before.second) << c.over->Name();
    }
    EXPECT_EQ(layer, w.window->FindLayerOf(panel));
}

// A panel that kept its layer after another path closed it (the window closing its pop-ups, Escape) may
// still ask after it or move it: a closed layer answers nothing and nothing of it is read or written.
TEST(UILayer, AClosedLayerIsNeitherReadNorChanged) {
    LayerWindow w;
    UILayer* kept = w.Add(30, 20, CxPoint(10, 10));
    UILayer* closed = w.Add(30, 20, CxPoint(50, 10), UILayer::kFlagMouseTransparent);
    w.window->RemoveLayer(closed, true);
    ASSERT_EQ(1, w.window->CountLayers());
    float alpha = -1;
    CxPoint position(-1, -1);
    EXPECT_EQ(nullptr, w.window->GetLayerInfo(closed, &position, &alpha, nullptr, nullptr));
    EXPECT_EQ(-1.0f, alpha);
    EXPECT_EQ(0u, w.window->LayerFlags(closed));
    EXPECT_FALSE(w.window->IsLayerAnimating(closed));
    w.window->SetLayerFlags(closed, UILayer::kFlagModal);
    w.window->MoveLayerTo(closed, CxPoint(100, 50));
    w.window->ResizeLayer(closed, 80, 60);
    // The open one still answers.
    EXPECT_EQ(kept->view, w.window->GetLayerInfo(kept, &position, &alpha, nullptr, nullptr));
    EXPECT_EQ(CxPoint(10, 10), position);
    EXPECT_EQ(1.0f, alpha);
    EXPECT_EQ(0u, w.window->LayerFlags(kept));
}
