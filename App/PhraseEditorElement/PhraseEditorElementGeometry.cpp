// Sizing, row fitting, pitch scrolling, the phrase-block rectangles and the wheel of the piano roll.

#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <cmath>

namespace {

// Converts ticks and pitches to pixels and back for the piano roll. Ticks become x through zoom,
// the pixels per 256 ticks; pitches become y counted up from the frame's bottom through
// bottomPitch, rowHeight and verticalScroll. Scrolling and zooming leave their wishes in
// pendingBottomPitch and pendingRowHeight, and FitPitchRange turns those, or the pitches of the
// phrases in view, into the final rows. PhraseRect reads the result, and the magnet, mute, grip
// and badge rectangles are cut from what it returns, so a change there moves them all.
constexpr uint32 kCurveLine = 0x40000;
constexpr uint32 kCurveFreehand = 0x80000;

constexpr uint32 kModifierCtrl = 0x2;
constexpr uint32 kModifierAlt = 0x4;
constexpr int16 kHighestPendingBottom = 96;

// Whole beats of 256 ticks, and at least 1 because callers divide by the result: 1000 ticks give
// 3, an empty or reversed range gives 1.
int32 VisibleBeats(int32 start, int32 end) {
    return std::max(1, (end - start) >> 8);
}

// Row heights below a pixel come in four steps; whole pixels otherwise.
float QuantiseRowHeight(float wanted) {
    // Rounds to the nearest pixel, so 7.5 gives 8, while the steps below round down: 0.6 gives
    // 0.5. Zero and negative input end at 0.2, so the result can be divided by.
    if (wanted >= 1.0f)
        return std::floor(wanted + 0.5f);
    if (wanted >= 0.5f)
        return 0.5f;
    if (wanted >= 0.25f)
        return 0.25f;
    return 0.2f;
}

} // namespace

// The rhythm row has a fixed column of 14 pixels in place of pitchColumnWidth. The 6 pixels of
// padding are the same that UpdatePreferredSize adds to the width, so the two have to change
// together.
float PhraseEditorElement::NoteAreaLeft() const {
    float left = Frame().left;
    if ((flags & kPitchColumn) != 0)
        left += (flags & kRhythmRow) != 0 ? 14.0f : pitchColumnWidth;
    if ((flags & kPadLeft) != 0)
        left += 6.0f;
    return left;
}

// An explicit content size wins over the size computed from zoom and rows. topPitch and
// bottomPitch are both shown, hence the + 1: pitches 60 to 71 at 8 pixels make 96.
void PhraseEditorElement::UpdatePreferredSize() {
    const int32 beats = VisibleBeats(visibleStart, visibleEnd);
    const float width = contentWidthSetting > 0.0f ? contentWidthSetting : float(beats * zoom);
    preferredWidth = (flags & kPadLeft) != 0 ? width + 6.0f : width;
    if ((flags & kRhythmRow) != 0)
        preferredHeight = 19.0f;
    else if (contentHeightSetting > 0.0f)
        preferredHeight = contentHeightSetting;
    else
        preferredHeight = std::floor(float(topPitch - bottomPitch + 1) * rowHeight);
    ApplySizeRules();
}

void PhraseEditorElement::SetWidth(float width) {
    contentWidthSetting = width;
    const int32 beats = VisibleBeats(visibleStart, visibleEnd);
    // The cast drops the fraction so the beats don't outgrow the width: 400 pixels with a margin
    // of 2 over 8 beats is 49.5, and zoom becomes 49.
    const int32 fitted = int32((width - 2.0f * margin) / float(beats));
    zoom = std::min(maxZoom, std::min(1024, std::max(1, fitted)));
}

void PhraseEditorElement::FitZoomToWidth(float width) {
    const int32 beats = VisibleBeats(visibleStart, visibleEnd);
    // Unlike SetWidth, this takes no margins off and stores no width. The lower limit is applied
    // last, so zoom is at least 1 whatever maxZoom holds.
    zoom = std::max(1, std::min(maxZoom, int32(width) / beats));
}

