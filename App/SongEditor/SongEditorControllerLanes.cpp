// Presses on the controller and envelope lanes: points found, dragged, created and removed (Ctrl drags a
// controller point in time too, Ctrl paints an envelope); in the other edit modes the drawing tools, and
// with Shift or Alt the range selection, which the scale and offset drags then act on. Each press polls the
// pointer until the button is let go, edits the points under the window's view lock and ends with one
// history step.

#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// The poll constants are sleeps in microseconds: a point drag wakes every 40 ms, envelope painting
// every 20 ms and the tools every 10 ms.
constexpr int64 kPointPoll = 40000;
constexpr int64 kPaintPoll = 20000;
constexpr int64 kToolPoll = 10000;
// Compared with a squared distance in pixels, so 25 means a reach of 5 pixels around a point.
constexpr float kReach = 25.0f;
constexpr int32 kWholeTrack = 0x7FFFFF;
constexpr int32 kWholeLane = 0x7FFF0000;
constexpr uint32 kLabelColor = 0xFF888888u;
constexpr uint32 kPreviewColor = 0xFFFF9600u;
// Caps the freehand preview alone: a longer stroke goes on editing the lane, but its preview line
// stops growing.
constexpr size_t kMaxPreviewPoints = 2048;

// The text of a tool's history step by edit mode.
const char* ToolStep(int32 mode) {
    // Modes come in pairs that share one text, since the two differ only in how they write the
    // values. Null for other modes makes EndLanePress finish without a history step.
    switch (mode) {
    case 1:
    case 2:
        return "Controller edited (Freehand)";
    case 3:
    case 4:
        return "Controller edited (Line Tool)";
    case 5:
    case 6:
        return "Controller edited (Exponential Tool)";
    case 7:
    case 8:
        return "Controller edited (Curve Tool)";
    case 9:
        return "Controller edited (Scale Selection)";
    case 10:
        return "Controller edited (Offset Selection)";
    default:
        return nullptr;
    }
}

// One pass of the tools' loops: the window's messages pumped, a 10 ms sleep, the pointer; false once no
// button is down.
bool NextToolPoll(UIWindow* window, CxPoint* now, uint32* buttons) {
    // The pointer is read after the sleep, so the caller works with the newest position. The pass
    // that sees the button up ends the loop without applying its position, so the last edit is
    // that of the pass before.
    window->PumpPendingMessages();
    UIWindow::SnoozeTracking(kToolPoll);
    window->GetMouse(now, buttons);
    return *buttons != 0;
}

// One matching bit is enough: asked for kShift | kAlt, it is true with either key down.
bool Held(uint32 modifiers, uint32 bits) {
    return (modifiers & bits) != 0;
}

} // namespace

// Window to view coordinates. The scroll is rounded to whole pixels with an exact half going down:
// 10.5 gives floor(10.999) = 10, while 10.6 gives 11. LaneWindowPoint must round the same way, or
// a point converted there and back would shift by a pixel.
CxPoint SongEditor::LaneViewPoint(CxPoint windowPoint) const {
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    return CxPoint(windowPoint.x - frame.left + std::floor(scroll.x + 0.499f),
                   windowPoint.y - frame.top + std::floor(scroll.y + 0.499f));
}

CxPoint SongEditor::LaneWindowPoint(CxPoint viewPoint) const {
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    return CxPoint(viewPoint.x + frame.left - std::floor(scroll.x + 0.499f),
                   viewPoint.y + frame.top - std::floor(scroll.y + 0.499f));
}

// Text longer than the overlay's buffer is cut off, still terminated. The callers hold the edit
// lock, as the overlay is shared state of the editor.
void SongEditor::SetLaneLabel(const char* text, CxPoint at) {
    std::snprintf(overlayText, sizeof overlayText, "%s", text);
    overlayTextPosition = at;
}

