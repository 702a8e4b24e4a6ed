/*
 * Keeps the floating panel links in one mutex-guarded list and moves each panel's view from owner
 * to owner. SetView gives the view to the link, Show passes it on to a window layer, and the
 * layer's close callback clears the pointers and marks the link finished. Close only asks for the
 * layer to go; the link's state changes when that callback runs. A finished link stays in the
 * list, skipped by the searches, until DeleteFinished or another owner deletes it. The layer is
 * added, looked up and removed with the window's views locked.
 */
#include "App/Browsers/PanelLink.h"

#include "App/Browsers/BrowserServices.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

std::mutex& LinkMutex() {
    static std::mutex mutex;
    return mutex;
}
// In order of construction, since links are only appended. LinkMutex() must be held for each use.
std::vector<PanelLink*>& Links() {
    static std::vector<PanelLink*> links;
    return links;
}

// At least 1, whatever the setting holds: a value of 0 or -5 gives 1, so an animation never gets
// an empty or negative duration. Without a settings service the default is used.
int64 Duration(const char* key, int32 defaultValue) {
    const auto& setting = BrowserServices::Get().setting;
    const int32 value = setting ? setting(key, defaultValue) : defaultValue;
    return std::max<int64>(1, value);
}

} // namespace

PanelLink::PanelLink(Context* parent, const char* name) : Context(name, parent) {
    skipPreferences = true;
    // Before the guard below: DeleteFinished and the destructors it runs lock the same mutex,
    // which is not recursive, so calling it under the guard would deadlock.
    DeleteFinished();
    std::lock_guard<std::mutex> guard(LinkMutex());
    Links().push_back(this);
}

