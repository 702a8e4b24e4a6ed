// The frame of a paint: the empty areas, the fixed rows (pass 1), the scrolling rows clipped below them
// (pass 2), the embedded piano rolls, the playhead and the edit overlay. The caller's clip is handed back.

#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/TimelineRuler.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/AntiAliasedLines.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

using namespace PianoRollColors;

namespace {

// Paints the editor from its rows, or shows the last finished picture when the views or the
// composition are held elsewhere. Draw takes both holds, fills the empty areas, places the idea
// panels, runs its two passes, and then draws the playhead and overlay on top. A finished paint
// goes to KeepPicture; a refused one goes through ShowKeptPicture and PaintRefused, which queues a
// repaint. The helpers share the target's clip and the text layout, so a helper that narrows the
// clip for itself puts it back, and text and colour are set before each use of the layout.
constexpr uint32 kWorkFocus = FourCC("work");
constexpr uint32 kTimeFocus = FourCC("time");
// A quarter of a beat at 256 ticks per beat: the playhead stays visible that far past the root's
// length.
constexpr int32 kPlayheadOvershoot = 64;

// A layout asks the window for another paint: a panel is laid out again only for a new size, or an idle
// idea tool would paint without end.
void LayIdeaPanelOut(SongEditorRow& row, float width, float height) {
    // Exact float comparison is enough, since an unchanged row yields the same numbers on each
    // paint. The new size is stored before LayoutTo, so a nested call with that size returns here.
    if (row.ideaLayoutWidth == width && row.ideaLayoutHeight == height)
        return;
    row.ideaLayoutWidth = width;
    row.ideaLayoutHeight = height;
    row.ideaPanel->LayoutTo(width, height);
}

} // namespace

// Left border of the timeline in view coordinates. With a header of 200 and an idea column of 120,
// it is vl + 320 in edit mode 4 and vl + 200 otherwise. Scrolled content is clipped here so that
// it does not run over the header or the idea column.
float SongEditor::TimelineEdge(float vl) const {
    return vl + float(headerWidth) + (editMode == 4 ? timelineOffsetX : 0.0f);
}

// Depends on the order of the rows: belowFixed grows as the fixed rows are met, so they must
// precede the tracks whose panels are clipped with it.
void SongEditor::PlaceIdeaPanels() {
    if (editMode != 4)
        return;
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const float cellLeft = frame.left + float(headerWidth);
    const float oyf = frame.top;
    // Rounds the scroll to whole pixels, with an exact half going down: 10.5 gives 10, 10.6 gives
    // 11. Draw rounds the same way, which keeps the panels aligned with their rows.
    const float oys = oyf - std::floor(scroll.y + 0.499f);
    // The fixed rows' panels stay put; the tracks' scroll under them, each clipped to its cell below the
    // fixed rows (the view's own area there, whatever part of it a paint repaints).
    CxRect belowFixed = frame;
    bool fixedRows = true;
    for (SongEditorRow& row : rows) {
        const float h = float(row.height);
        if (row.kind == kTrackRow) {
            if (row.ideaPanel == nullptr)
                continue;
            const float y = oys + float(row.y);
            // The panel sits 8 pixels in and 4 down, so the width loses 16 for equal side margins
            // and the height loses 12.
            LayIdeaPanelOut(row, timelineOffsetX - 16, h - 12);
            row.ideaPanel->MoveTo(CxPoint(cellLeft + 8, y + 4), false);
            row.ideaPanel->SetClipRect(belowFixed &
                                       CxRect(cellLeft, y, cellLeft + timelineOffsetX, y + h - 1));
        } else if (fixedRows) {
            const float y = oyf + float(row.y);
            if (row.kind == kRulerRow && row.ideaPanel != nullptr) {
                LayIdeaPanelOut(row, timelineOffsetX, h - 12);
                row.ideaPanel->MoveTo(CxPoint(cellLeft + 8, y + 4), true);
                row.ideaPanel->ResizeTo(timelineOffsetX, h, true);
            } else if (row.kind == kMasterTrackRow) {
                if (row.ideaPanel != nullptr && song != nullptr && song->masterTrackIncluded == 0) {
                    // With the master track left out of the song, its panel is parked far above
                    // the view.
                    row.ideaPanel->MoveTo(CxPoint(0, -1000), true);
                } else if (row.ideaPanel != nullptr) {
                    row.ideaPanel->MoveTo(CxPoint(cellLeft + 8, y + 4), true);
                    row.ideaPanel->ResizeTo(timelineOffsetX, h, true);
                }
                belowFixed.top = std::max(belowFixed.top, y + h);
                // Without a voicing row the master row is the last fixed one. Clearing the flag
                // makes the loop skip later rows that are not tracks, while track panels are still
                // placed.
                fixedRows = showVoicingRow != 0;
            } else if (row.kind == kChordVoicingRow) {
                belowFixed.top = std::max(belowFixed.top, y + h);
                fixedRows = false;
            }
        }
    }
}