// Takes the window's view lock first and the song's second; UnlockForEdit releases them in the
// opposite order. On false nothing is held, so the caller must not unlock. The song pointer has to
// stay the same between the pair, because both test it to decide whether there is a song lock to
// handle.
bool SongEditor::LockForEdit(UIWindow* window) {
    if (!window->LockViews())
        return false;
    if (song != nullptr && !song->GetLock().LockIfPermitted()) {
        // The view lock was already taken, so it has to be given back before reporting failure.
        window->UnlockViews();
        return false;
    }
    return true;
}

void SongEditor::UnlockForEdit(UIWindow* window) {
    if (song != nullptr)
        song->GetLock().Unlock();
    window->UnlockViews();
}

// Common end of a press: removes preview and label, redraws, then records the history step. A null
// step tidies up without recording. The step is recorded after this function's own lock is
// released, so callers unlock before they get here.
void SongEditor::EndLanePress(const char* step) {
    if (UIWindow* window = Window(); window != nullptr && LockForEdit(window)) {
        overlayFlags = 0;
        overlayPointCount = 0;
        overlayText[0] = 0;
        UnlockForEdit(window);
    }
    Invalidate(0);
    if (step != nullptr) {
        if (auto* context = EditorContext())
            context->RecordStep(step);
    }
}

// Must follow each change to an envelope's points: it marks the envelope as edited by hand and
// makes the track renew itself over its whole length. It is called with the edit lock held, and
// the graph refresh takes that lock once more, so the lock has to nest.
void SongEditor::EnvelopeEdited(const LaneGeometry& lane) {
    lane.controller->definitions[size_t(lane.parameterIndex)].flags |= LaneGeometry::kEditedByHand;
    if (lane.track != nullptr) {
        lane.track->InvalidateRange(0, kWholeTrack, true);
        lane.track->Update();
    }
    // The inspector's graph of the envelope follows the lane.
    RefreshEnvelopeGraphs(*lane.controller);
}

void SongEditor::RefreshEnvelopeGraphs(const GeneratorDescriptor& variation) {
    UIWindow* window = Window();
    if (window == nullptr || !LockForEdit(window))
        return;
    UIView* root = window->RootView();
    for (int32 i = 0; i < variation.parameterCount; ++i) {
        // The definition's extra field carries the address of the control that shows this
        // parameter, or zero when there is none.
        auto* control = reinterpret_cast<UIView*>(uintptr_t(variation.definitions[size_t(i)].extra));
        // The pointer may outlive its control: it is only compared until found in the window.
        if (control != nullptr &&
            ((root != nullptr && root->IsInSubtree(control)) || window->IsInLayerTree(control)))
            control->Invalidate(0);
    }
    UnlockForEdit(window);
}

void SongEditor::VariationContentsChanged(Track* track, const GeneratorDescriptor& variation) {
    if (auto* context = EditorContext())
        context->RaiseEvent("TrackContentsChanged", nullptr, track, 0, nullptr, false);
    RefreshEnvelopeGraphs(variation);
    Invalidate(0);
}

// On a velocity lane the points stand for note velocities, so an edit has to be carried back to
// the track's notes for the ticks from..to. Other lanes are left alone, and so is a negative
// start, which the tools use for "nothing touched".
void SongEditor::WriteBackVelocities(const LaneGeometry& lane, int32 from, int32 to) {
    if (!lane.velocityLane || lane.track == nullptr || from < 0)
        return;
    lane.track->ApplyVelocityLane(from, to);
    Relayout();
}

