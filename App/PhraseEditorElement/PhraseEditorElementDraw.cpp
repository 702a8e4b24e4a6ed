// The piano roll's Draw: its lazy layout, then the layers from the background up to the phrases and the
// frame, and the order in which phrases are painted.

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"

#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/AntiAliasedLines.h"
#include "CORVEX/RenderingKit/Circles.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/FramesAndRamps.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Colors/ColorArithmetic.h"

#include <algorithm>
#include <cmath>

using namespace PianoRollColors;

namespace {

// Fills one pixel column with a plain copy, so the line covers whatever shading lies under it.
// PaintGrid uses it for its grid lines.
void VerticalLine(CxBufferWindow& target, float x, float top, float bottom, CxColor color) {
    FillRect(target, CxRect(x, top, x + 1, bottom), kFillCopy, color);
}

// The beat colour faded toward the background as the zoom shrinks; the bar branch fades at lower zooms.
CxColor Faded(CxColor beat, CxColor background, int32 zoom, bool bars) {
    const int32 limits[4] = {bars ? 9 : 12, bars ? 7 : 10, bars ? 5 : 8, bars ? 3 : 6};
    const uint32 alphas[4] = {0x40, 0x80, 0xA0, 0xC0};
    uint32 alpha = 0;
    // The limits fall from entry to entry, so the last match is the strongest fade that applies. A
    // beat line at zoom 7 is below 12, 10 and 8 but not 6 and gets 0xA0; a bar line at the same
    // zoom is below 9 alone and gets 0x40.
    for (int32 i = 0; i < 4; ++i) {
        if (zoom < limits[i])
            alpha = alphas[i];
    }
    if (alpha == 0)
        return beat;
    return BlendColor(beat, (background & 0x00FFFFFFu) | (alpha << 24));
}

} // namespace

// Maps a tick to the x of a shading edge. Zoom is pixels per beat of 256 ticks, hence the shift by
// 8: 512 ticks past visibleStart at zoom 10 gives 5120 >> 8 = 20, so x + 21. The product is taken
// in 64 bits because a long song at a high zoom can pass 32.
float PhraseEditorElement::SpanX(int32 tick, float x) const {
    return x + 1.0f + float((int64(tick - visibleStart) * zoom) >> 8);
}

CxRect PhraseEditorElement::MarkerRect() const {
    // With no marker the rectangle has its right and bottom before its left and top, which callers
    // must read as empty.
    if ((flags & kPositionMarker) == 0)
        return CxRect(0, 0, -1, -1);
    const CxRect frame = Frame();
    // The marker is drawn from the same origin as the notes, not from the visible start.
    float x = frame.left;
    if ((flags & kPitchColumn) != 0)
        x += (flags & kRhythmRow) != 0 ? 14.0f : pitchColumnWidth;
    if ((flags & kPadLeft) != 0)
        x += 6.0f;
    const float at = x + margin + float((int64(markerTick) * zoom) >> 8);
    // Both end pitches have a row, hence the + 1: 60 to 72 makes 13 rows. A narrow range is still
    // given minRowCount rows.
    const int16 rows = int16(std::max<int32>(minRowCount, topPitch - bottomPitch + 1));
    // A set content height includes the margin at top and bottom, so both are taken off; without
    // one the height follows from the rows.
    const float height =
        contentHeightSetting > 0.0f ? contentHeightSetting - 2.0f * margin : float(rows) * rowHeight;
    return CxRect(at - 1.0f, frame.top + margin, at + 1.0f, frame.top + margin + height);
}

// The update rectangle is ignored. Layout and painting share one method, so a draw brings a stale
// layout up to date before it uses it.
void PhraseEditorElement::Draw(CxBufferWindow& target, CxRect) {
    DrawLayout(&target);
}

