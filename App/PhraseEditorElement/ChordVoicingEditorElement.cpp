// The voicing track's spans, its row layout and its drawing.

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace PianoRollColors;

namespace {

// The first two are role numbers that DrawSpanRows resolves through Role(), while kMarkerColor is
// a finished ARGB value handed straight to FillRect.
constexpr uint32 kActiveChordNote = 0x4C;
constexpr uint32 kPossibleChordNote = 0x4D;
constexpr uint32 kMarkerColor = 0xFFA8DAFF;

// C++ keeps the sign of a remainder, so the second step folds rows below pitch 0 back into 0..11:
// -1 gives -1, then 11.
int32 PitchClass(int32 pitch) {
    return ((pitch % 12) + 12) % 12;
}

// Black on light bars, white on dark ones.
uint32 ContrastColor(uint32 color) {
    // Weighted brightness in thousandths, alpha ignored. Pure green gives 255 * 587 / 1000 = 149
    // and gets black text, pure red gives 76 and gets white.
    const uint32 r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    return (r * 299 + g * 587 + b * 114) / 1000 > 140 ? 0xFF000000u : 0xFFFFFFFFu;
}

} // namespace

ChordVoicingEditorElement::ChordVoicingEditorElement(uint64 optionBits)
    : UIView(CxRect(0, 0, 1, 1), "phraseeditorelement", 0x4A, 1, 6000, 1, 6000, 0, 0), options(optionBits) {
    SetSizeLimits(64, 6000, 16, 6000, kWeightFixed, 0);
    scale.SetByName("Major", 0);
}

// Defined here because the header only forward-declares CxTextLayout, and the unique_ptr needs the
// complete type to delete it.
ChordVoicingEditorElement::~ChordVoicingEditorElement() = default;

void ChordVoicingEditorElement::SetHorizontalZoom(int32 pixels) {
    // The lower bound of 1 matters: XToTick divides by this value.
    pixelsPerQuarter = std::min(std::clamp(pixels, 1, 1024), maxPixelsPerQuarter);
}

void ChordVoicingEditorElement::ClearSpans() {
    chordSpans.clear();
    scaleSpans.clear();
}

// A null scale leaves inScale all zero, so shading mode 2 shades every row of the span and mode 1
// none.
void ChordVoicingEditorElement::AddScaleSpan(int32 start, int32 length, const Scale* spanScale) {
    auto span = std::make_unique<HarmonySpan>();
    span->start = start;
    span->length = length;
    if (spanScale != nullptr) {
        for (int16 pc = 0; pc < 12; ++pc)
            span->inScale[pc] = spanScale->ContainsPitchClass(pc) ? 1 : 0;
    }
    // Spans have to be added in time order and without gaps: DrawSpanRows starts each one where
    // the one before it ended.
    scaleSpans.push_back(std::move(span));
}

// Fills the two pitch tables that drawing, hit testing and the edits read. A null or nameless
// chord still adds its span, with empty tables, so the time axis has no hole and later spans keep
// their place.
void ChordVoicingEditorElement::AddChordSpan(int32 start, int32 length, const Chord* chord,
                                             const Scale& spanScale, SongFragment* fragment) {
    auto span = std::make_unique<HarmonySpan>();
    span->start = start;
    span->length = length;
    span->fragment = fragment;
    if (chord != nullptr && chord->name[0] != 0) {
        // The voicing is re-applied and rendered on a copy, so the section's own chord stays as it
        // is.
        Chord copy(*chord);
        // Every listed offset shows, doublings too: the track edits them one by one.
        const CxString voicing = copy.voicing;
        copy.SetVoicingAllOffsets(voicing);
        copy.Render(&spanScale);
        const int32 notes = std::clamp(copy.pitchcount, 0, int32(Chord::kMaxNotes));
        for (int32 i = 0; i < notes; ++i) {
            const int32 pc = PitchClass(copy.pitches[i]);
            // A chord tone marks its pitch class in every octave: the third note (i = 2) with
            // class 7 writes 5 at 7, 19, 31 and so on. If two notes share a class, the later one's
            // number stays.
            for (int32 q = pc; q < 128; q += 12)
                span->degreeByPitch[q] = uint8(2 * i + 1);
        }
        const int32 voiced = std::clamp(copy.renderedcount, 0, int32(Chord::kRenderedSize));
        // Rendered pitches are exact, unlike the tones above, so each marks one row. Those outside
        // 0..127 are dropped because the table has no entry for them.
        for (int32 i = 0; i < voiced; ++i) {
            if (copy.rendered[i] >= 0 && copy.rendered[i] < 128)
                span->voicedByPitch[copy.rendered[i]] = 1;
        }
    }
    chordSpans.push_back(std::move(span));
}