void SongEditor::ControllerLaneMouseDown(const SongEditorRow& row, CxPoint point, int32 clicks,
                                         uint32 modifiers) {
    // Routes the press in order: Ctrl on an envelope paints; on a controller lane an edit mode,
    // Shift or Alt hands over to the tools; what remains picks, creates, removes or drags one
    // point. Ctrl on a controller lane in mode 0 therefore gets as far as DragLanePoint, where it
    // frees the point's tick.
    LaneGeometry lane;
    UIWindow* window = Window();
    if (window == nullptr || !lane.From(row, pixelsPerBeat) || lane.displayOnly)
        return;
    const bool ctrl = Held(modifiers, kCtrl);
    if (!lane.controllerLane && ctrl) {
        // The whole stroke is one undo step, as every other edit of the lane.
        if (PaintEnvelope(lane, point))
            EndLanePress("Controller edited");
        return;
    }
    if (lane.controllerLane && (controllerEditMode != 0 || Held(modifiers, kShift | kAlt))) {
        ControllerToolMouseDown(lane, point, modifiers);
        return;
    }
    const CxPoint press = LaneViewPoint(point);
    if (!LockForEdit(window))
        return;
    float distance = 0;
    int32 index = lane.NearestPoint(press.x, press.y, &distance);
    int32 snapped = 0;
    if (lane.controllerLane) {
        // A grid tick nearer than the nearest point takes the press: the point there, or a new one.
        snapped = SnapTimeRound(lane.TickAt(press.x), controllerSnap);
        // Both sides are squared pixels. With the snapped tick 3 pixels away (9) and the nearest
        // point at 16, the tick wins and the lookup is repeated at exactly that tick. Lanes with
        // fixed events skip this, since no point can be added to them at a free tick.
        const float dx = lane.XOfTick(snapped) - press.x;
        if (index >= 0 && distance > dx * dx && !lane.FixedEvents()) {
            index = lane.lane->FindPoint(snapped);
            // A point found on the tick has to pass the reach test below, even when the press was
            // more than 5 pixels away; if none was found, the negative index leads to a new point.
            distance = 0;
        }
    }
    overlayFlags = 2;
    overlayTextColor = kLabelColor;
    overlayText[0] = 0;
    if (clicks == 2) {
        // Index 0 is excluded: the first point can't be removed, just as a drag can't move it in
        // time.
        if (index > 0) {
            if (lane.controllerLane) {
                lane.lane->RemovePoint(index);
            } else {
                lane.controller->RemovePoint(lane.parameterIndex, index);
                EnvelopeEdited(lane);
            }
        }
        UnlockForEdit(window);
        EndLanePress("Controller edited");
        return;
    }
    bool created = false;
    // Nothing within reach: a new point is made at the press, on the grid tick for a controller
    // and at the exact tick for an envelope. With fixed events the index stays -1 and no drag
    // follows.
    if (index < 0 || distance > kReach) {
        index = -1;
        if (lane.controllerLane && !lane.FixedEvents()) {
            index = lane.lane->AddPoint(snapped, lane.ValueAt(press.y), nullptr, 0);
            created = true;
        } else if (!lane.controllerLane && !lane.FixedEvents()) {
            index =
                lane.controller->SetValueAt(lane.parameterIndex, lane.TickAt(press.x), lane.ValueAt(press.y));
            EnvelopeEdited(lane);
            created = true;
        }
    }
    // Released before the drag, which locks anew for each change, so the lock isn't held while the
    // loop sleeps.
    UnlockForEdit(window);
    Invalidate(0);
    if (index >= 0)
        index = DragLanePoint(lane, index, created, ctrl, point);
    // Velocities are written back once, after the drag, for the tick where the point ended up. An
    // index of -1 from the drag means the point is gone and there is no tick to write.
    if (index >= 0 && lane.controllerLane && LockForEdit(window)) {
        int32 tick = 0;
        lane.PointAt(index, &tick, nullptr);
        WriteBackVelocities(lane, tick, tick);
        UnlockForEdit(window);
    }
    EndLanePress("Controller edited");
}

