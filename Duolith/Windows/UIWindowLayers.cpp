// The window's layers: opening, closing, moving and rendering them, and the hit tests over them.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxLockOrder.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ThreadIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A view returned at once by a hit test counts as this deep.
constexpr int32 kAtOnceDepth = 10000;
// Moving a layer repaints its old and new frames grown by this much.
constexpr float kMoveRepaintMargin = 10.0f;

bool Holds(const CxRect& frame, CxPoint point) {
    return point.x >= frame.left && point.x < frame.right && point.y >= frame.top && point.y < frame.bottom;
}

bool SameName(const UIView* view, const char* name) {
    return std::strncmp(view->Name(), name, UIView::kNameSize - 1) == 0;
}

// Depth first, each view before its children.
UIView* FindInTree(UIView* view, const char* name) {
    if (SameName(view, name))
        return view;
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        if (UIView* found = FindInTree(view->ChildAt(i), name))
            return found;
    }
    return nullptr;
}

} // namespace

bool UIWindow::NativeHidden() const {
    // A window without a native one (no window system) is searched as it is. Other windows' drags ask
    // too, so the native window is read as other threads may read it.
    return mNativeShown.load(std::memory_order_acquire) != nullptr && IsHidden();
}

bool UIWindow::LockViewsForClosing() {
    const uint32 self = ThreadIdentity::Current();
    const uint32 owner = mLockThread.load();
    if (owner != 0 && owner != self) {
        mSkippedLocks.fetch_add(1);
        return false;
    }
    if (mViewLockHolder.load() != self)
        CxLockOrder::WillWait(this, CxLockRank::kView, "ViewHier");
    mViewLock.lock();
    if (mViewLockDepth++ == 0) {
        mViewLockHolder.store(self);
        CxLockOrder::Acquired(this, CxLockRank::kView, "ViewHier");
    }
    return true;
}

UILayer* UIWindow::AddLayer(UIView* view, CxPoint position, float alpha, uint32 flags, uint32 placement,
                            bool layOut, uint32 mask, uintptr_t data) {
    if (view == nullptr || !LockViews())
        return nullptr;
    auto* layer = new UILayer;
    layer->view = view;
    layer->alpha = alpha;
    layer->flags = flags;
    layer->mask = mask;
    layer->data = data;

    // Bands: ordinary below the upper band below the top band, the newest on top of its band.
    auto firstAbove = [&](uint32 bands) {
        return std::find_if(mLayers.begin(), mLayers.end(),
                            [bands](UILayer* l) { return (l->flags & bands) != 0; });
    };
    if (flags & UILayer::kFlagTopBand)
        mLayers.push_back(layer);
    else if (flags & UILayer::kFlagUpperBand)
        mLayers.insert(firstAbove(UILayer::kFlagTopBand), layer);
    else
        mLayers.insert(firstAbove(UILayer::kFlagUpperBand | UILayer::kFlagTopBand), layer);

    view->MoveTo(CxPoint(0, 0), false);
    if (layOut) {
        view->CalcSizes();
        float width = 0, height = 0;
        view->GetPreferredSize(&width, &height);
        view->ResizeTo(width, height, false);
    }
    view->Layout(view->Frame().Width(), view->Frame().Height());

    const float width = view->Frame().Width();
    const float height = view->Frame().Height();
    float x = position.x, y = position.y;
    if (placement & UILayer::kPlaceBottomEdge)
        y -= height;
    if (placement & UILayer::kPlaceRightEdge)
        x -= width;
    const CxRect root = mRootView != nullptr ? mRootView->Frame() : Bounds();
    if (!(placement & UILayer::kPlaceMayPassBottom) && y + height > root.bottom)
        y = root.bottom - height;
    if (!(placement & UILayer::kPlaceMayPassRight) && x + width > root.right)
        x = root.right - width;
    if (!(placement & UILayer::kPlaceNegativeX))
        x = std::max(x, 0.0f);
    if (!(placement & UILayer::kPlaceNegativeY))
        y = std::max(y, 0.0f);

    view->MoveTo(CxPoint(x, y), false);
    view->AttachToWindow(this);
    const CxRect area = view->Frame();
    UnlockViews();
    Invalidate(area, 0);
    return layer;
}