// The 6 pixels of the gutter have to match those UpdatePreferredSize adds, or the last pixels of
// the content fall outside the preferred width.
float ChordVoicingEditorElement::ContentX() const {
    return Frame().left + ((options & kGutter) != 0 ? 6.0f : 0.0f);
}

int32 ChordVoicingEditorElement::ContentWidth() const {
    // 256 ticks make a quarter, and a started quarter at the end is dropped: 1000 ticks at 40
    // pixels per quarter give 3 * 40 = 120. An empty range still counts as one quarter.
    const int32 quarters = std::max(1, (timeEnd - timeStart) >> 8);
    return quarters * pixelsPerQuarter;
}

float ChordVoicingEditorElement::ContentHeight() const {
    if (height > 0.0f)
        return height;
    return float(std::max<int32>(minRowCount, visibleTop - visibleBottom + 1)) * rowHeight;
}

float ChordVoicingEditorElement::TickToX(int32 tick) const {
    // Wrapping 32-bit product, as the piano roll's columns.
    const int32 offset = int32(uint32(tick - timeStart) * uint32(pixelsPerQuarter)) >> 8;
    // At 40 pixels per quarter, a tick 384 after timeStart lands at 384 * 40 / 256 = 60 pixels
    // from ContentX.
    return std::floor(float(offset) + ContentX());
}

// The inverse of TickToX, clamped to the time range: 60 pixels at 40 per quarter give 60 * 256 /
// 40 = 384 ticks. The right end yields timeEnd - 1 because spans exclude their end tick, so
// timeEnd itself would miss the last one.
int32 ChordVoicingEditorElement::XToTick(float x) const {
    const float x0 = ContentX();
    if (x < x0)
        return timeStart;
    const float t = std::trunc(float(timeStart) + std::trunc((x - x0) * 256.0f) / float(pixelsPerQuarter));
    if (t >= float(timeEnd))
        return timeEnd - 1;
    return int32(t);
}

// Counts rows upward from the frame's bottom edge, raised by pixelOffset: with visibleBottom 48,
// 10-pixel rows and no offset, a point 25 pixels up is 48 + 2 = 50. The result is not limited to
// 0..127, so callers check it before indexing a pitch table.
int32 ChordVoicingEditorElement::YToPitch(float y) const {
    return visibleBottom + int32(std::trunc((Frame().bottom - float(pixelOffset) - y) / rowHeight));
}

float ChordVoicingEditorElement::RowTop(int32 pitch) const {
    // The + 1 turns the row's bottom edge into its top edge, as y grows downward.
    return Frame().bottom - float(pixelOffset) - float(pitch - visibleBottom + 1) * rowHeight;
}

// Turns the content range into the visible range for the current rowHeight, so rowHeight,
// contentTop and contentBottom have to be set first.
void ChordVoicingEditorElement::PlaceRows(int32 count) {
    const int32 h = int32(height);
    if ((options & kCentreRows) != 0) {
        // Half the unused height goes below the content. With 200 pixels, 13 rows of 10 and so 70
        // spare, that is 35: three more rows at each end and a pixelOffset of 5.
        const int32 spare = int32(float(h) - float(count) * rowHeight) >> 1;
        const int32 r = int32(rowHeight);
        if (r >= 1 && spare >= r) {
            const int32 q = spare / r;
            visibleBottom = int16(contentBottom - q);
            visibleTop = int16(contentTop + q);
            pixelOffset = spare % r;
        } else {
            // Less than one row to spare shifts the content by those pixels. Content taller than
            // the element gives a negative spare and starts at offset 0.
            pixelOffset = std::max(0, spare);
            visibleTop = contentTop;
            visibleBottom = contentBottom;
        }
        return;
    }
    // Without centring the top row stays and half the surplus rows are added at the bottom: 20
    // rows of room for 13 lower it by floor(3.5) = 3. A shortage raises it the same way, and
    // pixelOffset is left alone.
    visibleTop = contentTop;
    if (count <= 0 || rowHeight == std::floor(float(h) / float(count)))
        visibleBottom = contentBottom;
    else
        visibleBottom =
            int16(contentBottom - int32(std::floor(float(int32(float(h) / rowHeight) - count) / 2.0f)));
}

