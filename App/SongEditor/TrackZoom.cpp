// The track zoom commands: the rows and the time axis fitted to the visible area in one animated movement
// of twelve halving steps, and a track's row scrolled into view.
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Each step halves the distance still to go, so twelve leave about 1/4096 of it before rounding.
// At 40000 microseconds of waiting a step, the movement takes about half a second.
constexpr int32 kSteps = 12;
constexpr int64 kStepMicroseconds = 40000;
constexpr int32 kSmallRow = 19;

// Rows of these kinds share the height that the other rows leave free. Chord voicing rows count in
// that division, but ZoomTargets skips them, so the zoom commands do not set their height.
bool IsFlexible(int32 kind) {
    return kind == kTrackRow || kind == kChordVoicingRow || kind == kGroupTrackRow ||
           kind == kEnvelopeLaneRow || kind == kControllerLaneRow;
}

} // namespace

// AnimateZoom waits through this pointer, so another wait can be put in its place. The default
// sleeps in the calling thread, which is held up until the movement ends.
void (*SongEditor::zoomStepWait)(int64 microseconds) = [](int64 microseconds) { Snooze(microseconds); };

// Works from the content width laid out at the present zoom, so contentWidth and pixelsPerBeat
// must belong to the same layout. With a header of 100, a content width of 2100 and 10 pixels per
// beat there are 200 beats; a view 900 wide then gives a fitZoom of 800 / 200 = 4. A long song can
// give 0, which AnimateZoom raises to 1.
SongEditor::ZoomMeasures SongEditor::MeasureZoom() const {
    ZoomMeasures m;
    const CxRect frame = Frame();
    m.viewWidth = int32(frame.Width());
    m.viewHeight = int32(frame.Height());
    const int32 zoom = std::max(1, pixelsPerBeat);
    m.beats = std::max(1, int32(float(contentWidth - headerWidth) / float(zoom)));
    m.fitZoom = (m.viewWidth - headerWidth) / m.beats;
    m.trackArea = m.viewHeight - HeaderBandHeight() - masterTrackHeight;
    for (const SongEditorRow& row : rows) {
        if (IsFlexible(row.kind))
            ++m.flexible;
        else
            m.fixedHeight += row.height;
    }
    return m;
}

// Adds up only the unbroken run of structure and ruler rows at the top: the first row of another
// kind ends it, and a ruler row further down is not counted.
int32 SongEditor::HeaderBandHeight() const {
    int32 band = 0;
    for (const SongEditorRow& row : rows) {
        if (row.kind == kStructureRow || row.kind == kRulerRow)
            band += row.height;
        else
            break;
    }
    return band;
}

// Reads the height from its owner and not from the row, because AnimateZoom averages onto what
// StoreRowHeight wrote the step before. The cases of the two methods must stay paired. A missing
// owner or a parameter index out of range reads as 0 here and is ignored there.
int32 SongEditor::StoredRowHeight(const ZoomTarget& target) const {
    switch (target.kind) {
    case kTrackRow:
        return target.track == nullptr
                   ? 0
                   : (target.idea ? target.track->idea.rowHeight : target.track->GetHeight());
    case kGroupTrackRow:
        return groupTrackHeight;
    case kEnvelopeLaneRow:
        return target.controller != nullptr && target.parameterIndex >= 0 &&
                       target.parameterIndex < target.controller->parameterCount
                   ? target.controller->definitions[size_t(target.parameterIndex)].rowHeight
                   : 0;
    case kControllerLaneRow:
        return target.lane != nullptr ? target.lane->definition.rowHeight : 0;
    default:
        return 0;
    }
}

void SongEditor::StoreRowHeight(const ZoomTarget& target, int32 height) {
    switch (target.kind) {
    case kTrackRow:
        if (target.track == nullptr)
            break;
        if (target.idea)
            target.track->idea.rowHeight = height;
        else
            target.track->SetHeight(height);
        break;
    case kGroupTrackRow:
        groupTrackHeight = height;
        break;
    case kEnvelopeLaneRow:
        if (target.controller != nullptr && target.parameterIndex >= 0 &&
            target.parameterIndex < target.controller->parameterCount)
            target.controller->definitions[size_t(target.parameterIndex)].rowHeight = height;
        break;
    case kControllerLaneRow:
        if (target.lane != nullptr)
            target.lane->definition.rowHeight = height;
        break;
    default:
        break;
    }
}

