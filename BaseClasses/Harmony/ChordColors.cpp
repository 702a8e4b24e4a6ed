/*
 * Turns properties of a chord into colours and scores how complicated it is. Consonance, fifths
 * distance and distance from the tonal centre are each scaled to about 0 to 1 and sent through one
 * red-amber-green ramp, while tonality mixes its own colour from weights for stacked gaps. The
 * chord's notes are read in stored order up to UsedNoteCount(), as semitones or, for relative
 * chords, as scale steps.
 */
#include "BaseClasses/Harmony/ChordColors.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/UtilityKit/BlendColor.h"

#include <cmath>

namespace {

constexpr CxColor kRampRed = 0xFFFF0000;
constexpr CxColor kRampAmber = 0xFFFFE800;
constexpr CxColor kRampGreen = 0xFF5BEF71;

CxColor WithAlpha(CxColor color, int32 alpha) {
    return (color & 0x00FFFFFF) | (CxColor(uint8(alpha)) << 24);
}

struct TriadWeight {
    int32 lower;
    int32 upper;
    int32 red;
    int32 green;
    int32 blue;
};

// What each stacked pair of gaps adds to the tonality colour: major shades red, minor blue, suspended
// green, with mixtures for the diminished, augmented and added-note triads.
constexpr TriadWeight kTriadWeights[] = {
    {4, 3, 300, 0, 0},   {4, 2, 255, 255, 0}, {4, 4, 0, 255, 255}, {4, 5, 0, 0, 255},
    {3, 4, 0, 0, 255},   {3, 3, 255, 255, 0}, {3, 2, 0, 128, 0},   {2, 5, 0, 255, 0},
    {2, 4, 255, 255, 0}, {2, 3, 0, 128, 0},   {5, 2, 0, 255, 0},   {5, 4, 255, 0, 0},
};

constexpr int16 kSemitoneCosts[24] = {0, 12,  10,  2,   1,   11,  4,   1,   9,   20,  80,  70,
                                      0, 210, 200, 220, 310, 300, 320, 510, 500, 520, 710, 720};
constexpr int16 kDegreeCosts[24] = {0,  10, 1,  10, 2,  11, 10, 18, 11,  19,  13,  23,
                                    13, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};

} // namespace

CxColor HarmonyColorRamp(float v) {
    if (v < 0.0f)
        return kRampRed;
    // The factor 511 stretches half the range over a whole alpha byte: v = 0.25 gives alpha 127,
    // and v just under 0.5 gives 255.
    if (v < 0.5f)
        return BlendColor(kRampRed, WithAlpha(kRampAmber, int32(v * 511.0f)));
    if (v <= 1.0f)
        return BlendColor(kRampAmber, WithAlpha(kRampGreen, int32((v - 0.5f) * 511.0f)));
    return kRampGreen;
}

CxColor FifthsDistanceColor(int32 steps) {
    // Seven or more steps one way are counted as fewer the other way: 7 becomes -5, so its ramp
    // value is (6 - 5) / 6. The 64-bit type keeps the negation from overflowing on the lowest
    // int32.
    const int64 d = steps <= 6 ? int64(steps) : int64(steps) - 12;
    const int64 magnitude = d < 0 ? -d : d;
    return HarmonyColorRamp(float(6 - magnitude) / 6.0f);
}

uint32 Chord::ConsonanceColor() {
    // Zero is taken as not yet computed, which is why this method cannot be const.
    if (harmony == 0.0f)
        ComputeHarmony();
    return HarmonyColorRamp((harmony - 0.3f) * 3.0f);
}

uint32 Chord::TonalityColor() const {
    int32 red = 0;
    int32 green = 0;
    int32 blue = 0;
    int32 counted = 0;
    const int32 n = UsedNoteCount();
    for (int32 k = 2; k < n; ++k) {
        const int32 lower = notes[k - 1] - notes[k - 2];
        const int32 upper = notes[k] - notes[k - 1];
        // A fourth and a fifth stacked make an octave, not a triad.
        if ((lower == 5 && upper == 7) || (lower == 7 && upper == 5))
            continue;
        // A pair of gaps missing from the table still counts here, so it adds no colour but
        // dilutes the average.
        ++counted;
        for (const TriadWeight& weight : kTriadWeights) {
            if (weight.lower == lower && weight.upper == upper) {
                red += weight.red;
                green += weight.green;
                blue += weight.blue;
                break;
            }
        }
    }
    if (counted > 0) {
        // Only red needs the cap, because its weights reach 300 while green and blue stop at 255.
        // For notes 0 4 7 the red sum of 300 becomes 255 and the result is 255, 161, 161.
        red = red / counted < 255 ? red / counted : 255;
        green /= counted;
        blue /= counted;
    } else {
        red = green = blue = 255;
    }
    const int32 outRed = 255 - (255 - red) / 4 - green / 8 - blue / 8;
    const int32 outGreen = 255 - (255 - green) / 4 - red / 8 - blue / 8;
    const int32 outBlue = 255 - (255 - blue) / 4 - red / 8 - green / 8;
    return MakeColor(0xFF, uint8(outRed), uint8(outGreen), uint8(outBlue));
}

uint32 Chord::TonalCenterDistanceColor(const Scale* scale) const {
    if (scale == nullptr)
        return 0xFFFFFFFF;
    if (degree != 0) {
        Chord resolved(*this);
        resolved.FromScaleDegrees(scale, false);
        // An empty scale leaves the copy a degree chord, so recursing without this test would
        // never end.
        if (resolved.degree == 0)
            return resolved.TonalCenterDistanceColor(scale);
    }
    // Walks up in fifths until it meets the root. From C (0) to F (5) takes 11 steps, which become
    // -1, a neighbour on the other side.
    int32 position = (scale->base % 12 + 12) % 12;
    int32 steps = 0;
    while (steps < 12 && position != base) {
        ++steps;
        position = (position + 7) % 12;
    }
    if (steps > 6)
        steps -= 12;
    return HarmonyColorRamp(float(6 - std::abs(steps)) / 6.0f);
}

int32 Chord::Complexity() const {
    const int32 n = UsedNoteCount();
    // By the semitone table a bare fifth would cost 1; the fixed 4 ranks it after the major triad
    // (0 + 1 + 1 = 2) and the minor triad (0 + 2 + 1 = 3).
    if (n == 2 && notes[0] == 0 && notes[1] == 7)
        return 4;
    const int16* costs = relative != 0 ? kDegreeCosts : kSemitoneCosts;
    int32 score = 0;
    for (int32 i = 0; i < n; ++i) {
        const int32 value = notes[i];
        // Both tables end at 23, so larger values take a flat 1000 and negative ones are charged
        // as 0.
        score += value > 23 ? 1000 : costs[value < 0 ? 0 : value];
    }
    return score;
}
