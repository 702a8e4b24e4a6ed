// The timeline parts of the structure row (the composition's lines as pointed boxes with part and line
// names), the envelope lanes (a parameter of a track controller as a filled curve with its points) and
// the controller lanes (a MIDI controller lane's points as bars).

#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/FramesAndRamps.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Views/TextMeasure.h"

#include <algorithm>
#include <cmath>

using namespace PianoRollColors;

namespace {

// The y of a value in a lane row; an empty range puts every value at mid height.
float ValueY(float value, float minimum, float maximum, float rowBottom, float rowHeight) {
    // The negated comparison also catches a NaN bound, so the division below never meets a zero,
    // negative or undefined range.
    if (!(maximum > minimum))
        return std::floor(rowBottom - rowHeight / 2);
    // Leaves two pixels free below the minimum and three above the maximum. With rowBottom 100,
    // rowHeight 45 and a range of 0 to 127, value 0 lies at 98 and value 127 at 58, while the
    // row's top is 55.
    return rowBottom - 2 - (value - minimum) * (rowHeight - 5) / (maximum - minimum);
}

} // namespace

// Finds the line the row starts in, then lays the boxes end to end from there. The row takes its
// height from oyf, where the envelope and controller rows take theirs from oys.
void SongEditor::DrawStructureRow(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                                  float) {
    const float savedLeft = target.clip.left;
    // Boxes moved left by ox would otherwise paint over what lies before the timeline's edge. The
    // old value goes back at the end because the target is shared with whatever is drawn next.
    target.clip.left = std::max(target.clip.left, TimelineEdge(vl));
    const float y = oyf + float(row.y);
    const float h = float(row.height);
    FillRect(target, CxRect(vl + float(row.x), y, vl + float(row.x + row.width), y + h), kFillCopy,
             Role(kTrackHeader));
    CxList lines;
    if (song != nullptr && song->GetRoot() != nullptr)
        song->GetRoot()->CollectByLevel(lines, SongFragment::kLineLevel, SongFragment::kLineLevel, false);
    int32 i = 0;
    const int32 count = lines.CountItems();
    // The range is half open: with lines at 0 to 1024 and 1024 to 2048, a start tick of 1024 picks
    // the second. When no line holds the start tick, i ends at count and no box is drawn.
    while (i < count) {
        auto* line = static_cast<SongFragment*>(lines.ItemAt(i));
        if (row.startTick >= line->position && row.startTick < line->position + line->length)
            break;
        ++i;
    }
    // A row without length keeps its background and gets no boxes.
    if (row.lengthTicks <= 0)
        i = count;
    // Half the row height is the depth of the point at each end of a box.
    const int32 k = row.height / 2;
    float x = float(row.x) + 6 + ox;
    const float end = float(row.x) + 6 + float(row.width) + ox;
    for (; i < count; ++i) {
        auto* line = static_cast<SongFragment*>(lines.ItemAt(i));
        // There are 256 ticks to a beat, so a line of 1024 ticks at 20 pixels per beat is 80
        // pixels wide. The product is taken in 64 bits because a long line at a high zoom could
        // overflow 32.
        const CxRect box(x, y, x + float((int64(pixelsPerBeat) * line->length) / 256), y + h);
        // A box outside the clip skips its drawing but still moves x on below, so the boxes after
        // it keep their places.
        if ((box & target.clip).IsValid()) {
            // The line's own colour (its part's while it has none); asking for a new colour here would
            // step the hues on at every paint.
            const uint32 own = line->color != 0          ? line->color
                               : line->parent != nullptr ? line->parent->color
                                                         : 0;
            // Colour 0 counts as none. The alpha is forced to opaque because the stored colour may
            // come without one.
            const uint32 color = own != 0 ? own | 0xFF000000u : Role(kTrackHeader);
            FillRect(target, CxRect(box.left + float(k), box.top, box.right - float(k), box.bottom),
                     kFillCopy, color);
            // Builds both slanted ends from one-pixel columns, each a pixel shorter at top and
            // bottom than the one before. In a row 20 high, k is 10: step 1 puts an 18 pixel
            // column just outside the body, and step 9 leaves 2 pixels at the tip.
            for (int32 j = 1; j <= row.height - 2; ++j) {
                const float fj = float(j);
                FillRect(target,
                         CxRect(box.left + float(k) - fj, box.top + fj, box.left + float(k) + 1 - fj,
                                box.bottom - fj),
                         kFillCopy, color);
                FillRect(target,
                         CxRect(box.right - 1 - float(k) + fj, box.top + fj, box.right - float(k) + fj,
                                box.bottom - fj),
                         kFillCopy, color);
            }
            CxString label;
            if (line->parent != nullptr)
                label = line->parent->name;
            label += " \u25B8 ";
            label += line->name;
            textLayout->SetText(label.Text());
            textLayout->SetColor(0xFFFFFFFF);
            float w = 0, th = 0;
            TextMeasure::Measure(*textLayout, &w, &th);
            // The two points together take about the row's height from the box width. A label too
            // wide for the rest drops the part name and is measured again, as w is needed for the
            // placing below.
            if (w > box.Width() - h) {
                textLayout->SetText(line->name);
                TextMeasure::Measure(*textLayout, &w, &th);
            }
            float lx = box.left + float(k);
            if (i == 0) {
                // The first line's label is held while its box scrolls away to the left.
                lx = std::max(vl, lx);
                // This cap comes after the hold at vl, so the end of the box pushes the label out
                // to the left instead of letting it run over the point.
                if (lx + w > box.right - float(k))
                    lx = box.right - float(k) - w;
            }
            textLayout->Draw(target, CxPoint(lx, box.top), 1);
        }
        x = box.right;
        if (x > end)
            break;
    }
    target.clip.left = savedLeft;
}