// Builds one target for each row to resize. The exception covers only the track's own row: its
// envelope and controller lanes are still resized with the rest.
std::vector<SongEditor::ZoomTarget> SongEditor::ZoomTargets(int32 height, int32 animated,
                                                            const Track* except) const {
    std::vector<ZoomTarget> targets;
    for (const SongEditorRow& row : rows) {
        if (!IsFlexible(row.kind) || row.kind == kChordVoicingRow)
            continue;
        if (except != nullptr && row.kind == kTrackRow && row.track == except)
            continue;
        ZoomTarget target;
        target.kind = row.kind;
        target.track = row.track;
        target.controller = row.controller;
        target.parameterIndex = row.parameterIndex;
        target.lane = row.lane;
        target.idea = row.kind == kTrackRow && editMode == 4;
        // Idea rows are not made lower than their minimum: asked for 19 with a minHeight of 40,
        // the target gets 40.
        const int32 floor = target.idea ? row.minHeight : 0;
        target.animated = std::max(floor, animated);
        target.final = std::max(floor, height);
        targets.push_back(target);
    }
    return targets;
}

// Halving in whole numbers stops one short when it grows: from 5 towards 10 it gives 7, 8, 9, 9.
// The fitting commands therefore aim one higher when they grow: towards 11 it gives 8, 9, 10, 10.
// The final values are set exactly afterwards. The targets' pointers are used again after each
// wait, so what they point to must live until the end. A negative scrollTarget leaves the
// scrolling alone.
void SongEditor::AnimateZoom(int32 animatedZoom, int32 finalZoom, std::vector<ZoomTarget>& targets,
                             int32 scrollTarget) {
    UIWindow* window = Window();
    const auto relayout = [&] {
        if (window != nullptr)
            window->EnableDrawing(false);
        Relayout();
        if (window != nullptr)
            window->EnableDrawing(true);
        Invalidate(0);
    };
    for (int32 step = 0; step < kSteps; ++step) {
        {
            // Each step changes the rows under the view lock and lets the window paint it while waiting.
            UIViewLock held(window);
            if (scrollTarget >= 0) {
                const CxPoint offset = ScrollOffset();
                ScrollTo(CxPoint(offset.x, std::floor((offset.y + float(scrollTarget)) * 0.5f)));
            }
            pixelsPerBeat = std::max(1, (pixelsPerBeat + animatedZoom) >> 1);
            for (ZoomTarget& target : targets)
                StoreRowHeight(target, (StoredRowHeight(target) + target.animated) / 2);
            if (!targets.empty())
                relayout();
        }
        zoomStepWait(kStepMicroseconds);
    }
    UIViewLock held(window);
    pixelsPerBeat = std::max(1, finalZoom);
    bool changed = false;
    for (ZoomTarget& target : targets) {
        if (target.skipFinal)
            continue;
        changed = changed || StoredRowHeight(target) != target.final;
        StoreRowHeight(target, target.final);
    }
    if (changed || !targets.empty())
        relayout();
    if (window != nullptr)
        window->InvalidateAll();
}

void SongEditor::MinimizeAllTracks() {
    const ZoomMeasures m = MeasureZoom();
    // The whole song takes three quarters of the visible width: 800 pixels and 200 beats give 600
    // / 200 = 3 pixels per beat.
    const int32 zoom = int32(float(m.viewWidth - headerWidth) * 0.75f / float(m.beats));
    std::vector<ZoomTarget> targets = ZoomTargets(kSmallRow, kSmallRow, nullptr);
    AnimateZoom(zoom, zoom, targets, -1);
}

