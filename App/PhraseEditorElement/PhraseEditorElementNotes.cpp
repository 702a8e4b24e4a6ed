// The notes of one phrase: which are painted, their rectangles, colours, bodies and text labels.

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorElement/PianoRollColors.h"

#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Colors/ColorArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace PianoRollColors;

namespace {

// Width and height of the area a mark image covers; the 16 columns from left - 7 to left + 9 in
// PaintNotes must change together with it.
constexpr int32 kMarkSide = 16;

// Entry 0 is "I", so a scale index reads the table directly, while a value counted from one has to
// subtract 1 first.
constexpr const char* kRomanNumerals[24] = {"I",    "II",    "III", "IV",  "V",    "VI",   "VII",   "VIII",
                                            "IX",   "X",     "XI",  "XII", "XIII", "XIV",  "XV",    "XVI",
                                            "XVII", "XVIII", "XIX", "XX",  "XXI",  "XXII", "XXIII", "XXIV"};
constexpr const char* kChordDegreeNames[7] = {"Root", "3rd", "5th", "7th", "9th", "11th", "13th"};

// Gives null both when the phrase has no track and when its track is not of type Track, so callers
// test the result before using it.
Track* OwnerTrack(const Phrase* phrase) {
    return dynamic_cast<Track*>(phrase->track);
}

bool EditsEnvelope(const Track* track) {
    return track != nullptr && track->GetSong() != nullptr && track->GetSong()->globalEnvelopeMode != 0;
}

bool IsLinkedCopy(const Phrase* phrase) {
    return phrase->source != nullptr;
}

// Keeps only the hue of the colour. Saturation and brightness are clamped before the cast to
// uint8, because a value such as 260 would otherwise wrap to 4; the result is fully opaque
// whatever alpha came in.
CxColor WithHsv(CxColor color, int32 saturation, int32 brightness) {
    uint8 hue = 0, oldSaturation = 0, value = 0;
    RgbToHsv(ColorRed(color), ColorGreen(color), ColorBlue(color), hue, oldSaturation, value);
    uint8 red = 0, green = 0, blue = 0;
    HsvToRgb(hue, uint8(std::clamp(saturation, 0, 255)), uint8(std::clamp(brightness, 0, 255)), red, green,
             blue);
    return MakeColor(0xFF, red, green, blue);
}

// Levels -1, -2 and -3 are three fixed steps rather than amounts; other values are taken as a
// share of 127, so 64 gives about 0.5. NoteColor feeds the result into its saturation and
// brightness ramp.
float LevelFactor(int8 level) {
    switch (level) {
    case -1:
        return 1.0f;
    case -2:
        return 0.8f;
    case -3:
        return 0.6f;
    default:
        return float(level) / 127.0f;
    }
}

// Multiplies before dividing so that integer division loses little: 200 at 5/8 becomes 1000 / 8 =
// 125. Only the upper end is clamped, which suffices for the non-negative arguments used here, and
// alpha passes through unchanged.
CxColor ScaledChannels(CxColor color, int32 numerator, int32 denominator, int32 add) {
    auto channel = [&](uint8 c) { return uint8(std::min(255, c * numerator / denominator + add)); };
    return MakeColor(ColorAlpha(color), channel(ColorRed(color)), channel(ColorGreen(color)),
                     channel(ColorBlue(color)));
}

// The one scratch copy of a phrase's notes: painting never allocates per note, and copies a track's notes
// only while its lock can be had at once.
PhraseNoteArray& ScratchNotes() {
    // Being static, the array keeps its capacity from one paint to the next. All phrases share it,
    // so its contents last only until the next phrase is copied in.
    static PhraseNoteArray notes;
    return notes;
}

} // namespace

const char* PhraseEditorElement::RomanNumeral(int32 value) {
    // Counts from one: 4 gives "IV", while 0 and 25 give null, which a caller must be ready for.
    return value >= 1 && value <= 24 ? kRomanNumerals[value - 1] : nullptr;
}