// Recomputes the row layout from the voiced pitches and the rows chosen by hand. The scroll and
// zoom methods store their bottom row and row height in the fixed fields, so those reach
// visibleBottom and visibleTop when this runs next.
void ChordVoicingEditorElement::FitPitchRange() {
    int32 lo = 0, hi = 0;
    bool any = false;
    for (const auto& span : chordSpans) {
        // A span that voices nothing counts as pitch 60, so it pulls the common range to include
        // that row.
        int32 low = 60, high = 60;
        for (int32 n = 0; n < 128; ++n) {
            if (span->voicedByPitch[n] != 0) {
                low = n;
                break;
            }
        }
        for (int32 n = 127; n >= 0; --n) {
            if (span->voicedByPitch[n] != 0) {
                high = n;
                break;
            }
        }
        lo = any ? std::min(lo, low) : low;
        hi = any ? std::max(hi, high) : high;
        any = true;
    }
    if (!any) {
        lo = 48;
        hi = 72;
    }
    lo = std::max(lo, 0);
    hi = std::min(hi, 128);
    int32 low = lo - rowMargin;
    int32 high = hi + rowMargin;
    // A bottom row chosen by hand moves the range without changing its size: 50..70 with a chosen
    // bottom of 36 becomes 36..56.
    if (fixedBottomPitch >= 0) {
        high = fixedBottomPitch + (high - low);
        low = fixedBottomPitch;
    }
    const int32 highBeforeGrowth = high;
    int32 count = high - low + 1;
    const int32 wanted = std::max<int32>(1, minRowCount);
    // Both ends grow together to keep the range centred, so the count rises by two and can pass
    // the minimum by one: 11 rows with 12 wanted become 13.
    while (count < wanted) {
        high += 1;
        low -= 1;
        count = high - low + 1;
    }
    contentTop = int16(high);
    contentBottom = int16(low);
    // A row height chosen by hand bypasses fitting and PlaceRows, which would replace the visible
    // range and the partial row the user scrolled to. The top is the one from before the growth to
    // the minimum row count.
    if (fixedRowHeight > 0.0f) {
        visibleBottom = int16(fixedBottomPitch >= 0 ? fixedBottomPitch : lo);
        visibleTop = int16(fixedBottomPitch >= 0 ? highBeforeGrowth : hi);
        rowHeight = fixedRowHeight;
        return;
    }
    const int32 rows = std::max(wanted, count);
    // Rows are whole pixels from 1 upward, so the edges stay sharp: 200 pixels over 27 rows give
    // 7.4, then 7. The lower limit is applied last and wins, so with no height set the rows get
    // minRowHeight.
    float h = height / float(rows);
    if (h >= 1.0f)
        h = std::floor(h);
    rowHeight = std::max(float(minRowHeight), std::min(float(maxRowHeight), h));
    PlaceRows(count);
}

// Sets the height for the present content range without storing it as a choice, so the next
// FitPitchRange may replace it.
void ChordVoicingEditorElement::ApplyRowHeight(float pixels) {
    float h = pixels >= 1.0f ? std::floor(pixels) : pixels;
    rowHeight = std::max(float(minRowHeight), std::min(float(maxRowHeight), h));
    PlaceRows(contentTop - contentBottom + 1);
}

