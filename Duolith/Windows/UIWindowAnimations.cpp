// The window's layer animations: fades, moves and resizes of a layer's view, merged when they overlap,
// and the frame flash built on them.
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/LayerAnimation.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>

namespace {

constexpr uint32 kFlashColor = 0xFF00FF00;
constexpr uint64 kFlashDuration = 2000000;
constexpr uint32 kOverlayLayerFlags =
    UILayer::kFlagTopBand | UILayer::kFlagMouseTransparent | UILayer::kFlagPressGoesOn;

float Edge(float from, float to, double progress) {
    return float(std::floor(double(from) + 0.5 + double(to - from) * progress));
}

bool StepLayer(void* cookie, uint64 elapsed) {
    auto* record = static_cast<LayerAnimation*>(cookie);
    if (record == nullptr || record->layer == nullptr || record->window == nullptr)
        return false;
    UIWindow& window = *record->window;
    UILayer* layer = record->layer;
    // A layer closed meanwhile is never touched; the entry runs out at its end.
    if (!window.HasLayer(layer))
        return true;
    UIView* view = layer->view;
    if (view == nullptr)
        return false;
    ++record->steps;
    const bool last = elapsed >= record->duration;
    double progress = record->duration > 0 ? double(elapsed) / double(record->duration) : 1.0;
    if (last)
        progress = 1.0;
    bool repaint = false;
    CxRect area = view->Frame();

    if (record->fade) {
        const float alpha = record->alphaFrom + float(double(record->alphaTo - record->alphaFrom) * progress);
        layer->alphaChange = record->alphaTo - record->alphaFrom;
        if (alpha != layer->alpha) {
            layer->alpha = alpha;
            repaint = true;
        }
    }
    if (record->move) {
        const double p = record->easeOut ? 1.0 - (1.0 - progress) * (1.0 - progress) : progress;
        const CxRect& a = record->fromFrame;
        const CxRect& b = record->toFrame;
        const CxRect before = view->Frame();
        const CxRect after(Edge(a.left, b.left, p), Edge(a.top, b.top, p), Edge(a.right, b.right, p),
                           Edge(a.bottom, b.bottom, p));
        area = before | after;
        if (!(after == before)) {
            repaint = true;
            if (window.LockViews()) {
                view->MoveTo(after.LeftTop(), false);
                if (record->layOut)
                    view->LayoutTo(after.Width(), after.Height());
                else
                    view->ResizeTo(after.Width(), after.Height(), false);
                window.UnlockViews();
            }
        }
    }

    if (!last) {
        if (repaint)
            window.Invalidate(area, 1);
        return true;
    }
    if (!record->closeAtEnd) {
        layer->animating = false;
        window.Invalidate(area, 1);
        return true;
    }
    if (!window.LockViews())
        return false;
    if (layer->flags & UILayer::kFlagModal)
        area = window.Bounds();
    // Closing cancels the layer's entries; this one is only marked while its pass runs.
    window.CloseLayerOnItsOwn(layer, record->deleteView);
    window.UnlockViews();
    window.Invalidate(area, 1);
    return false;
}

// Folds the new request into the record of a running animation of the layer.
void Merge(UIAnimation& entry, const LayerAnimation& request, uint64 start) {
    LayerAnimation& record = *entry.layerRecord;
    if (request.fade) {
        record.alphaFrom = record.fade ? request.layer->alpha : request.alphaFrom;
        record.alphaTo = request.alphaTo;
        record.fade = true;
    } else if (record.fade) {
        // The running fade goes on over the new times from where it stands: begun again from its first
        // alpha, a panel fading in when its page changed turned clear again and let presses through.
        record.alphaFrom = request.layer->alpha;
    }
    if (request.move) {
        const bool bothMove = record.move;
        record.fromFrame =
            bothMove && request.layer->view != nullptr ? request.layer->view->Frame() : request.fromFrame;
        record.toFrame = request.toFrame;
        record.move = true;
        if (bothMove)
            record.layOut = record.layOut || request.layOut;
        else
            record.layOut = request.layOut;
    } else if (record.move && request.layer->view != nullptr) {
        // Likewise the running move, from the frame it has reached.
        record.fromFrame = request.layer->view->Frame();
    }
    entry.start = start;
    entry.end = start + request.duration;
    record.duration = request.duration;
    record.closeAtEnd = record.closeAtEnd || request.closeAtEnd;
    record.deleteView = record.deleteView || request.deleteView;
}

} // namespace