// Follows the pointer with one point until the button is up. Returns the point's index, or -1 if
// the lane now has too few points for it. The last position is stored only under the lock, so a
// move that met a taken lock is tried again on the next pass.
int32 SongEditor::DragLanePoint(const LaneGeometry& lane, int32 index, bool created, bool ctrl,
                                CxPoint press) {
    UIWindow* window = Window();
    CxPoint last = press;
    uint32 buttons = 1;
    // Dragging an existing controller point takes the press height at once; a new point waits for a move.
    bool pending = !created && lane.controllerLane;
    int32 hint = index;
    while (window->IsValid()) {
        CxPoint now;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        if ((now.x != last.x || now.y != last.y || pending) && LockForEdit(window)) {
            // A rebuild during the drag may have made the lane's points anew.
            if (index >= lane.CountPoints()) {
                UnlockForEdit(window);
                return -1;
            }
            pending = false;
            last = now;
            CxPoint at = LaneViewPoint(now);
            lane.Clamp(&at.x, &at.y, 0);
            int32 tick = lane.TickAt(at.x);
            if (created && lane.controllerLane)
                tick = SnapTimeRound(tick, controllerSnap);
            const float value = lane.ValueAt(at.y);
            // The tick is held between the neighbours' ticks, so the points stay in order and the
            // index keeps naming the same point. With neighbours at 480 and 960, a pointer at 1000
            // gives 960. This comes after snapping, so a neighbour's tick wins over the grid.
            int32 before = 0, after = 0;
            if (index > 0 && lane.PointAt(index - 1, &before, nullptr))
                tick = std::max(tick, before);
            if (lane.PointAt(index + 1, &after, nullptr))
                tick = std::min(tick, after);
            const CxPoint cursor = LaneWindowPoint(at);
            char text[64];
            if (lane.controllerLane) {
                ValuePoint& point = lane.lane->points.Points()[index];
                // Without Ctrl only the height follows the pointer. The first point keeps its tick
                // in either case.
                if (ctrl && index > 0)
                    point.tick = tick;
                // Where several points may share a tick, the tick alone doesn't name the point;
                // the returned hint goes into the next pass so that the drag can stay with the
                // same one.
                if ((lane.flags & LaneGeometry::kSharedTicks) != 0)
                    hint = lane.lane->SetValueAtTick(point.tick, value, hint);
                else
                    point.value = value;
                // Converting a negative float to an unsigned integer is undefined, hence the floor
                // of 0. The fraction is cut, so 99.9 reads 99.
                std::snprintf(text, sizeof text, "%u", uint32(std::max(0.0f, value)));
                SetLaneLabel(text, CxPoint(cursor.x - 8, cursor.y - 12));
            } else {
                ValuePoint& point = lane.controller->slots[size_t(lane.parameterIndex)].Points()[index];
                if (index > 0)
                    point.tick = tick;
                point.value = value;
                EnvelopeEdited(lane);
                std::snprintf(text, sizeof text, "%.3f", double(value));
                SetLaneLabel(text, CxPoint(cursor.x - 8, cursor.y - 14));
            }
            UnlockForEdit(window);
            Invalidate(0);
        }
        UIWindow::SnoozeTracking(kPointPoll);
    }
    return index;
}

// Envelope painting without Ctrl and with the value shown. The window is tested here because
// PaintEnvelope uses it unchecked.
void SongEditor::DrawVariationLane(const SongEditorRow& row, CxPoint press) {
    LaneGeometry lane;
    if (Window() == nullptr || row.kind != kEnvelopeLaneRow || !lane.From(row, pixelsPerBeat) ||
        lane.controllerLane || lane.displayOnly)
        return;
    if (PaintEnvelope(lane, press, true))
        EndLanePress("Controller edited");
}

