// The master track's timeline part: a block per chord section with the chord's name, and under the
// blocks the strip of scale, tempo and signature labels where those change (and at every line start).

#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Views/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using PianoRollColors::Role;

namespace {

constexpr uint32 kMasterFocus = FourCC("mast");
constexpr uint32 kChordRole = 0x40;
constexpr uint32 kOutOfScaleRole = 0x41;
constexpr uint32 kHoverRole = 0x42;
constexpr uint32 kOverriddenRole = 0x43;
constexpr uint32 kChangedLabelRole = 0x44;
constexpr uint32 kRepeatedLabelRole = 0x45;
constexpr uint32 kBackgroundRole = 0x46;
constexpr uint32 kActiveSelectionRole = 0x47;
constexpr uint32 kInactiveSelectionRole = 0x48;
constexpr uint32 kSelectedChordRole = 0x4A;
constexpr uint32 kGridRole = 0x4B;
// Strongest first: index 0 is laid against the edge the fade leads to, and each further step lets
// more of what lies beneath show through.
constexpr uint32 kFadeAlpha[4] = {0xC0, 0x90, 0x60, 0x30};

// Replaces the top byte and keeps the colour: 0xFF102030 with alpha 0x60 becomes 0x60102030. Alpha
// must fit in 8 bits.
uint32 WithAlpha(uint32 color, uint32 alpha) {
    return (color & 0x00FFFFFFu) | (alpha << 24);
}

// Returns the size of the descent whatever sign the font reports it with, and 0 when there is no
// font.
int32 Descent(CxFont* font) {
    int32 ascent = 0, descent = 0, leading = 0;
    if (font != nullptr)
        font->GetHeight(&ascent, &descent, &leading);
    return std::abs(descent);
}

} // namespace