// Stores the moved bottom row together with the current row height, since FitPitchRange keeps a
// scrolled position only when fixedRowHeight is set too. Counting starts from the earlier choice
// if there is one, so several moves before a new fit add up.
void ChordVoicingEditorElement::ShiftBottomRow(int32 rows) {
    const int32 base = fixedBottomPitch >= 0 ? fixedBottomPitch : visibleBottom;
    if (fixedBottomPitch == 0 || fixedBottomPitch >= 96)
        pixelOffset = 0;
    int16 bottom = int16(rows + base);
    // At the lower end the partial row goes as well, otherwise the strip would rest a few pixels
    // off pitch 0.
    if (bottom < 0) {
        bottom = 0;
        pixelOffset = 0;
    }
    fixedBottomPitch = std::min<int16>(bottom, 96);
    fixedRowHeight = rowHeight;
}

void ChordVoicingEditorElement::ZoomRows(int32 steps) {
    const float old = rowHeight;
    // A negative fixedRowHeight means no choice yet, so zooming starts from the fitted height.
    float h = fixedRowHeight >= 0.0f ? fixedRowHeight : rowHeight;
    if (steps >= 0) {
        h += float(steps);
    } else {
        for (int32 i = 0; i < -steps; ++i) {
            if (h <= 1.0f) {
                h = 1.0f;
                break;
            }
            h -= 1.0f;
        }
    }
    h = std::max(float(minRowHeight), std::min(float(maxRowHeight), h));
    // The middle row stays where it is.
    const float frameHeight = Frame().Height();
    // The distance in pixels the bottom has to move for the middle to stay. A 200-pixel frame
    // going from 10 to 12 pixels per row gives 20: one row and 8 pixels, which CarryIntoPartialRow
    // turns, from offset 0, into two rows and offset 4. The middle is then 2 + 96 / 12 = 10 rows
    // above the old bottom, as before.
    const int32 shift = old > 0.0f ? -int32(0.5f * h * (frameHeight / h - frameHeight / old)) : 0;
    int32 rows = int32(float(shift) / h);
    // Set before the next call because CarryIntoPartialRow splits pixels by the new height and
    // ShiftBottomRow stores it.
    rowHeight = h;
    ShiftBottomRow(CarryIntoPartialRow(shift, rows));
}

// Keeps the total movement equal to pixels while pixelOffset stays within one row. Rows under a
// pixel have no partial row, and their height would truncate to a divisor of 0.
int32 ChordVoicingEditorElement::CarryIntoPartialRow(int32 pixels, int32 rows) {
    if (rowHeight < 1.0f)
        return rows;
    const int32 r = int32(rowHeight);
    const int32 rest = pixels - rows * r;
    if (rest > 0) {
        // Moving up eats into the partial row; once it is used up, another whole row is moved and
        // its pixels are given back.
        pixelOffset -= rest;
        while (pixelOffset < 0) {
            rows += 1;
            pixelOffset += r;
        }
    } else if (rest < 0) {
        // Moving down adds to the partial row. For -25 pixels, 10-pixel rows and offset 7, rows is
        // -2 and the rest -5, so v is 12: rows becomes -3 and the offset 2.
        const int32 v = pixelOffset - rest;
        rows -= v / r;
        pixelOffset = v % r;
    }
    return rows;
}

void ChordVoicingEditorElement::ScrollPixels(int32 dy) {
    // Truncation toward zero gives the rest the sign of dy, which decides the branch taken in
    // CarryIntoPartialRow.
    const int32 rows = int32(std::trunc(float(dy) / rowHeight));
    ShiftBottomRow(CarryIntoPartialRow(dy, rows));
}

// Moves by whole rows, so the partial row is kept unless the move runs below pitch 0.
void ChordVoicingEditorElement::ScrollRows(int32 rows) {
    const int32 base = fixedBottomPitch >= 0 ? fixedBottomPitch : visibleBottom;
    int16 bottom = int16(rows + base);
    if (bottom < 0) {
        bottom = 0;
        pixelOffset = 0;
    }
    fixedBottomPitch = std::min<int16>(bottom, 96);
    fixedRowHeight = rowHeight;
}

void ChordVoicingEditorElement::UpdatePreferredSize() {
    preferredWidth = float(ContentWidth()) + ((options & kGutter) != 0 ? 6.0f : 0.0f);
    // Without a set height this depends on the visible range and rowHeight, so the rows have to be
    // laid out first.
    preferredHeight = height > 0.0f ? height : std::floor(float(visibleTop - visibleBottom + 1) * rowHeight);
    ApplySizeRules();
}