// With a null target this does the layout alone. The order matters: zoom and row height are
// settled first, then the content size is derived from them, and the painting below reads all of
// these.
void PhraseEditorElement::DrawLayout(CxBufferWindow* target) {
    const CxRect frame = Frame();
    const float column =
        (flags & kPitchColumn) == 0 ? 0.0f : ((flags & kRhythmRow) != 0 ? 14.0f : pitchColumnWidth);
    const float pad = (flags & kPadLeft) != 0 ? 6.0f : 0.0f;
    const float x = frame.left + column + pad;
    const float available = frame.Width() - 2.0f * margin - column - pad;
    // At least one beat, so that a visible range shorter than 256 ticks does not divide by zero
    // below.
    const int32 beats = std::max(1, (visibleEnd - visibleStart) >> 8);
    if (frame != laidOutBounds || layoutDirty != 0) {
        // Zoom is a whole number of pixels per beat, so the content may end short of the bounds:
        // 805 available pixels over 16 beats give zoom 50 and a content width of 800. The floor of
        // 1 keeps it positive in a very narrow element.
        if ((flags & kZoomFitsWidth) != 0)
            zoom = std::max(1, std::min(maxZoom, int32(available) / beats));
        if ((flags & kHeightFollowsBounds) != 0) {
            contentHeightSetting = frame.Height();
            // A negative pendingRowHeight asks for a height taken from the bounds. Both fit
            // pitches count: 250 pixels for 48 to 72 are shared by 25 rows, 10 pixels each.
            if (pendingRowHeight < 0.0f)
                FitRowHeight((frame.Height() - 2.0f * margin) / float(fitTopPitch - fitBottomPitch + 1));
        }
        // A pitch scroll or a row zoom waits for the layout.
        if (pendingRowHeight > 0.0f)
            FitPitchRange();
        // Remembering the bounds and clearing the flag is what lets later draws skip this block
        // until the frame or the dirty flag changes.
        laidOutBounds = frame;
        layoutDirty = 0;
    }
    contentWidth = float(beats * zoom);
    const int32 rows = std::max<int32>(minRowCount, topPitch - bottomPitch + 1);
    contentHeight =
        contentHeightSetting > 0.0f ? contentHeightSetting - 2.0f * margin : float(rows) * rowHeight;
    // A topPitch of zero stands for a range still to be fitted. EndDropPreview sets it, so the
    // rows are fitted again here even when the bounds are unchanged and nothing is marked dirty.
    if (topPitch == 0)
        FitPitchRange();
    if (target == nullptr)
        return;
    CxBufferWindow& out = *target;
    const CxColor workspace = Role(kWorkspace);
    // Just the alpha of backgroundColor is looked at: zero leaves what is underneath showing, and
    // anything else fills with the workspace role's colour.
    if ((backgroundColor >> 24) != 0)
        FillRect(out,
                 CxRect(frame.left, frame.top, x + contentWidth + 2 * margin,
                        frame.top + contentHeight + 2 * margin),
                 kFillCopy, workspace);
    // The clip belongs to the caller and is narrowed in steps below, so both ways out from here
    // must put it back.
    const CxRect saved = out.clip;
    out.clip = out.clip & frame;
    // A rhythm row reserves its 14 pixels in the layout but gets no pitch column drawn here.
    if ((flags & kPitchColumn) != 0 && (flags & (kRhythmRow | kNoPitchColumn)) == 0) {
        float right = x - pad;
        // A column that stays in view is shifted by the parent's scroll offset. The clip's left
        // edge is then moved past it, or the scrolled rows and phrases would paint over it.
        if ((flags & kPitchColumnStays) != 0 && Parent() != nullptr)
            right += Parent()->ScrollOffset().x;
        DrawPitchColumn(out, right, frame.top, pitchColumnWidth, Role(kPhraseSelectedLabel));
        if ((flags & kPitchColumnStays) != 0 && Parent() != nullptr)
            out.clip.left = std::max(out.clip.left, Parent()->ScrollOffset().x + 1 + x - pad);
    }
    // Must run before PaintPhrases, which reads overlapLanes to decide whether selected phrases
    // are held back.
    UpdateOverlapLanes();
    // Narrowed to the note area after the pitch column is painted, since the column lies to the
    // left of it.
    out.clip = out.clip & CxRect(x - pad, frame.top, x + contentWidth + 2 * margin,
                                 frame.top + contentHeight + 2 * margin);
    if (!out.clip.IsValid()) {
        out.clip = saved;
        return;
    }
    // The y of the lower edge of the bottomPitch row; pitches rise upward from it. With base 300,
    // bottomPitch 48 and rows of 10, pitch 50 fills 270 to 280. A larger verticalScroll moves the
    // rows up.
    const float base = frame.bottom - margin - float(verticalScroll);
    ShadeRows(out, x, base);
    ShadeChords(out, x, base);
    if ((flags & kTimeGrid) != 0)
        PaintGrid(out, x, frame.top + margin, frame.top + contentHeight + margin, int32(contentWidth), 3);
    if ((flags & kPositionMarker) != 0) {
        const float markerX = x + float((int64(markerTick) * zoom) >> 8) + margin;
        const CxColor bar = Role(kVerticalBarSelected);
        const float top = frame.top + margin;
        const float bottom = frame.top + contentHeight + margin;
        FillRect(out, CxRect(markerX, top, markerX + 1, bottom), kFillCopy, bar);
        // The role's own alpha is swapped for 0x80, so the marker is a solid pixel column with a
        // half-transparent one on each side.
        const CxColor half = (bar & 0x00FFFFFFu) | 0x80000000u;
        FillRect(out, CxRect(markerX - 1, top, markerX, bottom), kFillBlend, half);
        FillRect(out, CxRect(markerX + 1, top, markerX + 2, bottom), kFillBlend, half);
    }
    // Called once below the phrases and once above them; the mode decides which of the two calls
    // paints, so the envelope is not drawn twice.
    DrawEnvelopeLayer(out, x, false);
    // A negative first value means no band. The x values are relative to the frame's left edge
    // while the y values are used as stored, and the min and max allow a drag in any direction.
    if (rubberBand[0] >= 0.0f) {
        const CxRect band(
            frame.left + std::min(rubberBand[0], rubberBand[2]), std::min(rubberBand[1], rubberBand[3]),
            frame.left + std::max(rubberBand[0], rubberBand[2]), std::max(rubberBand[1], rubberBand[3]));
        FillRect(out, band, kFillBlend, Role(kRubberBand));
    }
    // MouseMoved sets dropHighlight to 1 for an accepted drag and 2 for another, and back to 0 on
    // leaving.
    if ((flags & kDropHatching) != 0 && (flags & kRhythmRow) != 0 && dropHighlight != 0)
        FillHatch(out, CxRect(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1), kFillBlend,
                  dropHighlight == 1 ? dropAcceptColor : dropRejectColor);
    PaintPhrases(out);
    DrawEnvelopeLayer(out, x, true);
    out.clip = saved;
    // Painted after the clip is restored, because the border lies partly outside the note area.
    // The strips overlap at the corners and the later fill wins: the left strip takes the lower
    // left corner, the right strip both right ones.
    if ((flags & kFrame) != 0) {
        float right = frame.left + contentWidth + 2 * margin + pitchColumnWidth + pad;
        if ((flags & kPitchColumn) != 0 && (flags & kRhythmRow) != 0)
            right += 14.0f;
        const float bottom = frame.top + contentHeight + 2 * margin;
        FillRect(out, CxRect(frame.left, frame.top, right, frame.top + margin), kFillCopy, 0xFF808080);
        FillRect(out, CxRect(frame.left, frame.top + contentHeight + margin, right, bottom), kFillCopy,
                 0xFFAAAAAA);
        FillRect(out, CxRect(frame.left, frame.top, frame.left + margin, bottom), kFillCopy, 0xFF808080);
        FillRect(out, CxRect(right - margin, frame.top, right, bottom), kFillCopy, 0xFFAAAAAA);
    }
}

