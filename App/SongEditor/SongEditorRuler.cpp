// Presses on the timeline ruler: the lower half places or drags the playhead, the upper half draws,
// resizes or moves the timeline region.
#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64 kRulerPoll = 4000;
constexpr int32 kTimelineInset = 6;
constexpr float kAutoScrollZone = 32.0f;
constexpr float kScrollDragSpeed = 0.25f;
constexpr uint32 kPrimaryButton = 1;
constexpr uint32 kSecondaryButton = 2;

} // namespace

void SongEditor::MovePlayheadTo(int32 tick, bool live) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    SetPlayhead(tick, false, true);
    if (context != nullptr && context->playheadSink)
        context->playheadSink(tick, live);
    // A settled position also moves a running playback there; the window's handler owns the player.
    if (UIWindow* window = Window(); window != nullptr && !live) {
        CxMessage locate(kLocatePlayback);
        locate.AddInt32("position", tick);
        window->PostMessage(&locate);
    }
}

void SongEditor::LiveInputSwitched() {
    if (UIWindow* window = Window())
        window->PostWhat(kLiveInputSwitched);
}

SongEditor::RegionDrag SongEditor::StartRegionDrag(int32 tick, uint32 modifiers, int32* start, int32* end,
                                                   bool* enabled) const {
    const int32 tolerance = 2048 / std::max(1, pixelsPerBeat);
    if (*start >= *end) {
        if (!(*enabled && *start != *end)) {
            *start = *end = tick;
            *enabled = true;
        }
        return RegionDrag::kNew;
    }
    if (*enabled) {
        if (std::abs(tick - *start) < tolerance) {
            *start = tick;
            return RegionDrag::kStart;
        }
        if (std::abs(tick - *end) < tolerance) {
            *end = tick;
            return RegionDrag::kEnd;
        }
        if (tick >= *start + tolerance && tick <= *end - tolerance)
            return RegionDrag::kMove;
        if ((modifiers & kShift) != 0) {
            if (tick >= *start) {
                *end = tick;
                return RegionDrag::kEnd;
            }
            *start = tick;
            return RegionDrag::kStart;
        }
    }
    *start = *end = tick;
    *enabled = true;
    return RegionDrag::kNew;
}

SongEditor::RegionDrag SongEditor::StepRegionDrag(RegionDrag state, int32 pressTick, int32 tick,
                                                  int32 moveStart, int32 moveEnd, int32* start, int32* end) {
    switch (state) {
    case RegionDrag::kNew:
        if (tick > pressTick) {
            *end = tick;
            return RegionDrag::kEnd;
        }
        if (tick < pressTick) {
            *start = tick;
            return RegionDrag::kStart;
        }
        return state;
    case RegionDrag::kStart:
        if (tick > *end) {
            *end = tick;
            return RegionDrag::kEnd;
        }
        *start = tick;
        return state;
    case RegionDrag::kEnd:
        if (tick >= *start) {
            *end = tick;
            return state;
        }
        *start = tick;
        return RegionDrag::kStart;
    case RegionDrag::kMove:
        *start = tick + moveStart;
        *end = tick + moveEnd;
        return state;
    }
    return state;
}

bool SongEditor::AutoScrollAt(float x, bool laneInset) {
    // Near either end of the timeline the view follows the pointer by half the distance.
    const CxRect frame = Frame();
    const float left =
        frame.left + float(kTimelineInset + headerWidth) + (laneInset ? timelineOffsetX : 0.0f);
    const CxPoint offset = ScrollOffset();
    float next = offset.x;
    if (x < left)
        next = std::max(0.0f, offset.x - std::floor((left - x) / 2));
    else if (x >= frame.right - kAutoScrollZone)
        next = offset.x + std::floor((x + kAutoScrollZone - frame.right) / 2);
    if (next == offset.x)
        return false;
    float scaleX = 1.0f, scaleY = 1.0f;
    const CxRect data = DataRect(&scaleX, &scaleY);
    ScrollTo(CxPoint(next, offset.y));
    SetDataRect(data, scaleX, scaleY);
    Invalidate(0);
    return ScrollOffset().x != offset.x;
}