// Builds the label in three parts, the kind of note, then a step offset, then a semitone offset,
// so a chord root with steps 1 and semitones -1 reads "Root+I-1". The kind flags are tested in a
// fixed order and the first match wins. The written argument matters only for absolute notes.
void PhraseEditorElement::NoteLabelText(const PhraseNote& note, char* out, int32 capacity, bool written) {
    if (capacity <= 0)
        return;
    const uint32 noteFlags = note.noteflags;
    char text[64] = {};
    if ((noteFlags & PhraseNote::kChordNote) != 0) {
        // Counting from the top uses negative indexes: -1 is "(Top)" and -2 becomes "(Top-1)".
        // With the flag set but an index of zero or more, the note is named like an ordinary chord
        // degree.
        if ((noteFlags & PhraseNote::kCountFromTop) != 0 && note.noteindex < 0) {
            if (note.noteindex == -1)
                std::snprintf(text, sizeof(text), "(Top)");
            else
                std::snprintf(text, sizeof(text), "(Top%d)", note.noteindex + 1);
        } else if (note.noteindex >= 0 && note.noteindex <= 6) {
            std::snprintf(text, sizeof(text), "%s", kChordDegreeNames[note.noteindex]);
        } else {
            // Takes the indexes that the degree table cannot name, so 7 reads "(Root+7)" and,
            // without the top flag, -2 reads "(Root-2)".
            std::snprintf(text, sizeof(text), "(Root%+d)", note.noteindex);
        }
    } else if ((noteFlags & PhraseNote::kFixedPitch) != 0) {
        std::snprintf(text, sizeof(text), "Semitone(%d)", note.noteindex);
    } else if ((noteFlags & PhraseNote::kScaleNote) != 0) {
        // The unsigned cast turns a negative index into a large one, so a single comparison sends
        // it to the numeric form: -1 becomes 255 and prints as "Scale(-1)". Index 0 prints "I".
        const uint8 index = uint8(note.noteindex);
        if (index <= 23)
            std::snprintf(text, sizeof(text), "%s", kRomanNumerals[index]);
        else
            std::snprintf(text, sizeof(text), "Scale(%d)", note.noteindex);
    } else if ((noteFlags & kNoteSecondScaleKind) != 0) {
        std::snprintf(text, sizeof(text), "ScaleX(%d)", note.noteindex);
    } else if ((noteFlags & PhraseNote::kBassNote) != 0) {
        std::snprintf(text, sizeof(text), "Bass");
    } else if ((noteFlags & PhraseNote::kAbsolute) != 0) {
        char name[kFormattedNoteNameSize] = {};
        // The stored index is the pitch before the phrase's transposition.
        const int32 pitch = written ? int32(uint8(note.noteindex) & 0x7F) : note.pitch;
        std::snprintf(text, sizeof(text), "%s", FormatNoteName(pitch, name, nullptr, false));
    } else {
        std::snprintf(text, sizeof(text), "Error");
    }
    size_t used = std::strlen(text);
    // Zero has to be excluded here, since the numeral lookup below subtracts 1 from the absolute
    // value. Two steps up read "+II", three down "-III", and 24 falls outside the range and reads
    // "+24 Steps".
    if (note.noteoffsetsteps != 0) {
        const int32 steps = note.noteoffsetsteps;
        if (steps >= -23 && steps <= 23)
            std::snprintf(text + used, sizeof(text) - used, "%c%s", steps > 0 ? '+' : '-',
                          kRomanNumerals[std::abs(steps) - 1]);
        else
            std::snprintf(text + used, sizeof(text) - used, "%+d Steps", steps);
        // Measured again so that the semitone offset is added after the step text instead of
        // overwriting it.
        used = std::strlen(text);
    }
    if (note.noteoffsetsemi != 0)
        std::snprintf(text + used, sizeof(text) - used, "%+d", note.noteoffsetsemi);
    // The copy is cut to the caller's capacity and is still terminated, which relies on the
    // capacity check at the top.
    std::snprintf(out, size_t(capacity), "%s", text);
}

