// What a phrase shows around its notes: the block of a song-editor lane with its header controls and
// labels, the plain frame of phrase-list form, and the waveform of an audio phrase.

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/AntiAliasedLines.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace PianoRollColors;

namespace {

constexpr float kCornerRadius = 8.0f;
constexpr uint32 kRestDescriptorFlag = 0x100000;
constexpr uint32 kTransposedDisplay = 0x8;
constexpr uint32 kHasHistory = 0x100;

// Null when the phrase has no container or one that is not a Track, so callers have to test the
// result.
Track* OwnerTrack(const Phrase* phrase) {
    return dynamic_cast<Track*>(phrase->track);
}

bool EditsEnvelope(const Track* track) {
    return track != nullptr && track->GetSong() != nullptr && track->GetSong()->globalEnvelopeMode != 0;
}

// A phrase with a source is judged by the source's generator, not by its own; without a generator
// it does not count as a rest.
bool IsRest(const Phrase* phrase) {
    const Phrase* root = phrase->source != nullptr ? phrase->source : phrase;
    const GeneratorDescriptor* generator = root->definition.generator.get();
    return generator != nullptr && (generator->flags & kRestDescriptorFlag) != 0;
}

// A rectangle with its corners rounded by the radius, one row at a time.
void FillRoundedRect(CxBufferWindow& target, const CxRect& rect, float radius, int32 mode, CxColor color) {
    const float height = rect.Height();
    // Limiting the radius to half the shorter side keeps the left and right insets from crossing
    // in small rectangles.
    const float r = std::min(radius, std::min(rect.Width(), height) / 2.0f);
    for (float y = rect.top; y < rect.bottom; ++y) {
        // Distances are taken from the middle of the pixel row, and the nearer edge decides the
        // inset, which makes top and bottom symmetric. With radius 8 the first row has edge 0.5,
        // dy 7.5 and an inset of 5.2, rounded to 5; the second has dy 6.5 and an inset of 3.3,
        // rounded to 3.
        const float fromTop = y - rect.top + 0.5f;
        const float fromBottom = rect.bottom - y - 0.5f;
        const float edge = std::min(fromTop, fromBottom);
        float inset = 0.0f;
        if (edge < r) {
            const float dy = r - edge;
            inset = r - std::sqrt(std::max(0.0f, r * r - dy * dy));
        }
        inset = std::floor(inset + 0.5f);
        FillRect(target, CxRect(rect.left + inset, y, rect.right - inset, y + 1), mode, color);
    }
}

// A small arrow head pointing right (or left), ten pixels wide, centred on y.
void PaintArrow(CxBufferWindow& target, float left, float y, bool right, CxColor color) {
    // Same colour at quarter opacity, for the single soft pixel at each end of a row.
    const CxColor soft = (color & 0x00FFFFFFu) | 0x40000000u;
    for (int32 row = -4; row <= 4; ++row) {
        // The middle row reaches 10 pixels and the outermost rows 2, where the solid part is empty
        // and just the two soft pixels remain.
        const float reach = float(5 - std::abs(row)) * 2.0f;
        const float from = right ? left : left + 10.0f - reach;
        const float to = right ? left + reach : left + 10.0f;
        FillRect(target, CxRect(from + 1, y + float(row), to - 1, y + float(row) + 1), kFillCopy, color);
        FillRect(target, CxRect(from, y + float(row), from + 1, y + float(row) + 1), kFillBlend, soft);
        FillRect(target, CxRect(to - 1, y + float(row), to, y + float(row) + 1), kFillBlend, soft);
    }
}

// Zero when the layout has no font, which places text by the fixed offsets alone.
float FontAscent(CxTextLayout& layout) {
    int32 ascent = 0, descent = 0, leading = 0;
    if (CxFont* font = layout.Font())
        font->GetHeight(&ascent, &descent, &leading);
    return float(ascent);
}

} // namespace