const HarmonySpan* ChordVoicingEditorElement::SpanAtTick(int32 tick) const {
    for (const auto& span : chordSpans) {
        // The end is exclusive: a tick on the border of two sections belongs to the later one, and
        // a span of zero length matches nothing.
        if (span->start <= tick && tick < span->start + span->length)
            return span.get();
    }
    return nullptr;
}

void ChordVoicingEditorElement::SetPositionMarker(int32 tick) {
    const int32 old = positionMarker;
    positionMarker = tick;
    UIView* host = hostView != nullptr ? hostView : this;
    UIWindow* window = host->Window();
    // Without a window there is nothing to invalidate, but the position is already stored and the
    // next Draw shows it.
    if (window == nullptr)
        return;
    const CxRect frame = Frame();
    for (const int32 marker : {old, tick}) {
        if (marker <= 0)
            continue;
        const float x = TickToX(marker);
        // Three pixels to either side cover the one-pixel line.
        window->Invalidate(CxRect(x - 3, frame.top, x + 3, frame.bottom), 0);
    }
}

// XToTick clamps, so an x beside the strip finds the first or last span. The out parameters are
// optional and stay untouched when null is returned.
const HarmonySpan* ChordVoicingEditorElement::ChordSpanAtX(float x, float* left, float* right, bool* isFirst,
                                                           bool* isLast) {
    UIView* host = hostView != nullptr ? hostView : this;
    UIWindow* window = host->Window();
    const bool locked = window != nullptr && window->LockViews();
    const int32 tick = XToTick(x);
    // The lock covers the conversion from x, which reads the layout, and is released only if it
    // was obtained.
    if (locked)
        window->UnlockViews();
    const HarmonySpan* span = SpanAtTick(tick);
    if (span == nullptr)
        return nullptr;
    if (left != nullptr)
        *left = TickToX(span->start);
    if (right != nullptr)
        *right = TickToX(span->start + span->length);
    // A match proves the list is not empty, so front() and back() exist. A lone span is both first
    // and last.
    if (isFirst != nullptr)
        *isFirst = span == chordSpans.front().get();
    if (isLast != nullptr)
        *isLast = span == chordSpans.back().get();
    return span;
}

bool ChordVoicingEditorElement::IsChordNoteAt(CxPoint point) {
    const CxRect frame = Frame();
    if (point.y < frame.top || point.y > frame.bottom)
        return false;
    const int32 pitch = YToPitch(point.y);
    // The margin rows beyond either end of the pitch range have no table entry, so this has to
    // come before the lookup.
    if (pitch > 127 || pitch < 0)
        return false;
    const HarmonySpan* span = SpanAtTick(XToTick(point.x));
    if (span == nullptr)
        return false;
    return span->voicedByPitch[pitch] != 0 || span->degreeByPitch[pitch] > 0;
}

// The result is in ticks, 256 to a quarter. A positive override is the division itself, a negative
// one selects the song editor's settings and 0 the phrase editor's; in both, the snap value stands
// in for a grid of 0.
int32 ChordVoicingEditorElement::GridDivision() const {
    const PianoRollSettings& settings = PianoRollSettings::Get();
    if (gridOverride > 0)
        return gridOverride;
    if (gridOverride < 0)
        return settings.songEditorGrid != 0 ? settings.songEditorGrid : settings.songEditorSnap;
    return settings.phraseEditorGrid != 0 ? settings.phraseEditorGrid : settings.phraseEditorSnap;
}