// Turns a note's ticks and pitch into pixels in the same coordinates as Frame(). Painting and
// clipping both depend on this rectangle, so a change to its rounding moves bodies, borders and
// labels together.
void PhraseEditorElement::NoteRect(Phrase* phrase, const PhraseNote& note, float* left, float* top,
                                   float* right, float* bottom) const {
    const CxRect frame = Frame();
    const float x = NoteAreaLeft();
    // The sum is widened to 64 bits first so that the product with zoom has room. Zoom counts
    // 1/256 pixel per tick: 2400 ticks at zoom 16 give 38400 >> 8 = 150 pixels. Notes that begin
    // before the visible start get a negative distance.
    const int64 ticks = int64(phrase->Start()) - visibleStart + note.startbeat;
    const float l = std::floor(x + margin + float((ticks * zoom) >> 8));
    float r;
    float t;
    float b;
    // In the rhythm row pitch plays no part: the rectangle has a fixed height of 17, and its width
    // is either the note's length or a fixed 9 pixels.
    if ((flags & kRhythmRow) != 0) {
        r = (flags & 0x80000000ull) != 0 ? l + float((int64(zoom) * note.notelength) >> 8) : l + 9.0f;
        t = std::floor(frame.top + margin);
        b = t + 17.0f;
    } else {
        // Pitches rise from the bottom edge, and the + 1 makes this the top of the row. With a
        // bottom of 400, no margin or scroll, rows of 10 and a pitch two above bottomPitch, the
        // top is 400 - 30 = 370.
        t = std::floor(frame.bottom - margin -
                       std::floor(float(verticalScroll) + float(note.pitch - bottomPitch + 1) * rowHeight));
        b = t + std::floor(rowHeight);
        // Rows thinner than one pixel round down to no height at all, so one pixel is forced to
        // keep the note visible.
        if (b == t)
            b = t + 1.0f;
        // Drum notes ignore their length; the rectangle is only half a row wide, and PaintNotes
        // draws the shape around its left edge.
        if ((flags & kDrumStyle) != 0) {
            r = l + std::floor(rowHeight * 0.5f);
        } else {
            r = l + float((int64(zoom) * note.notelength) >> 8);
            const uint8 lane = LaneLayer() == 1 ? note.editmark2 : note.editmark1;
            // The lane byte packs the number of lanes in its high four bits and this note's lane,
            // from zero, in the low four. A byte of 0x31 means the second of three lanes, and 0
            // leaves the note its full row.
            if (lane != 0) {
                // The high half may be zero while the low half is not; the minimum of 1 prevents a
                // division by zero below.
                const int32 count = std::max(1, lane >> 4);
                const int32 index = lane & 0x0F;
                // Mode 1 cuts the row into equal strips: for 0x31 in a row of 12 each is 4 high,
                // and the note covers 4 to 8.
                if (overlapLanes == 1) {
                    const float h = std::floor(rowHeight / float(count));
                    t += float(index) * h;
                    b = t + h;
                } else {
                    // Here lanes are stepped instead of separated: only the top moves down and the
                    // bottom stays. For 0x31 in a row of 12 the step is 12 / 4 = 3, so the note
                    // covers 3 to 12 and overlaps its neighbours.
                    const float h = std::floor(rowHeight / float(count + 1));
                    t += float(index) * h;
                }
            }
        }
    }
    // A note whose scaled length rounds to zero still gets one pixel of width.
    if (l == r)
        r = l + 1.0f;
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
}