// At most one of three row shadings applies, tested in order: scale, drum, black keys. The white
// key lines are a separate step that scale shading switches off. Each needs a minimum row height,
// which also guarantees that the open-ended pitch loops climb past the frame's top and stop.
void PhraseEditorElement::ShadeRows(CxBufferWindow& target, float x, float base) {
    const CxColor shaded = Role(kWorkspaceShadedKey);
    const CxRect frame = Frame();
    const float right = x + contentWidth + 2 * margin;
    const uint64 plainRows = kDrumStyle | kRhythmRow | kNoPitchColumn;
    if (scaleShadingMode != 0 && rowHeight >= 3.0f && (flags & plainRows) == 0) {
        // Starts as "none found": if no span covers visibleStart, the loop below does not run and
        // nothing is shaded.
        size_t first = scaleSpans.size();
        for (size_t i = 0; i < scaleSpans.size(); ++i) {
            const ScaleSpan& span = *scaleSpans[i];
            if (span.start <= visibleStart && visibleStart < span.start + span.length) {
                first = i;
                break;
            }
        }
        int32 segmentStart = visibleStart;
        for (size_t i = first; i < scaleSpans.size(); ++i) {
            const ScaleSpan& span = *scaleSpans[i];
            const int32 segmentEnd = std::min(span.start + span.length, visibleEnd);
            // Starts one pitch below the range so that a row partly in view at the bottom is
            // shaded too, and ends at the first row wholly above the frame.
            for (int32 pitch = bottomPitch - 1;; ++pitch) {
                const float rowTop = base - float(pitch - bottomPitch + 1) * rowHeight;
                if (rowTop + rowHeight < frame.top)
                    break;
                // The pitch can be negative here, and % would then give a negative index. Adding
                // ten octaves keeps the pitch class: -1 becomes 119, class 11.
                const bool marked = span.marks[(pitch + 120) % 12] != 0;
                // Mode 2 shades the pitches the scale leaves unmarked, mode 1 the marked ones.
                if ((scaleShadingMode == 2 && !marked) || (scaleShadingMode == 1 && marked))
                    FillRect(target,
                             CxRect(SpanX(segmentStart, x), rowTop + 1, SpanX(segmentEnd, x),
                                    rowTop - 1 + rowHeight),
                             kFillCopy, shaded);
            }
            if (segmentEnd >= visibleEnd)
                break;
            // The next segment starts where this one ended, not at its span's own start, so the
            // spans must be in time order and follow one another without gaps.
            segmentStart = segmentEnd;
        }
    } else if (rowHeight >= 4.0f && (flags & kDrumStyle) != 0) {
        for (int32 pitch = bottomPitch - 1;; ++pitch) {
            const float rowTop = base - float(pitch - bottomPitch + 1) * rowHeight;
            if (rowTop + rowHeight < frame.top)
                break;
            if ((pitch & 1) != 0)
                FillRect(target, CxRect(x + 1, rowTop, right, rowTop + rowHeight), kFillCopy, shaded);
        }
    } else if ((flags & kBlackKeyShading) != 0 && rowHeight >= 4.0f && (flags & plainRows) == 0) {
        for (int32 pitch = bottomPitch - 1;; ++pitch) {
            const float rowTop = base - float(pitch - bottomPitch + 1) * rowHeight;
            if (rowTop + rowHeight < frame.top)
                break;
            if (IsBlackKey(int16(pitch + 120)))
                FillRect(target, CxRect(x + 1, rowTop, right, rowTop + rowHeight), kFillCopy, shaded);
        }
    }
    if ((flags & kWhiteKeyLines) != 0 && rowHeight >= 4.0f && (flags & (kRhythmRow | kNoPitchColumn)) == 0 &&
        scaleShadingMode == 0) {
        for (int32 pitch = bottomPitch + 1;; ++pitch) {
            // The lower edge of this pitch's row, which is why the loop starts at the second
            // pitch: the first row's lower edge is the bottom of the content.
            const float y = base - float(pitch - bottomPitch) * rowHeight;
            if (y < frame.top)
                break;
            if (!IsBlackKey(int16(pitch + 120)))
                FillRect(target, CxRect(x + 1, y, right, y + 1), kFillCopy, shaded);
        }
    }
}

