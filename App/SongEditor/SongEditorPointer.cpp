// What the pointer shows as it moves over the song editor: the sizing cursors over the handles (row heights,
// the header column's edge, chord-section boundaries on the master track and the voicing lane, the song's
// end, lane corners) and the hover marks of the master track's scale, tempo and signature labels. A drag
// keeps its own cursor and lanes, but the labels it passes are marked all the same.
#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorRow.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>

namespace {

constexpr int32 kGrip = 6;
// The song's end is taken a little before and after the ruler's right edge.
constexpr int32 kEndGripBefore = 8;
constexpr int32 kEndGripAfter = 10;

bool Inside(const CxRect& rect, int32 left, int32 top, int32 x, int32 y) {
    return rect.right >= rect.left && rect.bottom >= rect.top && x >= left + int32(rect.left) &&
           x < left + int32(rect.right) && y >= top + int32(rect.top) && y < top + int32(rect.bottom);
}

} // namespace

void SongEditor::PointerFeedback(CxPoint point, int32 transit, bool dragging) {
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    if (transit != kTransitInside) {
        if (!dragging && (transit == kTransitEntered || transit == kTransitExited))
            window->SetCursor(NativeCursor::kArrow);
        return;
    }
    // A drag loop of the view's own shows its own cursor; a dragged item goes on marking the labels.
    if (song == nullptr || (!dragging && window->TrackingCount() > 0))
        return;
    // The window thread never waits: a move while another thread lays the rows out is skipped.
    UIViewLock views(window, UIViewLock::kTry);
    if (!views.Held())
        return;
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const int32 x = int32(point.x + std::floor(scroll.x + 0.499f) - frame.left);
    const int32 viewY = int32(point.y - frame.top);
    const int32 y = int32(point.y + std::floor(scroll.y + 0.499f) - frame.top);
    auto pinned = [](const SongEditorRow* row) {
        return row != nullptr &&
               (row->kind == kRulerRow || row->kind == kMasterTrackRow || row->kind == kChordVoicingRow);
    };
    NativeCursor cursor = NativeCursor::kArrow;
    SectionBlock* hovers[3] = {nullptr, nullptr, nullptr};
    bool keepHovers = false;
    bool keepCursor = false;
    if (point.x < frame.left + float(headerWidth)) {
        keepHovers = true;
        const SongEditorRow* row = RowAtY(float(viewY), float(y));
        if (row != nullptr) {
            const int32 rowY = pinned(row) ? viewY : y;
            const bool sized = row->track != nullptr || row->kind == kMasterTrackRow ||
                               row->kind == kEnvelopeLaneRow || row->kind == kControllerLaneRow ||
                               row->kind == kChordVoicingRow || row->kind == kGroupTrackRow;
            if (rowY > row->y + row->height - kGrip && x >= 0 && sized)
                cursor = NativeCursor::kResizeVertical;
            else if ((row->kind == kRulerRow || row->kind == kMasterTrackRow) && x >= row->x - kGrip &&
                     x < row->x)
                cursor = NativeCursor::kResizeHorizontal;
        }
    } else if (point.x >= frame.left + float(headerWidth) + timelineOffsetX) {
        const SongEditorRow* row = RowAtPoint(float(x), float(viewY));
        if (!pinned(row))
            row = RowAtPoint(float(x), float(y));
        if (row == nullptr) {
        } else if (dragging && row->kind != kMasterTrackRow) {
            // The drag's previews are the lanes' and the chord strip's; only the labels are marked here.
            keepCursor = true;
        } else if ((row->kind == kTrackRow || row->kind == kGroupTrackRow) && row->pianoRoll != nullptr) {
            // The lane's piano roll shows what a press there would size; it is no child of the window, so
            // the move is handed on. It sets its cursor on every move that wants one, the arrow is ours.
            PhraseEditorElement* lane = row->pianoRoll;
            const CxRect rect = RowWindowRect(*row);
            lane->MoveTo(CxPoint(rect.left, rect.top), false);
            lane->hoverCursor = 0;
            lane->MouseMoved(point, kTransitInside, nullptr);
            keepCursor = lane->hoverCursor != 0;
        } else if (row->kind == kChordVoicingRow) {
            // Away from the chords' notes a movable section edge takes a press as the master track's
            // boundaries do: the sizing cursor, and the lane marks the edge's tick.
            if (ChordVoicingEditorElement* lane = row->voicingEditor) {
                int32 marker = -1;
                float left = 0, right = 0;
                bool first = false, last = false;
                const HarmonySpan* span = lane->IsChordNoteAt(point)
                                              ? nullptr
                                              : lane->ChordSpanAtX(point.x, &left, &right, &first, &last);
                if (span != nullptr && !last && point.x >= right - float(kGrip))
                    marker = span->start + span->length;
                else if (span != nullptr && !first && point.x >= left && point.x < left + float(kGrip))
                    marker = span->start;
                if (lane->PositionMarker() != marker)
                    lane->SetPositionMarker(marker);
                if (marker >= 0)
                    cursor = NativeCursor::kResizeHorizontal;
            }
        } else if (row->kind == kRulerRow) {
            const int32 end = row->x + row->width;
            if (x >= end - kEndGripBefore && x <= end + kEndGripAfter)
                cursor = NativeCursor::kResizeHorizontal;
        } else if (row->kind == kMasterTrackRow && row->sectionBlocks) {
            const std::vector<SectionBlock>& blocks = *row->sectionBlocks;
            for (size_t i = 0; i < blocks.size(); ++i) {
                SectionBlock& block = (*row->sectionBlocks)[i];
                if (Inside(block.scaleLabelRect, block.x, block.y, x, viewY))
                    hovers[0] = &block;
                if (Inside(block.tempoLabelRect, block.x, block.y, x, viewY))
                    hovers[1] = &block;
                if (Inside(block.signatureLabelRect, block.x, block.y, x, viewY))
                    hovers[2] = &block;
                if (viewY >= block.y + block.height)
                    continue;
                // The last block's right edge is the song's end, which the ruler drags.
                if (x >= block.x + block.width - kGrip && i + 1 == blocks.size()) {
                    keepHovers = keepCursor = true;
                    break;
                }
                if (x >= block.x + block.width - kGrip && i + 1 < blocks.size() && x < blocks[i + 1].x) {
                    cursor = NativeCursor::kResizeHorizontal;
                    break;
                }
                if (x >= block.x && x < block.x + kGrip && i > 0) {
                    cursor = NativeCursor::kResizeHorizontal;
                    break;
                }
            }
        } else if (x >= row->x + row->width - kGrip && y >= row->y + row->height - kGrip) {
            cursor = NativeCursor::kMove;
        }
    }
    if (!keepCursor && !dragging)
        window->SetCursor(cursor);
    if (keepHovers)
        return;
    std::atomic<SectionBlock*>* stored[3] = {&hoverScaleBlock, &hoverTempoBlock, &hoverSignatureBlock};
    bool changed = false;
    for (int32 i = 0; i < 3; ++i)
        changed = stored[i]->exchange(hovers[i]) != hovers[i] || changed;
    if (changed)
        Invalidate(0);
}