// Paints points along the pointer's path until the button is up. False means the lock wasn't
// available at the press and nothing was written, so the caller records no step.
bool SongEditor::PaintEnvelope(const LaneGeometry& lane, CxPoint point, bool showValue) {
    UIWindow* window = Window();
    const int32 snap = std::max(1, PianoRollSettings::Get().phraseEditorSnap);
    const int32 slot = lane.parameterIndex;
    CxPoint at = LaneViewPoint(point);
    if (!LockForEdit(window))
        return false;
    // The value written last, beside the pointer.
    const auto label = [&](float value, CxPoint where) {
        if (!showValue)
            return;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", double(value));
        const CxPoint cursor = LaneWindowPoint(where);
        overlayFlags |= 2;
        overlayTextColor = kLabelColor;
        SetLaneLabel(text, CxPoint(cursor.x - 8, cursor.y - 12));
    };
    // The first point goes to the exact tick pressed, while the stroke continues from the snapped
    // one.
    const int32 t0 = lane.TickAt(at.x);
    lane.controller->SetValueAt(slot, t0, lane.ValueAt(at.y));
    label(lane.ValueAt(at.y), at);
    EnvelopeEdited(lane);
    UnlockForEdit(window);
    Invalidate(0);
    int32 lastTick = SnapTimeRound(t0, snap);
    int32 runStart = t0;
    bool right = true;
    CxPoint last = point;
    uint32 buttons = 1;
    while (window->IsValid()) {
        CxPoint now;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        if ((now.x != last.x || now.y != last.y) && LockForEdit(window)) {
            last = now;
            at = LaneViewPoint(now);
            lane.Clamp(&at.x, &at.y, 0);
            const int32 t = SnapTimeRound(lane.TickAt(at.x), snap);
            const float v = lane.ValueAt(at.y);
            // Each stroke leaves one point per snap step and clears what lay between.
            if (t > lastTick) {
                if (!right)
                    runStart = lastTick;
                lane.controller->SetValueAt(slot, t, v);
                // The start of the run protects the pressed point. With a snap of 120, a press at
                // 250 and a last tick of 240, moving to 360 clears from 250, not 240; otherwise
                // the point at 250 would be cleared as well. A move within the same step changes
                // nothing.
                lane.controller->RemovePointsBetween(slot, std::max(lastTick, runStart), t);
                label(v, at);
                EnvelopeEdited(lane);
                lastTick = t;
                right = true;
            } else if (t < lastTick - snap) {
                if (right)
                    runStart = lastTick;
                lane.controller->SetValueAt(slot, t + snap, v);
                lane.controller->RemovePointsBetween(slot, t + snap, std::min(lastTick, runStart));
                label(v, at);
                EnvelopeEdited(lane);
                lastTick = t + snap;
                right = false;
            }
            UnlockForEdit(window);
            Invalidate(0);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kPaintPoll);
    }
    return true;
}