// Fills a row's part of the idea column and draws the requested borders. The fill reaches 6 pixels
// past the column, covering the inset before the timeline's first tick, while the right border
// stays at the column's own edge.
void SongEditor::DrawIdeaCell(CxBufferWindow& target, float vl, float y, float h, bool left, bool bottom,
                              bool right) {
    const CxRect saved = target.clip;
    const float l = vl + float(headerWidth);
    const CxRect cell(l, y, l + timelineOffsetX + 6, y + h);
    target.clip = target.clip & cell;
    if (target.clip.IsValid()) {
        const uint32 line = Role(kTrackSeparatorLine);
        const float t = float(SeparatorThickness());
        FillRect(target, cell, kFillCopy, Role(kTrackHeader));
        if (left)
            FillRect(target, CxRect(l, y, l + 1, y + h), kFillCopy, line);
        if (bottom)
            FillRect(target, CxRect(l, y + h - t, cell.right, y + h), kFillCopy, line);
        if (right)
            FillRect(target, CxRect(l + timelineOffsetX - t, y, l + timelineOffsetX, y + h), kFillCopy, line);
    }
    target.clip = saved;
}

void SongEditor::DrawIdeaCellText(CxBufferWindow& target, float vl, float y, float h, const char* text) {
    // Keeps a long text inside the column; the caller's clip returns afterwards, even when nothing
    // was visible.
    const CxRect saved = target.clip;
    const float l = vl + float(headerWidth);
    target.clip = target.clip & CxRect(l, y, l + timelineOffsetX, y + h);
    if (target.clip.IsValid()) {
        textLayout->SetText(text);
        textLayout->SetColor(0xFFFFFFFF);
        textLayout->Draw(target, CxPoint(l + 8, y + 2), 1);
    }
    target.clip = saved;
}