// Walks the chord spans as ShadeRows walks the scale spans, with the same need for ordered,
// adjoining spans and one covering visibleStart. It runs after ShadeRows and copies over its
// shading.
void PhraseEditorElement::ShadeChords(CxBufferWindow& target, float x, float base) {
    if (chordShading == 0 || rowHeight < 3.0f || (flags & (kDrumStyle | kRhythmRow | kNoPitchColumn)) != 0)
        return;
    size_t first = chordSpans.size();
    for (size_t i = 0; i < chordSpans.size(); ++i) {
        if (chordSpans[i]->start <= visibleStart &&
            visibleStart < chordSpans[i]->start + chordSpans[i]->length) {
            first = i;
            break;
        }
    }
    const CxColor root = Role(kChordRootRow);
    const CxColor note = Role(kChordNoteRow);
    const CxColor rootTransposed = Role(kChordRootTransposedRow);
    const CxColor noteTransposed = Role(kChordNoteTransposedRow);
    const float frameTop = Frame().top;
    int32 segmentStart = visibleStart;
    for (size_t i = first; i < chordSpans.size(); ++i) {
        const ChordSpan& span = *chordSpans[i];
        const int32 segmentEnd = std::min(span.start + span.length, visibleEnd);
        for (int32 pitch = bottomPitch - 1;; ++pitch) {
            const float rowTop = base - float(pitch - bottomPitch + 1) * rowHeight;
            if (rowTop + rowHeight < frameTop)
                break;
            if (span.marks[(pitch + 120) % 12] == 0)
                continue;
            CxColor color = noteTransposed;
            // The search is capped at seven entries even if count is larger.
            const bool chordPitch = std::find(span.pitches, span.pitches + std::min(span.count, 7),
                                              int16(pitch)) != span.pitches + std::min(span.count, 7);
            // Exact pitches win over pitch classes. With bass 48 and pitches 48, 52 and 55, row 48
            // gets the root colour, 52 the note colour, 60 the transposed root and 64 the
            // transposed note, provided their classes are marked. A negative bass matches no
            // class.
            if (pitch == span.bass)
                color = root;
            else if (chordPitch)
                color = note;
            else if (span.bass >= 0 && (pitch + 120) % 12 == span.bass % 12)
                color = rootTransposed;
            FillRect(target,
                     CxRect(SpanX(segmentStart, x), rowTop + 1, SpanX(segmentEnd, x), rowTop - 1 + rowHeight),
                     kFillCopy, color);
        }
        if (segmentEnd >= visibleEnd)
            break;
        segmentStart = segmentEnd;
    }
}

