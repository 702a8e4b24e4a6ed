/*
 * Chooses an octave and a built-in inversion for a chord by trying every combination, rendering
 * each and keeping the one with the least measure. The public methods differ in the measure and in
 * the ChooserRule they pass to ChooseVoicing, which does the search and leaves the winner set and
 * rendered. The chord itself is the scratch space, so its former octave and voicing are gone
 * afterwards; AutoVoiceLead saves them first and can put them back.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/VoicingString.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int32 kHighestTriedOctave = 7;
// A measure has to be below this to win at all.
constexpr int32 kNoMeasureYet = 100000000;
constexpr int16 kRangeLowest = 48;
constexpr int16 kRangeHighest = 72;

struct ChooserRule {
    // Whether 3RD UP and DROP 3RD are tried as well.
    bool withOpenVoicings;
    // Whether the rendered candidate must lie within 48..72.
    bool withinRange;
};

// Tries every octave and candidate voicing; the first with the strictly least measure wins, so lower
// octaves and earlier candidates win ties. Without a winner the octave is unset and there is no voicing.
void ChooseVoicing(Chord& chord, const Scale* scale, const ChooserRule& rule,
                   const std::function<int32(const Chord&)>& measure) {
    // Empties the voicing text; the candidates below are written straight into the packed bytes.
    chord.SetVoicing(CxString());
    std::vector<int32> candidates = {kVoicingRootPosition, kVoicingFirstInversion, kVoicingSecondInversion};
    if (rule.withOpenVoicings) {
        candidates.push_back(kVoicingThirdUp);
        candidates.push_back(kVoicingDropThird);
    }
    // The third inversion needs a fourth note to put lowest, and the fourth inversion a fifth.
    if (chord.notecount > 3)
        candidates.push_back(kVoicingThirdInversion);
    if (chord.notecount > 4)
        candidates.push_back(kVoicingFourthInversion);

    int32 best = kNoMeasureYet;
    int32 bestOctave = Chord::kOctaveUnset;
    int32 bestCode = -1;
    for (int32 octave = 0; octave <= kHighestTriedOctave; ++octave) {
        chord.octave = octave;
        for (const int32 code : candidates) {
            // Root position has no section to parse: zeroed voicing bytes stand for it, the same
            // state ClearPackedVoicing leaves.
            if (code == kVoicingRootPosition) {
                std::memset(chord.voicingdata, 0, sizeof(chord.voicingdata));
            } else {
                const CxString section = VoicingSectionForCountOrFewer(BuiltInVoicing(code), chord.notecount);
                ParseVoicingSection(section.Text(), chord.voicingdata);
            }
            std::memset(chord.voicingdoublings, 0, sizeof(chord.voicingdoublings));
            chord.voicingdoublings[0] = Chord::kDoublingsEnd;
            chord.Render(scale);
            // A candidate without notes has no first or last note for the range test or the
            // measures to read, so it must be skipped before them.
            if (chord.renderedcount <= 0)
                continue;
            // The first rendered note is taken as the lowest and the last as the highest. Both
            // limits belong to the range: 48 to 72 passes, while a top note of 73 rejects the
            // candidate.
            if (rule.withinRange &&
                (chord.rendered[0] < kRangeLowest || chord.rendered[chord.renderedcount - 1] > kRangeHighest))
                continue;
            const int32 value = measure(chord);
            if (value < best) {
                best = value;
                bestOctave = octave;
                bestCode = code;
            }
        }
    }

    chord.octave = bestOctave;
    // A code not above 0, including the -1 of a search without a winner, ends with no voicing
    // text.
    const char* winner = bestCode > 0 ? BuiltInVoicing(bestCode) : nullptr;
    chord.SetVoicing(CxString(winner));
    // Needed because rendered still holds the last candidate tried, not the winner.
    chord.Render(scale);
}

int32 Distance(int32 a, int32 b) {
    return a > b ? a - b : b - a;
}

// The previous chord rendered against the scale, or false when it renders no note.
bool RenderPrevious(const Chord& previous, const Scale* scale, Chord& rendered) {
    rendered = previous;
    rendered.Render(scale);
    return rendered.renderedcount > 0;
}

} // namespace

// Measures the top note against the target without a range limit. For target 66, a top note of 67
// (distance 1) beats one of 64 (distance 2).
void Chord::VoiceToPitch(int16 targetPitch, const Scale* scale) {
    ChooseVoicing(*this, scale, ChooserRule{false, false}, [targetPitch](const Chord& c) {
        return Distance(c.rendered[c.renderedcount - 1], targetPitch);
    });
}

// Brings the lowest note close to the previous chord's lowest. If the previous chord renders
// nothing, this chord stays untouched; if no candidate fits 48..72, it ends with the octave unset
// and no voicing.
void Chord::VoiceNearBass(const Chord& previous, const Scale* scale) {
    Chord reference;
    if (!RenderPrevious(previous, scale, reference))
        return;
    const int32 lowest = reference.rendered[0];
    ChooseVoicing(*this, scale, ChooserRule{false, true},
                  [lowest](const Chord& c) { return Distance(c.rendered[0], lowest); });
}

void Chord::VoiceNearTop(const Chord& previous, const Scale* scale) {
    Chord reference;
    if (!RenderPrevious(previous, scale, reference))
        return;
    // Read before the search starts, so the target stays fixed even when previous is this very
    // chord.
    const int32 highest = reference.rendered[reference.renderedcount - 1];
    ChooseVoicing(*this, scale, ChooserRule{false, true},
                  [highest](const Chord& c) { return Distance(c.rendered[c.renderedcount - 1], highest); });
}

// Compares whole chords by VoiceLeadingCost instead of a single outer note, and lets the open
// voicings compete too.
void Chord::VoiceLeadFrom(const Chord& previous, const Scale* scale) {
    Chord reference;
    if (!RenderPrevious(previous, scale, reference))
        return;
    ChooseVoicing(*this, scale, ChooserRule{true, true},
                  [&reference](const Chord& c) { return c.VoiceLeadingCost(reference, nullptr); });
}

// Works as a switch: apply saves octave and voicing and then searches, and a call without apply
// restores them. savedoctave above kNothingSaved marks the switched-on state, so repeated calls in
// either direction change nothing. Restoring repacks the voicing but does not render.
void Chord::AutoVoiceLead(bool apply, const Chord& previous, const Scale* scale) {
    if (!apply) {
        if (savedoctave > kNothingSaved) {
            octave = savedoctave;
            savedoctave = kNothingSaved;
            // Copied out first, because savedvoicing is emptied before SetVoicing reads the text.
            const CxString restored = savedvoicing;
            savedvoicing.SetTo("");
            SetVoicing(restored);
        }
        return;
    }
    // A second apply must not overwrite the saved values with the ones the first search chose.
    if (savedoctave > kNothingSaved)
        return;
    savedoctave = octave;
    savedvoicing = voicing;
    // Measured as last rendered; a copy, since previous may be this chord itself.
    const Chord reference(previous);
    ChooseVoicing(*this, scale, ChooserRule{true, false},
                  [&reference](const Chord& c) { return c.VoiceLeadingCost(reference, nullptr); });
}