// Paints the strip background first, then the blocks from left to right, so each block covers what
// its left neighbour let run over. The clip of the target is narrowed on the way and put back at
// the end. Drawing also writes the label rectangles back into the row's blocks.
void SongEditor::DrawMasterTrack(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf, float ox,
                                 float) {
    const CxRect saved = target.clip;
    const uint32 background = Role(kBackgroundRole);
    const uint32 grid = Role(kGridRole);
    const uint32 selection =
        Role(SongEditorSettings::Get().FocusGroup() == kMasterFocus ? kActiveSelectionRole
                                                                    : kInactiveSelectionRole);
    const bool overridden = song != nullptr && song->chordOverrideEnabled != 0;

    // The chord font follows the chord row's height, up to the largest size the settings allow.
    CxFontEngine* engine = CxFontEngine::Instance();
    const float largest = std::clamp(SongEditorSettings::Get().maxChordFontSize, 8.0f, 80.0f);
    const float size = std::min(largest, engine->PixelsToPoints(chordLineHeight));
    // The font is fetched again only when the size differs from the one in use, so an unchanged
    // row height costs no lookup. If the lookup fails, the layout keeps the font it had.
    if (chordLayout->Font() == nullptr || chordLayout->Font()->Size() != size) {
        if (CxFont* font = engine->GetFont(engine->ChordFontFamily(), 0, size, 0)) {
            chordLayout->SetFont(font);
            font->Release();
        }
    }
    const float descent = float(Descent(chordLayout->Font()));

    const float oy = oyf;
    const float rx = float(row.x) + ox;
    const float ry = float(row.y) + oy;
    const float rw = float(row.width);
    const float rh = float(row.height);
    // The label strip gets what the chord row leaves: a track height of 60 with a chord line of 40
    // gives a strip of 20.
    const float strip = float(masterTrackHeight - chordLineHeight);
    target.clip = target.clip & CxRect(rx, ry, rx + rw, ry + rh);
    // Keeps blocks that start left of the timeline edge from painting beyond it.
    target.clip.left = std::max(target.clip.left, TimelineEdge(vl));
    FillRect(target, CxRect(rx, ry + rh - strip, rx + rw, ry + rh), kFillCopy, background);
    FillRect(target, CxRect(rx, ry + rh - 1, rx + rw, ry + rh), kFillBlend, grid);
    FillRect(target, CxRect(rx, ry, rx + 20, ry + rh - strip), kFillCopy, background);

    if (row.sectionBlocks) {
        for (SectionBlock& block : *row.sectionBlocks) {
            const float bx = float(block.x) + ox;
            const float by = float(block.y) + oy;
            const float bw = float(block.width);
            const float bh = float(block.height);
            // Leaving the loop here relies on the blocks being ordered by rising x. In an
            // unordered list, visible blocks after this one would be missed.
            if (bx > target.clip.right || by > target.clip.bottom || target.clip.top > ry + rh)
                break;
            // Labels are not cut at the block's width, so a block that ends up to 100 pixels left
            // of the clip is still drawn for the sake of text reaching into view.
            if (target.clip.left > bx + bw + 100)
                continue;
            SongFragment* section = block.section;
            const uint32 fill = section->selected != 0 ? selection : background;
            FillRect(target, CxRect(bx, by, bx + bw, by + bh), kFillCopy, fill);
            // Right and bottom lie before left and top, so a label that is not drawn below leaves
            // an empty rectangle and not one from an earlier pass.
            block.scaleLabelRect = block.tempoLabelRect = block.signatureLabelRect = CxRect(0, 0, -1, -1);

            float d = 0;
            // Draws one label at offset d and moves d past it, so labels pack to the left when one
            // is absent. A text 50.2 wide counts as 51, and the next label starts 59 further on.
            // The order of the calls below is the order on screen.
            auto label = [&](const std::string& text, bool hovered, bool changed, CxRect& rect) {
                textLayout->SetText(text.c_str());
                textLayout->SetColor(
                    Role(hovered ? kHoverRole : (changed ? kChangedLabelRole : kRepeatedLabelRole)));
                float w = 0, h = 0;
                TextMeasure::Measure(*textLayout, &w, &h);
                w = std::ceil(w);
                const float top = by + bh;
                const float bottom = by + bh + strip - 1;
                // Four two-pixel bands fade out whatever text already runs up to this label. The
                // band touching the label has alpha 0xC0; the last, 6 to 8 pixels away, has 0x30.
                for (int32 k = 0; k < 4; ++k)
                    FillRect(target, CxRect(bx + d - float(2 * k + 2), top, bx + d - float(2 * k), bottom),
                             kFillBlend, WithAlpha(background, kFadeAlpha[k]));
                // The solid patch reaches 40 pixels past the text to cover an earlier block's
                // overrun; the next label paints over the surplus.
                FillRect(target, CxRect(bx + d, top, bx + d + w + 40, bottom), kFillCopy, background);
                // Stored relative to the block's own corner, without bx and by, so anything
                // comparing a point with it must subtract the block's position first.
                rect = CxRect(d + 2, bh, d + w + 2, bh + strip - 1);
                textLayout->Draw(target, CxPoint(bx + d + 2, by + bh - 1), 1);
                d += w + 8;
            };
            if (section->scaleSource != nullptr) {
                if (const Scale* scale = section->scaleSource->GetScale()) {
                    Scale copy = *scale;
                    label(copy.ReadableName(), hoverScaleBlock == &block, section->scaleChanged != 0,
                          block.scaleLabelRect);
                }
            }
            if (section->tempoSource != nullptr) {
                char text[32];
                // Shows whole beats only, so a tempo of 119.6 reads "120 BPM".
                std::snprintf(text, sizeof text, "%.0f BPM", double(section->tempoSource->GetTempo()));
                label(text, hoverTempoBlock == &block, section->tempoChanged != 0, block.tempoLabelRect);
            }
            if (section->beatsPerBarSource != nullptr) {
                char text[32];
                std::snprintf(text, sizeof text, "%d/X", section->beatsPerBarSource->GetBeatsPerBar());
                label(text, hoverSignatureBlock == &block, section->beatsPerBarChanged != 0,
                      block.signatureLabelRect);
            }

            // Only the left, top and bottom edges are drawn; the left line of the block that
            // follows closes the right side. The lines come before the chord name, so the name
            // lies over them.
            FillRect(target, CxRect(bx, by, bx + 1, by + bh), kFillBlend, grid);
            FillRect(target, CxRect(bx, by, bx + bw, by + 1), kFillBlend, grid);
            FillRect(target, CxRect(bx, by + bh - 1, bx + bw, by + bh), kFillBlend, grid);

            if (const Chord* chord = section->GetChord()) {
                Chord copy = *chord;
                const Scale* scale = section->GetScale();
                const std::string text = copy.FormatLabel(section->GetChordNotation(), scale, true, true,
                                                          nullptr, true, true, nullptr, 0.5f);
                uint32 color;
                // Hovering wins over every other state, except on blocks flagged kInReference,
                // which never show it. Next come out of scale, selected and plain, in that order,
                // but an enabled chord override replaces all three: a selected, out-of-scale block
                // then gets kOverriddenRole.
                if ((block.flags & SectionBlock::kInReference) == 0 && hoverBlock == &block) {
                    color = Role(kHoverRole);
                } else {
                    color = Role((block.flags & SectionBlock::kOutOfScale) != 0 ? kOutOfScaleRole
                                 : section->selected != 0                       ? kSelectedChordRole
                                                                                : kChordRole);
                    if (overridden)
                        color = Role(kOverriddenRole);
                }
                chordLayout->SetText(text.c_str());
                chordLayout->SetColor(color);
                // Lifts the text by about two thirds of the descent, rounded to whole pixels: a
                // descent of 10 gives floor(6.5 + 0.5) = 7, so the text is placed at by - 6.
                chordLayout->Draw(target, CxPoint(bx + 4, by + 1 - std::floor(0.65f * descent + 0.5f)), 1);
            }
            // Fades a long chord name into the block's own fill, strongest at the right edge, so
            // selected blocks blend as well. It stops one pixel short of the bottom to spare the
            // grid line there.
            for (int32 k = 0; k < 4; ++k)
                FillRect(target, CxRect(bx + bw - 1 - float(k), by, bx + bw - float(k), by + bh - 1),
                         kFillBlend, WithAlpha(fill, kFadeAlpha[k]));
        }
    }
    target.clip = saved;
}