// Works in three stages: noteColorMode picks a fill, an edge and a strength factor; bit 0x80 lets
// the factor set saturation and brightness; then muted, disabled and edited states override the
// fill. The edge is fixed in the first stage and is written out only if border is not null.
uint32 PhraseEditorElement::NoteColor(uint32 base, Phrase* phrase, const PhraseNote& note,
                                      uint32* border) const {
    // In the track lane a selected phrase highlights all its notes, whereas the two note editing
    // modes look at each note's own flag. Preview and rhythm modes highlight nothing.
    const bool highlighted =
        (phrase->selected && (flags & kSelectedPhraseKeepsNotes) == 0 && mode == kModeTrackLane) ||
        ((mode == kModePhraseEditor || mode == kModeLaneNotes) &&
         (note.noteflags & PhraseNote::kSelected) != 0);
    // Judges the kind by how the note was entered. Absolute comes before chord and scale here,
    // unlike in NoteLabelText, where the chord flag is tested first.
    auto kindByFlags = [&]() {
        if ((note.noteflags & PhraseNote::kAbsolute) != 0)
            return Role(kAbsoluteNote);
        if ((note.noteflags & PhraseNote::kChordNote) != 0)
            return Role(kChordNote);
        if ((note.noteflags & PhraseNote::kScaleNote) != 0)
            return Role(kScaleNote);
        return Role(kOutOfScaleNote);
    };
    // Judges the kind by the note's harmony class, so its colour can differ from the one its flags
    // would give. Absolute notes keep their own colour in both versions.
    auto kindAsRendered = [&]() {
        if ((note.noteflags & PhraseNote::kAbsolute) != 0)
            return Role(kAbsoluteNote);
        if (note.harmonyclass == PhraseNote::kChordTone)
            return Role(kChordNote);
        if (note.harmonyclass == PhraseNote::kScaleTone)
            return Role(kScaleNote);
        return Role(kOutOfScaleNote);
    };
    const CxColor selectedRole = Role(kPhraseSelectedNote);
    // A selection role whose red, green and blue are all zero counts as not set; the note then
    // keeps the hue of its kind with more saturation. Places that use selectedRole directly do not
    // have this fallback.
    auto selectedKind = [&](CxColor kind) {
        return (selectedRole & 0x00FFFFFFu) == 0 ? AddSaturation(kind, 200) : selectedRole;
    };
    const bool levelModes =
        mode == kModePreview || mode == kModePhraseEditor || mode == kModeRhythm || mode == kModeLaneNotes;
    const float renderedFactor = note.velocity;
    CxColor fill = base;
    CxColor edge = 0xFF000000;
    float factor = 1.0f;
    const PianoRollSettings& settings = PianoRollSettings::Get();
    switch (noteColorMode & 0x7F) {
    case 11:
        if (levelModes) {
            fill = highlighted ? selectedRole : base;
            factor = LevelFactor(note.level);
        } else {
            // Without bit 0x80 the colour is the same for all velocities: the point 0.8 of the way
            // from the 64 to the 128 settings, which equals a factor of 0.9 in the ramp further
            // down. With the bit set, base is left for that ramp to adjust.
            if (highlighted)
                fill = selectedRole;
            else if ((noteColorMode & 0x80) == 0)
                fill = WithHsv(
                    base,
                    int32(float(settings.velocity64Saturation) +
                          0.8f * float(settings.velocity128Saturation - settings.velocity64Saturation)),
                    int32(float(settings.velocity64Brightness) +
                          0.8f * float(settings.velocity128Brightness - settings.velocity64Brightness)));
            factor = renderedFactor;
        }
        if (highlighted)
            edge = base;
        break;
    case 12:
        fill = highlighted ? selectedKind(kindByFlags()) : kindByFlags();
        if (highlighted)
            edge = kindByFlags();
        factor = LevelFactor(note.level);
        break;
    case 13:
        fill = highlighted ? selectedKind(kindAsRendered()) : kindAsRendered();
        if (highlighted)
            edge = kindAsRendered();
        factor = mode == kModePreview || mode == kModePhraseEditor || mode == kModeLaneNotes
                     ? LevelFactor(note.level)
                     : renderedFactor;
        break;
    // Mixes the two judgements: while editing, selected notes are coloured by their flags and the
    // others by harmony class. The edge copies the fill before the ramp runs, so it stays at the
    // unadjusted colour.
    case 14:
        if (mode == kModePreview || mode == kModePhraseEditor || mode == kModeLaneNotes) {
            fill = highlighted ? selectedKind(kindByFlags()) : kindAsRendered();
            factor = LevelFactor(note.level);
        } else {
            fill = highlighted ? selectedRole : kindAsRendered();
            factor = renderedFactor;
        }
        if (highlighted)
            edge = fill;
        break;
    default:
        fill = highlighted ? selectedRole : base;
        break;
    }
    // Bit 0x80 has an effect only together with modes 11 to 14; other modes keep their plain fill.
    if ((noteColorMode & 0x80) != 0 && (noteColorMode & 0x7F) >= 11 && (noteColorMode & 0x7F) <= 14) {
        float saturation;
        float brightness;
        // Two straight ramps meet at 0.5, where both yield the 64 settings, so there is no jump.
        // If the saturation settings for 64 and 128 were 100 and 200, a factor of 0.75 would give
        // t = 0.5 and a saturation of 150.
        if (factor >= 0.5f) {
            const float t = 2.0f * (factor - 0.5f);
            saturation = float(settings.velocity64Saturation) +
                         t * float(settings.velocity128Saturation - settings.velocity64Saturation);
            brightness = float(settings.velocity64Brightness) +
                         t * float(settings.velocity128Brightness - settings.velocity64Brightness);
        } else {
            const float t = 2.0f * factor;
            saturation = float(settings.velocity0Saturation) +
                         t * float(settings.velocity64Saturation - settings.velocity0Saturation);
            brightness = float(settings.velocity0Brightness) +
                         t * float(settings.velocity64Brightness - settings.velocity0Brightness);
        }
        fill = WithHsv(fill, int32(saturation), int32(brightness));
    }
    // These tests come last so that they win over selection and velocity colours, and their order
    // matters too: a muted phrase paints grey even where a note is also disabled.
    if (phrase->muted != 0) {
        fill = 0xFF808080;
    } else if ((flags & kDisabledNoteColor) != 0 && (note.noteflags & kNoteDisabled) != 0) {
        fill = disabledNoteColor;
    } else if ((flags & kEditedNotes) != 0 && (note.noteflags & kNoteDesaturated) != 0) {
        fill = SetSaturation(fill, 70);
    }
    if (border != nullptr)
        *border = edge;
    return fill;
}