// Draws the surroundings first and the content over them. In lane form PaintBlock can end the work
// by returning false, which skips waveform, notes and curve alike; the list frame has no such
// veto. Audio phrases leave after the waveform and do not reach PaintNotes.
void PhraseEditorElement::PaintPhrase(CxBufferWindow& target, Phrase* phrase) {
    if (phrase == nullptr)
        return;
    if ((flags & kStackTabTakesPresses) == 0) {
        if (!PaintBlock(target, phrase))
            return;
    } else {
        PaintListFrame(target, phrase);
    }
    if ((phrase->definition.flags & PhraseDefinition::kAudio) != 0) {
        Track* track = OwnerTrack(phrase);
        const Phrase* root = phrase->source != nullptr ? phrase->source : phrase;
        const CxColor base = track != nullptr ? track->GetColor() | 0xFF000000u : 0xFF808080u;
        // Unselected audio takes the track colour darkened to 210/256, about 82 percent: a channel
        // of 128 becomes 105.
        const CxColor color = phrase->selected ? 0xFFA3D8FFu
                                               : MakeColor(0xFF, uint8(ColorRed(base) * 0xD2 / 256),
                                                           uint8(ColorGreen(base) * 0xD2 / 256),
                                                           uint8(ColorBlue(base) * 0xD2 / 256));
        const PhraseDefinition& clip = root->definition;
        // Besides skipping clips with nothing to show, this keeps zoom, a factor of the divisor
        // below, above zero.
        if (clip.peaks == nullptr || clip.peakcount <= 0 || zoom <= 0)
            return;
        const CxRect block = PhraseRect(phrase);
        const CxRect frame = Frame();
        const float half = (frame.Height() - 2 * margin) * 0.5f;
        const float centre = std::floor(frame.bottom - margin - half);
        const int64 ticks = std::max<int64>(1, clip.length > 0 ? clip.length : phrase->SourceLength());
        // Peaks per pixel column in 24.8 fixed point.
        const int64 step = std::max<int64>(1, (int64(clip.peakcount) * 65536) / (int64(zoom) * ticks));
        int64 index = 0;
        float x = block.left;
        // When the phrase begins left of the view, drawing starts at the view's edge, past the
        // pitch column if there is one, and the index skips the hidden peaks. For example, 480
        // hidden ticks at tempo 120 start at peak 120. Raising the tempo to at least 1 avoids a
        // division by zero.
        if (phrase->Start() < visibleStart) {
            const float tempo = track != nullptr && track->GetSong() != nullptr
                                    ? std::max(1.0f, track->GetSong()->GetRoot()->GetTempo())
                                    : 120.0f;
            index = int64(float(visibleStart - phrase->Start()) * 30.0f / tempo) << 8;
            x = frame.left + margin + ((flags & kPitchColumn) != 0 ? pitchColumnWidth : 0.0f);
        }
        // Negative means no column has been drawn yet, so the first one shows a single peak.
        int64 previous = -1;
        for (; x < block.right && (index >> 8) < clip.peakcount; ++x) {
            float average = clip.peaks[index >> 8];
            if (previous >= 0) {
                float sum = 0;
                int32 n = 0;
                // Averages from the previous column's peak through the current one, both included,
                // so peaks between columns still count. With step 512 the second column averages
                // peaks 0 to 2 and the third 2 to 4. The loop condition has already bounded index,
                // and n is at least 1 because the index does not go backwards.
                for (int64 i = previous >> 8; i <= (index >> 8); ++i, ++n)
                    sum += clip.peaks[i];
                average = sum / float(n);
            }
            // The bar is 2v - 1 pixels high, so the minimum of 1 leaves a one-pixel line through
            // silence.
            const float v = std::max(1.0f, std::floor(average * half + 0.5f));
            FillRect(target, CxRect(x, centre - v, x + 1, centre - 1 + v), kFillCopy, color);
            previous = index;
            index += step;
        }
        return;
    }
    // The box pass ends here, after PaintBlock has done its part; notes and curve belong to the
    // other passes.
    if ((paintPass & kBoxPass) != 0)
        return;
    PaintNotes(target, phrase);
    if (mode == kModeTrackLane || mode == kModeLaneNotes)
        PaintCurve(target, phrase);
}