// Samples the controller once per pixel column to fill the area under the curve, then marks the
// stored points on top. The clip is narrowed to the row and has to be restored on each way out.
void SongEditor::DrawEnvelopeRow(CxBufferWindow& target, SongEditorRow& row, float vl, float, float ox,
                                 float oys) {
    const CxRect saved = target.clip;
    const float y = oys + float(row.y);
    const float h = float(row.height);
    target.clip = target.clip & CxRect(ox + float(row.x), y, ox + float(row.x + row.width), y + h);
    target.clip.left = std::max(target.clip.left, TimelineEdge(vl));
    GeneratorDescriptor* controller = row.controller;
    // The zoom is tested here because it divides the step below.
    if (controller == nullptr || row.parameterIndex >= controller->parameterCount || pixelsPerBeat <= 0) {
        target.clip = saved;
        return;
    }
    const ParameterDefinition& definition = controller->definitions[size_t(row.parameterIndex)];
    const float minimum = definition.minimum;
    const float maximum = definition.maximum;
    const float bottom = y + h;
    const uint32 curve = Role(kContinuousEnvelope);
    const uint32 edge = curve & 0x00FFFFFFu;
    // The tick is carried in 256ths so that a fractional step per pixel is not lost. At 20 pixels
    // per beat the step is 3276, about 12.8 ticks.
    int64 tick = int64(row.startTick) * 256;
    const int64 step = 65536 / pixelsPerBeat;
    // The tick advances in the loop header, so columns skipped left of the clip still count. The 6
    // pixel inset is the same one the points below use.
    for (int32 q = int32(std::floor(float(row.x) + 6)); q < row.x + row.width; ++q, tick += step) {
        const float px = float(q) + ox;
        if (px > target.clip.right)
            break;
        if (px < target.clip.left)
            continue;
        const float value = controller->GetValueAt(row.parameterIndex, int32(tick / 256));
        const float yv = ValueY(value, minimum, maximum, bottom, h);
        const float f = std::floor(yv);
        FillRect(target, CxRect(px, f, px + 1, bottom), kFillBlend, curve);
        // Softens the curve's upper edge by tinting the pixel above it according to the fraction
        // of yv. At yv 50.25 the column starts at 50 and the pixel above gets alpha 64 - 16 = 48;
        // at 50.0 it gets 64.
        const uint32 alpha = uint32(std::clamp(int32(64.0f - (yv - f) * 64.0f), 0, 255));
        FillRect(target, CxRect(px, f - 1, px + 1, f), kFillBlend, edge | (alpha << 24));
    }
    // A parameter flagged hidden keeps its curve but shows no point marks.
    if ((definition.flags & ParameterDefinition::kHidden) == 0) {
        const int32 endTick = row.startTick + row.lengthTicks;
        int32 pointTick = 0, length = 0;
        float value = 0;
        for (int32 i = 0; controller->GetPoint(row.parameterIndex, i, &pointTick, &value, &length) == 0;
             ++i) {
            // Stopping here relies on the points coming in tick order. A point exactly on the end
            // tick is still drawn.
            if (pointTick > endTick)
                break;
            if (pointTick < row.startTick)
                continue;
            // The factor 0.00390625 is 1/256, the share of a beat in one tick.
            const float px = std::floor(
                float(row.x) + 6 + float(pixelsPerBeat) * 0.00390625f * float(pointTick - row.startTick));
            const float py = std::floor(ValueY(value, minimum, maximum, bottom, h));
            FillRect(target, CxRect(px + ox - 2, py - 2, px + ox + 2, py + 2), kFillCopy, 0xFF000000);
        }
    }
    target.clip = saved;
}