void ChordVoicingEditorElement::DrawGrid(CxBufferWindow& target, float top, float bottom) {
    const int32 g = GridDivision();
    const int32 q = pixelsPerQuarter;
    const int32 width = ContentWidth();
    const float x0 = ContentX();
    const uint32 beat = Role(kWorkspaceGridBeat);
    const uint32 sub = Role(kWorkspaceGrid);
    const uint32 workspace = Role(kWorkspace) & 0x00FFFFFFu;
    // The beat colour fades toward the background as the beats close in.
    auto faded = [&](const int32(&thresholds)[4]) {
        // The thresholds fall, so the last one that q is under decides, each blend starting afresh
        // from the beat colour. With 12, 10, 8, 6 and q = 9 the result is the 0x80 blend.
        static constexpr uint32 kAlphas[4] = {0x40, 0x80, 0xA0, 0xC0};
        uint32 color = beat;
        for (int32 i = 0; i < 4; ++i) {
            if (q < thresholds[i])
                color = BlendColor(beat, workspace | (kAlphas[i] << 24));
        }
        return color;
    };
    static constexpr int32 kBelow12[4] = {12, 10, 8, 6};
    static constexpr int32 kBelow9[4] = {9, 7, 5, 3};
    auto line = [&](int32 d, uint32 color) {
        FillRect(target, CxRect(x0 + float(d), top, x0 + float(d) + 1, bottom), kFillCopy, color);
    };
    int32 step = 0;
    uint32 beatColor = beat;
    std::vector<int32> subs;
    bool limitSubs = false;
    if (g > 256 && q >= 3) {
        // Divisions longer than a quarter draw one line per division: 1024 ticks make a line every
        // 4 quarters.
        step = q * (g / 256);
        beatColor = faded(kBelow9);
    } else if (g == 256 && q > 6) {
        step = q;
        beatColor = faded(kBelow12);
    } else if (g == 170 && q > 4) {
        // 170 is a third of two quarters (512 / 3), so the pattern repeats every second quarter:
        // at q = 40, beats at 0 and 80 with lines at 26 and 53 between them.
        step = 2 * q;
        beatColor = faded(kBelow12);
        subs = {2 * q / 3, 4 * q / 3};
        limitSubs = true;
    } else if (g == 85 && q > 6) {
        // 85 is a third of a quarter (256 / 3): at q = 40 the lines between beats fall at 13 and
        // 26.
        step = q;
        beatColor = faded(kBelow12);
        subs = {q / 3, 2 * q / 3};
        limitSubs = true;
    } else if (g == 42 && q > 11) {
        step = q;
        subs = {q / 6, q / 3, q / 2, 4 * q / 6, 5 * q / 6};
        limitSubs = true;
    } else if (q > 3) {
        // Takes the halving divisions and also the cases above that are zoomed out too far, which
        // then show just their beats. Each halving needs a fine enough grid and more than 6 pixels
        // between lines: g = 32 at q = 40 gives 20, 10 and 30, but no eighths, as those would be 5
        // apart.
        step = q;
        if (g <= 128 && (q >> 1) > 6) {
            subs.push_back(q >> 1);
            if (g <= 64 && (q >> 2) > 6) {
                subs.push_back(q >> 2);
                subs.push_back((q >> 1) + (q >> 2));
                if (g <= 32 && (q >> 3) > 6) {
                    for (const int32 s : {0, q >> 2, q >> 1, (q >> 1) + (q >> 2)})
                        subs.push_back(s + (q >> 3));
                    if (g <= 16 && (q >> 4) > 6) {
                        for (int32 i = 0; i < 8; ++i)
                            subs.push_back((q >> 4) + (i * q) / 8);
                        if (g <= 8 && (q >> 5) > 6) {
                            for (int32 i = 0; i < 16; ++i)
                                subs.push_back((q >> 5) + (i * q) / 16);
                        }
                    }
                }
            }
        }
    }
    // Too narrow for any line; a step of 0 would also keep the loop below from ending.
    if (step <= 0)
        return;
    for (int32 d = 0; d < width; d += step) {
        line(d, beatColor);
        for (const int32 s : subs) {
            // The width is a whole number of quarters, so only the two-quarter pattern can reach
            // past it, when that number is odd.
            if (!limitSubs || d + s < width)
                line(d + s, sub);
        }
    }
}

namespace {
// The least row height whose label reads: in rows of 5 and 6 pixels the letters of a font that fits run
// together, and a larger font does not fit the row, so those bars stay plain.
constexpr float kLegibleLabelRow = 7.0f;
} // namespace