void PhraseEditorElement::PaintCurve(CxBufferWindow& target, Phrase* phrase) {
    // Two flag bits describe the shape. Neither set means there is no curve, and the upper bit
    // alone means freehand; the other combinations are drawn as one straight segment.
    const uint32 shape = phrase->definition.flags & 0xC0000u;
    const GeneratorDescriptor* curve = phrase->definition.generator.get();
    if (shape == 0 || curve == nullptr || curve->parameterCount < 1 || curve->slots[0].count < 1)
        return;
    const bool freehand = shape == 0x80000u;
    const int32 last = CurveLastPoint(*curve, freehand);
    // Selected phrases get solid black grips. Unselected ones get a grey centre, but not when rows
    // are under 3 pixels high.
    auto grip = [&](CxPoint centre) {
        const CxRect handle = CurveHandleRect(centre);
        FillRect(target, handle, kFillCopy, 0xFF000000);
        if (!phrase->selected && rowHeight >= 3.0f)
            FillRect(target, CxRect(handle).InsetBy(1, 1), kFillCopy, 0xFF808080);
    };
    // The line first, so that the grips lie over its ends.
    CxPoint previous;
    if (!CurvePointAt(phrase, 0, &previous))
        return;
    // Freehand runs through the points of slot 0, while the other shapes stop at point 1 at the
    // latest. If last is 0 the loop does not run and a single grip is drawn.
    const int32 through = freehand ? curve->slots[0].count - 1 : std::min(last, 1);
    for (int32 i = 1; i <= through; ++i) {
        CxPoint at;
        // A point without a position ends the line, but the grips below are looked up afresh and
        // can still appear.
        if (!CurvePointAt(phrase, i, &at))
            break;
        DrawLine(target, previous.x, previous.y, at.x, at.y, 0xFF000000, kFillBlend);
        previous = at;
    }
    CxPoint end;
    if (CurvePointAt(phrase, 0, &end))
        grip(end);
    if (last > 0 && CurvePointAt(phrase, last, &end))
        grip(end);
}