void PhraseEditorElement::ScrollPitch(int32 rows) {
    // Starts from a scroll still pending, so several calls before the next fit add up instead of
    // each starting from the old bottomPitch.
    const int32 base = pendingBottomPitch >= 0 ? pendingBottomPitch : bottomPitch;
    int16 wanted = int16(base + rows);
    if (wanted < 0) {
        verticalScroll = 0;
        wanted = 0;
    }
    pendingBottomPitch = std::min<int16>(wanted, kHighestPendingBottom);
    // Pinning the present row height keeps the next FitPitchRange from rescaling the rows; it only
    // moves them.
    pendingRowHeight = rowHeight;
    layoutDirty = 1;
}

int32 PhraseEditorElement::RowAtY(float y, bool clip, int16 baseRow, float height, float offset) const {
    const CxRect frame = Frame();
    if (clip && (y < frame.top + margin || y > frame.bottom - margin))
        return -1;
    // Counts rows up from the bottom margin: with bottom 200, margin 2, row height 8, no offset
    // and base row 48, y 180 is 2.25 rows up and gives 50. A clipped y in the margins gives -1.
    return baseRow + int32((frame.bottom - margin - y - offset) / height);
}

bool PhraseEditorElement::RowsTallEnough() const {
    return rowHeight > 2.0f && (flags & (kRhythmRow | kNoPitchColumn)) == 0;
}

// Lays rows of a requested height around fitTopPitch and fitBottomPitch, so FitPitchRange must
// have filled those two first.
void PhraseEditorElement::FitRowHeight(float wanted) {
    if ((flags & kRhythmRow) != 0) {
        rowHeight = 19.0f;
        return;
    }
    rowHeight = std::min(float(maxRowHeight), QuantiseRowHeight(wanted));
    const float avail =
        std::trunc((flags & kFitLeavesRoom) != 0 ? contentHeightSetting - 8.0f : contentHeightSetting);
    int32 rows = fitTopPitch - fitBottomPitch + 1;
    // The minimum counts only when that many rows don't fit: with 12 wanted, 10 pixels each and
    // 100 available, rows becomes 12 and the spare space below is -20.
    if (rows<minRowCount&& float(minRowCount)> avail / rowHeight)
        rows = minRowCount;
    if ((flags & kFitCentresByPixels) != 0) {
        const int32 whole = int32(std::trunc(rowHeight));
        const int32 spare = int32(std::trunc(avail - float(rows) * rowHeight));
        // Halves towards minus infinity, so rows that overflow are shifted by the larger half:
        // spare 5 gives 2, spare -5 gives -3.
        const int32 extra = spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
        if (whole >= 1 && extra >= whole && rowHeight >= 1.0f) {
            // Whole rows of spare space become extra pitches on both sides and the rest a pixel
            // offset: extra 22 at 8 pixels adds 2 rows at each end and leaves a scroll of 6.
            const int32 k = extra / whole;
            topPitch = int16(fitTopPitch + k);
            bottomPitch = int16(fitBottomPitch - k);
            verticalScroll = extra % whole;
        } else {
            topPitch = fitTopPitch;
            bottomPitch = fitBottomPitch;
            verticalScroll = extra;
        }
        return;
    }
    topPitch = fitTopPitch;
    if (rows > 0 && rowHeight == std::floor(avail / float(rows) + 0.5f)) {
        bottomPitch = fitBottomPitch;
    } else {
        // The top stays and the bottom takes half the difference, rounded down: 15 rows fitting
        // for a range of 12 lowers the bottom by 1, while 10 fitting raises it by 1.
        const int32 fits = int32(std::trunc(avail / rowHeight));
        bottomPitch = int16(fitBottomPitch - int32(std::floor(float(fits - rows) / 2.0f)));
    }
}