void SongEditor::RulerPress(const SongEditorRow& row, CxPoint point, uint32 modifiers) {
    UIWindow* window = Window();
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (window == nullptr || (modifiers & kCtrl) != 0)
        return;
    if ((modifiers & kAlt) != 0) {
        DragScroll();
        return;
    }
    const int32 end = row.startTick + row.lengthTicks;
    auto clamped = [&](int32 tick) { return std::clamp(tick, row.startTick, end); };
    const CxRect rect = RowWindowRect(row);
    const int32 snapped = TickAtX(row, point.x, true);
    const int32 raw = TickAtX(row, point.x, false);
    // From 8 pixels before to 10 after the ruler's end the press drags the composition's end.
    const int32 zoom = std::max(1, pixelsPerBeat);
    if (raw > end - 2048 / zoom && raw < end + 2560 / zoom) {
        DragTimelineEnd(row);
        return;
    }
    if (point.y >= rect.top + float(row.height / 2)) {
        const int32 near = 3072 / std::max(1, pixelsPerBeat);
        if (std::abs(raw - Playhead()) >= near) {
            MovePlayheadTo(clamped(snapped), false);
            // Held still after the jump, the press zooms as the structure row's does.
            if (WaitLongPress(point))
                DragRowSize(row, true, false);
            return;
        }
        // Dragged: unsnapped while held, settled where it is let go.
        int32 tick = clamped(raw);
        // The view must not scroll under the pointer while the playhead is held.
        followPlayhead = false;
        MovePlayheadTo(tick, true);
        window->AddTracking(1);
        while (true) {
            CxPoint now;
            if (!StillPressed(window, &now))
                break;
            AutoScrollAt(now.x, true);
            const int32 next = clamped(TickAtX(row, now.x, false));
            if (next != tick) {
                tick = next;
                MovePlayheadTo(tick, true);
            }
            window->PumpPendingMessages();
            UIWindow::SnoozeTracking(kRulerPoll);
        }
        window->AddTracking(-1);
        MovePlayheadTo(tick, false);
        followPlayhead = true;
        return;
    }
    if (context == nullptr)
        return;
    // The region is the window's to paint (and the looper's to set for the part shown): it is read and
    // written here on the mouse worker under the view lock.
    int32 start = 0, stop = 0;
    bool enabled = false;
    {
        const UIViewLock views(window);
        start = context->regionStart;
        stop = context->regionEnd;
        enabled = context->regionEnabled;
    }
    RegionDrag state = StartRegionDrag(snapped, modifiers, &start, &stop, &enabled);
    const int32 moveStart = start - snapped, moveEnd = stop - snapped;
    auto apply = [&](bool released) {
        {
            const UIViewLock views(window);
            context->regionStart = start;
            context->regionEnd = stop;
            context->regionEnabled = enabled;
        }
        // The chord sections under the region are the ones selected; the master track shows them so.
        {
            SongEditHold hold(window, song);
            if (hold.Held() && song->GetRoot() != nullptr) {
                song->GetRoot()->ClearSelection();
                if (start < stop)
                    song->GetRoot()->SelectRange(start, stop);
            }
        }
        // A loop over the region follows it while it is drawn, not only from the next start.
        if (context->regionDragged)
            context->regionDragged(start, stop, released);
        Invalidate(0);
    };
    apply(false);
    if (state != RegionDrag::kNew)
        window->SetCursor(NativeCursor::kResizeHorizontal);
    window->AddTracking(1);
    float lastX = point.x;
    while (true) {
        CxPoint now;
        if (!StillPressed(window, &now))
            break;
        if (now.x != lastX) {
            lastX = now.x;
            AutoScrollAt(now.x, false);
            state = StepRegionDrag(state, snapped, clamped(TickAtX(row, now.x, true)), moveStart, moveEnd,
                                   &start, &stop);
            apply(false);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kRulerPoll);
    }
    window->AddTracking(-1);
    window->SetCursor(NativeCursor::kArrow);
    start = std::max(0, start);
    stop = std::max(0, stop);
    enabled = start < stop;
    apply(true);
    if (context->regionChanged)
        context->regionChanged();
}