void PhraseEditorElement::DrawTimeGrid(CxBufferWindow& target, CxRect area) {
    // A song-editor row: the row's own rectangle, past the pad, and beat lines from zoom 3 up.
    const float pad = (flags & kPadLeft) != 0 ? 6.0f : 0.0f;
    PaintGrid(target, area.left + pad, area.top + margin, area.top + area.Height() + margin,
              int32(area.Width() - pad), 2);
}

// Picks a line pattern from the grid in ticks (256 to a beat) and the zoom in pixels per beat.
// Offsets count from the left edge of the area, so lines fall on beats when visibleStart does. A
// grid too dense for its own branch falls through to plain beat lines if zoom exceeds binaryAbove,
// else nothing is drawn.
void PhraseEditorElement::PaintGrid(CxBufferWindow& target, float x, float top, float bottom, int32 width,
                                    int32 binaryAbove) {
    const int32 g = EffectiveGrid();
    const int32 z = zoom;
    const CxColor background = Role(kWorkspace);
    CxColor beat = Role(kWorkspaceGridBeat);
    const CxColor sub = (flags & kHeavyGrid) != 0 ? 0xFF808080 : Role(kWorkspaceGrid);
    auto line = [&](int32 offset, CxColor color, bool main) {
        // A heavy main line is a three pixel band with a darker line through its middle; the band
        // goes first so that the line stays on top.
        if ((flags & kHeavyGrid) != 0 && main) {
            const CxColor lowered = color - 0xC0C0C0u;
            FillRect(target,
                     CxRect(x + float(offset) + margin - 1, top, x + float(offset) + margin + 2, bottom),
                     kFillCopy, lowered + 0xB0B0B0u);
            color = lowered;
        }
        VerticalLine(target, x + float(offset) + margin, top, bottom, color);
    };
    auto steps = [&](int32 step, CxColor mainColor, std::initializer_list<int32> between) {
        // A step of zero would never advance the loop below.
        if (step <= 0)
            return;
        for (int32 offset = 0; offset < width; offset += step) {
            for (int32 inner : between) {
                if (offset + inner < width)
                    line(offset + inner, sub, false);
            }
            line(offset, mainColor, true);
        }
    };
    if (g > 256 && z > 2) {
        steps(z * (g / 256), Faded(beat, background, z, true), {});
    } else if (g == 256 && z > 6) {
        steps(z, Faded(beat, background, z, false), {});
    } else if (g == 170 && z > 4) {
        // Three lines to every two beats: at zoom 30 they fall at 0, 20 and 40, and the pattern
        // repeats at 60.
        steps(2 * z, Faded(beat, background, z, false), {z * 2 / 3, z * 4 / 3});
    } else if (g == 85 && z > 6) {
        steps(z, Faded(beat, background, z, false), {z / 3, z * 2 / 3});
    } else if (g == 42 && z > 11) {
        // The beat colour needs no fading here: above zoom 11 Faded would return it unchanged.
        steps(z, beat, {z / 6, z / 3, z / 2, z * 4 / 6, z * 5 / 6});
    } else if (z > binaryAbove) {
        // From this value the subtraction in line leaves exactly black for the middle and 0xB0B0B0
        // for the band.
        if ((flags & kHeavyGrid) != 0)
            beat = 0xFF000000 + 0xC0C0C0u;
        std::vector<int32> between;
        // Each halving is added when the grid is that fine and its lines stay more than 6 pixels
        // apart. The tests nest, so a finer level never appears without the coarser ones. Grid 32
        // at zoom 60 gives 30, then 15 and 45, then 7, 22, 37 and 52; a sixteenth would be 3
        // pixels and is left out.
        if (g <= 128 && z / 2 > 6) {
            between.push_back(z / 2);
            if (g <= 64 && z / 4 > 6) {
                between.push_back(z / 4);
                between.push_back(z / 2 + z / 4);
                if (g <= 32 && z / 8 > 6) {
                    for (int32 i = 0; i < 4; ++i)
                        between.push_back(z / 8 + i * (z / 4));
                    if (g <= 16 && z / 16 > 6) {
                        for (int32 i = 0; i < 8; ++i)
                            between.push_back(z / 16 + i * (z / 8));
                        if (g <= 8 && z / 32 > 6) {
                            for (int32 i = 0; i < 16; ++i)
                                between.push_back(z / 32 + i * (z / 16));
                        }
                    }
                }
            }
        }
        for (int32 offset = 0; offset < width; offset += z) {
            for (int32 inner : between) {
                if (offset + inner < width)
                    line(offset + inner, sub, false);
            }
            line(offset, beat, true);
        }
    }
}