// Gathers the lowest and highest pitch of the phrases in view, widens them by fitPitchMargin and
// to minRowCount, then either adopts the pending scroll and height or fits the rows to the lane's
// height. The value 255 stands for "no pitch", and a phrase that leaves it in either end is passed
// over.
void PhraseEditorElement::FitPitchRange() {
    int16 low = 255;
    int16 high = 255;
    bool found = false;
    for (Phrase* phrase : ShownPhrases()) {
        // Both comparisons are strict, so a phrase that ends exactly at visibleStart or starts at
        // visibleEnd doesn't influence the range.
        if (!(phrase->Start() < visibleEnd && phrase->Start() + phrase->EffectiveLength() > visibleStart))
            continue;
        int16 phraseLow = 255;
        int16 phraseHigh = 255;
        phrase->MergePitchRange(&phraseLow, &phraseHigh);
        if (phraseLow == 255 || phraseHigh == 255)
            continue;
        low = found ? std::min(low, phraseLow) : phraseLow;
        high = found ? std::max(high, phraseHigh) : phraseHigh;
        found = true;
    }
    if (!found) {
        low = 48;
        high = 72;
    }
    if (low < -12)
        low = -12;
    else if (high > 140)
        high = 140;
    else if (high < -12 || low > 140) {
        low = 60;
        high = 72;
    }
    int16 unwidenedLow = low;
    int16 unwidenedHigh = high;
    int16 widenedLow = int16(low - fitPitchMargin);
    int16 widenedHigh = int16(high + fitPitchMargin);
    // A pending scroll moves the range but keeps its span: 58 to 73 with a pending bottom of 40
    // becomes 40 to 55.
    if (pendingBottomPitch >= 0) {
        widenedHigh = int16(pendingBottomPitch + (widenedHigh - widenedLow));
        widenedLow = pendingBottomPitch;
        unwidenedLow = widenedLow;
        unwidenedHigh = widenedHigh;
    }
    // Adds a row at both ends each time, so it may pass the minimum by one: 15 rows with a minimum
    // of 18 become 17, then 19.
    while (widenedHigh - widenedLow + 1 < minRowCount) {
        ++widenedHigh;
        --widenedLow;
    }
    // Stored ahead of the early returns below, so FitRowHeight finds a current range whichever
    // path is taken.
    fitTopPitch = widenedHigh;
    fitBottomPitch = widenedLow;
    const int32 rowsUsed = std::max<int32>(minRowCount, widenedHigh - widenedLow + 1);
    // A height set by zooming or scrolling is taken as it stands, and verticalScroll keeps the
    // value that ScrollRowsByPixels or the wheel left in it.
    if (pendingRowHeight > 0.0f) {
        topPitch = unwidenedHigh;
        bottomPitch = unwidenedLow;
        rowHeight = pendingRowHeight;
        return;
    }
    if ((flags & kRhythmRow) != 0) {
        topPitch = unwidenedHigh;
        bottomPitch = unwidenedLow;
        rowHeight = 19.0f;
        return;
    }
    const float available =
        (flags & kFitLeavesRoom) != 0 ? contentHeightSetting - 8.0f : contentHeightSetting;
    const int32 rows = widenedHigh - widenedLow + 1;
    FitRowsInto(available, rowsUsed, rows, widenedLow, widenedHigh);
    // A lane draws each block's controls and name above its top note. When the highest note's row
    // leaves no room for them under the lane's upper edge, the rows fit below that band instead (the
    // rows are laid out from the bottom). A range the musician scrolled to is kept as it is, and a lane
    // too low for the band and rows of a whole pixel (the least its keys are drawn at) keeps its rows.
    if (found && pendingBottomPitch < 0 && !tracks.empty() && (flags & kStackTabTakesPresses) == 0 &&
        available - kBlockHeaderHeight - 2.0f * margin >= float(rowsUsed)) {
        // This is the sum PhraseRect uses for a block's top edge, measured from the lane's own
        // top. If one changes, the other has to follow.
        const float highestTop =
            contentHeightSetting - margin -
            std::floor(float(verticalScroll) + float(high - bottomPitch + 1) * rowHeight);
        if (highestTop < kBlockHeaderHeight)
            FitRowsInto(available - kBlockHeaderHeight, rowsUsed, rows, widenedLow, widenedHigh);
    }
}