void UIWindow::RemoveLayer(UILayer* layer, bool deleteView) {
    // A layer closing takes the focus from an open edit, which ends accepted first, and ends the press
    // held on the window. One that takes no input (a loading indicator, a help pop-up) never had either:
    // what is being typed goes on, the keys after it do not turn into shortcuts, and a click's release
    // still reaches the view it was pressed on.
    bool takesInput = false;
    {
        std::lock_guard guard(mViewLock);
        takesInput = layer != nullptr && std::find(mLayers.begin(), mLayers.end(), layer) != mLayers.end() &&
                     !(layer->flags & UILayer::kFlagMouseTransparent);
    }
    if (takesInput)
        FinishTextEdit(0, true);
    CloseLayer(layer, deleteView, takesInput);
}

void UIWindow::CloseLayerOnItsOwn(UILayer* layer, bool deleteView) {
    CloseLayer(layer, deleteView, false);
}

void UIWindow::CloseLayer(UILayer* layer, bool deleteView, bool forgetPress) {
    if (layer == nullptr || !LockViewsForClosing())
        return;
    auto found = std::find(mLayers.begin(), mLayers.end(), layer);
    if (found == mLayers.end()) {
        UnlockViews();
        return;
    }
    mLayers.erase(found);
    std::erase_if(mNoticeLayers, [layer](const auto& notice) { return notice.first == layer; });
    // Its animations go with it, so none steps a record whose address a new layer may take.
    mAnimator.ForgetLayer(layer);
    UIView* view = layer->view;
    CxRect area;
    if (view != nullptr) {
        area = view->Frame();
        view->NoticeTree(UIView::kNoticeHide);
    }
    if (layer->closeFunction != nullptr)
        layer->closeFunction(layer->closeCookie);
    if (layer->closeCallback)
        layer->closeCallback(layer);
    // The view under the mouse is forgotten only when it was this layer's: a view elsewhere stays under
    // the pointer and is told when the pointer leaves it (a drag's leave takes a lane's preview away).
    ForgetMouseViewsIn(view);
    if (forgetPress)
        mCapturedView = nullptr;
    // A modal layer greyed the whole window out.
    const bool wholeWindow = (layer->flags & UILayer::kFlagModal) != 0;
    // A view of the layer may be taking a press or release on the mouse worker (its own button closing
    // it): it goes once that ends.
    if (deleteView)
        DeleteRemoved(this, view);
    delete layer;
    UnlockViews();
    if (wholeWindow)
        InvalidateAll();
    else if (area.IsValid())
        Invalidate(area, 0);
}

void UIWindow::ForgetDeletedView(UIView* view) {
    if (view == nullptr || !LockViewsForClosing())
        return;
    // Under the view lock, which every pass of the animator holds: a step under way ends first.
    const auto found = std::find_if(mLayers.begin(), mLayers.end(),
                                    [view](const UILayer* layer) { return layer->view == view; });
    if (found == mLayers.end()) {
        UnlockViews();
        return;
    }
    UILayer* layer = *found;
    mLayers.erase(found);
    std::erase_if(mNoticeLayers, [layer](const auto& notice) { return notice.first == layer; });
    mAnimator.ForgetLayer(layer);
    ForgetMouseViewsIn(view);
    const CxRect area = view->Frame();
    const bool wholeWindow = (layer->flags & UILayer::kFlagModal) != 0;
    delete layer;
    UnlockViews();
    if (wholeWindow)
        InvalidateAll();
    else if (area.IsValid())
        Invalidate(area, 0);
}

void UIWindow::CloseTopLayer(bool deleteView) {
    UILayer* top = nullptr;
    {
        std::lock_guard guard(mViewLock);
        // A notice shown over everything takes no presses: the pop-up the caller was pressed in is meant.
        for (auto it = mLayers.rbegin(); it != mLayers.rend() && top == nullptr; ++it)
            if (!((*it)->flags & UILayer::kFlagMouseTransparent))
                top = *it;
    }
    if (top != nullptr)
        RemoveLayer(top, deleteView);
}