// Needs a loaded song, as song is read without a check once the column is visible. The clip is
// limited to the column plus 6 pixels, and both ways out restore it, so later drawing is not cut
// off.
void SongEditor::DrawMasterIdeaColumn(CxBufferWindow& target, SongEditorRow& row, float vl, float oyf) {
    const float l = vl + float(headerWidth);
    const float top = float(row.y) + oyf;
    const float bottom = top + float(row.height);
    const CxRect saved = target.clip;
    target.clip = target.clip & CxRect(l, top, l + timelineOffsetX + 6, bottom);
    if (!target.clip.IsValid()) {
        target.clip = saved;
        return;
    }
    DrawIdeaCell(target, vl, top, float(row.height), true, true, true);
    FillRect(target, CxRect(l, top, l + timelineOffsetX + 6, top + 1), kFillBlend, 0x50FFFFFF);
    // The notice goes on after the cell and its top line, so it lies over them. Only workflows 1
    // and 2 get the added sentence about harmonization.
    if (song->masterTrackIncluded == 0) {
        DrawIdeaCellText(target, vl, top, float(row.height),
                         song->workflow == 1 || song->workflow == 2
                             ? "Master track excluded from idea tool. Melody harmonization is skipped."
                             : "Master track excluded from idea tool.");
    }
    target.clip = saved;
}