void SongEditor::Draw(CxBufferWindow& target, CxRect) {
    // Copied before the clip is narrowed, so it records the clip the caller passed in. It is
    // refreshed even by a paint that is refused below.
    drawTarget = DrawTargetCopy{target.Origin(),        target.Width(),  target.Height(),    target.clip,
                                target.BytesPerPixel(), target.Pixels(), target.OwnsPixels()};
    if (song == nullptr)
        return;
    // Every row reads the composition. The window thread never waits for it: a thread that holds it (an
    // export, a command's edit) is left to finish and the view is painted again after it. The view lock
    // is tried first: a layout inside the paint takes it, and waiting for it while holding the
    // composition would deadlock with a thread that holds the views and waits for the composition.
    UIViewLock viewsHold(Window(), UIViewLock::kTry, true);
    CxTryLock songHold(song->GetLock());
    // Missing either hold ends the paint: rows drawn without both could be read halfway through a
    // change.
    if (!viewsHold.Held() || !songHold.IsLocked()) {
        ShowKeptPicture(target);
        PaintRefused();
        return;
    }
    const CxRect c0 = target.clip;
    const CxRect frame = Frame();
    target.clip = c0 & frame;
    // Two clips run through the rest: c0 is the caller's, and c1 is the area for the scrolling
    // rows, whose top moves down as fixed rows are drawn.
    CxRect c1 = target.clip;
    const CxPoint scroll = ScrollOffset();
    const float vl = frame.left;
    const float oyf = frame.top;
    const float ox = vl - std::floor(scroll.x + 0.499f);
    const float oys = oyf - std::floor(scroll.y + 0.499f);
    backgroundColor = BlendColor(Role(kWorkspace), 0x10000000);
    const uint32 header = Role(kTrackHeader);
    const float edge = TimelineEdge(vl);
    const bool idea = editMode == 4;
    const float t = float(SeparatorThickness());
    const uint32 line = Role(kTrackSeparatorLine);

    // The background starts at the leftmost of the rows' right ends: with rows ending at 900 and
    // 1200 it starts at 900, and the longer row paints over it later. Without rows the bottom
    // stays 0, so the two lower fills start at the top of the content.
    int32 right = 4000;
    int32 bottom = 0;
    for (const SongEditorRow& row : rows) {
        right = std::min(right, row.x + row.width);
        bottom = std::max(bottom, row.y + row.height);
    }
    const CxRect parent = Parent() != nullptr ? Parent()->Frame() : frame;
    FillRect(target, CxRect(ox + float(right), oys, parent.right, oys + float(bottom)), kFillCopy,
             backgroundColor);
    FillRect(target, CxRect(vl + float(headerWidth), oys + float(bottom), parent.right, parent.bottom),
             kFillCopy, backgroundColor);
    FillRect(target, CxRect(vl, oys + float(bottom), vl + float(headerWidth), parent.bottom), kFillCopy,
             header);

    // The idea panels are child views, drawn by the window after the rows.
    PlaceIdeaPanels();

    // Pass 1: the fixed rows.
    for (SongEditorRow& row : rows) {
        // Fixed rows take their height from oyf, without the vertical scroll; the second pass uses
        // oys, which includes it.
        const float y = oyf + float(row.y);
        const float h = float(row.height);
        bool endPass = false;
        switch (row.kind) {
        case kStructureRow:
            FillRect(target, CxRect(vl, y, vl + float(headerWidth), y + h), kFillCopy, header);
            if (idea)
                DrawIdeaCell(target, vl, y, h, true, false, true);
            else
                FillRect(target, CxRect(vl + float(headerWidth) - 1, y, vl + float(headerWidth), y + h),
                         kFillCopy, line);
            DrawStructureRow(target, row, vl, oyf, ox, oys);
            break;
        case kRulerRow:
            DrawTimelineHeader(target, row, vl, oyf, ox, oys);
            if (idea)
                DrawIdeaCell(target, vl, y, h, true, true, true);
            DrawTimelineRow(target, row, vl, oyf, ox);
            break;
        case kMasterTrackRow:
            DrawMasterHeader(target, row, vl, oyf, ox, oys);
            if (idea)
                DrawMasterIdeaColumn(target, row, vl, oyf);
            DrawMasterTrack(target, row, vl, oyf, ox, oys);
            // Moves the scrolling area below this row. A master row at y 40 with height 30 puts
            // the top at 70, and a voicing row of height 50 beneath it then makes that 120.
            c1.top = std::max(c1.top, y + h);
            // Ends the pass here unless a voicing row is still to come.
            endPass = showVoicingRow == 0;
            break;
        case kChordVoicingRow: {
            DrawChordVoicingHeader(target, row, vl, oyf, ox, oys);
            // Restores the full visible clip, so the cell and the editor do not depend on what
            // drawing the header left behind.
            target.clip = c0 & frame;
            if (idea)
                DrawIdeaCell(target, vl, y, h, true, true, true);
            const CxRect saved = target.clip;
            const float x = ox + float(row.x);
            const float w = float(row.width);
            target.clip = target.clip & CxRect(x, y, x + w, y + h);
            // Scrolled to the right, the row's x lies left of the timeline; without this limit the
            // editor would paint over the header and the idea cell.
            target.clip.left = std::max(target.clip.left, edge);
            if (ChordVoicingEditorElement* element = row.voicingEditor) {
                element->MoveTo(CxPoint(x, y), false);
                // Position and size are updated even when nothing is visible; just the painting
                // depends on the clip. The missing pixel of height leaves room for the separator.
                element->ResizeTo(w, h - 1, false);
                if (target.clip.IsValid())
                    element->Draw(target, target.clip);
            }
            FillRect(target, CxRect(x, y + h - t, x + w, y + h), kFillCopy, line);
            target.clip = saved;
            c1.top = std::max(c1.top, y + h);
            endPass = true;
            break;
        }
        default:
            break;
        }
        if (endPass)
            break;
    }

    // Pass 2: the scrolling rows, never over the fixed rows.
    target.clip = c1;
    // Remembers the last piano roll passed on the way down, which the header of a controller or
    // envelope lane below it receives. It is null until a row with a piano roll has been drawn.
    PhraseEditorElement* nearest = nullptr;
    PrepareLiveRecording();
    for (SongEditorRow& row : rows) {
        const float y = oys + float(row.y);
        const float h = float(row.height);
        const float x = ox + float(row.x);
        const float w = float(row.width);
        switch (row.kind) {
        case kTrackRow:
        case kGroupTrackRow: {
            if (row.kind == kTrackRow)
                DrawTrackRow(target, row, vl, oyf, ox, oys);
            else
                DrawGroupTrackHeader(target, row, vl, oyf, ox, oys);
            // Resets what the header drawing may have left, so the idea cell and the lane start
            // from the whole scrolling area.
            target.clip = c1;
            if (idea) {
                DrawIdeaCell(target, vl, y, h, true, true, true);
                if (row.kind == kTrackRow && row.track != nullptr && row.track->idea.generationEnabled == 0)
                    DrawIdeaCellText(target, vl, y, h, "Track excluded from idea tool.");
            }
            const CxRect saved = target.clip;
            // A group row's clip opens 32 pixels further left, the same width that DrawKeyboard is
            // given below; the timeline edge still bounds it.
            const float left = row.kind == kGroupTrackRow ? x - 32 : x;
            target.clip = target.clip & CxRect(left, y, x + w, y + h);
            target.clip.left = std::max(target.clip.left, edge);
            if (row.kind == kGroupTrackRow)
                target.clip = target.clip & frame;
            if (PhraseEditorElement* element = row.pianoRoll) {
                element->MoveTo(CxPoint(x, y), false);
                element->ResizeTo(w, h - 1, false);
                if (target.clip.IsValid())
                    element->Draw(target, target.clip);
                // Placed from vl instead of ox, so the keyboard stays put while the notes scroll
                // sideways.
                if (row.kind == kGroupTrackRow && target.clip.IsValid())
                    element->DrawKeyboard(target, vl + float(row.x) - 1, y, 32, Role(kTrackTitle));
                nearest = element;
            }
            if (row.kind == kTrackRow)
                FillRect(target, CxRect(x, y + h - t, x + w, y + h), kFillCopy, line);
            // Drawn after the piano roll, within the row's clip, so that live notes appear on top
            // of it.
            DrawLiveRecording(target, row);
            target.clip = saved;
            break;
        }
        case kControllerLaneRow:
        case kEnvelopeLaneRow:
            DrawLaneRowHeader(target, row, vl, oyf, ox, oys, nearest);
            if (idea)
                DrawIdeaCell(target, vl, y, h, true, true, true);
            if (row.kind == kControllerLaneRow)
                DrawControllerRow(target, row, vl, oyf, ox, oys);
            else
                DrawEnvelopeRow(target, row, vl, oyf, ox, oys);
            break;
        default:
            break;
        }
    }

    // The playhead and overlay span several rows, so they get the caller's clip back, cut at the
    // last row's x to keep them off the headers.
    target.clip = c0;
    if (!rows.empty())
        target.clip.left = std::max(target.clip.left, vl + float(rows.back().x));
    DrawPlayhead(target, ox, oyf);
    if (overlayFlags > 0) {
        if ((overlayFlags & 1) != 0) {
            // Bounded by both the count and the vector's size. Starting at 1 pairs each point with
            // the one before it: four points give three segments, a single point gives none.
            for (int32 i = 1; i < overlayPointCount && i < int32(overlayPoints.size()); ++i)
                DrawLine(target, overlayPoints[size_t(i - 1)].x, overlayPoints[size_t(i - 1)].y,
                         overlayPoints[size_t(i)].x, overlayPoints[size_t(i)].y, overlayLineColor,
                         kFillBlend);
        }
        if ((overlayFlags & 2) != 0 && overlayText[0] != 0) {
            textLayout->SetText(overlayText);
            textLayout->SetColor(overlayTextColor);
            textLayout->Draw(target, overlayTextPosition, 1);
        }
    }
    // The clip is whole again before the picture is kept, which then includes the playhead and the
    // overlay.
    target.clip = c0;
    KeepPicture(target, c0);
}