void UIWindow::HideLayer(UILayer* layer) {
    if (layer == nullptr || !LockViews())
        return;
    if (HasLayer(layer)) {
        // A fade still running would bring the layer back at its next step.
        mAnimator.ForgetLayer(layer);
        layer->animating = false;
        layer->alpha = 0;
        if (layer->view != nullptr) {
            layer->view->NoticeTree(UIView::kNoticeHide);
            Invalidate(layer->view->Frame(), 0);
        }
    }
    UnlockViews();
}

UILayer* UIWindow::FindLayer(const UIView* view) {
    std::lock_guard guard(mViewLock);
    for (UILayer* layer : mLayers) {
        if (layer->view == view)
            return layer;
    }
    return nullptr;
}

UILayer* UIWindow::FindLayerOf(const UIView* view) {
    std::lock_guard guard(mViewLock);
    for (auto it = mLayers.rbegin(); it != mLayers.rend(); ++it) {
        if ((*it)->view != nullptr && (*it)->view->IsInSubtree(view))
            return *it;
    }
    return nullptr;
}

bool UIWindow::HasLayer(const UILayer* layer) {
    // The view lock is recursive: the calls below ask under it too.
    std::lock_guard guard(mViewLock);
    return layer != nullptr && std::find(mLayers.begin(), mLayers.end(), layer) != mLayers.end();
}

UILayer* UIWindow::LayerAt(int32 index) {
    std::lock_guard guard(mViewLock);
    return index >= 0 && index < static_cast<int32>(mLayers.size()) ? mLayers[static_cast<size_t>(index)]
                                                                    : nullptr;
}

int32 UIWindow::CountLayers() {
    std::lock_guard guard(mViewLock);
    return static_cast<int32>(mLayers.size());
}

UIView* UIWindow::GetLayerInfo(UILayer* layer, CxPoint* position, float* alpha, CxBufferWindow** image,
                               bool* modal) {
    if (layer == nullptr)
        return nullptr;
    // The animator moves and fades layers under the view lock. A layer closed meanwhile is freed: its
    // owner may still hold it, so it is looked for before it is read.
    std::lock_guard guard(mViewLock);
    if (!HasLayer(layer))
        return nullptr;
    if (position != nullptr && layer->view != nullptr)
        *position = layer->view->Frame().LeftTop();
    if (alpha != nullptr)
        *alpha = layer->alpha;
    if (image != nullptr)
        *image =
            layer->ImageCapacity() > 0
                ? layer->ImageFor(layer->view->Frame().left, layer->view->Frame().top,
                                  int32(layer->view->Frame().Width()), int32(layer->view->Frame().Height()))
                : nullptr;
    if (modal != nullptr)
        *modal = (layer->flags & UILayer::kFlagModal) != 0;
    return layer->view;
}

uint32 UIWindow::LayerFlags(const UILayer* layer) {
    std::lock_guard guard(mViewLock);
    return HasLayer(layer) ? layer->flags : 0;
}

void UIWindow::SetLayerFlags(UILayer* layer, uint32 flags) {
    std::lock_guard guard(mViewLock);
    if (HasLayer(layer))
        layer->flags = flags;
}

bool UIWindow::IsLayerAnimating(const UILayer* layer) {
    std::lock_guard guard(mViewLock);
    return HasLayer(layer) && layer->animating.load();
}

uint32 UIWindow::LayerMask() {
    std::lock_guard guard(mViewLock);
    return mLayerMask;
}

void UIWindow::SetLayerMask(uint32 mask) {
    {
        std::lock_guard guard(mViewLock);
        if (mask == mLayerMask)
            return;
        mLayerMask = mask;
    }
    InvalidateAll();
}

void UIWindow::MoveLayerTo(UILayer* layer, CxPoint position) {
    if (layer == nullptr || !LockViews())
        return;
    if (!HasLayer(layer) || layer->view == nullptr) {
        UnlockViews();
        return;
    }
    UIView* view = layer->view;
    const CxRect before = view->Frame();
    CxRect after = before;
    after.OffsetTo(position);
    CxRect area = before | after;
    area.InsetBy(-kMoveRepaintMargin, -kMoveRepaintMargin);
    view->MoveTo(position, false);
    Invalidate(area, 1);
    UnlockViews();
}