// Paints the element's own phrases when it has no tracks, otherwise those of its tracks. Without
// overlap lanes, selected phrases are collected and painted last, so that no other phrase covers
// them.
void PhraseEditorElement::PaintPhrases(CxBufferWindow& target) {
    mStackIndex.clear();
    std::vector<Phrase*> deferred;
    Phrase* previous = nullptr;
    // Counts phrases that follow one another with the same start: starts 0, 0, 256 get 0, 1, 0. It
    // compares with the previous visible phrase alone, so the phrases must arrive in order of
    // start, and it must run before the phrase is painted or deferred.
    auto stack = [&](Phrase* phrase) {
        const int32 index =
            previous != nullptr && previous->Start() == phrase->Start() ? StackIndexOf(previous) + 1 : 0;
        mStackIndex[phrase] = index;
        previous = phrase;
    };
    if (tracks.empty()) {
        for (Phrase* phrase : phrases) {
            if (!(phrase->Start() + phrase->LeadInOffset() <= visibleEnd &&
                  phrase->Start() + phrase->EffectiveLength() >= visibleStart))
                continue;
            stack(phrase);
            if (overlapLanes == 0 && phrase->selected)
                deferred.push_back(phrase);
            else
                PaintPhrase(target, phrase);
        }
    } else {
        auto visible = [&](Phrase* phrase) {
            // Strict comparisons, unlike those for the element's own phrases: a track phrase that
            // merely touches the visible range is left out.
            return phrase->Start() + phrase->LeadInOffset() < visibleEnd &&
                   phrase->Start() + phrase->EffectiveLength() > visibleStart;
        };
        const bool groupPasses = (flags & kGroupPasses) != 0;
        for (Track* track : tracks) {
            if (track->GetGroupEditState() == 2)
                continue;
            if (!groupPasses) {
                for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
                    Phrase* phrase = track->TrackPhraseAt(i);
                    if (!visible(phrase))
                        continue;
                    stack(phrase);
                    if (overlapLanes == 0 && phrase->selected)
                        deferred.push_back(phrase);
                    else
                        PaintPhrase(target, phrase);
                }
                continue;
            }
            if (track->GetGroupEditState() == 0) {
                for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
                    Phrase* phrase = track->TrackPhraseAt(i);
                    if (!visible(phrase))
                        continue;
                    stack(phrase);
                    if (overlapLanes == 0 && phrase->selected) {
                        deferred.push_back(phrase);
                        continue;
                    }
                    // The pass is set around this one call and reset, so that it does not leak
                    // into other painting.
                    paintPass = kBoxPass;
                    PaintPhrase(target, phrase);
                    paintPass = 0;
                }
            }
            // A second walk over the track, after all its boxes, so that what this pass paints is
            // not covered by a neighbour's box.
            paintPass = kGroupPasses;
            for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
                Phrase* phrase = track->TrackPhraseAt(i);
                if (!visible(phrase) || (overlapLanes == 0 && phrase->selected))
                    continue;
                PaintPhrase(target, phrase);
            }
            paintPass = 0;
        }
    }
    // paintPass is 0 again here, so the held-back phrases are painted in a single call each, above
    // everything else.
    for (Phrase* phrase : deferred)
        PaintPhrase(target, phrase);
}