// Rounds the height down to a whole pixel or a step so the rows fit, except that 0.2 is the least.
// It restarts from low and high on each call, so FitPitchRange can call it twice without the extra
// rows adding up.
void PhraseEditorElement::FitRowsInto(float available, int32 rowsUsed, int32 rows, int16 low, int16 high) {
    float height = (available - 2.0f * margin) / float(rowsUsed);
    height = height >= 1.0f ? std::floor(height) : (height >= 0.5f ? 0.5f : (height >= 0.25f ? 0.25f : 0.2f));
    height = std::min(height, float(maxRowHeight));
    rowHeight = height;
    const int32 whole = int32(available);
    topPitch = high;
    bottomPitch = low;
    if ((flags & kFitCentresByPixels) == 0) {
        // Rows left over by the rounding or by maxRowHeight go half below: 204 pixels with 20 rows
        // capped at 8 pixels have room for 25, so the bottom drops by 2.
        if (height != std::floor(float(whole) / float(rows)))
            bottomPitch = int16(bottomPitch - (int32(float(whole) / height) - rows) / 2);
        return;
    }
    // Half of the spare pixels: the same 204 pixels leave 44, so 22 per side, which becomes 2 more
    // pitches at each end and a scroll of 6.
    const int32 spare = int32(float(whole) - float(rows) * height) / 2;
    if (height >= 1.0f && float(spare) >= height) {
        const int32 grow = int32(float(spare) / height);
        topPitch = int16(topPitch + grow);
        bottomPitch = int16(bottomPitch - grow);
        verticalScroll = spare % int32(height);
    } else {
        verticalScroll = spare;
    }
}

void PhraseEditorElement::ZoomRows(int32 steps) {
    const float old = pendingRowHeight >= 0.0f ? pendingRowHeight : rowHeight;
    float value = old;
    for (int32 i = 0; i < std::abs(steps); ++i) {
        // Climbs the steps 0.2, 0.25, 0.5 and 1, then single pixels, the heights that fitting can
        // produce as well. Zooming out walks the same ladder down.
        if (steps > 0)
            value = value <= 0.2f ? 0.25f : (value <= 0.25f ? 0.5f : (value <= 0.5f ? 1.0f : value + 1.0f));
        else
            value = value <= 0.25f ? 0.2f : (value <= 0.5f ? 0.25f : (value <= 1.0f ? 0.5f : value - 1.0f));
    }
    value = std::clamp(value, float(minRowHeight), float(maxRowHeight));
    // rowHeight has to be set before the scroll below, which divides by it.
    pendingRowHeight = value;
    rowHeight = value;
    const float height = Frame().Height();
    // Holds the pitch in the middle in place: at a height of 200, going from 10 to 11 pixels shows
    // about 1.8 rows fewer, so the rows scroll by 10 pixels, half of that.
    if (old > 0.0f && value > 0.0f)
        ScrollRowsByPixels(-int32(value * 0.5f * (height / value - height / old)));
}

void PhraseEditorElement::ScrollRowsByPixels(int32 pixels) {
    if (rowHeight <= 0.0f)
        return;
    // Positive pixels raise the bottom pitch. What doesn't fill a row goes into verticalScroll:
    // with 8-pixel rows and a scroll of 3, 21 pixels make 2 rows and 5 over, the scroll falls to
    // -2, wraps to 6, and the rows become 3. Rows below a pixel keep no remainder.
    int32 rows = int32(float(pixels) / rowHeight);
    if (rowHeight >= 1.0f) {
        const int32 whole = int32(rowHeight);
        const int32 remainder = pixels - rows * whole;
        verticalScroll -= remainder;
        while (verticalScroll < 0) {
            verticalScroll += whole;
            ++rows;
        }
        rows -= verticalScroll / whole;
        verticalScroll %= whole;
    }
    const int32 base = pendingBottomPitch >= 0 ? pendingBottomPitch : bottomPitch;
    if (pendingBottomPitch == 0 || pendingBottomPitch > 95)
        verticalScroll = 0;
    int32 wanted = base + rows;
    if (wanted < 0) {
        wanted = 0;
        verticalScroll = 0;
    }
    pendingBottomPitch = int16(std::min<int32>(wanted, kHighestPendingBottom));
    pendingRowHeight = rowHeight;
}