void SongEditor::ControllerToolMouseDown(const LaneGeometry& lane, CxPoint, uint32 modifiers) {
    UIWindow* window = Window();
    if (window == nullptr || lane.lane == nullptr)
        return;
    CxPoint start;
    uint32 buttons = 0;
    // The tools start from the pointer and buttons as they are now. If the button is already up,
    // their loops don't run at all.
    window->GetMouse(&start, &buttons);
    if (Held(modifiers, kShift | kAlt)) {
        SelectControllerRange(lane, start, buttons, Held(modifiers, kAlt));
        return;
    }
    const int32 mode = controllerEditMode;
    if (!LockForEdit(window))
        return;
    // The notes may have new velocities now: what the Note inspector showed of them is gone.
    const auto end = [this](const char* step) {
        if (auto* context = EditorContext();
            context != nullptr && editMode != 0 && context->clearNoteInspector)
            context->clearNoteInspector();
        EndLanePress(step);
    };
    overlayFlags = 3;
    overlayLineColor = kPreviewColor;
    overlayTextColor = kLabelColor;
    overlayText[0] = 0;
    overlayPoints.assign(1, start);
    overlayPointCount = 1;
    // The drawing tools drop the range selection; modes 9 and 10 keep it because they work on it.
    if (mode >= 1 && mode <= 8)
        controllerSelection.lane = nullptr;
    UnlockForEdit(window);
    if (mode == 9 || mode == 10) {
        ScaleOrOffsetSelection(lane, start, buttons, mode == 10);
        end(ToolStep(mode));
        return;
    }
    if (mode < 1 || mode > 8) {
        end(nullptr);
        return;
    }
    // Even modes draw a line of points at the controller's snap, odd modes pass the same ends to
    // RampValues, which gets no snap. So modes 3 and 4 are both the line tool and differ only
    // here.
    const bool replace = mode % 2 == 0;
    auto segment = [&](int32 t1, float v1, int32 t2, float v2) {
        if (replace)
            lane.lane->DrawLine(t1, v1, t2, v2, controllerSnap);
        else
            lane.lane->RampValues(t1, v1, t2, v2);
    };
    const CxPoint startView = LaneViewPoint(start);
    const int32 lineTick = std::max(0, lane.TickAt(startView.x));
    const float lineValue = lane.ValueAt(startView.y);
    // Span of ticks touched by the whole press, -1 until the first edit. Strokes 480 to 240 and
    // then 240 to 960 give 240..960. The lower end is held at 0, so a negative low can only mean
    // that nothing was drawn.
    int32 low = -1;
    int32 high = -1;
    auto extend = [&](int32 a, int32 b) {
        const int32 lo = std::max(0, std::min(a, b));
        const int32 hi = std::max(a, b);
        low = low < 0 ? lo : std::min(low, lo);
        high = std::max(high, hi);
    };
    CxPoint previous = start;
    int32 direction = 0;
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        if (!NextToolPoll(window, &now, &buttons))
            break;
        if ((now.x == previous.x && now.y == previous.y) || !LockForEdit(window))
            continue;
        CxPoint at = LaneViewPoint(now);
        lane.Clamp(&at.x, &at.y, 1);
        // Converted back after clamping, so that preview, label and the start of the next freehand
        // segment lie inside the lane.
        now = LaneWindowPoint(at);
        const int32 tc = lane.TickAt(at.x);
        const float vc = lane.ValueAt(at.y);
        float shown = vc;
        if (mode <= 2) {
            // A stroke that turns back starts its preview again where it turned.
            if ((direction == 1 && now.x < previous.x) || (direction == -1 && now.x > previous.x)) {
                overlayPoints.assign(1, previous);
                overlayPointCount = 1;
            }
            if (overlayPoints.size() < kMaxPreviewPoints) {
                overlayPoints.push_back(now);
                overlayPointCount = int32(overlayPoints.size());
            }
            if (now.x != previous.x)
                direction = now.x < previous.x ? -1 : 1;
            // Freehand joins the last position to this one, so a fast pointer leaves no gaps
            // between passes.
            const CxPoint before = LaneViewPoint(previous);
            const int32 tp = lane.TickAt(before.x);
            const float vp = lane.ValueAt(before.y);
            segment(tp, vp, tc, vc);
            extend(tp, tc);
        } else if (mode <= 4) {
            overlayPoints.assign({start, now});
            overlayPointCount = 2;
            // The line is written from the press again on each pass. The span keeps its widest
            // reach, so ticks written by an earlier, longer line are written back too.
            segment(lineTick, lineValue, tc, vc);
            extend(lineTick, tc);
        } else {
            const bool exponential = mode <= 6;
            overlayPoints.resize(128);
            for (int32 i = 0; i < 128; ++i) {
                const float px = std::floor(start.x + (now.x - start.x) * 0.0078125f * float(i));
                float py = 0;
                if (exponential) {
                    // The exponent runs from -4 to almost 2, and 3.9375 is 4 - 1/16, the growth
                    // over that range. The curve starts at about 1.6% of the height, has 12.7% at
                    // the middle (i = 64) and ends near 98%.
                    py = std::exp2(0.046875f * float(i) - 4.0f) * (now.y - start.y) / 3.9375f + start.y;
                } else {
                    // Half a sine wave from a quarter turn on: at i = 0 the sine is 1 and gives
                    // the start height, at i = 64 it is 0 and gives the middle, and towards 127 it
                    // nears -1 and the pointer's height.
                    const double angle = 0.0078125 * double(i) * std::numbers::pi + std::numbers::pi / 2;
                    py = (start.y + now.y) * 0.5f - std::sin(float(angle)) * (now.y - start.y) * 0.5f;
                }
                overlayPoints[size_t(i)] = CxPoint(px, py);
            }
            overlayPointCount = 128;
            int32 tickBefore = 0;
            float valueBefore = 0;
            for (int32 i = 0; i < 128; ++i) {
                // The edit is taken from the preview points themselves, so the lane gets the shape
                // that is drawn. The first sample has no predecessor and only opens the span.
                const CxPoint p = LaneViewPoint(overlayPoints[size_t(i)]);
                const int32 t = lane.TickAt(p.x);
                const float v = lane.ValueAt(p.y);
                if (i > 0)
                    segment(tickBefore, valueBefore, t, v);
                else
                    extend(t, t);
                tickBefore = t;
                valueBefore = v;
                shown = v;
            }
            extend(tickBefore, tickBefore);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%u", uint32(std::max(0.0f, shown)));
        SetLaneLabel(text, CxPoint(now.x - 8, now.y - 12));
        UnlockForEdit(window);
        Invalidate(0);
        previous = now;
    }
    // Notes get their velocities once per press, over the whole span touched.
    if (low >= 0 && LockForEdit(window)) {
        WriteBackVelocities(lane, low, high);
        UnlockForEdit(window);
    }
    end(ToolStep(mode));
}

