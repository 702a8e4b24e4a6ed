// Sizing the song editor with the mouse: the header column by its right edge, a row by its bottom edge,
// and the horizontal zoom by dragging sideways (a row's bottom-right corner does both).
#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Passed to SnoozeTracking at the end of each pass of the header and row drags, so it paces how
// often those loops read the mouse.
constexpr int64 kResizePoll = 4000;
constexpr int32 kMinHeaderWidth = 140;
constexpr int32 kMaxHeaderWidth = 320;
constexpr int32 kMaxMasterTrackHeight = 400;
// The floor also keeps a dragged zoom above zero, so the next drag can divide by it and still grow
// from it.
constexpr int32 kMinZoom = 4;
constexpr int64 kScaleRound = 40000;
constexpr int32 kMinScaledHeight = 19;

} // namespace

int32 SongEditor::ClampHeaderWidth(int32 width) {
    return std::clamp(width, kMinHeaderWidth, kMaxHeaderWidth);
}

// Each pixel dragged sideways is one percent of the zoom at the press: 40 with dx 50 gives 150 *
// 40 / 100 = 60. At dx -100 and beyond the product is zero or negative and the floor of 4 takes
// over. The cast drops fractions, so from zoom 4 it takes 25 pixels to reach 5.
int32 SongEditor::RowDragZoom(int32 zoom, float dx) {
    return std::max(kMinZoom, int32(((100.0f + dx) * float(zoom)) / 100.0f));
}

// Runs for the whole drag and returns once the buttons are up or the window is no longer valid.
// The mouse is polled here, so no move handler takes part in the sizing.
void SongEditor::DragHeaderWidth() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    CxPoint start;
    uint32 buttons = 0;
    window->GetMouse(&start, &buttons);
    // Widths are worked out from this one and the total distance, not from step to step. Starting
    // at 300, a move of +50 is held at 320, and coming back to +10 gives 310, so the edge meets
    // the pointer again after an overshoot.
    const int32 width0 = headerWidth;
    float lastX = start.x;
    // Paired with the -1 after the loop. While the count is above zero PointerFeedback leaves the
    // cursor alone, so the sizing cursor stays even when the pointer slips off the edge.
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeHorizontal);
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        // lastX moves on only once the lock is held. If LockViews fails, the same position still
        // counts as new and is tried again on the next pass.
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

// Sizes the row, the zoom or both in one polling loop. RulerPress and StructurePress pass vertical
// as false, since their rows have no stored height here and use the drag for zooming.
void SongEditor::DragRowSize(const SongEditorRow& pressed, bool horizontal, bool vertical) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // A row shown several times moves its edge as often as the common height changes.
    int32 divisor = 1;
    // The row must be an element of rows for its index to mean anything; with an index out of
    // range the divisor stays 1.
    const int32 index = int32(&pressed - rows.data());
    if (vertical && index >= 0 && index < int32(rows.size())) {
        // Copies above the pressed one push its edge down as they grow. With two of them the
        // divisor is 3, so 30 pixels of dragging add 10 to the common height and the edge still
        // travels 30.
        for (int32 i = 0; i < index; ++i) {
            const SongEditorRow& other = rows[size_t(i)];
            if (other.kind == pressed.kind && other.track == pressed.track &&
                other.controller == pressed.controller && other.parameterIndex == pressed.parameterIndex &&
                other.lane == pressed.lane)
                ++divisor;
        }
    }
    // Taken out of the row before the loop starts: Relayout refills the rows in place, so the
    // reference may describe a different row afterwards.
    const int32 kind = pressed.kind;
    Track* track = pressed.track;
    const int32 minHeight = pressed.minHeight;
    // An envelope lane keeps its height in the parameter slot it shows, a controller lane in itself.
    ParameterDefinition* slot = kind == kEnvelopeLaneRow && pressed.controller != nullptr &&
                                        pressed.parameterIndex >= 0 &&
                                        pressed.parameterIndex < pressed.controller->parameterCount
                                    ? &pressed.controller->definitions[size_t(pressed.parameterIndex)]
                                    : nullptr;
    MidiControllerLane* lane = kind == kControllerLaneRow ? pressed.lane : nullptr;
    // Reads the stored height afresh on each call, so it shows what store kept after its caps.
    // Both switches must pick the same field for a kind, or the comparisons in the loop and at the
    // end go wrong.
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
        case kEnvelopeLaneRow:
            return slot != nullptr ? slot->rowHeight : 10;
        case kControllerLaneRow:
            return lane != nullptr ? lane->definition.rowHeight : 10;
        default:
            return 10;
        }
    };
    // The row's minimum is already applied to the value passed in; the master track and the
    // voicing row add their upper limits here.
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
        case kEnvelopeLaneRow:
            if (slot != nullptr)
                slot->rowHeight = value;
            break;
        case kControllerLaneRow:
            if (lane != nullptr)
                lane->definition.rowHeight = value;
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
    // A beat is 256 ticks. With zoom 32, contentX 100 and scroll 220 the anchor is 320 * 256 / 32
    // = 2560; at zoom 64 that tick lies at 640, so the scroll becomes 540. Near the start of the
    // song the scroll stops at 0 and the tick drifts instead. The 64-bit type leaves room for the
    // products.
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
            // The offset is divided first and then added to the starting height: 30 pixels down
            // with divisor 2 gives 15.49, cut to 15, so a height of 60 becomes 75. The row's
            // minimum applies last.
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
    // A track's and its lanes' heights are saved with the track: the whole drag is one step.
    const bool ownHeight = kind == kTrackRow || kind == kEnvelopeLaneRow || kind == kControllerLaneRow;
    // Compared with the height at the press, so a drag that ends where it began leaves no step.
    // The group, master track and voicing heights belong to the view and record none.
    if (vertical && ownHeight && track != nullptr && height() != height0)
        RecordTrackStep("Track '%s' resized", track);
}