void SongEditor::MaximizeAllTracks() {
    const ZoomMeasures m = MeasureZoom();
    if (m.flexible == 0)
        return;
    // Equal shares of what the fixed rows leave: a height of 800 with 200 fixed and 4 flexible
    // rows gives 150 each. The return above keeps the divisor from being 0.
    const int32 height = (m.viewHeight - m.fixedHeight) / m.flexible;
    const bool grow = m.fitZoom > pixelsPerBeat;
    std::vector<ZoomTarget> targets = ZoomTargets(height, grow ? height + 1 : height, nullptr);
    AnimateZoom(grow ? m.fitZoom + 1 : m.fitZoom, m.fitZoom, targets, -1);
}

void SongEditor::MinimizeAllButTrack(Track* track) {
    const ZoomMeasures m = MeasureZoom();
    if (m.flexible == 0)
        return;
    const bool grow = m.fitZoom > pixelsPerBeat;
    std::vector<ZoomTarget> targets = ZoomTargets(kSmallRow, grow ? kSmallRow + 1 : kSmallRow, track);
    if (track != nullptr) {
        ZoomTarget own;
        own.kind = kTrackRow;
        own.track = track;
        // The chosen track gets all that the small rows leave: a height of 800, 200 fixed and 5
        // flexible rows give 800 - 200 - 19 * 4 = 524.
        own.animated = own.final = m.viewHeight - m.fixedHeight - kSmallRow * (m.flexible - 1);
        targets.push_back(own);
    }
    // Drum tracks keep the height the animation gave them.
    for (ZoomTarget& target : targets)
        target.skipFinal = target.kind == kTrackRow && target.track != nullptr &&
                           target.track->GetKind() == Track::kDrumTrack;
    AnimateZoom(grow ? m.fitZoom + 1 : m.fitZoom, m.fitZoom, targets, -1);
}

// Only the track's own row is resized. The rows above it keep their heights, which is why its y
// can be read before the movement starts. Without a track the time axis is still fitted and the
// view scrolls to the top.
void SongEditor::MaximizeTrack(Track* track) {
    const ZoomMeasures m = MeasureZoom();
    const bool grow = m.fitZoom > pixelsPerBeat;
    std::vector<ZoomTarget> targets;
    int32 scroll = 0;
    if (track != nullptr) {
        ZoomTarget own;
        own.kind = kTrackRow;
        own.track = track;
        own.animated = own.final = m.trackArea;
        targets.push_back(own);
        if (const SongEditorRow* row = RowOfTrack(track))
            scroll = std::max(0, row->y - HeaderBandHeight() - masterTrackHeight);
    }
    AnimateZoom(grow ? m.fitZoom + 1 : m.fitZoom, m.fitZoom, targets, scroll);
}

const SongEditorRow* SongEditor::RowOfTrack(const Track* track) const {
    for (const SongEditorRow& row : rows)
        if ((row.kind == kTrackRow || row.kind == kGroupTrackRow) && row.track == track)
            return &row;
    return nullptr;
}

void SongEditor::ScrollTrackIntoView(Track* track) {
    UIViewLock held(Window());
    if (rows.empty() || track == nullptr)
        return;
    int32 pinned = rows[0].height;
    if (rows.size() > 1) {
        if (rows[0].kind != kRulerRow)
            pinned += rows[1].height;
        if (rows[1].kind == kMasterTrackRow)
            pinned += rows[1].height;
        else if (rows.size() > 2)
            pinned += rows[2].height;
    }
    const int32 visible = int32(Frame().Height()) - pinned;
    const SongEditorRow* row = RowOfTrack(track);
    const int32 y = row != nullptr ? row->y - HeaderBandHeight() - masterTrackHeight - pinned : -pinned;
    const float s = ScrollOffset().y;
    const int32 height = track->GetHeight();
    // A row wholly in view ends the call before any scrolling or layout: with 400 visible from
    // 100, a row of 80 counts as in view from y 100 to 420.
    if (float(y) >= s && float(y + height) <= s + float(visible))
        return;
    const CxPoint offset = ScrollOffset();
    ScrollTo(CxPoint(offset.x, s > float(y) ? float(y) : s + float(visible - height)));
    UIWindow* window = Window();
    if (window != nullptr)
        window->EnableDrawing(false);
    Relayout();
    if (window != nullptr) {
        window->EnableDrawing(true);
        window->InvalidateAll();
    }
}