void PhraseEditorElement::DrawEnvelopeLayer(CxBufferWindow& target, float x, bool aboveNotes) {
    // An envelope being edited goes above the notes; one shown for reference in a lane goes below
    // them.
    const bool edited = mode == kModeGlobalEnvelope || mode == kModePhraseEnvelope;
    if (edited != aboveNotes)
        return;
    if (!edited && ((mode != kModeTrackLane && mode != kModeLaneNotes) || showPhraseEnvelope == 0))
        return;
    Track* track = TrackAt(0);
    if (track == nullptr || track->GetKind() == Track::kAudioTrack)
        return;
    Song* song = track->GetSong();
    const bool own = track->ownEnvelope != 0;
    const GeneratorDescriptor* shown = nullptr;
    // The global mode needs a song. Otherwise the envelope under edit is preferred, and failing
    // that the track's own one if it has it or belongs to no song, else the song's.
    if (mode == kModeGlobalEnvelope)
        shown = song != nullptr ? &song->globalEnvelope : nullptr;
    else if (mode == kModePhraseEnvelope && envelope != nullptr)
        shown = envelope;
    else
        shown = own || song == nullptr ? &track->phraseEnvelope : &song->globalEnvelope;
    if (shown == nullptr)
        return;
    CxColor line = 0xFFCCCCCC;
    CxColor dots = 0xFFCCCCCC;
    if (mode == kModeGlobalEnvelope) {
        line = 0xFF000000;
        dots = 0xFF008FFF;
    } else if (mode == kModePhraseEnvelope) {
        // A track's own envelope shows in the track's colour at full saturation.
        line = 0xFF000000;
        dots = 0xFF000000;
        if (own)
            line = SetSaturation(track->GetColor(), 255) | 0xFF000000u;
    }
    DrawPhraseEnvelope(target, *shown, x, line, dots);
}