// The result tells PaintPhrase whether to go on with the content, not whether a box was drawn.
bool PhraseEditorElement::PaintBlock(CxBufferWindow& target, Phrase* phrase) {
    Track* track = OwnerTrack(phrase);
    // No block is painted for these tracks, yet outside the box pass the content is still wanted,
    // hence true there.
    if (track == nullptr || track->GetGroupEditState() != 0 || EditsEnvelope(track))
        return (paintPass & kBoxPass) == 0;
    const CxRect block = PhraseRect(phrase);
    const CxRect clip = target.clip;
    // The allowance of 14 above and 6 below covers the header strip and the foot of the box, so a
    // phrase whose body has scrolled out keeps its header while that is in view.
    if (block.left > clip.right || block.right < clip.left || block.top - 14 > clip.bottom ||
        block.bottom + 6 < clip.top)
        return false;
    const float bottom = block.bottom + 1;
    const bool rest = IsRest(phrase);
    // Either condition is enough: the element groups its passes and the current pass carries none
    // of those bits, or the element boxes its selection and this phrase is selected. The stack tab
    // at the end depends on this result too.
    const bool boxed = ((flags & kGroupPasses) != 0 && (paintPass & kGroupPasses) == 0) ||
                       ((flags & kSelectedBox) != 0 && phrase->selected);
    if (boxed) {
        CxColor color;
        // Selection outranks the rest colour, and in lane-notes mode the focus phrase counts as
        // selected. The shade then shows whether the work area holds the focus.
        if (phrase->selected || (mode == kModeLaneNotes && phrase == focusPhrase))
            color = Role(PianoRollSettings::Get().FocusGroup() == FourCC("work") ? kPhraseSelectionActive
                                                                                 : kPhraseSelectionInactive);
        else
            color = rest ? 0x60FFAAAAu : Role(kPhraseUnselected);
        // Replaces the colour but keeps the alpha, so a drop target stays as translucent as the
        // box it marks.
        if (phrase == dropHintTarget)
            color = (color & 0xFF000000u) | 0xFFD400u;
        // With a rhythm row the box keeps to the block itself; otherwise it extends over the
        // header and the foot.
        const CxRect box = (flags & kRhythmRow) != 0
                               ? CxRect(block.left, block.top, block.right, bottom)
                               : CxRect(block.left, block.top - 14, block.right, bottom + 6);
        FillRoundedRect(target, box, kCornerRadius, kFillBlend, color);
    }
    float headerX = 0.0f;
    const bool plainTrack = track->GetKind() != Track::kDrumTrack && track->GetKind() != Track::kAudioTrack;
    if (mode == kModeTrackLane && plainTrack && !rest) {
        // The magnet's face on a black plate: the distance magnets (and off) stand a pixel further left,
        // the envelope-following ones a pixel higher.
        const bool near = phrase->magnet == Phrase::kMagnetOff ||
                          phrase->magnet == Phrase::kMagnetMinimizeDistance ||
                          phrase->magnet == Phrase::kMagnetApproachAverage;
        const int32 face = phrase->magnet == Phrase::kMagnetOff ? kImageMagnetOff
                           : near                               ? kImageMagnetNear
                                                                : kImageMagnetEnvelope;
        // The bounds of the "off" image set the size for whichever face is shown, so both images
        // have to be present before anything is drawn.
        const CxBufferWindow* first = SharedImage(kImageMagnetOff);
        const CxBufferWindow* image = SharedImage(face);
        if (first != nullptr && image != nullptr) {
            const float w = first->Bounds().Width(), h = first->Bounds().Height();
            const float x = block.left - (near ? 2.0f : 1.0f), y = block.top - (near ? 16.0f : 17.0f);
            // One body and two shorter rows above and below it give the plate clipped corners, so
            // black does not show outside the rounded face.
            FillRect(target, CxRect(x + 2, y + 3, x + w - 2, y + h - 3), kFillCopy, 0xFF000000);
            FillRect(target, CxRect(x + 3, y + 2, x + w - 3, y + 3), kFillCopy, 0xFF000000);
            FillRect(target, CxRect(x + 3, y + h - 3, x + w - 3, y + h - 2), kFillCopy, 0xFF000000);
            DrawBitmap(target, *image, CxRect(x, y, x + w, y + h), kBitmapBlend);
        }
        // The space is reserved even if the images were unavailable, which keeps the button and
        // label after it in place.
        headerX = 17.0f;
    }
    // Drum tracks get this button without a magnet before it. The header offset ends at 34 on
    // plain tracks and 17 on drum tracks in track-lane mode, putting the label 36 or 19 pixels
    // into the block.
    if (mode == kModeTrackLane && track->GetKind() != Track::kAudioTrack && !rest) {
        if (muteButtonPainter != nullptr)
            muteButtonPainter(target, CxPoint(block.left + headerX, block.top - 14), phrase->muted != 0);
        headerX += 17.0f;
    }
    const uint32 labelColor =
        Role(phrase == dropHintTarget || phrase->selected ? kPhraseSelectedLabel : kPhraseUnselectedLabel);
    // Restricted to phrases that have no source and own a generator.
    if (PianoRollSettings::Get().ShowsPhraseHistory() && mode == kModeTrackLane &&
        (phrase->definition.flags & kHasHistory) != 0 && phrase->source == nullptr && !rest &&
        phrase->definition.generator != nullptr)
        PaintHistoryStrip(target, phrase, block, labelColor);
    if (phraseLabelMode > 0)
        PaintPhraseLabel(target, phrase, block, headerX);
    // Each stacked phrase gets an 8-pixel tab shifted by its index, so index 2 covers pixels 16 to
    // 24 from the left. A negative index is treated as 0.
    if ((flags & kFitLeavesRoom) != 0 && boxed) {
        const float k = float(std::max(0, StackIndexOf(phrase)));
        FillRect(target, CxRect(block.left + 8 * k, block.top - 7, block.left + 8 * k + 8, block.top + 1),
                 kFillBlend, phrase->selected ? 0x40000000u : 0x20000000u);
    }
    return true;
}

// Laid out from the right edge inwards: next arrow, position text, previous arrow. The text
// therefore has to be measured before the left arrow can be placed.
void PhraseEditorElement::PaintHistoryStrip(CxBufferWindow& target, Phrase* phrase, const CxRect& block,
                                            uint32 labelColor) {
    const int32 count = phrase->history.CountItems();
    const int32 current = phrase->historyindex;
    // An empty history counts as being at both ends, so both arrows take their end-of-range
    // colours and the text reads 1/1.
    const bool atLast = count == 0 || current >= count - 1;
    PaintArrow(target, block.right - 12, block.top - 6, true, atLast ? 0xFFC06060u : 0xFF606060u);
    char text[32];
    if (count > 0)
        std::snprintf(text, sizeof(text), "%d/%d", current + 1, count);
    else
        std::snprintf(text, sizeof(text), "1/1");
    CxTextLayout& layout = PhraseLabelLayout();
    layout.SetText(text);
    layout.SetColor(labelColor);
    int32 width = 0, height = 0;
    layout.GetSize(&width, &height);
    const float numberLeft = block.right - 14 - float(width);
    layout.Draw(target, CxPoint(numberLeft, block.top - 2 - FontAscent(layout)), 1);
    const float arrowLeft = numberLeft - 12;
    PaintArrow(target, arrowLeft, block.top - 6, false,
               count == 0 || current == 0 ? 0xFFB0B0B0u : 0xFF606060u);
    // Records the distance from the block's right edge to the right side of the left arrow, keyed
    // by phrase. A text 20 pixels wide gives 14 + 20 + 2 = 36.
    mHistoryWidth[phrase] = block.right - (arrowLeft + 10);
}

