// The song editor's mouse wheel: Ctrl over the ruler or the master track zooms the timeline around the
// pointer's tick; over a lane it moves or sizes the lane's keys; otherwise it scrolls the view.
#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kZoomFactor = 1.1f;
constexpr int32 kLinearZoomBelow = 12;
constexpr int32 kMinZoom = 4;
constexpr float kRulerStep = 60.0f;
constexpr float kScrollStep = 150.0f;
constexpr float kFineScrollStep = 25.0f;
constexpr int32 kTimelineMargin = 6;
constexpr int32 kWheelKeys = 4;

float Rounded(float value) {
    return std::floor(value + 0.499f);
}

// Ctrl (alone among Ctrl and Shift) or Alt: the finer step, or the key zoom.
bool FineWheel(uint32 modifiers) {
    return (modifiers & (SongEditor::kShift | SongEditor::kCtrl)) == SongEditor::kCtrl ||
           (modifiers & SongEditor::kAlt) != 0;
}

bool IsFixedRow(int32 kind) {
    return kind == kRulerRow || kind == kMasterTrackRow || kind == kStructureRow || kind == kChordVoicingRow;
}

} // namespace

int32 SongEditor::WheelZoomStep(int32 zoom, bool in) {
    int32 next = 0;
    if (zoom < kLinearZoomBelow)
        next = in ? zoom + 1 : zoom - 1;
    else
        next = in ? int32(float(zoom) * kZoomFactor) : int32(float(zoom) / kZoomFactor);
    return std::max(next, kMinZoom);
}

void SongEditor::MouseWheel(CxPoint point, float delta, uint32 modifiers) {
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const float cx = std::trunc(point.x + Rounded(scroll.x) - frame.left);
    const float cy = point.y + Rounded(scroll.y) - frame.top;
    // The fixed rows do not scroll vertically.
    const SongEditorRow* row = RowAtPoint(cx, std::trunc(point.y - frame.top));
    if (row == nullptr || !IsFixedRow(row->kind))
        row = RowAtPoint(cx, std::trunc(cy));

    // As everywhere in the view: Ctrl or Shift alone; both together count as neither.
    const bool ctrl = (modifiers & (kShift | kCtrl)) == kCtrl;
    const bool shift = (modifiers & (kShift | kCtrl)) == kShift;
    if (row != nullptr && (row->kind == kRulerRow || row->kind == kMasterTrackRow)) {
        if (!ctrl) {
            const float x = delta >= 0 ? scroll.x + kRulerStep : std::max(0.0f, scroll.x - kRulerStep);
            ScrollTo(CxPoint(x, scroll.y));
            Invalidate(0);
            return;
        }
        const int32 zoom = pixelsPerBeat;
        const int32 distance = int32(
            std::trunc(point.x + Rounded(scroll.x) - float(kTimelineMargin) - frame.left - float(row->x)));
        const int32 tick = distance * 256 / zoom;
        const int32 next = WheelZoomStep(zoom, delta >= 0);
        if (next == zoom)
            return;
        // The pointer's tick stays under the pointer.
        const int32 keep = ((tick * next) >> 8) - int32(std::trunc(float(distance) - scroll.x));
        ScrollTo(CxPoint(float(std::max(0, keep)), scroll.y));
        SetZoom(next, true);
        return;
    }

    const bool horizontal = shift;
    if (point.x < frame.left + float(headerWidth)) {
        // Over a keyboard strip of the header column the wheel moves its keys.
        const float viewY = point.y - frame.top;
        const SongEditorRow* header = RowAtY(viewY, viewY + Rounded(scroll.y));
        if (header != nullptr && header->kind == kChordVoicingRow && header->voicingEditor != nullptr &&
            OnVoicingKeyStrip(*header, point)) {
            WheelVoicingKeys(*header->voicingEditor, delta, modifiers);
            return;
        }
        if (header != nullptr && OnTrackKeyStrip(*header, point)) {
            WheelKeys(*header->pianoRoll, delta, modifiers);
            return;
        }
        ScrollByWheel(horizontal, delta, modifiers);
        return;
    }
    if (row == nullptr) {
        ScrollByWheel(false, delta, modifiers);
        return;
    }
    // Over a lane the wheel belongs to its keys; Shift scrolls the view sideways.
    if (row->kind != kTrackRow && row->kind != kGroupTrackRow && row->kind != kChordVoicingRow)
        return;
    if (horizontal) {
        ScrollByWheel(true, delta, modifiers);
        return;
    }
    if (row->pianoRoll != nullptr)
        WheelKeys(*row->pianoRoll, delta, modifiers);
    else if (row->voicingEditor != nullptr)
        WheelVoicingKeys(*row->voicingEditor, delta, modifiers);
}