// The detail drawn depends on the row height: a plain bar up to 2 pixels, otherwise either a box
// or a body with a pointed end. Coordinates are expected to be whole pixels, as NoteRect delivers
// them.
void PhraseEditorElement::PaintNoteBody(CxBufferWindow& target, float left, float top, float right,
                                        float bottom, uint32 fill, uint32 border, bool lanePass) {
    // Rows this thin have no room for a border; stopping one pixel before the right edge leaves a
    // gap between notes that follow each other directly.
    if (rowHeight <= 1.0f) {
        FillRect(target, CxRect(left, top, right - 1, top + 1), kFillCopy, fill);
        return;
    }
    if (rowHeight <= 2.0f) {
        FillRect(target, CxRect(left, top, right - 1, bottom), kFillCopy, fill);
        return;
    }
    const CxColor light = BlendColor(fill, 0x80FFFFFF);
    // Lane notes take the box shape whatever the setting says. The four border strips leave out
    // the corner pixels on the left, and the right strip lies one column beyond the rectangle.
    if (PianoRollSettings::Get().noteShape == 0 || lanePass) {
        if (bottom - top > 5.0f)
            FillGradientVertical(target, CxRect(left, top + 1, right, bottom - 1), CxPoint(left, top + 1),
                                 ColorComponents::FromColor(light), CxPoint(left, bottom - 1),
                                 ColorComponents::FromColor(fill));
        else
            FillRect(target, CxRect(left, top + 1, right, bottom - 1), kFillCopy, fill);
        FillRect(target, CxRect(left + 1, top, right, top + 1), kFillCopy, border);
        FillRect(target, CxRect(left + 1, bottom - 1, right, bottom), kFillCopy, border);
        FillRect(target, CxRect(left, top + 1, left + 1, bottom - 1), kFillCopy, border);
        FillRect(target, CxRect(right, top + 1, right + 1, bottom - 1), kFillCopy, border);
        return;
    }
    // Pointed note ends: rows widen towards the middle and narrow again.
    const float height = bottom - top;
    const float mid = (top + bottom) / 2.0f;
    // The first row is shorter by half the height; each row then gains a pixel up to the middle
    // and loses one after it. For a height of 8 and full width W the rows measure W-4, W-3, W-2,
    // W-1, W-1, W-2, W-3 and W-4.
    float width = std::max(1.0f, right - std::floor(height / 2.0f) - left);
    FillRect(target, CxRect(left, top, std::min(right, left + width), top + 1), kFillCopy, border);
    width += top + 1 < mid ? 1.0f : (top + 1 > mid ? -1.0f : 0.0f);
    // Rows between the top and bottom border lines; at least 1, because the blend below divides by
    // it.
    const int32 rows = std::max(1, int32(height) - 2);
    int32 row = 0;
    float y = top + 1;
    for (; y < bottom - 1; ++y, ++row) {
        // Bodies up to 5 pixels high get one middle tone. Taller ones blend from light to fill by
        // row: with 6 inner rows the alpha runs 0, 42, 85, 128, 170, 213.
        const CxColor rowColor =
            height <= 5.0f
                ? BlendColor(fill, (light & 0x00FFFFFFu) | 0x80000000u)
                : BlendColor(light, (fill & 0x00FFFFFFu) | (uint32(std::min(255, row * 256 / rows)) << 24));
        const float end = left - 1 + width < right ? left - 1 + width : right - 1;
        FillRect(target, CxRect(left, y, left + 1, y + 1), kFillCopy, border);
        FillRect(target, CxRect(left + 1, y, end, y + 1), kFillCopy, rowColor);
        FillRect(target, CxRect(end, y, std::min(right, left + width), y + 1), kFillCopy, border);
        width += y + 1 < mid ? 1.0f : (y + 1 > mid ? -1.0f : 0.0f);
    }
    // The loop leaves y on the last row and width already adjusted for it, so the closing border
    // line needs no calculation of its own.
    FillRect(target, CxRect(left, y, std::min(right, left + width), y + 1), kFillCopy, border);
}