// Each event is one step whatever the size of delta. The change is fitted at once, so no
// layoutDirty is needed as in ScrollPitch.
void PhraseEditorElement::MouseWheel(CxPoint, float delta, uint32 modifiers) {
    if (PianoRollSettings::Get().ReversesWheel())
        delta = -delta;
    if ((modifiers & (kModifierCtrl | kModifierAlt)) != 0) {
        ZoomRows(delta < 0.0f ? -1 : 1);
    } else {
        const int32 base = pendingBottomPitch >= 0 ? pendingBottomPitch : bottomPitch;
        int32 wanted = base + (delta < 0.0f ? 2 : -2);
        if (wanted < 0) {
            wanted = 0;
            verticalScroll = 0;
        }
        pendingBottomPitch = int16(std::min<int32>(wanted, kHighestPendingBottom));
        pendingRowHeight = rowHeight;
    }
    FitPitchRange();
    Invalidate(0);
}

// Without a phrase the right edge lies left of the left one, so no point is inside. Products are
// taken in 64 bits before the shift, as ticks times zoom can exceed 32.
CxRect PhraseEditorElement::PhraseRect(Phrase* phrase) const {
    if (phrase == nullptr)
        return CxRect(0, 0, -1, -1);
    const CxRect frame = Frame();
    const float origin = NoteAreaLeft();
    const bool editedNotes = mode == kModePhraseEditor || mode == kModeLaneNotes;
    PhraseDefinition& shown = ShownDefinition(phrase);
    // Audio has no pitches, so its block fills the lane's height and takes its width from the
    // source length.
    if ((phrase->definition.flags & PhraseDefinition::kAudio) != 0) {
        const float left =
            std::floor(origin + margin + float(int64(phrase->Start() - visibleStart) * zoom >> 8));
        const float right = left + float(int64(phrase->SourceLength()) * zoom >> 8);
        return CxRect(left, frame.top + margin, right, frame.bottom - margin);
    }
    const int32 trim = phrase->maskbeginning;
    // The trimmed beginning is added to the left edge and taken off the length, so trimming leaves
    // the right edge where it was, apart from rounding.
    const int64 offset = int64(phrase->Start()) + phrase->LeadInOffset() + trim - visibleStart;
    float left = std::floor(origin + margin + float((offset * zoom) >> 8));
    const int32 length = editedNotes ? shown.length : phrase->EffectiveLength();
    float right = left + float((int64(length - trim) * zoom) >> 8);
    if ((flags & kRhythmRow) != 0) {
        const float top = std::floor(frame.top + margin);
        return CxRect(left, top, right, top + 17.0f);
    }
    int32 lowest = 1000;
    int32 highest = -1000;
    for (int32 i = 0; i < shown.CountNotes(); ++i) {
        const int16 pitch = shown.NoteAt(i).pitch;
        if (pitch < -64 || shown.NoteAt(i).IsDeleted())
            continue;
        lowest = std::min<int32>(lowest, pitch);
        highest = std::max<int32>(highest, pitch);
    }
    // With no note left to measure, the block covers the octave from 60 to 71 and remains visible
    // and clickable.
    if (highest < lowest) {
        lowest = 60;
        highest = 71;
    }
    // A curve's ends stay inside the block, 5 pixels from its edges, and within its rows.
    const GeneratorDescriptor* curve = phrase->definition.generator.get();
    const uint32 curveShape = phrase->definition.flags & (kCurveLine | kCurveFreehand);
    // The count tests guard the access to the first point below. Curve values get the first
    // track's transpose here, while note pitches are used as they are.
    if (curveShape != 0 && curve != nullptr && curve->parameterCount > 0 && curve->slots[0].count > 0) {
        const int32 transpose = tracks.empty() ? 0 : tracks.front()->GetTranspose();
        const ValuePoint& first = curve->slots[0].Points()[0];
        const ValuePoint& last =
            curve->slots[0].Points()[CurveLastPoint(*curve, curveShape == kCurveFreehand)];
        // A freehand point lies between rows: both rows its handle reaches count.
        const float reach = curveShape == kCurveFreehand ? 0.5f : 0.0f;
        for (const ValuePoint* end : {&first, &last}) {
            // A freehand end at 60.3 reaches from 59.8 to 60.8 and so counts rows 59 and 60; a
            // line's end at 60 counts row 60 alone.
            lowest = std::min(lowest, int32(std::floor(end->value - reach)) + transpose);
            highest = std::max(highest, int32(std::floor(end->value + reach)) + transpose);
        }
        const float x0 = std::floor(
            origin + margin + float(((int64(phrase->Start()) + first.tick - visibleStart) * zoom) >> 8));
        const float x1 = std::floor(origin + margin +
                                    float(((int64(phrase->Start()) + last.tick - visibleStart) * zoom) >> 8));
        left = std::min(left, std::min(x0, x1) - 5.0f);
        right = std::max(right, std::max(x0, x1) + 5.0f);
    }
    const float base = frame.bottom - margin;
    // The highest row is included whole, and one pixel is left free at the bottom: with base 198,
    // bottomPitch 48, 8-pixel rows and no scroll, pitches 60 to 71 span y 6 to 101.
    const float top = base - std::floor(float(verticalScroll) + float(highest - bottomPitch + 1) * rowHeight);
    const float bottom =
        base - std::floor(float(verticalScroll) + float(lowest - bottomPitch) * rowHeight) - 1.0f;
    return CxRect(left, top, right, bottom);
}

