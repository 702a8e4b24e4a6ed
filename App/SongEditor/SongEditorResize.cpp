// Sizing the song editor with the mouse: the header column by its right edge, a row by its bottom edge,
// and the horizontal zoom by dragging sideways (a row's bottom-right corner does both).
#include "App/SongEditor/SongEditor.h"

#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64 kResizePoll = 4000;
constexpr int32 kMinHeaderWidth = 140;
constexpr int32 kMaxHeaderWidth = 320;
constexpr int32 kMaxMasterTrackHeight = 400;
constexpr int32 kMinZoom = 4;

} // namespace

int32 SongEditor::ClampHeaderWidth(int32 width) {
    return std::clamp(width, kMinHeaderWidth, kMaxHeaderWidth);
}

int32 SongEditor::RowDragZoom(int32 zoom, float dx) {
    return std::max(kMinZoom, int32(((100.0f + dx) * float(zoom)) / 100.0f));
}

void SongEditor::DragHeaderWidth() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    CxPoint start;
    uint32 buttons = 0;
    window->GetMouse(&start, &buttons);
    const int32 width0 = headerWidth;
    float lastX = start.x;
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeHorizontal);
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        if (now.x != lastX && window->LockViews()) {
            lastX = now.x;
            headerWidth = ClampHeaderWidth(width0 + int32(now.x - start.x));
            Relayout();
            window->UnlockViews();
            Invalidate(0);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kResizePoll);
    }
    window->SetCursor(NativeCursor::kArrow);
    window->AddTracking(-1);
}

void SongEditor::DragRowSize(const SongEditorRow& pressed, bool horizontal, bool vertical) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // A row shown several times moves its edge as often as the common height changes.
    int32 divisor = 1;
    const int32 index = int32(&pressed - rows.data());
    if (vertical && index >= 0 && index < int32(rows.size())) {
        for (int32 i = 0; i < index; ++i) {
            const SongEditorRow& other = rows[size_t(i)];
            if (other.kind == pressed.kind && other.track == pressed.track &&
                other.controller == pressed.controller && other.lane == pressed.lane)
                ++divisor;
        }
    }
    const int32 kind = pressed.kind;
    Track* track = pressed.track;
    const int32 minHeight = pressed.minHeight;
    auto height = [&]() -> int32 {
        switch (kind) {
        case kTrackRow:
            return track == nullptr ? 10 : (editMode == 4 ? track->idea.rowHeight : track->GetHeight());
        case kGroupTrackRow:
            return groupTrackHeight;
        case kMasterTrackRow:
            return masterTrackHeight;
        case kChordVoicingRow:
            return ClampRowHeight(voicingRowHeight);
        default:
            return 10;
        }
    };
    auto store = [&](int32 value) {
        switch (kind) {
        case kTrackRow:
            if (track != nullptr) {
                if (editMode == 4)
                    track->idea.rowHeight = value;
                else
                    track->SetHeight(value);
            }
            break;
        case kGroupTrackRow:
            groupTrackHeight = value;
            break;
        case kMasterTrackRow:
            masterTrackHeight = std::min(value, kMaxMasterTrackHeight);
            break;
        case kChordVoicingRow:
            voicingRowHeight = std::min(value, kMaxRowHeight);
            break;
        default:
            break;
        }
    };
    const int32 height0 = height();
    CxPoint start;
    uint32 buttons = 0;
    window->GetMouse(&start, &buttons);
    const int32 zoom0 = pixelsPerBeat;
    const float contentX = start.x - 6.0f - Frame().left - float(pressed.x);
    const int64 anchor = int64((contentX + ScrollOffset().x) * 256.0f) / std::max(1, zoom0);
    CxPoint last = start;
    window->AddTracking(1);
    window->SetCursor(horizontal && vertical ? NativeCursor::kMove
                      : horizontal           ? NativeCursor::kResizeHorizontal
                                             : NativeCursor::kResizeVertical);
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        bool changed = false;
        if (horizontal && now.x != last.x) {
            const int32 zoom = RowDragZoom(zoom0, now.x - start.x);
            if (zoom != pixelsPerBeat && window->LockViews()) {
                // The tick under the press stays under it.
                const float scroll = std::max(0.0f, float(anchor * zoom) / 256.0f - contentX);
                ScrollTo(CxPoint(scroll, ScrollOffset().y));
                SetZoom(zoom, true);
                window->UnlockViews();
                changed = true;
            }
        }
        if (vertical && now.y != last.y) {
            const int32 value =
                std::max(minHeight, int32((now.y - start.y) / float(divisor) + 0.49f) + height0);
            if (value != height() && window->LockViews()) {
                store(value);
                Relayout();
                window->UnlockViews();
                changed = true;
            }
        }
        last = now;
        if (changed)
            Invalidate(0);
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kResizePoll);
    }
    window->SetCursor(NativeCursor::kArrow);
    window->AddTracking(-1);
}