// Draws scale shading (notes false) or chord bars (notes true) with the same walk over time and
// rows. If no span contains timeStart, nothing is drawn.
void ChordVoicingEditorElement::DrawSpanRows(CxBufferWindow& target,
                                             const std::vector<std::unique_ptr<HarmonySpan>>& spans,
                                             bool notes) {
    const CxRect frame = Frame();
    size_t first = spans.size();
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i]->start <= timeStart && timeStart < spans[i]->start + spans[i]->length) {
            first = i;
            break;
        }
    }
    const uint32 shaded = Role(kWorkspaceShadedKey);
    const uint32 active = Role(kActiveChordNote);
    const uint32 possible = Role(kPossibleChordNote);
    int32 from = timeStart;
    for (size_t i = first; i < spans.size(); ++i) {
        const HarmonySpan& span = *spans[i];
        const int32 to = std::min(span.start + span.length, timeEnd);
        const float xs = TickToX(from);
        const float xe = TickToX(to);
        // Starts one row below visibleBottom to fill the strip that pixelOffset opens at the
        // bottom, and goes up until a row lies wholly above the frame. Bars stop at pitch 127, the
        // end of their tables.
        for (int32 n = visibleBottom - 1;; ++n) {
            const float top = RowTop(n);
            if (top + rowHeight < frame.top || (notes && n >= 128))
                break;
            if (n < 0)
                continue;
            if (!notes) {
                const bool inScale = span.inScale[PitchClass(n)] != 0;
                // In mode 1 this picks the notes inside the scale, in mode 2 those outside it.
                if (inScale == (shadingMode == 1))
                    FillRect(target, CxRect(xs + 1, top + 1, xe + 1, top + rowHeight - 1), kFillCopy, shaded);
                continue;
            }
            if (span.voicedByPitch[n] == 0 && span.degreeByPitch[n] == 0)
                continue;
            const uint32 color = span.voicedByPitch[n] != 0 ? active : possible;
            const CxRect bar(xs + 1, top + 1, xe, top + rowHeight - 1);
            FillRect(target, bar, kFillCopy, color);
            if (rowHeight < kLegibleLabelRow || !labelLayout)
                continue;
            const std::string text = RowLabel(n, span.degreeByPitch[n], scale);
            const CxRect saved = target.clip;
            // Limits the label to its own bar, so a long one does not run into the next section.
            // The clip is put back for every row, even when nothing of the bar is visible.
            target.clip = target.clip & bar;
            if (target.clip.IsValid()) {
                labelLayout->SetText(text.c_str());
                labelLayout->SetColor(ContrastColor(color));
                labelLayout->Draw(target, CxPoint(xs + 3, top), 1);
            }
            target.clip = saved;
        }
        // The next span begins at this one's end; its own start is not read.
        from = to;
        if (to >= timeEnd)
            break;
    }
}

std::string ChordVoicingEditorElement::RowLabel(int32 pitch, uint8 degree, const Scale& scale) {
    char name[kFormattedNoteNameSize] = {};
    FormatNoteName(int16(pitch), name, &scale, false);
    char text[48];
    if (degree == 1)
        std::snprintf(text, sizeof(text), "%s  (Root)", name);
    else
        std::snprintf(text, sizeof(text), "%s  (%d)", name, int32(degree));
    return text;
}

// Draw and DrawKeyboard share the one layout with different fonts, so each has to call this before
// its own labels.
void ChordVoicingEditorElement::UseLabelFont(int32 pixels, const char* face) {
    CxFont* font = CxFontEngine::Instance()->GetFontByPixelHeight(pixels, face, 0);
    if (!labelLayout)
        labelLayout = std::make_unique<CxTextLayout>("C", font, 0xFF000000);
    else
        labelLayout->SetFont(font);
    // Gives back the reference obtained above once the layout has been handed the font.
    if (font != nullptr)
        font->Release();
}