// Copies the freshly painted area into a buffer the size of the view, so a later refused paint has
// something to show. Partial paints add up in keptArea until the frame changes, when buffer and
// area start anew.
void SongEditor::KeepPicture(const CxBufferWindow& target, CxRect area) {
    const CxRect frame = Frame();
    if (keptPicture == nullptr || keptFrame != frame) {
        keptPicture = std::make_unique<CxBufferWindow>(frame, 4);
        keptFrame = frame;
        // A right end below the left makes the area invalid, so the first copy replaces it instead
        // of being joined with it.
        keptArea = CxRect(0, 0, -1, -1);
    }
    area = area & frame & target.Bounds();
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0)
        return;
    // Drawing needs a clip of its own, and the target is const: the clip is set on a copy of the
    // window object.
    CxBufferWindow source(target);
    source.clip = area;
    keptPicture->clip = area;
    DrawBitmap(*keptPicture, source, area, 0);
    keptArea = keptArea.IsValid() ? (keptArea | area) : area;
}

// A picture kept for another frame is not shown, since its rows would sit in the wrong place; the
// target then stays as it was.
void SongEditor::ShowKeptPicture(CxBufferWindow& target) {
    if (keptPicture == nullptr || keptFrame != Frame())
        return;
    // Limits the copy to what has really been painted, so that blank parts of the buffer do not
    // reach the screen.
    const CxRect area = target.clip & keptArea;
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0)
        return;
    CxBufferWindow source(*keptPicture);
    source.clip = area;
    const CxRect saved = target.clip;
    target.clip = area;
    DrawBitmap(target, source, area, 0);
    target.clip = saved;
}