// Sets the selection's four ticks and its value band from one drag. No point changes here, so no
// history step is recorded.
void SongEditor::SelectControllerRange(const LaneGeometry& lane, CxPoint start, uint32 buttons, bool alt) {
    UIWindow* window = Window();
    const CxPoint startView = LaneViewPoint(start);
    const int32 t0 = lane.TickAt(startView.x);
    if (!LockForEdit(window))
        return;
    ControllerSelection& s = controllerSelection;
    s.lane = lane.lane;
    s.start = s.fadeInEnd = s.fadeOutStart = s.end = t0;
    s.low = lane.minimum;
    s.high = lane.maximum;
    // With Alt the band runs from the press height to the pointer's; with Shift alone it covers
    // the lane's full range of values.
    if (alt)
        s.low = s.high = lane.ValueAt(startView.y);
    UnlockForEdit(window);
    // Letting the key go ends the fade-in, pressing it again starts the fade-out.
    bool released = false;
    bool repressed = false;
    bool before = true;
    CxPoint previous = start;
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        if (!NextToolPoll(window, &now, &buttons))
            break;
        if ((now.x == previous.x && now.y == previous.y) || !LockForEdit(window))
            continue;
        previous = now;
        CxPoint at = LaneViewPoint(now);
        lane.Clamp(&at.x, &at.y, 1);
        const int32 t = lane.TickAt(at.x);
        s.end = t;
        if (alt)
            s.high = lane.ValueAt(at.y);
        // The key is looked at only on passes where the pointer moved. Pressed at 0, let go at
        // 480, pressed again at 1440 and ended at 1920, the drag gives the ticks 0, 480, 1440,
        // 1920. If the key stays down throughout, the fade-in ends at the start and the fade-out
        // starts at the end, so there are no fades.
        const bool held = (GetModifierKeys() & (kModifierShift | kModifierAlt)) != 0;
        if (held && before) {
            if (!repressed)
                s.fadeOutStart = t;
        } else if (held) {
            s.fadeOutStart = t;
            repressed = true;
        } else if (before) {
            if (!released)
                s.fadeInEnd = t;
            released = true;
        } else {
            // With the key up, the fade-out start moves along with the end, so there is no
            // fade-out unless the key is pressed again.
            s.fadeOutStart = t;
        }
        before = held;
        UnlockForEdit(window);
        Invalidate(0);
    }
    if (LockForEdit(window)) {
        // A drag to the left or downwards leaves the ends reversed until here.
        s.PutInOrder();
        UnlockForEdit(window);
    }
    Invalidate(0);
}