CxRect PhraseEditorElement::MagnetBoxRect(Phrase* phrase) const {
    const CxRect block = PhraseRect(phrase);
    return CxRect(block.left, block.top - 18, block.left + 18, block.top);
}

CxRect PhraseEditorElement::MuteBoxRect(Phrase* phrase) const {
    const CxRect block = PhraseRect(phrase);
    // A drum lane has no magnet box, so the mute box takes its place at the block's left edge.
    if ((flags & kDrumStyle) != 0)
        return CxRect(block.left, block.top - 18, block.left + 18, block.top);
    return CxRect(block.left + 18, block.top - 18, block.left + 34, block.top);
}

CxRect PhraseEditorElement::EndGripRect(Phrase* phrase) const {
    CxRect block = PhraseRect(phrase);
    // The grip is always 8 pixels wide. On a block narrower than that it sticks out to the left,
    // and below 16 pixels it overlaps the start grip.
    block.left = block.right - 8;
    return block;
}

CxRect PhraseEditorElement::StartGripRect(Phrase* phrase) const {
    CxRect block = PhraseRect(phrase);
    block.right = block.left + 8;
    return block;
}

// Gives a fraction within the row, not a row number as RowAtY does, and accounts for
// verticalScroll itself.
float PhraseEditorElement::PitchAtY(float y, bool clip) const {
    const CxRect frame = Frame();
    if (clip && (y < frame.top + margin || y >= frame.bottom - margin))
        return -1.0f;
    return float(bottomPitch) + (frame.bottom - margin - float(verticalScroll) - y) / rowHeight;
}

// The inverse of PitchAtY to the nearest pixel. A whole pitch gives the lower edge of its row.
float PhraseEditorElement::PitchToY(float pitch) const {
    const CxRect frame = Frame();
    return std::floor(frame.bottom - margin - float(verticalScroll) -
                      (pitch - float(bottomPitch)) * rowHeight + 0.5f);
}

bool PhraseEditorElement::PointInPhraseNotes(CxPoint point, Phrase* phrase) const {
    if (phrase == nullptr || (phrase->definition.flags & PhraseDefinition::kAudio) != 0)
        return false;
    const float frameTop = Frame().top;
    const PhraseDefinition& notes = ShownDefinition(phrase);
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        float l = 0, t = 0, r = 0, b = 0;
        NoteRect(phrase, notes.NoteAt(i), &l, &t, &r, &b);
        // Notes entirely above the frame can't be pressed, even if their rectangle would contain
        // the point.
        if (b < frameTop)
            continue;
        if (l <= point.x && point.x < r && t <= point.y && point.y < b)
            return true;
    }
    return false;
}

CxRect PhraseEditorElement::PhraseBadgeRect(Phrase* phrase) const {
    const CxRect block = PhraseRect(phrase);
    // Each place in a stack moves the badge 8 pixels right so that blocks starting together show
    // theirs side by side: place 2 at left 100 starts at 116. A negative index counts as the first
    // place.
    const float left = block.left + 8.0f * float(std::max(0, StackIndexOf(phrase)));
    return CxRect(left, block.top - 9, left + 8, block.top + 3);
}