// Draws a bar from each point's value down to the row's bottom, with nothing between the points.
void SongEditor::DrawControllerRow(CxBufferWindow& target, SongEditorRow& row, float vl, float, float ox,
                                   float oys) {
    const CxRect saved = target.clip;
    const float y = oys + float(row.y);
    const float h = float(row.height);
    target.clip = target.clip & CxRect(ox + float(row.x), y, ox + float(row.x + row.width), y + h);
    target.clip.left = std::max(target.clip.left, TimelineEdge(vl));
    MidiControllerLane* lane = row.lane;
    if (lane == nullptr) {
        target.clip = saved;
        return;
    }
    const float minimum = lane->definition.minimum;
    const float maximum = lane->definition.maximum;
    const float bottom = y + h;
    // The selection goes first so that the bars lie over its band.
    if (controllerSelection.lane == lane)
        DrawControllerSelection(target, row, ox, oys);
    const uint32 bar = Role(kMidiController);
    const uint32 light = BlendColor(bar, 0x40FFFFFF);
    const int32 endTick = row.startTick + row.lengthTicks;
    int32 pointTick = 0;
    float value = 0;
    for (int32 i = 0; lane->GetPoint(i, &pointTick, &value) == 0; ++i) {
        if (pointTick > endTick)
            break;
        if (pointTick < row.startTick)
            continue;
        const float px = std::floor(float(row.x) + 6 +
                                    float(pointTick - row.startTick) * float(pixelsPerBeat) * 0.00390625f) +
                         ox;
        const float py = std::floor(ValueY(value, minimum, maximum, bottom, h));
        // Each bar covers four pixels around px: a light column at the left, then three in the bar
        // colour whose top pixel is light again.
        FillRect(target, CxRect(px - 2, py, px - 1, bottom), kFillCopy, light);
        FillRect(target, CxRect(px - 1, py, px + 2, bottom), kFillCopy, bar);
        FillRect(target, CxRect(px - 1, py, px + 2, py + 1), kFillCopy, light);
    }
    target.clip = saved;
}

// Draws up to three adjoining pieces: fade in, body and fade out. It sets no clip of its own and
// relies on the one DrawControllerRow has narrowed to the row.
void SongEditor::DrawControllerSelection(CxBufferWindow& target, const SongEditorRow& row, float ox,
                                         float oys) {
    LaneGeometry lane;
    if (!lane.From(row, pixelsPerBeat))
        return;
    const ControllerSelection& s = controllerSelection;
    const int32 rowEnd = row.startTick + row.lengthTicks;
    if (s.start >= rowEnd)
        return;
    // A darker band between the selection's values, its fades ramping in and out of it.
    const float top = oys + std::floor(lane.YOfValue(std::max(s.low, s.high)));
    // The selection's two values may come in either order. Larger values lie higher up, so the
    // larger gives the top and the smaller the bottom.
    const float bottom = oys + std::floor(lane.YOfValue(std::min(s.low, s.high)));
    const float rowRight = ox + float(row.x + row.width);
    // Neighbouring pieces take their shared edge from this one function. Edges rounded differently
    // could overlap, and a blended overlap would show as a darker stripe.
    auto xAt = [&](int32 tick) { return ox + std::floor(lane.XOfTick(tick)); };
    const float endX = s.end < rowEnd ? ox + lane.XOfTick(s.end) : rowRight;
    constexpr uint32 kBand = 0x30000000;
    // A selection begun before the row is one plain band from the row's left edge, without ramps.
    if (s.start < row.startTick) {
        FillRect(target, CxRect(ox + float(row.x), top, endX, bottom), kFillBlend, kBand);
        return;
    }
    // A fade of no length gets no ramp. The ramp ends at alpha 0x30, the band's own, so it joins
    // the body without a step.
    if (s.start < s.fadeInEnd)
        FillAlphaRamp(target,
                      CxRect(xAt(s.start), top, s.fadeInEnd > rowEnd ? rowRight : xAt(s.fadeInEnd), bottom),
                      1, kBand, 0, 0x30);
    FillRect(target,
             CxRect(xAt(s.fadeInEnd), top, s.fadeOutStart > rowEnd ? rowRight : xAt(s.fadeOutStart), bottom),
             kFillBlend, kBand);
    if (s.end > s.fadeOutStart)
        FillAlphaRamp(target, CxRect(xAt(s.fadeOutStart), top, endX, bottom), 1, kBand, 0x30, 0);
}