void PhraseEditorElement::DrawPhraseEnvelope(CxBufferWindow& target, const GeneratorDescriptor& envelope,
                                             float x, uint32 line, uint32 dots) {
    // Line width follows the row height, so that the curve does not swamp small rows: a height of
    // 8 gives 4. The dots have twice that as radius, but at least 5.
    const int32 width = rowHeight > 9 ? 5 : rowHeight > 7 ? 4 : rowHeight > 5 ? 3 : rowHeight > 3 ? 2 : 1;
    const float radius = float(std::max(5, 2 * width));
    const CxRect frame = Frame();
    // Points far outside the element are drawn towards the edge of a bounded area, never walked pixel by
    // pixel out to wherever a stored value puts them.
    const float reach = 2.0f * std::max(frame.Width(), frame.Height()) + 64.0f;
    auto bounded = [](float v, float low, float high) {
        // NaN and infinity go to the low bound, since clamp does not give a usable result for NaN.
        return std::isfinite(v) ? std::clamp(v, low, high) : low;
    };
    auto yOf = [&](float value) {
        return bounded(std::floor(frame.bottom - margin - float(verticalScroll) -
                                  (value - float(bottomPitch)) * rowHeight + 0.5f),
                       frame.top - reach, frame.bottom + reach);
    };
    auto xOf = [&](int32 tick) {
        return bounded(std::floor(x + margin + float((int64(tick) - visibleStart) * zoom >> 8)),
                       frame.left - reach, frame.right + reach);
    };
    const ValueSlot& slot = envelope.slots[0];
    // The curve enters at the left edge with the value in force there. That is no stored point, so
    // real stays false and it gets no dot.
    float cx = x;
    float cy = yOf(envelope.GetValueAt(0, visibleStart));
    bool real = false;
    bool endedAtEnd = false;
    for (int32 i = 0; i < slot.count; ++i) {
        const ValuePoint& p = slot.Points()[i];
        if (p.tick < visibleStart)
            continue;
        // A point exactly at the start replaces the computed entry value and earns a dot; of
        // several at this tick, the last one counts.
        if (p.tick == visibleStart) {
            cx = x;
            cy = yOf(p.value);
            real = true;
            continue;
        }
        // Leaving at the first point past the end relies on the points being sorted by tick.
        if (p.tick > visibleEnd)
            break;
        const float px = xOf(p.tick);
        const float py = yOf(p.value);
        DrawThickLine(target, cx, cy, px, py, line, width, kFillBlend);
        // The dot of the earlier point waits until the line leaving it is drawn, so that it lies
        // on top of both its lines.
        if (real)
            DrawDot(target, cx, cy, radius, dots, false);
        cx = px;
        cy = py;
        real = true;
        // A point exactly at the end closes the curve: there is no trailing line, and the point
        // itself gets no dot.
        if (p.tick == visibleEnd) {
            endedAtEnd = true;
            break;
        }
    }
    if (endedAtEnd)
        return;
    // Carries the curve on to the right edge of the content, ending at the value in force at
    // visibleEnd. With no points in view this is the whole curve.
    DrawThickLine(target, cx, cy,
                  bounded(x + 2.0f * margin + contentWidth, frame.left - reach, frame.right + reach),
                  yOf(envelope.GetValueAt(0, visibleEnd)), line, width, kFillBlend);
    if (real)
        DrawDot(target, cx, cy, radius, dots, false);
}