void SongEditor::PaintRefused() {
    refusedPaints.fetch_add(1);
    UIWindow* window = Window();
    // exchange returns the previous value, so refusals that follow while a step is pending do not
    // queue another. The null test must come first: setting the flag without a window would leave
    // it set with no step to clear it.
    if (window == nullptr || repaintOwed->exchange(true))
        return;
    // The step holds the window and the area only: the view may be gone when it runs.
    const CxRect frame = Frame();
    std::shared_ptr<std::atomic<bool>> owed = repaintOwed;
    UIAnimation* step = window->AddAnimation(0, [window, frame, owed](uint64) {
        // Cleared before the area is invalidated, so that if the new paint is refused as well it
        // can queue the next step.
        owed->store(false);
        window->Invalidate(frame, 0);
        return false;
    });
    // No step was queued, so the flag is taken back; otherwise later refusals would wait for a
    // repaint that is not coming.
    if (step == nullptr)
        owed->store(false);
}

// Gathers what DrawTimelineScale needs. The ruler's area is placed from vl and does not scroll;
// the shift goes in separately through scrollX, which is -300 for a scroll of 300.
void SongEditor::DrawTimelineRow(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox) {
    const CxRect saved = target.clip;
    target.clip.left = std::max(target.clip.left, TimelineEdge(vl));
    TimelineScaleSpec spec;
    spec.area = CxRect(vl + float(row.x), oyf + float(row.y), vl + float(row.x + row.width),
                       oyf + float(row.y + row.height));
    spec.xOffset = 6.0f;
    spec.scrollX = ox - vl;
    // Numbers count from the end of the count-in; only the labels move, not the positions.
    const int32 countIn = song != nullptr ? song->countIn : 0;
    // With a count-in of 1024 ticks, a row starting at 0 gets the label origin -1024, and tick
    // 1024 is labelled as zero. The signature start and the region are shifted by the same amount
    // to stay in step.
    spec.startTick = row.startTick - countIn;
    spec.lengthTicks = row.lengthTicks;
    spec.zoom = pixelsPerBeat;
    if (song != nullptr) {
        const int32 beats = song->BeatsPerBarAtTick(row.startTick);
        // A result below 1 falls back to four beats, so the scale is not handed a bar without
        // length.
        spec.beatsPerBar = beats >= 1 ? beats : 4;
        spec.signatureStart = song->BarOriginAtTick(row.startTick) - countIn;
    }
    const SongEditorSettings& settings = SongEditorSettings::Get();
    spec.format = settings.primaryTime;
    spec.barsOnly = settings.barsOnly != 0;
    spec.focused = settings.FocusGroup() == kTimeFocus;
    if (auto* context = dynamic_cast<SongEditorContext*>(Target()); context != nullptr) {
        spec.showRegion = context->regionEnabled;
        spec.regionStart = context->regionStart - countIn;
        spec.regionEnd = context->regionEnd - countIn;
    }
    spec.endWedge = true;
    DrawTimelineScale(target, spec, *textLayout);
    target.clip = saved;
}