void SongEditor::OpenTimelinePage(CxPoint point) {
    UIWindow* window = Window();
    Context* timeline = Context::Find("Timeline");
    if (window == nullptr || timeline == nullptr)
        return;
    // The menu opens under the ruler at the pointer's x, as the part and line menu does under its row.
    float y = point.y;
    if (const SongEditorRow* ruler = FindRow(kRulerRow))
        y = std::max(Frame().top, RowWindowRect(*ruler).bottom);
    CxMessage open(FourCC("open"));
    open.AddPoint("pos", CxPoint(point.x, y));
    open.AddPointer("window", window);
    timeline->PostMessage(&open, true, 0);
}

void SongEditor::DragScroll() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    CxPoint press;
    uint32 buttons = 0;
    window->GetMouse(&press, &buttons);
    window->SetCursor(NativeCursor::kResizeHorizontal);
    window->AddTracking(1);
    // The speed grows with the distance from the press.
    while (true) {
        CxPoint now;
        if (!StillPressed(window, &now))
            break;
        const float dx = (now.x - press.x) * kScrollDragSpeed;
        if (dx != 0.0f) {
            const CxPoint offset = ScrollOffset();
            const float most = std::max(0.0f, float(contentWidth) - Frame().Width());
            const float next = std::clamp(offset.x + dx, 0.0f, most);
            if (next != offset.x) {
                ScrollTo(CxPoint(next, offset.y));
                Relayout();
                Invalidate(0);
            }
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kRulerPoll);
    }
    window->AddTracking(-1);
    window->SetCursor(NativeCursor::kArrow);
    Invalidate(0);
}

void SongEditor::StructurePress(const SongEditorRow& row, CxPoint point, uint32 buttons, int32 clicks,
                                uint32 modifiers) {
    UIWindow* window = Window();
    auto* context = EditorContext();
    if (window == nullptr || song == nullptr)
        return;
    const int32 tick = TickAtX(row, point.x, false);
    SongFragment* line = nullptr;
    {
        UIViewLock views(window);
        line = song->FragmentAt(tick, SongFragment::kLineLevel);
    }
    Context* app = context != nullptr ? context->Parent() : nullptr;
    Context* structure = app != nullptr ? app->FindByName("Structure") : Context::Find("Structure");
    if ((buttons & kSecondaryButton) != 0) {
        // The part and line menu, under the row.
        if (structure == nullptr)
            return;
        CxMessage open(FourCC("open"));
        open.AddPoint("pos", CxPoint(point.x, RowWindowRect(row).bottom));
        open.AddPointer("window", window);
        open.AddPointer("object", line);
        structure->PostMessage(&open, true, 0);
        return;
    }
    if ((buttons & kPrimaryButton) == 0)
        return;
    if ((modifiers & (kCtrl | kAlt)) != 0) {
        DragRowSize(row, true, false);
        return;
    }
    if (clicks != 2) {
        // Held still, the press zooms as the ruler's does.
        if (WaitLongPress(point))
            DragRowSize(row, true, false);
        return;
    }
    // A double click makes the line the timeline region and shows it alone; again, the whole song.
    if (context == nullptr)
        return;
    SongFragment* shown = nullptr;
    {
        UIViewLock views(window);
        context->regionEnabled = true;
        if (line == nullptr)
            return;
        context->regionStart = line->position;
        context->regionEnd = line->position + line->length;
        shown = context->activeFragment;
    }
    {
        SongEditHold hold(window, song);
        if (hold.Held() && song->GetRoot() != nullptr) {
            song->GetRoot()->ClearSelection();
            song->GetRoot()->SelectRange(line->position, line->position + line->length);
        }
    }
    if (context->regionChanged)
        context->regionChanged();
    Invalidate(0);
    SongFragment* view = line;
    const CxPoint offset = ScrollOffset();
    CxPoint scrollTo(0, offset.y);
    if (shown == line) {
        view = song->GetRoot();
        scrollTo = savedScroll;
    } else {
        savedScroll = offset;
    }
    if (structure != nullptr) {
        structure->RaiseEvent("ActiveViewChanged", nullptr, view, 0, nullptr, false);
    } else {
        // Without the structure page the editor's context takes the change as it would from there.
        {
            UIViewLock views(window);
            context->activeFragment = view == song->GetRoot() ? nullptr : view;
        }
        FollowChange(kFollowActiveView);
    }
    // The looper sets the data rectangle the scroll is clamped to under the view lock.
    UIViewLock views(window);
    ScrollTo(scrollTo);
    Invalidate(0);
}
