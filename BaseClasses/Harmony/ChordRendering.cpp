/*
 * Turns a stored chord into sounding pitches and measures distances between them. Render fills
 * pitches from the notes, the root and the scale, adds extension notes beyond the chord's own, and
 * hands over to ApplyVoicingToNotes, which fills rendered. The note queries call Render
 * themselves, while VoiceLeadingCost compares what earlier renders left in both chords. Render is
 * not a pure query: it can also correct the chord's base and alteration.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/GuitarChordLibrary.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/VoicingCursor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using PitchMath::ClampCount;
using PitchMath::ClampToInt8;
using PitchMath::FloorDiv;
using PitchMath::FloorMod;

// An extension that a voicing may ask for: its index in pitches, the interval used when no scale
// decides, and the intervals to try in order. candidateCount keeps the padding zero of the 7th
// from being tried.
struct ExtensionSlot {
    int32 position;
    int32 withoutScale;
    int32 candidates[3];
    int32 candidateCount;
};

// With a scale the first candidate that is a scale note above the root wins; the 13th is tried like the
// 9th and 11th: natural, then a semitone below, then above.
constexpr ExtensionSlot kExtensionSlots[] = {
    {Chord::kSlot7th, 11, {10, 11, 0}, 2},
    {Chord::kSlot9th, 14, {14, 13, 15}, 3},
    {Chord::kSlot11th, 17, {17, 16, 18}, 3},
    {Chord::kSlot13th, 21, {21, 20, 22}, 3},
};

} // namespace

// Writes past pitchcount without raising it, so the extra notes sound only when a voicing marks
// them. For a triad on 60 in C major the 7th tries 70, which is not in the scale, then takes 71.
// When no candidate fits, the interval for no scale stays.
void Chord::FillExtensionSlots(const Scale* scale, int32 rootPitch) {
    for (const ExtensionSlot& slot : kExtensionSlots) {
        // The chord has a note of its own at this position, which must not be overwritten.
        if (notecount >= slot.position + 1)
            continue;
        int32 interval = slot.withoutScale;
        if (scale != nullptr) {
            for (int32 i = 0; i < slot.candidateCount; ++i) {
                if (scale->ContainsPitchClass(int16(rootPitch + slot.candidates[i]))) {
                    interval = slot.candidates[i];
                    break;
                }
            }
        }
        pitches[slot.position] = int16(rootPitch + interval);
    }
}

// Copies what rendering reads and leaves out the name texts. Notes beyond the count keep old
// values, so the target is fit for rendering but is no full copy.
void Chord::CopyRenderingFields(const Chord& from) {
    if (this == &from)
        return;
    // Only the entries in use: the rest is never read, and each further cache line of a section's chord
    // is a miss for every track that renders over it.
    notecount = from.notecount;
    std::memcpy(notes, from.notes, sizeof(int16) * size_t(std::clamp(from.notecount, 0, kMaxNotes)));
    bass = from.bass;
    kind = from.kind;
    std::memcpy(voicingdata, from.voicingdata, sizeof(voicingdata));
    base = from.base;
    octave = from.octave;
    degree = from.degree;
    relative = from.relative;
    basealter = from.basealter;
    bassalter = from.bassalter;
    pitchcount = from.pitchcount;
    // Copied whole, unlike notes: the extension slots lie past pitchcount and a voicing may read
    // them.
    std::memcpy(pitches, from.pitches, sizeof(pitches));
    // Render leaves these as they were when it cannot place the chord (degrees without a scale).
    renderedcount = from.renderedcount;
    std::memcpy(rendered, from.rendered,
                sizeof(int16) * size_t(std::clamp(from.renderedcount, 0, kRenderedSize)));
}

// Fills pitches in one of three ways: an absolute chord adds base and octave, a chord of another
// kind than keyboard already stores pitches, and a keyboard chord on a degree takes its root from
// the scale. With an octave part of 60, base 2 and notes {0, 4, 7} give 62, 66, 69.
void Chord::Render(const Scale* scale) {
    const int32 n = UsedNoteCount();
    if (degree == 0) {
        const int32 octavePart = OctavePart();
        for (int32 i = 0; i < n; ++i)
            pitches[i] = kind == kKeyboardChord ? int16(notes[i] + base + octavePart) : notes[i];
        pitchcount = n;
        FillExtensionSlots(scale, base + octavePart);
    } else if (kind != kKeyboardChord) {
        std::memcpy(pitches, notes, sizeof(int16) * size_t(n));
        pitchcount = n;
    } else {
        // Degrees mean nothing without a scale that has notes.
        if (scale == nullptr || scale->count <= 0) {
            // Returning here skips the voicing, so rendered still holds the previous result;
            // NotePitch sees the zero count and answers 60.
            pitchcount = 0;
            return;
        }
        const int32 scaleNotes = scale->UsedIntervalCount();
        // The clamp is stored in the chord, not just used here: base 9 over a seven-note scale
        // becomes 6 and stays 6 for later scales.
        if (base < 0)
            base = 0;
        if (base >= scaleNotes)
            base = int16(scaleNotes - 1);
        int32 rootPitch;
        // The notes of a relative chord are scale steps, not semitones. In a seven-note scale step
        // 7 is the first note an octave up, and step -1 the last note an octave down; floor
        // division keeps negative steps right.
        if (relative != 0) {
            base = 0;
            basealter = 0;
            rootPitch = scale->base + OctavePart() + scale->intervals[0];
            for (int32 i = 0; i < n; ++i) {
                const int32 step = notes[i];
                pitches[i] = int16(scale->intervals[FloorMod(step, scaleNotes)] + rootPitch +
                                   12 * FloorDiv(step, scaleNotes));
            }
        } else {
            rootPitch = DegreePitch(*scale, base) + basealter;
            for (int32 i = 0; i < n; ++i)
                pitches[i] = int16(notes[i] + rootPitch);
        }
        pitchcount = n;
        FillExtensionSlots(scale, rootPitch);
    }
    ApplyVoicingToNotes();
}

// Expects pitches to be filled, extension slots included. Without a voicing the pitches are copied
// as they are and voicedslots is left untouched. Otherwise the section is walked note by note, and
// each offset adds one sounding copy of a note, shifted by that many octaves.
void Chord::ApplyVoicingToNotes() {
    if (voicingdata[0] == kSectionEnd) {
        renderedcount = ClampCount(pitchcount, kMaxNotes);
        std::memcpy(rendered, pitches, sizeof(int16) * size_t(renderedcount));
        return;
    }

    int16 voiced[kMaxVoicedPitches];
    int32 voicedCount = 0;
    std::fill(voicedslots, voicedslots + kVoicedSlots, -1);
    int32 lastSlot = -1;
    int32 next = 0;
    VoicingCursor cursor(voicingdata);
    while (cursor.Next()) {
        // A note without offsets is silent but still uses up its position, so the notes after it
        // keep theirs.
        if (cursor.IsNoteWithoutOffset()) {
            if (next < kVoicedSlots) {
                voicedslots[next] = -1;
                lastSlot = std::max(lastSlot, next);
            }
            ++next;
            continue;
        }
        // An unmarked note takes the position after the previous one. A mark jumps to its
        // extension slot, and counting goes on from there.
        int32 slot = next;
        switch (cursor.Mark()) {
        case kMark7th:
            slot = kSlot7th;
            break;
        case kMark9th:
            slot = kSlot9th;
            break;
        case kMark11th:
            slot = kSlot11th;
            break;
        case kMark13th:
            slot = kSlot13th;
            break;
        default:
            break;
        }
        // Offsets past the end of the section, or for a note the record cannot hold, are ignored.
        const int32 present = cursor.OffsetCount();
        if (slot < kMaxNotes && present > 0) {
            const int32 first = cursor.Offset(0);
            // Packs the first octave offset into the top byte, the slot into the next and the
            // pitch into the low 16 bits. Offset 1 on slot 2 at pitch 67 gives pitch 79, packed as
            // 0x0102004F.
            const uint32 packed = (uint32(uint8(first)) << 24) | (uint32(slot) << 16) |
                                  (uint32(first * 12 + pitches[slot]) & 0xFFFFu);
            voicedslots[slot] = int32(packed);
            lastSlot = std::max(lastSlot, slot);
            // Further offsets double the note in other octaves: offsets 0 and 1 on pitch 64 sound
            // 64 and 76. Only the first is recorded in voicedslots.
            for (int32 k = 0; k < present && voicedCount < kMaxVoicedPitches; ++k)
                voiced[voicedCount++] = int16(pitches[slot] + 12 * cursor.Offset(k));
        }
        next = slot + 1;
    }

    // The voice-leading comparison pairs notes in order, so rendered has to ascend. kRenderedSize
    // must be at least kMaxVoicedPitches for the copy below.
    std::sort(voiced, voiced + voicedCount);
    std::memcpy(rendered, voiced, sizeof(int16) * size_t(voicedCount));
    renderedcount = voicedCount;
    // The count first: a section that places no note leaves lastSlot at -1, and the array is never
    // pointed before its start.
    std::stable_sort(voicedslots, voicedslots + (lastSlot + 1),
                     [](int32 a, int32 b) { return (uint32(a) & 0xFFFFu) < (uint32(b) & 0xFFFFu); });
}

// Looks for a guitar chord by name and writes it to target, or to this chord when target is null.
// The degrees are resolved on a copy, so with a separate target this chord stays unchanged. When
// no name is found, the result is the unresolved chord itself.
void Chord::RenderVoiced(const Scale* scale, Chord* target) {
    Chord* out = target != nullptr ? target : this;
    Chord resolved(*this);
    resolved.FromScaleDegrees(scale, false);

    const GuitarChordLibrary* table = GuitarChordLibrary::Current();
    if (table != nullptr) {
        // Names are spelled as in C major: sharps unless the settings ask for flats.
        const Scale spelling("Major", 7, nullptr);
        char rootName[Scale::kNoteNameSize] = "";
        char bassName[Scale::kNoteNameSize] = "";
        if (resolved.notecount > 0)
            WriteNoteName(int16(resolved.base + resolved.notes[0]), rootName, &spelling, false);
        const bool hasBass = resolved.bass >= 0;
        if (hasBass)
            WriteNoteName(resolved.bass, bassName, &spelling, false);

        std::vector<std::string> forms;
        std::string current;
        for (const char* c = resolved.shortname; *c != '\0'; ++c) {
            if (*c == ',') {
                forms.push_back(current);
                current.clear();
            } else {
                current += *c;
            }
        }
        // The last form is added even when empty, so a chord with no short name is looked up by
        // its root letter alone.
        forms.push_back(current);

        // Names with the bass go first. Forms "maj7,M7" on C over G try "Cmaj7/G" and "CM7/G",
        // then "Cmaj7" and "CM7". A chord without a bass starts at the second pass.
        for (int32 pass = hasBass ? 0 : 1; pass < 2; ++pass) {
            for (const std::string& form : forms) {
                std::string lookupName = std::string(rootName) + form;
                if (pass == 0)
                    lookupName += std::string("/") + bassName;
                if (table->Lookup(lookupName.c_str(), *out) == kCxOk) {
                    // The root comes from the resolved chord, whatever the table entry holds.
                    out->base = resolved.base;
                    out->basealter = resolved.basealter;
                    return;
                }
            }
        }
    }

    if (out != this)
        *out = *this;
    if (out->octave < 0 && out->kind == kKeyboardChord)
        out->octave = kDefaultOctave;
}

// Adds up the semitones moved when the notes are paired in order. With unequal lengths each note
// of the shorter list gets its own note of the longer, and notes left over cost nothing: {60, 67}
// against {59, 64, 68} pairs with 59 and 68, cost 2, signed sum 0. Both lists should ascend. An
// empty or null list costs 0. For unequal lengths the sum is signed from the shorter list to the
// longer, whichever came first.
int32 PitchListVoiceLeadingCost(const int16* a, int32 countA, const int16* b, int32 countB,
                                int32* signedSum) {
    countA = a != nullptr ? ClampCount(countA, Chord::kRenderedSize) : 0;
    countB = b != nullptr ? ClampCount(countB, Chord::kRenderedSize) : 0;

    if (countA == countB) {
        int32 cost = 0;
        int32 sum = 0;
        for (int32 i = 0; i < countA; ++i) {
            const int32 move = int32(b[i]) - a[i];
            cost += move < 0 ? -move : move;
            sum += move;
        }
        if (signedSum != nullptr)
            *signedSum = sum;
        return cost;
    }

    const bool aShorter = countA < countB;
    const int16* shortList = aShorter ? a : b;
    const int16* longList = aShorter ? b : a;
    const int32 k = aShorter ? countA : countB;
    const int32 n = aShorter ? countB : countA;

    // A pairing is better when it moves less; between equal movements the one whose signed sum is nearer
    // zero wins, and the first found stays on a full tie.
    int32 bestCost = 1 << 30;
    int32 bestSum = 1 << 30;
    auto consider = [&](int32 cost, int32 sum) {
        const int32 magnitude = sum < 0 ? -sum : sum;
        const int32 bestMagnitude = bestSum < 0 ? -bestSum : bestSum;
        if (cost < bestCost || (cost == bestCost && magnitude < bestMagnitude)) {
            bestCost = cost;
            bestSum = sum;
        }
    };

    // Count the ascending index choices; beyond a bound the search would be too slow for the callers.
    constexpr int64 kMaxChoices = 200000;
    // Builds the binomial coefficient step by step; each division is exact. For 3 of 8 it runs 6,
    // 21, 56. Stopping once past the bound keeps the product small.
    int64 choices = 1;
    for (int32 i = 1; i <= k && choices <= kMaxChoices; ++i)
        choices = choices * (n - k + i) / i;

    if (choices <= kMaxChoices) {
        int32 index[Chord::kRenderedSize];
        for (int32 j = 0; j < k; ++j)
            index[j] = j;
        for (;;) {
            int32 cost = 0;
            int32 sum = 0;
            for (int32 j = 0; j < k; ++j) {
                const int32 move = int32(longList[index[j]]) - shortList[j];
                cost += move < 0 ? -move : move;
                sum += move;
            }
            consider(cost, sum);
            // Steps to the next ascending choice: find the last index that can still rise, raise
            // it, and pack the later ones right behind it. For 2 of 4, {0, 3} is followed by {1,
            // 2}. No such index means that all choices were seen.
            int32 j = k - 1;
            while (j >= 0 && index[j] == n - k + j)
                --j;
            if (j < 0)
                break;
            ++index[j];
            for (int32 m = j + 1; m < k; ++m)
                index[m] = index[m - 1] + 1;
        }
    } else {
        // Least movement by dynamic programming over (short notes used, long notes passed); ties between
        // partial pairings keep the smaller signed sum.
        struct Cell {
            int32 cost;
            int32 sum;
        };
        constexpr int32 kSize = Chord::kRenderedSize + 1;
        std::vector<Cell> table(size_t(kSize * kSize), Cell{1 << 30, 1 << 30});
        auto at = [&](int32 used, int32 passed) -> Cell& { return table[size_t(used * kSize + passed)]; };
        auto better = [](const Cell& x, const Cell& y) {
            const int32 mx = x.sum < 0 ? -x.sum : x.sum;
            const int32 my = y.sum < 0 ? -y.sum : y.sum;
            return x.cost < y.cost || (x.cost == y.cost && mx < my);
        };
        // With no short note used yet, passing long notes is free.
        for (int32 passed = 0; passed <= n; ++passed)
            at(0, passed) = Cell{0, 0};
        for (int32 used = 1; used <= k; ++used) {
            // Fewer long notes than short ones cannot be paired, so each row starts at passed ==
            // used. There the last long note has to be taken, since passing it over would leave
            // too few.
            for (int32 passed = used; passed <= n; ++passed) {
                Cell best = passed > used ? at(used, passed - 1) : Cell{1 << 30, 1 << 30};
                const Cell& before = at(used - 1, passed - 1);
                const int32 move = int32(longList[passed - 1]) - shortList[used - 1];
                const Cell take{before.cost + (move < 0 ? -move : move), before.sum + move};
                if (better(take, best))
                    best = take;
                at(used, passed) = best;
            }
        }
        consider(at(k, n).cost, at(k, n).sum);
    }

    if (signedSum != nullptr)
        *signedSum = bestSum;
    return bestCost;
}

int32 Chord::VoiceLeadingCost(const Chord& other, int32* signedSum) const {
    return PitchListVoiceLeadingCost(rendered, renderedcount, other.rendered, other.renderedcount, signedSum);
}

// Returns the index in rendered of the note whose octave copy lies nearest to pitch, with
// rendered[i] + 12 * octaves + semitones equal to pitch. For {60, 64, 67} and pitch 74 the answer
// is index 0, 1 octave, 2 semitones; 64 is also 2 away, but the first found stays. With nothing
// rendered it returns -100 and both outputs are 0.
int32 Chord::NearestChordNote(const Scale* scale, const Scale* unused, int16 pitch, int8* semitones,
                              int8* octaves) {
    (void)unused;
    Render(scale);
    int32 best = -100;
    int32 bestDistance = 1 << 30;
    int32 bestSemitones = 0;
    int32 bestOctaves = 0;
    const int32 x = pitch;
    for (int32 i = 0; i < renderedcount; ++i) {
        int32 copy = rendered[i];
        int32 moved = 0;
        while (copy > x) {
            copy -= 12;
            --moved;
        }
        // A copy one octave below the pitch stays there: it is read as the octave above, 0 semitones off.
        while (copy + 12 < x) {
            copy += 12;
            ++moved;
        }
        if (copy == x) {
            if (semitones != nullptr)
                *semitones = 0;
            if (octaves != nullptr)
                *octaves = ClampToInt8(moved);
            return i;
        }
        const int32 d = x - copy;
        int32 candidateSemitones = d;
        int32 candidateOctaves = moved;
        int32 distance = d;
        // From 6 semitones up, the copy an octave higher is used and the offset turns negative: 7
        // above becomes 5 below. An exact tritone counts as -6.
        if (!(d < 12 - d)) {
            candidateSemitones = d - 12;
            candidateOctaves = moved + 1;
            distance = 12 - d;
        }
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
            bestSemitones = candidateSemitones;
            bestOctaves = candidateOctaves;
        }
    }
    if (semitones != nullptr)
        *semitones = ClampToInt8(bestSemitones);
    if (octaves != nullptr)
        *octaves = ClampToInt8(bestOctaves);
    return best;
}

// Splits the distance from the bass, or from the root when no bass is set, into octaves and a
// remainder of -6 to 5 semitones. From 48 to 55 it gives 1 octave and -5. It renders nothing and
// clamps the degree only locally, unlike Render.
void Chord::BassOffset(const Scale* scale, int16 pitch, int8* semitones, int8* octaves) const {
    int32 b;
    if (degree == 0) {
        b = (bass >= 0 ? bass % 12 : base) + OctavePart();
    } else {
        const bool hasBass = bass >= 0;
        const int32 d = hasBass ? bass : base;
        const int32 alter = hasBass ? bassalter : basealter;
        if (scale != nullptr && scale->count > 0) {
            const int32 n = scale->UsedIntervalCount();
            b = DegreePitch(*scale, d < 0 ? 0 : (d >= n ? n - 1 : d)) + alter;
        } else {
            // Without a scale the degree number is counted as semitones.
            b = OctavePart() + d + alter;
        }
    }
    const int32 x = pitch;
    int32 moved = 0;
    while (b > x) {
        b -= 12;
        --moved;
    }
    while (b + 12 < x) {
        b += 12;
        ++moved;
    }
    int32 offset = 0;
    if (b != x) {
        const int32 d = x - b;
        if (12 - d <= d) {
            offset = d - 12;
            ++moved;
        } else {
            offset = d;
        }
    }
    if (semitones != nullptr)
        *semitones = ClampToInt8(offset);
    if (octaves != nullptr)
        *octaves = ClampToInt8(moved);
}

// Reads pitches, not rendered, so the voicing has no effect. A negative index continues downwards
// in octaves: for {60, 64, 67}, -1 gives 55. An index past the top, or a chord without pitches,
// gives 60.
int32 Chord::NotePitch(int32 index, const Scale* scale) {
    if (notecount == 0)
        return 60;
    Render(scale);
    const int32 c = pitchcount;
    if (c <= 0 || index >= c)
        return 60;
    if (index >= 0)
        return pitches[index];
    return pitches[FloorMod(index, c)] + 12 * FloorDiv(index, c);
}

// Negative indices count from the top note: for {60, 64, 67}, -1 gives 67, and -4 wraps to 55.
// Indices from 0 up count from the bottom, as in NotePitch.
int32 Chord::NotePitchFromTop(int32 index, const Scale* scale) {
    if (notecount == 0)
        return 60;
    if (index >= 0)
        return NotePitch(index, scale);
    Render(scale);
    const int32 c = pitchcount;
    const int32 j = index + notecount;
    if (j >= 0)
        return j < c ? pitches[j] : 60;
    if (c <= 0)
        return 60;
    return pitches[FloorMod(j, c)] + 12 * FloorDiv(j, c);
}