void SongEditor::ScaleOrOffsetSelection(const LaneGeometry& lane, CxPoint start, uint32 buttons,
                                        bool offset) {
    UIWindow* window = Window();
    MidiControllerLane* target = lane.lane;
    // A copy, so the bounds stay the same for the whole drag. Without a selection the four ticks
    // are -1, and the final clamp covers the whole lane.
    const ControllerSelection s = controllerSelection;
    const bool selected = s.lane != nullptr;
    const int32 a = selected ? s.start : -1;
    const int32 b = selected ? s.fadeInEnd : -1;
    const int32 c = selected ? s.fadeOutStart : -1;
    const int32 d = selected ? s.end : -1;
    const float base = std::min(s.low, s.high);
    IndexList list;
    const bool listed = selected && !s.AllValues();
    if (listed && LockForEdit(window)) {
        // The points in the value band are picked once, before values change: picking them again
        // during the drag would lose points that had left the band and catch others that had
        // entered it.
        target->SelectPoints(list, a, d, base, std::max(s.low, s.high));
        UnlockForEdit(window);
    }
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeVertical);
    const float bottom = LaneWindowPoint(CxPoint(0, lane.Bottom())).y;
    const float y0 = start.y;
    // One pixel is 1/128 of the lane's range. On a lane from 0 to 127, dragging up 10 pixels adds
    // 9.92, shown as +10.
    const float step = (lane.maximum - lane.minimum) * 0.0078125f;
    // A press on the bottom line has no height to scale by: the factor stays 1.
    auto factor = [&](float y) { return bottom - y0 != 0.0f ? (bottom - y) / (bottom - y0) : 1.0f; };
    float previousY = y0;
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        if (!NextToolPoll(window, &now, &buttons))
            break;
        CxPoint at = LaneViewPoint(now);
        // The upper bound is raised to at least the lower one, because std::clamp is undefined
        // when the bounds are reversed, as they could be in a very low lane.
        at.y = std::clamp(at.y, float(lane.y) + 3.0f, std::max(float(lane.y) + 3.0f, lane.Bottom()));
        const float y = LaneWindowPoint(at).y;
        if (y == previousY || !LockForEdit(window))
            continue;
        // Each pass takes the last pass's change back and applies the whole drag's.
        char text[64];
        if (offset) {
            // Both amounts are measured from the press, not from the last pass. On the first pass
            // the old offset is 0 and the old factor 1, so there is nothing to take back.
            const float op = (y0 - previousY) * step;
            const float oc = (y0 - y) * step;
            if (listed) {
                target->OffsetSelectedValues(list, -op, a, b, c, d);
                target->OffsetSelectedValues(list, oc, a, b, c, d);
            } else {
                target->OffsetValues(-op, a, b, c, d);
                target->OffsetValues(oc, a, b, c, d);
            }
            std::snprintf(text, sizeof text, "%+.0f", double(oc));
        } else {
            const float fp = factor(previousY);
            const float fc = factor(y);
            if (listed) {
                target->UnscaleSelectedValues(list, fp, base, a, b, c, d);
                target->ScaleSelectedValues(list, fc, base, a, b, c, d);
            } else {
                target->UnscaleValues(fp, a, b, c, d);
                target->ScaleValues(fc, a, b, c, d);
            }
            std::snprintf(text, sizeof text, "*%.3f", double(fc));
        }
        SetLaneLabel(text, CxPoint(now.x + 3, y - 8));
        previousY = y;
        UnlockForEdit(window);
        Invalidate(0);
    }
    const int32 from = selected ? std::min(a, d) : 0;
    const int32 to = selected ? std::max(a, d) : kWholeLane;
    if (LockForEdit(window)) {
        // Limits are applied after the loop: a value cut off during the drag could not be taken
        // back exactly by the next pass.
        target->ClampValues(from, to, lane.minimum, lane.maximum);
        WriteBackVelocities(lane, from, to);
        UnlockForEdit(window);
    }
    window->SetCursor(NativeCursor::kArrow);
    // Balances the AddTracking(1) above; an early return added between the two would leave the
    // count raised.
    window->AddTracking(-1);
}