void UIWindow::ResizeLayer(UILayer* layer, float width, float height) {
    if (layer == nullptr || !LockViews())
        return;
    if (!HasLayer(layer) || layer->view == nullptr) {
        UnlockViews();
        return;
    }
    UIView* view = layer->view;
    const CxRect before = view->Frame();
    view->LayoutTo(width < 0 ? before.Width() : width, height < 0 ? before.Height() : height);
    Invalidate(before | view->Frame(), 1);
    UnlockViews();
}

void UIWindow::RenderLayerImage(int32 index, CxRect area) {
    UILayer* layer = LayerAt(index);
    if (layer == nullptr || layer->view == nullptr || layer->alpha <= 0)
        return;
    const CxRect frame = layer->view->Frame();
    const CxRect part = area & frame;
    if (!part.IsValid() || part.Width() <= 0 || part.Height() <= 0)
        return;
    CxBufferWindow* image =
        layer->ImageFor(frame.left, frame.top, int32(frame.Width()), int32(frame.Height()));
    if (image == nullptr)
        return;
    // What the view leaves undrawn stays transparent.
    image->clip = part;
    FillRect(*image, part, kFillCopy, CxColor(0));
    layer->view->DrawTree(*image, part);
    image->clip = frame;
}

void UIWindow::RenderLayers(CxRect rect) {
    for (int32 index = 0; index < static_cast<int32>(mLayers.size()); ++index) {
        UILayer* layer = mLayers[static_cast<size_t>(index)];
        if (layer->view == nullptr || layer->alpha <= 0 || !layer->ShownUnder(mLayerMask))
            continue;
        if ((layer->flags & UILayer::kFlagModal) && !(layer->flags & UILayer::kFlagCloseOnPressOutside)) {
            mBackBuffer->clip = rect;
            DesaturateRect(*mBackBuffer, rect);
        }
        RenderLayerImage(index, rect);
        const CxRect frame = layer->view->Frame();
        CxRect r = rect & frame;
        r.left = std::max(r.left, 0.0f);
        r.top = std::max(r.top, 0.0f);
        if (!r.IsValid() || r.Width() <= 0 || r.Height() <= 0 || layer->ImageCapacity() == 0)
            continue;
        CxBufferWindow* image =
            layer->ImageFor(frame.left, frame.top, int32(frame.Width()), int32(frame.Height()));
        if (image == nullptr)
            continue;
        image->clip = r;
        mBackBuffer->clip = r;
        DrawBitmap(*mBackBuffer, *image, r, kBitmapBlend, static_cast<int32>(layer->alpha * 255.0f));
    }
}

void UIWindow::FreeLayers() {
    std::lock_guard guard(mViewLock);
    // Layers still open when the window goes away go with it, views and all.
    for (UILayer* layer : mLayers) {
        delete layer->view;
        delete layer;
    }
    mLayers.clear();
    mNoticeLayers.clear();
}

// ---- Hit tests ----

namespace {

// A scroll view's moved page is seen only inside its content area: its frame runs on under the bars,
// where the bars take the presses and the wheel.
bool SeenAt(UIView* parent, const UIView* child, CxPoint point) {
    auto* scroller = dynamic_cast<UIScrollView*>(parent);
    if (scroller == nullptr || child != scroller->Target() ||
        !(scroller->FrameFlags() & UIScrollView::kMovedTarget))
        return true;
    const CxRect content = scroller->ContentRect();
    return point.x >= content.left && point.x < content.right && point.y >= content.top &&
           point.y < content.bottom;
}

} // namespace