// One percent per pixel, with dy positive upwards: 80 becomes 60 at dy 25 and 120 at dy -50. From
// dy 100 on the product is zero or less and the minimum of 19 holds.
int32 SongEditor::ScaledRowHeight(int32 height0, float dy) {
    return std::max(kMinScaledHeight, int32(float(height0) * (1.0f - dy * 0.01f)));
}

// Works on a list copied from the rows, because each Relayout during the drag refills them. Every
// pass scales the starting heights again, so rounding does not build up and returning to the press
// point restores heights of 19 or more.
void SongEditor::ScaleAllRowHeights() {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // Each height the rows start from, up to the second ruler row (a second view of the same tracks).
    struct Scaled {
        int32 kind;
        Track* track;
        GeneratorDescriptor* controller;
        int32 parameterIndex;
        MidiControllerLane* lane;
        int32 height0;
    };
    std::vector<Scaled> scaled;
    int32 rulers = 0;
    for (const SongEditorRow& row : rows) {
        if (row.kind == kRulerRow && ++rulers == 2)
            break;
        // The master track and voicing rows are left out and keep their heights. The drawn height
        // entered here is a placeholder that the next loop replaces wherever a stored one can be
        // read.
        if (row.kind == kTrackRow || row.kind == kGroupTrackRow || row.kind == kEnvelopeLaneRow ||
            row.kind == kControllerLaneRow)
            scaled.push_back({row.kind, row.track, row.controller, row.parameterIndex, row.lane, row.height});
    }
    // The heights as stored: a row may be drawn taller than its stored height asks.
    for (Scaled& row : scaled) {
        // Rows that show the same track or lane twice get the same starting height here, so
        // storing both later writes the same value twice. An entry without its object keeps the
        // drawn height, and store passes over it.
        if (row.kind == kTrackRow && row.track != nullptr)
            row.height0 = row.track->GetHeight();
        else if (row.kind == kGroupTrackRow)
            row.height0 = groupTrackHeight;
        else if (row.kind == kEnvelopeLaneRow && row.controller != nullptr && row.parameterIndex >= 0 &&
                 row.parameterIndex < row.controller->parameterCount)
            row.height0 = row.controller->definitions[size_t(row.parameterIndex)].rowHeight;
        else if (row.kind == kControllerLaneRow && row.lane != nullptr)
            row.height0 = row.lane->definition.rowHeight;
    }
    auto store = [this](const Scaled& row, int32 value) {
        switch (row.kind) {
        case kTrackRow:
            // A drum track keeps its height: its rows follow its drum map.
            if (row.track != nullptr && row.track->GetKind() != Track::kDrumTrack)
                row.track->SetHeight(value);
            break;
        // All group rows share this one height and start from it, so each of them writes the same
        // number.
        case kGroupTrackRow:
            groupTrackHeight = value;
            break;
        case kEnvelopeLaneRow:
            if (row.controller != nullptr && row.parameterIndex >= 0 &&
                row.parameterIndex < row.controller->parameterCount)
                row.controller->definitions[size_t(row.parameterIndex)].rowHeight = value;
            break;
        case kControllerLaneRow:
            if (row.lane != nullptr)
                row.lane->definition.rowHeight = value;
            break;
        default:
            break;
        }
    };
    CxPoint start;
    uint32 buttons = 0;
    window->GetMouse(&start, &buttons);
    float lastY = start.y;
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeVertical);
    while (buttons != 0 && window->IsValid()) {
        CxPoint now;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        if (now.y != lastY && window->LockViews()) {
            lastY = now.y;
            // Reversed from the row drag's sign: moving up is positive and shrinks the rows,
            // moving down enlarges them.
            const float dy = start.y - now.y;
            for (const Scaled& row : scaled)
                store(row, ScaledRowHeight(row.height0, dy));
            // No half-laid-out frame is shown.
            window->EnableDrawing(false);
            Relayout();
            // Drawing must be on again before the lock is given up and the repaint is asked for.
            window->EnableDrawing(true);
            window->UnlockViews();
            Invalidate(0);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kScaleRound);
    }
    window->InvalidateAll();
    window->SetCursor(NativeCursor::kArrow);
    window->AddTracking(-1);
    // The heights are saved with the tracks: a scaling that changed one is a step.
    bool scaledAny = false;
    // Track heights decide whether there is a step. Drum tracks were skipped by store, so they do
    // not count as changed, nor does a drag that ends on the starting heights.
    for (const Scaled& row : scaled)
        scaledAny = scaledAny ||
                    (row.kind == kTrackRow && row.track != nullptr && row.track->GetHeight() != row.height0);
    if (auto* context = EditorContext(); scaledAny && context != nullptr)
        context->RecordStep("Track heights scaled");
}