void ChordVoicingEditorElement::Draw(CxBufferWindow& target, CxRect) {
    if (visibleTop == 0)
        FitPitchRange();
    const CxRect frame = Frame();
    const float x0 = ContentX();
    const float contentRight = x0 + float(ContentWidth());
    const float contentBottomY = frame.top + ContentHeight();
    // Painted from back to front: background, shading, beat grid, position line, then the chord
    // bars with their labels over all of it.
    FillRect(target, CxRect(frame.left, frame.top, contentRight, contentBottomY), kFillCopy,
             Role(kWorkspace));
    const CxRect saved = target.clip;
    target.clip = target.clip & frame & CxRect(frame.left, frame.top, contentRight, contentBottomY);
    if (!target.clip.IsValid()) {
        target.clip = saved;
        return;
    }
    // Shading leaves a pixel free above and below, so a 3-pixel row is the smallest that shows
    // any.
    if ((shadingMode == 1 || shadingMode == 2) && rowHeight >= 3.0f) {
        DrawSpanRows(target, scaleSpans, false);
    } else if (shadingMode == 0 && (options & kBlackKeyShading) != 0 && rowHeight >= 4.0f) {
        const uint32 shaded = Role(kWorkspaceShadedKey);
        for (int32 n = visibleBottom - 1;; ++n) {
            const float top = RowTop(n);
            if (top + rowHeight < frame.top)
                break;
            // Adding ten octaves keeps the key colour and makes the number positive for rows below
            // pitch 0.
            if (IsBlackKey(int16(n + 120)))
                FillRect(target, CxRect(x0 + 1, top, contentRight, top + rowHeight), kFillCopy, shaded);
        }
    }
    if ((options & kBeatGrid) != 0)
        DrawGrid(target, frame.top, contentBottomY);
    if (positionMarker >= 0) {
        const float x = TickToX(positionMarker);
        FillRect(target, CxRect(x, frame.top, x + 1, contentBottomY), kFillCopy, kMarkerColor);
    }
    UseLabelFont(std::max(1, int32(rowHeight)), nullptr);
    DrawSpanRows(target, chordSpans, true);
    target.clip = saved;
}

void ChordVoicingEditorElement::DrawKeyboard(CxBufferWindow& target, float right, float top, float maxWidth,
                                             uint32) {
    // Cleared first so that the early return reports no keyboard.
    keyStripWidth = 0.0f;
    if (rowHeight < 1.0f)
        return;
    const float w = std::min(maxWidth, 6.0f * rowHeight);
    keyStripWidth = w;
    UseLabelFont(std::clamp(int32(rowHeight), 3, 23), "systembold");
    const bool markC = PianoRollSettings::Get().MarksMiddleC();
    // The same sum as RowTop, but measured from the top the host passes, so each key lines up with
    // its row in the strip.
    const float base = top + Frame().Height() - float(pixelOffset);
    for (int32 pitch = visibleBottom - 1;; ++pitch) {
        const float y = base - float(pitch - visibleBottom + 1) * rowHeight;
        if (y + rowHeight < top)
            break;
        const bool black = IsBlackKey(int16(pitch + 120));
        // Rows beyond 0..127 are still drawn, in reddish tints, so the keyboard fills its full
        // height.
        const bool outside = pitch < 0 || pitch > 127;
        const uint32 key = black
                               ? (outside ? 0xFF884444u : 0xFF111111u)
                               : (outside ? 0xFFFFAAAAu : (markC && pitch == 60 ? 0xFF51FF68u : 0xFFFFFFFFu));
        // Rows this thin have no room for the separating line or a name.
        if (rowHeight <= 2.0f) {
            FillRect(target, CxRect(right - w, y, right, y + rowHeight), kFillCopy, key);
            continue;
        }
        FillRect(target, CxRect(right - w, y, right, y + rowHeight - 1), kFillCopy, key);
        FillRect(target, CxRect(right - w, y + rowHeight - 1, right, y + rowHeight), kFillCopy,
                 black ? 0xFF999999u : 0xFFBBBBBBu);
        // Unless all keys are to be named, only the Cs are.
        if (noteNamesOnAllKeys == 0 && PitchClass(pitch) != 0)
            continue;
        char name[kFormattedNoteNameSize] = {};
        FormatNoteName(int16(pitch), name, &scale, false);
        labelLayout->SetText(name);
        labelLayout->SetColor(black ? 0xFFFFFFFFu : 0xFF000000u);
        int32 textWidth = 0, textHeight = 0;
        labelLayout->GetSize(&textWidth, &textHeight);
        const float textTop = y + std::floor((rowHeight - 1 - float(textHeight)) * 0.5f + 0.5f);
        labelLayout->Draw(target, CxPoint(right - 1 - float(textWidth), textTop), 1);
    }
}