UIView* UIWindow::ViewAt(CxPoint point, CxPoint origin, UIView* view, int32 depth, int32* depthOut,
                         bool needFlag2, bool forDrop, uint32 code) {
    UIView* candidate = nullptr;
    int32 candidateDepth = -1;
    if (depthOut != nullptr)
        *depthOut = -1;
    if (view == nullptr || NativeHidden())
        return nullptr;
    if (!view->InsideClip(point))
        return nullptr;
    if (view->Contains(point)) {
        if (code == 0) {
            if (!needFlag2 || (view->Flags() & UIView::kFlagTakesMoves)) {
                const bool takes = !forDrop || ((view->Flags() & UIView::kFlagMouseHook) &&
                                                !view->IsHidden() && view->IsEnabled());
                if (takes) {
                    if (forDrop && ((view->Flags() & UIView::kFlagTakesAllDrops) ||
                                    view->HasAncestorFlag(UIView::kFlagTakesAllDrops))) {
                        if (depthOut != nullptr)
                            *depthOut = kAtOnceDepth;
                        return view;
                    }
                    candidate = view;
                    candidateDepth = depth;
                }
            }
        } else if (view->AcceptsCode(code)) {
            if (depthOut != nullptr)
                *depthOut = kAtOnceDepth;
            return view;
        }
    }
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        UIView* child = view->ChildAt(i);
        if (child->IsHidden() || !child->Contains(point) || !child->InsideClip(point) ||
            !SeenAt(view, child, point))
            continue;
        int32 childDepth = -1;
        UIView* found = ViewAt(point, origin, child, depth + 1, &childDepth, needFlag2, forDrop, code);
        if (found == nullptr) {
            if (child->Flags() & UIView::kFlagHitSearchGoesOn)
                continue;
            break;
        }
        if (candidateDepth == -1 || candidateDepth <= childDepth) {
            candidate = found;
            candidateDepth = childDepth;
        }
        if (child->Flags() & UIView::kFlagEndsHitSearch)
            break;
    }
    if (depthOut != nullptr)
        *depthOut = candidateDepth;
    return candidate;
}

UIView* UIWindow::ViewAtInLayers(CxPoint point, bool needFlag2, bool forDrop, int32* layerOut,
                                 int32* modalOut) {
    if (layerOut != nullptr)
        *layerOut = -1;
    if (modalOut != nullptr)
        *modalOut = -1;
    std::lock_guard guard(mViewLock);
    UIView* result = nullptr;
    bool decided = false;
    for (int32 index = static_cast<int32>(mLayers.size()) - 1; index >= 0; --index) {
        UILayer* layer = mLayers[static_cast<size_t>(index)];
        if (modalOut != nullptr && *modalOut == -1 && (layer->flags & UILayer::kFlagModal) &&
            layer->ShownUnder(mLayerMask))
            *modalOut = index;
        if (decided || layer->view == nullptr || !layer->TakesPartInHitTests(mLayerMask))
            continue;
        int32 depth = -1;
        UIView* found =
            ViewAt(point, layer->view->Frame().LeftTop(), layer->view, 0, &depth, needFlag2, forDrop, 0);
        if (found != nullptr || Holds(layer->view->Frame(), point)) {
            result = found;
            decided = true;
            if (layerOut != nullptr)
                *layerOut = index;
        }
    }
    return result;
}

UIView* UIWindow::CodeTargetInLayers(CxPoint point, uint32 code, bool* inside) {
    if (inside != nullptr)
        *inside = false;
    std::lock_guard guard(mViewLock);
    for (auto it = mLayers.rbegin(); it != mLayers.rend(); ++it) {
        UILayer* layer = *it;
        if (layer->view == nullptr)
            continue;
        if (layer->TakesPartInHitTests(mLayerMask)) {
            UIView* found =
                ViewAt(point, layer->view->Frame().LeftTop(), layer->view, 0, nullptr, false, false, code);
            if (found != nullptr)
                return found;
        }
        // A layer under the point keeps the drop from what lies below, seen or not (one fading in is
        // coming); one the mask hides is not there, and one fading out is going, as a press passes it
        // already: left there (its fade never ending), it would swallow every drop on what it covered.
        if (!(layer->flags & UILayer::kFlagMouseTransparent) && layer->ShownUnder(mLayerMask) &&
            layer->alphaChange >= 0 && Holds(layer->view->Frame(), point)) {
            if (inside != nullptr)
                *inside = true;
            return nullptr;
        }
    }
    return nullptr;
}