UIAnimation* UIWindow::AnimateView(UILayer* layer, uint64 start, uint64 duration, bool fade, float alphaFrom,
                                   float alphaTo, bool move, bool layOut, const CxRect& fromFrame,
                                   const CxRect& toFrame, bool closeAtEnd, bool deleteView, bool easeOut) {
    if (layer == nullptr)
        return nullptr;
    auto record = std::make_unique<LayerAnimation>();
    record->layer = layer;
    record->window = this;
    record->duration = duration;
    record->fade = fade;
    record->alphaFrom = alphaFrom;
    record->alphaTo = alphaTo;
    record->move = move;
    record->layOut = layOut;
    record->fromFrame = fromFrame;
    record->toFrame = toFrame;
    record->closeAtEnd = closeAtEnd;
    record->deleteView = deleteView;
    record->easeOut = easeOut;

    // A fade that starts now is under way at once, before its first step: the hit tests pass over a layer
    // fading out from here on, and a press on one fading in is not a press outside it (which would close
    // a pop-up the musician reached for as it appeared). Set under the view lock they read it under; a
    // caller that cannot have that lock at once leaves it to the first step.
    if (fade && alphaTo != alphaFrom && (closeAtEnd || alphaTo > alphaFrom) &&
        start <= uint64(SystemTime()) && TryLockViews()) {
        if (HasLayer(layer))
            layer->alphaChange = alphaTo - alphaFrom;
        UnlockViews();
    }
    CxAutoLock guard(mAnimator.Lock());
    if (!guard.IsLocked())
        return nullptr;
    layer->animating = true;
    for (auto& entry : mAnimator.Entries()) {
        if (entry->removed || !entry->layerRecord || entry->layerRecord->layer != layer || entry->end == 0)
            continue;
        if (start >= entry->start && start < entry->end) {
            Merge(*entry, *record, start);
            return entry.get();
        }
    }
    auto entry = std::make_unique<UIAnimation>();
    entry->step = &StepLayer;
    entry->cookie = record.get();
    entry->layerRecord = std::move(record);
    return mAnimator.Add(std::move(entry), start, duration);
}

UIAnimation* UIWindow::AnimateLayer(UILayer* layer, uint64 duration, bool fade, float alphaFrom,
                                    float alphaTo, bool move, bool layOut, const CxRect& fromFrame,
                                    const CxRect& toFrame, bool closeAtEnd, bool deleteView, bool easeOut) {
    return AnimateView(layer, uint64(SystemTime()), duration, fade, alphaFrom, alphaTo, move, layOut,
                       fromFrame, toFrame, closeAtEnd, deleteView, easeOut);
}

void UIWindow::StopLayerAnimation(UILayer* layer) {
    mAnimator.StopLayer(layer);
}

void UIWindow::FlashRect(const CxRect& rect, uint32 color) {
    auto* panel = new UIPanelView(CxRect(0, 0, rect.Width(), rect.Height()), "flash",
                                  color != 0 ? color : kFlashColor, 0);
    UILayer* layer = AddLayer(panel, rect.LeftTop(), 0, kOverlayLayerFlags, 0, false, LayerMask(), 0);
    if (layer == nullptr) {
        delete panel;
        return;
    }
    if (AnimateLayer(layer, kFlashDuration, true, 0.5f, 0, false, false, CxRect(), CxRect(), true, true,
                     false) == nullptr)
        RemoveLayer(layer, true);
}