void PhraseEditorElement::PaintPhraseLabel(CxBufferWindow& target, Phrase* phrase, const CxRect& block,
                                           float headerX) {
    Track* track = OwnerTrack(phrase);
    if (track == nullptr)
        return;
    // An audio phrase with a source shows the source's name; other phrases show their own.
    const Phrase* named =
        (phrase->definition.flags & PhraseDefinition::kAudio) != 0 && phrase->source != nullptr
            ? phrase->source
            : phrase;
    char text[256] = {};
    // Mode 2 shows the articulation and leaves the text empty if there is none or no database is
    // loaded. Other positive modes show names, with the track's in front when the flag asks for
    // it.
    if (phraseLabelMode == 2) {
        const char* articulation =
            phrase->articulation == PhraseNote::kNoArticulation || gArticulationDB == nullptr
                ? nullptr
                : gArticulationDB->FindArticulationName(uint32(phrase->controllerset),
                                                        uint32(phrase->articulationset), phrase->artihash);
        std::snprintf(text, sizeof(text), "%s", articulation != nullptr ? articulation : "");
    } else if ((flags & kLabelNamesTrack) != 0) {
        // The colon appears just when the phrase has a name, giving "Bass:Verse" or plain "Bass".
        const char* name = named->definition.name.Text();
        std::snprintf(text, sizeof(text), "%s%s%s", track->GetDisplayName().Text(),
                      name[0] != '\0' ? ":" : "", name);
    } else {
        const bool transposed = (phrase->definition.flags & kTransposedDisplay) != 0 &&
                                phrase->Transpose() != 0 && phrase->TransposeMode() != 0;
        std::snprintf(text, sizeof(text), "%s%s", named->definition.name.Text(),
                      transposed ? " (Transposed)" : "");
    }
    CxTextLayout& layout = PhraseLabelLayout();
    const uint32 color =
        Role(phrase == dropHintTarget || phrase->selected ? kPhraseSelectedLabel : kPhraseUnselectedLabel);
    // Text is cut off at the block's right edge so it cannot run into the next phrase. The clip is
    // shared by later painting and is restored on the last line, so an early return added in
    // between would have to restore it as well.
    const CxRect saved = target.clip;
    target.clip.right = std::min(target.clip.right, block.right);
    const bool audio = (phrase->definition.flags & PhraseDefinition::kAudio) != 0;
    // Starts as the left edge of the label and moves past the text once drawn, so a caption that
    // follows an empty label begins near the header controls.
    float labelRight = block.left + 2 + headerX;
    if (text[0] != '\0') {
        layout.SetText(text);
        layout.SetColor(color);
        // Audio phrases carry the label inside the block; for others it sits above the top edge.
        const float y = audio ? block.top + 1 : block.top - 2 - FontAscent(layout);
        if (target.clip.IsValid())
            layout.Draw(target, CxPoint(labelRight, y), 1);
        int32 width = 0, height = 0;
        layout.GetSize(&width, &height);
        labelRight += float(width);
    }
    const std::string caption = HarmonyCaption(phrase);
    if (!caption.empty() && target.clip.IsValid()) {
        layout.SetText(caption.c_str());
        layout.SetColor(color);
        const float a = FontAscent(layout);
        const float L = block.left, R = block.right;
        // Checks for a second text line above the label. With an ascent of 10 the caption starts
        // 22 pixels above the block, and the brackets run from 15 to 10 pixels above it.
        if (block.top - 2 - 2 * a >= target.clip.top) {
            // The phrase's own chord and scale above the label, between brackets that span the block.
            const float top = block.top - a - std::floor(a / 2);
            FillRect(target, CxRect(L, top, L + 2, block.top - a), kFillCopy, color);
            FillRect(target, CxRect(L, top, L + 8, top + 2), kFillCopy, color);
            layout.Draw(target, CxPoint(L + 10, block.top - 2 - 2 * a), 1);
            int32 width = 0, height = 0;
            layout.GetSize(&width, &height);
            // The right bracket is dropped when the caption would reach it, while the left one
            // remains. Audio phrases without room for the upper line show no caption.
            if (L + 12 + float(width) < R) {
                FillRect(target, CxRect(R - 2, top, R, block.top - a), kFillCopy, color);
                FillRect(target, CxRect(R - 8, top, R, top + 2), kFillCopy, color);
            }
        } else if (!audio) {
            // No line above the label within the lane: the caption follows the label, in brackets.
            const std::string bracketed = "[" + caption + "]";
            layout.SetText(bracketed.c_str());
            layout.Draw(target, CxPoint(labelRight + 8, block.top - 2 - a), 1);
        }
    }
    target.clip = saved;
}