UIView* UIWindow::FindDropTarget(CxPoint point, uint32 code, bool* blocked) {
    if (blocked != nullptr)
        *blocked = false;
    if (!LockViews())
        return nullptr;
    bool inside = false;
    UIView* found = CodeTargetInLayers(point, code, &inside);
    if (found == nullptr && !inside && mRootView != nullptr)
        found = ViewAt(point, CxPoint(0, 0), mRootView, 0, nullptr, false, false, code);
    if (blocked != nullptr)
        *blocked = inside;
    UnlockViews();
    return found;
}

void UIWindow::DeepestHelpView(UIView* view, CxPoint point, int32 depth, UIView*& found, int32& foundDepth) {
    if (view == nullptr || !view->Contains(point))
        return;
    if ((view->Flags() & UIView::kFlagHasHelp) && depth > foundDepth) {
        found = view;
        foundDepth = depth;
    }
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        UIView* child = view->ChildAt(i);
        if (!child->IsHidden())
            DeepestHelpView(child, point, depth + 1, found, foundDepth);
    }
}

UIView* UIWindow::HelpViewInLayer(int32 index, CxPoint point, bool* inside) {
    if (inside != nullptr)
        *inside = false;
    UILayer* layer = LayerAt(index);
    if (layer == nullptr || layer->view == nullptr || NativeHidden())
        return nullptr;
    std::lock_guard guard(mViewLock);
    if (inside != nullptr)
        *inside = Holds(layer->view->Frame(), point);
    UIView* found = nullptr;
    int32 depth = -1;
    DeepestHelpView(layer->view, point, 0, found, depth);
    return found;
}

UIView* UIWindow::HelpViewInLayers(CxPoint point, bool* inside, int32* layerOut, int32* modalOut) {
    if (inside != nullptr)
        *inside = false;
    if (layerOut != nullptr)
        *layerOut = -1;
    if (modalOut != nullptr)
        *modalOut = -1;
    std::lock_guard guard(mViewLock);
    for (int32 index = static_cast<int32>(mLayers.size()) - 1; index >= 0; --index) {
        UILayer* layer = mLayers[static_cast<size_t>(index)];
        if (layer->view == nullptr)
            continue;
        const bool holds = Holds(layer->view->Frame(), point);
        if (holds && layer->TakesPartInHitTests(mLayerMask)) {
            if (layerOut != nullptr)
                *layerOut = index;
            return HelpViewInLayer(index, point, inside);
        }
        if ((layer->flags & UILayer::kFlagModal) && layer->ShownUnder(mLayerMask)) {
            if (modalOut != nullptr)
                *modalOut = index;
            // A modal layer ends the search, unless it lets it go on below where the point is outside it.
            if (!(layer->flags & UILayer::kFlagReachesBelow) || holds) {
                if (inside != nullptr)
                    *inside = holds;
                return nullptr;
            }
        }
    }
    return nullptr;
}

bool UIWindow::IsInLayerTree(const UIView* view) {
    if (view == nullptr)
        return false;
    std::lock_guard guard(mViewLock);
    for (auto it = mLayers.rbegin(); it != mLayers.rend(); ++it) {
        if ((*it)->view != nullptr && (*it)->view->IsInSubtree(view))
            return true;
    }
    return false;
}

UIView* UIWindow::FindViewInLayers(const char* name) {
    if (name == nullptr)
        return nullptr;
    std::lock_guard guard(mViewLock);
    for (auto it = mLayers.rbegin(); it != mLayers.rend(); ++it) {
        if ((*it)->view != nullptr) {
            if (UIView* found = FindInTree((*it)->view, name))
                return found;
        }
    }
    return nullptr;
}

UIView* UIWindow::FindView(const char* name, UIView* start) {
    if (name == nullptr)
        return nullptr;
    std::lock_guard guard(mViewLock);
    UIView* from = start != nullptr ? start : mRootView;
    if (from != nullptr) {
        for (int32 i = 0; i < from->CountChildren(); ++i) {
            UIView* child = from->ChildAt(i);
            if (SameName(child, name))
                return child;
            if (UIView* found = FindView(name, child))
                return found;
        }
    }
    return start == nullptr ? FindViewInLayers(name) : nullptr;
}