// Returns null when the note has no articulation or the database does not exist yet; the second
// test must come before the lookup, which goes through that pointer.
const char* PhraseEditorElement::ArticulationName(const PhraseNote& note) {
    if (note.articulation1 == PhraseNote::kNoArticulation || gArticulationDB == nullptr)
        return nullptr;
    return gArticulationDB->FindArticulationName(uint32(note.controllerset), uint32(note.articulationset),
                                                 uint32(note.artihash1));
}

// Uses the shared phrase label layout, so text and colour are set again on each call. The colour
// follows the selection of the phrase, not that of the note.
void PhraseEditorElement::PaintArticulationLabel(CxBufferWindow& target, Phrase* phrase,
                                                 const PhraseNote& note, float left, float top) {
    const char* name = ArticulationName(note);
    if (name == nullptr || name[0] == '\0')
        return;
    CxTextLayout& layout = PhraseLabelLayout();
    layout.SetText(name);
    layout.SetColor(Role(phrase->selected != 0 ? kPhraseSelectedLabel : kPhraseUnselectedLabel));
    int32 ascent = 0, descent = 0, leading = 0;
    if (CxFont* font = layout.Font())
        font->GetHeight(&ascent, &descent, &leading);
    // The text stands on the note's top edge (the font's descent is counted below the baseline).
    layout.Draw(target, CxPoint(left + 2, top - float(ascent + std::abs(descent))), 1);
}