// Empty when the phrase sets neither chord nor scale of its own, which the label takes as nothing
// to draw. With both set the names are joined, as in "Am - A Minor".
std::string PhraseEditorElement::HarmonyCaption(Phrase* phrase) {
    if (phrase->usechord == 0 && phrase->usescale == 0)
        return std::string();
    std::string caption;
    if (phrase->usechord != 0) {
        // Named in the phrase's own scale, else in the one in force where the phrase starts.
        const Scale* scale = phrase->usescale != 0 ? &phrase->scale : nullptr;
        Track* track = OwnerTrack(phrase);
        // The track or its song may be absent, and a section may not be found; the chord is then
        // formatted with a null scale.
        if (scale == nullptr && track != nullptr && track->GetSong() != nullptr)
            if (const SongFragment* section = track->GetSong()->FragmentAtNoUpdate(phrase->Start(), -1))
                scale = section->GetScale();
        // Formatting works on a copy, which leaves the phrase's stored chord as it was; the scale
        // below is handled the same way.
        Chord chord = phrase->chord;
        const char* name =
            chord.FormatName(kNotationAsStored, scale, true, false, nullptr, false, false, nullptr);
        caption = name != nullptr ? name : "";
    }
    if (phrase->usechord != 0 && phrase->usescale != 0)
        caption += " - ";
    if (phrase->usescale != 0) {
        Scale scale = phrase->scale;
        const char* name = scale.ReadableName();
        caption += name != nullptr ? name : "";
    }
    return caption;
}

// Strokes of one pixel lie outside the block, with a gap of one pixel above and two below, so
// notes on the outer rows are not covered.
void PhraseEditorElement::PaintListFrame(CxBufferWindow& target, Phrase* phrase) {
    const CxRect block = PhraseRect(phrase);
    const CxColor color = phrase->selected ? 0xFF000000u : 0xFF999999u;
    FillRect(target, CxRect(block.left, block.top - 2, block.right, block.top - 1), kFillCopy, color);
    FillRect(target, CxRect(block.left, block.bottom + 2, block.right, block.bottom + 3), kFillCopy, color);
    FillRect(target, CxRect(block.left, block.top - 2, block.left + 1, block.bottom + 2), kFillCopy, color);
    FillRect(target, CxRect(block.right, block.top - 2, block.right + 1, block.bottom + 2), kFillCopy, color);
    if ((flags & kFitLeavesRoom) != 0) {
        // Uses the same 8-pixel steps as the tab in PaintBlock, but opaque and one pixel higher
        // than the frame's top line.
        const float k = float(std::max(0, StackIndexOf(phrase)));
        FillRect(target, CxRect(block.left + 8 * k, block.top - 9, block.left + 8 * k + 8, block.top - 1),
                 kFillCopy, 0xFF000000);
        // A white centre leaves a one-pixel black outline, so a filled tab marks the selected
        // phrase.
        if (!phrase->selected)
            FillRect(target,
                     CxRect(block.left + 8 * k + 1, block.top - 8, block.left + 8 * k + 7, block.top - 2),
                     kFillCopy, 0xFFFFFFFF);
    }
}