void SongEditor::DrawPlayhead(CxBufferWindow& target, float ox, float oyf) {
    // Two rows are required because the height below may read rows[1].
    if (rows.size() < 2 || song == nullptr || song->GetRoot() == nullptr)
        return;
    // Read once, so the range checks and the position work on the same tick even if playback moves
    // on meanwhile.
    const int32 tick = playheadTick.load();
    const SongFragment* root = song->GetRoot();
    // The whole composition shown is no limit beyond the root's own.
    const SongFragment* shown = ActiveFragment() == root ? nullptr : ActiveFragment();
    if (tick < root->position || tick > root->length + kPlayheadOvershoot)
        return;
    // Inside a shown fragment both ends count as visible, but there is no overshoot as there is
    // for the root.
    if (shown != nullptr && (tick < shown->position || tick > shown->position + shown->length))
        return;
    const int32 start = shown != nullptr ? shown->position : 0;
    // Ticks to pixels at 256 ticks per beat: 512 ticks at 100 pixels per beat give 51200 >> 8 =
    // 200. The unsigned product wraps on overflow instead of being undefined, and the position is
    // right as long as it fits in an int32.
    const int32 offset = int32(uint32(tick - start) * uint32(pixelsPerBeat)) >> 8;
    const float x = ox + float(headerWidth) + 6 + timelineOffsetX + float(offset);
    float y0 = oyf + float(rows[0].height);
    // The line starts under the ruler. When another row comes first, the heights of the first two
    // rows are added.
    if (rows[0].kind != kRulerRow)
        y0 += float(rows[1].height);
    const uint32 focus = SongEditorSettings::Get().FocusGroup();
    FillRect(target, CxRect(x, y0, x + 1, y0 + float(tracksAreaHeight)), kFillCopy,
             Role(focus == kWorkFocus ? kVerticalBarSelected : kVerticalBarUnselected));
    const uint32 head = Role(focus == kTimeFocus ? kTimelineSelectedRangeActive : kTimelinePlayhead);
    float left = x;
    float right = x + 1;
    float y = y0;
    // The head is built upwards from the line's top, one pixel row per step. Six steps widen it by
    // a pixel on both sides, from 3 to 13 pixels, and five keep that width, giving a shape that
    // points down at the line. The last step closes the outline with a black row.
    for (int32 i = 0; i < 12; ++i) {
        y -= 1;
        if (i < 6) {
            left -= 1;
            right += 1;
        }
        if (i < 11) {
            FillRect(target, CxRect(left, y, left + 1, y + 1), kFillBlend, 0xFF000000);
            FillRect(target, CxRect(right - 1, y, right, y + 1), kFillBlend, 0xFF000000);
            FillRect(target, CxRect(left + 1, y, right - 1, y + 1), kFillBlend, head);
        } else {
            FillRect(target, CxRect(left + 1, y, right - 1, y + 1), kFillBlend, 0xFF000000);
        }
    }
}