PanelLink::~PanelLink() {
    StopDeliveries();
    {
        // The inner scope lets the list go before the window's views are locked further down, so
        // the destructor never holds both locks.
        std::lock_guard<std::mutex> guard(LinkMutex());
        auto& links = Links();
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    // Either the view was never shown and is still the link's to delete, or the layer has closed
    // and LayerClosed left mView null, which makes the delete do nothing.
    if (mLayer == nullptr) {
        delete mView;
        return;
    }
    // A window that has gone took the layer and the view with it.
    if (!BrowserServices::IsLiveWindow(mWindow))
        return;
    if (mWindow->LockViews()) {
        if (mWindow->HasLayer(mLayer)) {
            // The callback captures this link. Cleared first, it cannot call back into a link that
            // is being destroyed when the layer is removed.
            mLayer->closeCallback = nullptr;
            mWindow->RemoveLayer(mLayer, true);
        }
        mWindow->UnlockViews();
    }
}

void PanelLink::DeleteFinished() {
    // Collected first and deleted after the guard ends: each destructor locks the mutex again and
    // erases its link from the list, which would also upset a loop still running over it.
    std::vector<PanelLink*> finished;
    {
        std::lock_guard<std::mutex> guard(LinkMutex());
        for (PanelLink* link : Links()) {
            if (link->IsFinished())
                finished.push_back(link);
        }
    }
    for (PanelLink* link : finished)
        delete link;
}

namespace {

// The caller holds LinkMutex(). The walk starts at the link's parent, so a link is not below
// itself, but one nested several contexts deep still counts.
std::vector<PanelLink*> OpenLinks(Context* under, const char* name) {
    std::vector<PanelLink*> open;
    for (PanelLink* link : Links()) {
        if (link->IsFinished() || !(link->Name() == name))
            continue;
        for (Context* up = link->Parent(); up != nullptr; up = up->Parent()) {
            if (up == under) {
                open.push_back(link);
                break;
            }
        }
    }
    return open;
}

} // namespace

PanelLink* PanelLink::FindOpen(Context* under, const char* name) {
    std::lock_guard<std::mutex> guard(LinkMutex());
    const std::vector<PanelLink*> open = OpenLinks(under, name);
    // The list is in order of construction, so the last match is the newest one.
    return open.empty() ? nullptr : open.back();
}

int32 PanelLink::CountOpen(Context* under, const char* name) {
    std::lock_guard<std::mutex> guard(LinkMutex());
    return int32(OpenLinks(under, name).size());
}

void PanelLink::SetView(UIView* view) {
    mView = view;
    if (mView != nullptr)
        mView->SetTarget(this);
}

// Does nothing without a view or a window, or when a layer is already up. If the window adds no
// layer, the view is deleted and the link is finished at once.
void PanelLink::Show(UIWindow* window, CxPoint point, uint32 placement, float alpha, uint32 layerMask) {
    if (mView == nullptr || window == nullptr || mLayer != nullptr)
        return;
    mWindow = window;
    if (flags & kCloseMark) {
        auto* close = new UIControl("X", kClose, nullptr);
        close->SetSizeLimits(20, 20, 20, 20, -2, 0.5f);
        close->SetHelpText("Close");
        close->SetTarget(nullptr, this);
        mView->AddChild(close, 0);
    }
    if (!window->LockViews())
        return;
    // Measured after the close mark has been added, so the size includes it.
    mView->RequestRelayout();
    mView->CalcSizes();
    float width = 0, height = 0;
    mView->GetPreferredSize(&width, &height);
    // Taller than the window, a panel whose rows scroll takes the window's height, with room beside the
    // rows for their bar, and stands on the window's top edge.
    bool fitted = false;
    if (height > window->Bounds().Height()) {
        // Only a direct child that is a scroll view with the fitted flag counts. With a window 600
        // high, a panel of 300 by 900 and a bar 14 thick, the panel becomes 314 by 600 at y 0.
        // Without such a child it keeps its full height.
        for (int32 i = 0; i < mView->CountChildren() && !fitted; ++i) {
            auto* scroller = dynamic_cast<UIScrollView*>(mView->ChildAt(i));
            if (scroller == nullptr || !(scroller->FrameFlags() & UIScrollView::kFittedTarget))
                continue;
            height = window->Bounds().Height();
            width += scroller->ScrollBar(1)->EffectiveThickness();
            point.y = 0;
            fitted = true;
        }
    }
    // A fitted panel is wider than its rows' widest: laid out to its own size, it would be clamped to it.
    if (fitted)
        mView->ResizeTo(width, height, true);
    else
        mView->LayoutTo(width, height);
    if (placement == kPlaceCentred) {
        // A panel of 300 by 200 in a window of 800 by 600 goes to (250, 200). Rounding keeps odd
        // differences on whole coordinates.
        const CxRect bounds = window->Bounds();
        point = CxPoint(std::round((bounds.Width() - width) * 0.5f),
                        std::round((bounds.Height() - height) * 0.5f));
    }
    const int64 fadeIn = Duration("panelinanimation", 100000);
    const bool animate = (flags & (kFadeIn | kZoomIn)) != 0;
    uint32 layerFlags = UILayer::kFlagModal;
    if (flags & kCloseMark)
        layerFlags |= UILayer::kFlagCloseOnPressOutside;
    if (flags & kNoteOverPanel)
        layerFlags |= UILayer::kFlagCloseOnPressOutside | UILayer::kFlagReachesBelow;
    if (flags & kUpperBand)
        layerFlags |= UILayer::kFlagUpperBand;
    // A fading layer starts at opacity 0, so it does not flash before the animation starts.
    // Centring is already worked into the point, so the layer gets placement 0.
    mLayer = window->AddLayer(mView, point, (flags & kFadeIn) ? 0.0f : alpha, layerFlags,
                              placement == kPlaceCentred ? 0 : placement, false, layerMask);
    if (mLayer != nullptr) {
        // Set while the views are still locked, so the layer cannot close before the link is
        // listening.
        mLayer->closeCallback = [this](UILayer*) { LayerClosed(); };
        if (animate) {
            const CxRect frame = mView->Frame();
            // A zoom grows from a 20 by 20 square at the panel's point. Without zoom, start and
            // end are the same frame and only the opacity changes.
            const CxRect small(point.x, point.y, point.x + 20, point.y + 20);
            window->AnimateLayer(mLayer, uint64(fadeIn), (flags & kFadeIn) != 0, 0.0f, alpha,
                                 (flags & kZoomIn) != 0, true, (flags & kZoomIn) ? small : frame, frame,
                                 false, false, true);
        }
        window->InvalidateAll();
    }
    // Read under the views: once they are let go the layer may close at once (a press outside it) and
    // its callback clears the link, and the view it deleted must not be deleted again here.
    const bool added = mLayer != nullptr;
    window->UnlockViews();
    if (!added) {
        delete mView;
        mView = nullptr;
        mFinished.store(true);
    }
}

// Leaves mLayer and mView alone, since LayerClosed clears them when the layer really goes. If no
// closing animation can be started, the layer is removed at once, so the panel does not stay up.
void PanelLink::Close() {
    UIWindow* window = mWindow;
    if (mLayer == nullptr || window == nullptr || !window->LockViews())
        return;
    if (window->HasLayer(mLayer)) {
        const bool animate = (flags & (kFadeOut | kZoomOut)) != 0;
        if (animate) {
            const CxRect frame = mView->Frame();
            const CxRect small(frame.left, frame.top, frame.left + 20, frame.top + 20);
            if (window->AnimateLayer(mLayer, uint64(Duration("paneloutanimation", 200000)),
                                     (flags & kFadeOut) != 0, 1.0f, 0.0f, (flags & kZoomOut) != 0, true,
                                     frame, (flags & kZoomOut) ? small : frame, true, true, false) == nullptr)
                window->RemoveLayer(mLayer, true);
        } else {
            window->RemoveLayer(mLayer, true);
        }
    }
    window->UnlockViews();
}

void PanelLink::LayerClosed() {
    // The layer deletes the view; the link goes later, outside this callback.
    mView = nullptr;
    mLayer = nullptr;
    // Set last: once it is true, DeleteFinished on another thread may delete this link.
    mFinished.store(true);
}

int32 PanelLink::MessageReceived(CxMessage* message) {
    if (message != nullptr && message->what == kClose) {
        Close();
        return 0;
    }
    return Context::MessageReceived(message);
}