// Copies the notes under the track's lock, releases it, and paints from the copy, so the lock is
// not held during drawing. Notes in lane 0 are painted in a first pass, those in higher lanes
// afterwards.
void PhraseEditorElement::PaintNotes(CxBufferWindow& target, Phrase* phrase) {
    Track* track = OwnerTrack(phrase);
    CxColor base = noteColor;
    if ((flags & kTrackColorNotes) != 0 && track != nullptr)
        base = track->GetColor() | 0xFF000000u;
    // The base colour is settled by successive overrides, so the order counts: mode colours
    // replace the track colour, the linked copy and thin row adjustments work on that result, and
    // the grey below replaces everything before it.
    if (mode == kModePreview)
        base = 0xFF0055AA;
    else if (mode == kModeRhythm && (flags & 0x40000000ull) == 0 && (flags & 0x80000000ull) != 0)
        base = 0xFF0000BB;
    // Halving and adding 80 pulls the colour towards a pale middle: the preview colour 0, 85, 170
    // becomes 80, 122, 165.
    if (IsLinkedCopy(phrase))
        base = ScaledChannels(base, 1, 2, 80);
    if (rowHeight <= 2.0f)
        base = ScaledChannels(base, 5, 8, 0);
    const bool greyed = track != nullptr && (track->GetGroupEditState() == 1 || EditsEnvelope(track));
    if (greyed)
        base = 0xFFBBBBBB;
    PhraseDefinition& definition =
        mode == kModeRhythm && (flags & 0x80000000ull) != 0 ? phrase->definition : ShownDefinition(phrase);
    PhraseNoteArray& notes = ScratchNotes();
    // A phrase without a track has no lock to take and is copied directly; that is why the unlock
    // below tests track again.
    const bool locked = track == nullptr || track->TryLock();
    if (locked) {
        // Reserving room for the whole phrase, and at least 256 notes, before adding avoids
        // growing the array step by step while the lock is held.
        notes.EnsureCapacity(std::max(256, definition.CountNotes()));
        notes.Clear();
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            notes.Add(definition.NoteAt(i));
        if (track != nullptr)
            track->Unlock();
    }
    const bool labels = showNoteLabels != 0 || originalParameters != 0;
    // The label layout is kept between paints and only its font follows the row height. The font
    // reference obtained here is released after the layout has been given it.
    if (labels && rowHeight >= 1.0f) {
        CxFont* font = CxFontEngine::Instance()->GetFontByPixelHeight(int32(rowHeight), "system", 0);
        if (!rowLabelLayout)
            rowLabelLayout = std::make_unique<CxTextLayout>("C", font, 0xFF000000);
        else if (font != nullptr)
            rowLabelLayout->SetFont(font);
        if (font != nullptr)
            font->Release();
    }
    const CxRect frame = Frame();
    const int32 layer = LaneLayer();
    int32 highestLane = 0;
    // Draws one note from the copy. A lane pass goes straight to the body, skipping drum shapes,
    // rhythm marks, articulation names and labels.
    auto paint = [&](const PhraseNote& note, bool lanePass) {
        float left, top, right, bottom;
        NoteRect(phrase, note, &left, &top, &right, &bottom);
        if (bottom < frame.top || top > frame.bottom || right < frame.left || left >= frame.right)
            return;
        // A note outside the clip (the element may reach far beyond its host's visible part) costs no
        // colour lookups. Drum notes reach left of their start by up to half their height.
        const CxRect& clip = target.clip;
        if (bottom < clip.top || top > clip.bottom || right < clip.left ||
            left - (bottom - top) >= clip.right)
            return;
        const uint8 lane = layer == 1 ? note.editmark2 : note.editmark1;
        // A lane that is not the last of its group grows by one pixel, so its lower border falls
        // on the next lane's upper one. For three lanes this applies to 0x30 and 0x31, but not to
        // 0x32, where 3 > 3 fails.
        if (overlapLanes == 1 && (lane >> 4) > (lane & 0x0F) + 1)
            bottom += 1.0f;
        uint32 border = 0;
        const uint32 fill = NoteColor(base, phrase, note, &border);
        if (greyed)
            border = 0xFF808080;
        const int32 whole = int32(rowHeight);
        // On small whole-pixel rows a full-strength border would swamp the fill, so it is mixed
        // with it: about 90 percent fill at height 3, falling to 40 percent at height 6.
        // Fractional row heights keep the plain border.
        if (rowHeight == float(whole) && whole >= 3 && whole <= 6) {
            static constexpr uint32 kBorderAlpha[4] = {0xE5, 0xCC, 0x99, 0x66};
            border = BlendColor(border, (fill & 0x00FFFFFFu) | (kBorderAlpha[whole - 3] << 24));
        }
        if (!lanePass && (flags & kDrumStyle) != 0) {
            // Draws a diamond centred on the note's start, one row at a time. For a height of 8
            // the reach runs 0, 1, 2, 3, 4, 3, 2, 1; at reach 0 the row is a single border pixel.
            const float middle = std::floor((top + bottom) / 2.0f);
            float reach = 0;
            for (float y = top; y < bottom; ++y) {
                FillRect(target, CxRect(left - reach, y, left - reach + 1, y + 1), kFillCopy, border);
                if (reach > 0) {
                    FillRect(target, CxRect(left - reach + 1, y, left + reach, y + 1), kFillCopy, fill);
                    FillRect(target, CxRect(left + reach, y, left + reach + 1, y + 1), kFillCopy, border);
                }
                reach += y < middle ? 1.0f : -1.0f;
                if (reach < 0)
                    break;
            }
            return;
        }
        if (!lanePass && (flags & kRhythmRow) != 0 && (flags & 0x80000000ull) == 0) {
            // Repeats the highlight test of NoteColor, since here it also picks the image; the two
            // must stay in step or mark and colour would disagree.
            const bool selected = (mode == kModeTrackLane && phrase->selected != 0 &&
                                   (flags & kSelectedPhraseKeepsNotes) == 0) ||
                                  ((mode == kModePhraseEditor || mode == kModeLaneNotes) &&
                                   (note.noteflags & PhraseNote::kSelected) != 0);
            const int32 mark = selected           ? kImageMarkSelected
                               : note.level == -3 ? kImageMarkWeak
                               : note.level == -2 ? kImageMarkMedium
                                                  : kImageMarkStrong;
            // The image supplies only the shape and fill supplies the colour. Without an image
            // nothing is drawn for this note.
            if (const CxBufferWindow* image = SharedImage(mark))
                DrawCoverageMask(target, *image, CxRect(left - 7, top + 1, left + 9, top + 1 + kMarkSide),
                                 fill);
            return;
        }
        if (!lanePass && phraseLabelMode == 2)
            PaintArticulationLabel(target, phrase, note, left, top);
        PaintNoteBody(target, left, top, right, bottom, fill, border, lanePass);
        if (!lanePass && labels && bottom - top > 6.0f && rowLabelLayout) {
            char text[64];
            NoteLabelText(note, text, sizeof(text), originalParameters != 0);
            rowLabelLayout->SetText(text);
            rowLabelLayout->SetColor(Role(
                (note.noteflags & PhraseNote::kSelected) != 0 ? kNoteSelectedLabel : kNoteUnselectedLabel));
            // The clip belongs to the target, so it is narrowed to the note to stop long text
            // spilling over its neighbours, and restored afterwards even when the overlap was
            // empty and nothing was drawn.
            const CxRect saved = target.clip;
            target.clip = target.clip & CxRect(left, top, right, bottom);
            if (target.clip.IsValid())
                rowLabelLayout->Draw(target, CxPoint(left + 2, top), 1);
            target.clip = saved;
        }
    };
    const int32 start = phrase->Start();
    for (int32 i = 0; i < notes.count; ++i) {
        const PhraseNote& note = notes.At(i);
        // The visible range is open at both ends for this test: a note that ends exactly at
        // visibleStart or begins at visibleEnd is skipped.
        if (note.IsDeleted() ||
            !(start + note.startbeat < visibleEnd &&
              start + note.startbeat + note.notelength > visibleStart) ||
            note.pitch < -12)
            continue;
        const uint8 lane = layer == 1 ? note.editmark2 : note.editmark1;
        // Higher lanes are put off rather than painted in array order; only notes that passed the
        // visibility test raise highestLane.
        if ((lane & 0x0F) != 0) {
            highestLane = std::max(highestLane, lane & 0x0F);
            continue;
        }
        paint(note, false);
    }
    // The second pass is needed only with lanes switched on, outside the rhythm row, and when at
    // least one note was put off.
    if (overlapLanes == 0 || (flags & kRhythmRow) != 0 || highestLane == 0)
        return;
    // Going up lane by lane puts each higher lane on top of the lower ones, which matters for
    // stepped lanes because they all reach down to the row's bottom. The four-bit index limits
    // this to 15 rounds.
    for (int32 wanted = 1; wanted <= highestLane; ++wanted) {
        for (int32 i = 0; i < notes.count; ++i) {
            const PhraseNote& note = notes.At(i);
            const uint8 lane = layer == 1 ? note.editmark2 : note.editmark1;
            if ((lane & 0x0F) != wanted || note.pitch < -12 ||
                !(start + note.startbeat < visibleEnd &&
                  start + note.startbeat + note.notelength > visibleStart))
                continue;
            paint(note, true);
        }
    }
}