void SongEditor::WheelKeys(PhraseEditorElement& roll, float delta, uint32 modifiers) {
    if (PianoRollSettings::Get().ReversesWheel())
        delta = -delta;
    // Away from the user shows lower keys, or with Ctrl or Alt taller ones.
    if (FineWheel(modifiers))
        roll.ZoomRows(delta >= 0 ? 1 : -1);
    else
        roll.ScrollPitch(delta >= 0 ? -kWheelKeys : kWheelKeys);
    roll.Invalidate(0);
    Invalidate(0);
    PostKeyRangeHint();
}

void SongEditor::PostKeyRangeHint() {
    // The main window's composition page tells once how to get the automatic key range back.
    if (Context* page = Context::Find("Composition"))
        page->PostWhat(FourCC("msgP"), true, 0);
}

void SongEditor::ScrollByWheel(bool horizontal, float delta, uint32 modifiers) {
    const float step = FineWheel(modifiers) ? kFineScrollStep : kScrollStep;
    float scaleX = 1.0f, scaleY = 1.0f;
    const CxRect data = DataRect(&scaleX, &scaleY);
    CxPoint offset = ScrollOffset();
    float& value = horizontal ? offset.x : offset.y;
    const float limit = (horizontal ? data.Width() : data.Height()) - step;
    value = delta >= 0 ? std::max(0.0f, value - step) : std::max(0.0f, std::min(limit, value + step));
    ScrollTo(offset);
    SetDataRect(data, 1.0f, 1.0f);
    Invalidate(0);
    if (Parent() != nullptr)
        Parent()->Invalidate(0);
}

bool SongEditor::ZoomFromScrollBar(float contentWidth, bool keepLeftEdge) {
    // The scroll bar calls this on the mouse worker after letting the views go, while the window thread
    // paints by the zoom and the rows: they are read and changed under the views. A caller holding the
    // composition only tries them (the views come first).
    const bool songHeld = song != nullptr && song->GetLock().IsHeldByCurrentThread();
    const UIViewLock views(Window(), songHeld ? UIViewLock::kTry : UIViewLock::kWait, true);
    if (!views.Held())
        return false;
    const SongEditorRow* ruler = FindRow(kRulerRow);
    const int32 length = ruler != nullptr ? ruler->lengthTicks : 0;
    bool changed = false;
    // An empty timeline has no zoom that fits it.
    if (contentWidth > 0 && length > 0) {
        const int32 zoom = pixelsPerBeat;
        const int32 x = int32(std::trunc(ScrollOffset().x));
        const int32 visible = int32(std::trunc(Frame().Width()));
        const int64 margin = int64(kTimelineMargin) * 256;
        // The tick at the edge that stays where it is.
        const int64 edge =
            keepLeftEdge ? int64(x) * 256 - margin : int64(x - headerWidth + visible) * 256 - margin;
        const int64 anchor = edge / zoom;
        const int32 next = int32(
            std::max<int64>(1, ((int64(std::trunc(contentWidth)) - headerWidth) * 256 - margin) / length));
        if (next == zoom)
            return false;
        int64 offset = anchor * next / 256 + kTimelineMargin;
        if (!keepLeftEdge)
            offset += headerWidth - visible;
        // Laid out first, so that the wider content takes the new offset.
        SetZoom(next, true);
        ScrollTo(CxPoint(float(std::max<int64>(0, offset)), ScrollOffset().y));
        changed = true;
    }
    Invalidate(0);
    return changed;
}

void SongEditor::ZoomFromScrollBarCallback(float contentLength, float, void* cookie, int32 end) {
    // Dragging the knob's right end keeps its left edge, the left end keeps its right edge.
    if (auto* editor = static_cast<SongEditor*>(cookie))
        editor->ZoomFromScrollBar(contentLength, end == 1);
}
