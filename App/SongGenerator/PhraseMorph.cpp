/*
 * Fills the morpher phrase with repetitions of a source phrase that turn step by step into a
 * target phrase. MorphPhrases first brings the target onto a whole number of source lengths, then
 * Matcher sorts the notes into slides, which are pairs that last, and changes, which are additions
 * and removals. The changes are shuffled once and may be joined into moves. Each repetition moves
 * the slides further and applies a longer stretch of the same list of changes, so a change once
 * made stays made. The operations hold note indexes, so both sets of notes must stay unaltered
 * until the last repetition is written.
 */
#include "App/SongGenerator/PhraseMorph.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/HarmonySection.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/PhraseTrack.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Kinds 0 to 3 exclude one another, while the two slide kinds are bits that can be joined: 12
// slides in both time and pitch. Kept pairs and slides go to one list, additions, removals and
// moves to the other.
constexpr uint32 kKept = 0;
constexpr uint32 kAddition = 1;
constexpr uint32 kRemoval = 2;
constexpr uint32 kMove = 3;
constexpr uint32 kSlideTime = 4;
constexpr uint32 kSlidePitch = 8;
constexpr uint32 kVertical = 0xE00;
constexpr uint32 kLowFlagBits = 0x3FF;
constexpr double kFar = 1e8;

// Holds indexes into the two sides' notes, -1 where a side has none: an addition has no source, a
// removal no target.
struct Operation {
    uint32 kind;
    int32 source;
    int32 target;
};

// The notes one call works on; marks live here instead of in the phrases' notes.
struct Side {
    const PhraseDefinition* notes = nullptr;
    std::vector<uint8> matched;
    std::vector<uint8> visited;
    int32 Count() const { return notes->CountNotes(); }
    const PhraseNote& At(int32 i) const { return notes->NoteAt(i); }
    // Visited without matched marks a note that lost its partner to another one: it is not offered
    // again and ends among the changes.
    bool Free(int32 i) const { return matched[size_t(i)] == 0 && visited[size_t(i)] == 0; }
    void Reset() {
        matched.assign(size_t(Count()), 0);
        visited.assign(size_t(Count()), 0);
    }
};

bool IsChordRelative(const PhraseNote& note) {
    return (note.noteflags & PhraseNote::kChordNote) != 0;
}
bool IsAbsolute(const PhraseNote& note) {
    return (note.noteflags & PhraseNote::kAbsolute) != 0;
}
int32 Onset(const PhraseNote& note) {
    return note.NominalStart();
}

// The table serves index differences up to 4; beyond it a difference of 5 costs 20. Differences
// above 2 come only from PairChanges, since FindNearestNote leaves such notes out.
int32 PitchCost(int32 difference) {
    static constexpr int32 kCosts[] = {0, 4, 7, 11, 13};
    const int32 d = std::abs(difference);
    return d <= 4 ? kCosts[d] : 4 * d;
}

// Pitch and time are joined as the sides of a right triangle, 256 ticks counting as one: one chord
// index (4) and 768 ticks (3) give sqrt(16 + 9) = 5. The 64-bit subtraction keeps positions far
// apart from overflowing.
double Distance(const PhraseNote& s, const PhraseNote& t) {
    const double pitch = PitchCost(t.noteindex - s.noteindex) +
                         std::abs(t.noteoffsetsteps - s.noteoffsetsteps) +
                         std::abs(t.noteoffsetsemi - s.noteoffsetsemi);
    const double beats = double(int64(t.startbeat) - s.startbeat) / 256.0;
    return std::sqrt(pitch * pitch + beats * beats);
}

// The nearest free note of the side within two chord note indexes of the note; -1 when none.
int32 FindNearestNote(const PhraseNote& note, const Side& side) {
    // A tie keeps the lower index, because only a smaller distance replaces the best.
    int32 best = -1;
    double bestDistance = kFar;
    for (int32 i = 0; i < side.Count(); ++i) {
        if (!side.Free(i) || std::abs(side.At(i).noteindex - note.noteindex) > 2)
            continue;
        const double distance = Distance(note, side.At(i));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Compares pitch alone, so the caller must pass notes of one onset. A chord-relative note and an
// absolute one are not the same even when they sound alike.
bool IsSameNote(const PhraseNote& s, const PhraseNote& t) {
    if (IsChordRelative(s) && IsChordRelative(t))
        return s.noteindex == t.noteindex && s.noteoffsetsteps == t.noteoffsetsteps &&
               s.noteoffsetsemi == t.noteoffsetsemi;
    return IsAbsolute(s) && IsAbsolute(t) && s.noteindex == t.noteindex;
}

// Length is not looked at: a pair alike in onset and pitch is kept, and it keeps the source's
// length even if the target's differs.
uint32 SlideKind(const PhraseNote& s, const PhraseNote& t) {
    uint32 kind = Onset(s) == Onset(t) ? kKept : kSlideTime;
    if (s.noteindex != t.noteindex || s.noteoffsetsteps != t.noteoffsetsteps ||
        s.noteoffsetsemi != t.noteoffsetsemi || (s.noteflags & kLowFlagBits) != (t.noteflags & kLowFlagBits))
        kind |= kSlidePitch;
    return kind;
}

// The notes of each distinct onset, in index order.
std::vector<std::vector<int32>> OnsetGroups(const PhraseDefinition& notes) {
    // Groups come in order of first appearance, unsorted. MatchByOnsets walks them as rising
    // onsets, so the notes must be stored in onset order.
    std::vector<std::vector<int32>> groups;
    std::vector<int32> onsets;
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        const int32 onset = Onset(notes.NoteAt(i));
        const auto found = std::find(onsets.begin(), onsets.end(), onset);
        if (found == onsets.end()) {
            onsets.push_back(onset);
            groups.push_back({i});
        } else {
            groups[size_t(found - onsets.begin())].push_back(i);
        }
    }
    return groups;
}

// Sorts the notes of both sides: pairs go to the slides, unpaired notes to the changes. No note
// gets into two pairs, since Pair marks both ends and the searches skip marked notes. It holds
// references, so the sides and lists must outlive it.
class Matcher {
public:
    Matcher(Side& source, Side& target, uint32 options, std::vector<Operation>& slides,
            std::vector<Operation>& changes)
        : mSource(source), mTarget(target), mOptions(options), mSlides(slides), mChanges(changes) {}

    void Match() {
        mSource.Reset();
        mTarget.Reset();
        // Only the full mask forbids movement in time; MorphPhrases reads the same bits as its
        // snapping grid.
        if ((mOptions & kMorphNoTimeMovement) == kMorphNoTimeMovement)
            MatchByOnsets();
        else
            MatchByNearest();
    }

private:
    bool Vertical() const { return (mOptions & kVertical) != 0; }
    bool Together() const { return (mOptions & kMorphChordNotesTogether) != 0; }

    // One operation per note; with chord notes together the group's chord notes are one operation.
    void AddGroup(const Side& side, const std::vector<int32>& group, bool removals) {
        bool chordDone = false;
        for (int32 index : group) {
            if (Together() && IsChordRelative(side.At(index))) {
                if (chordDone)
                    continue;
                // The first chord note stands for the group: InsertChordCompanions places the
                // others that have no offsets whenever this one is placed.
                chordDone = true;
            }
            mChanges.push_back(removals ? Operation{kRemoval, index, -1} : Operation{kAddition, -1, index});
        }
    }

    void MatchByOnsets() {
        const auto sources = OnsetGroups(*mSource.notes);
        const auto targets = OnsetGroups(*mTarget.notes);
        // Merges the two lists by onset. With sources at 0 and 256 and targets at 0 and 128, the
        // notes at 0 are matched, the target at 128 is added, and the source at 256 is removed
        // once the targets run out.
        size_t s = 0, t = 0;
        while (s < sources.size()) {
            if (t >= targets.size()) {
                for (; s < sources.size(); ++s)
                    AddGroup(mSource, sources[s], true);
                break;
            }
            const int32 so = Onset(mSource.At(sources[s].front()));
            const int32 to = Onset(mTarget.At(targets[t].front()));
            if (so < to) {
                AddGroup(mSource, sources[s++], true);
            } else if (to < so) {
                AddGroup(mTarget, targets[t++], false);
            } else {
                MatchGroups(sources[s++], targets[t++]);
            }
        }
        for (; t < targets.size(); ++t)
            AddGroup(mTarget, targets[t], false);
    }

    void MatchGroups(const std::vector<int32>& sources, const std::vector<int32>& targets) {
        // Exact matches come first, so that the search by distance below cannot take an equal note
        // away from its twin.
        for (int32 s : sources)
            for (int32 t : targets)
                if (mTarget.matched[size_t(t)] == 0 && IsSameNote(mSource.At(s), mTarget.At(t))) {
                    Pair(kKept, s, t);
                    break;
                }
        if (Vertical()) {
            for (int32 s : sources) {
                if (mSource.matched[size_t(s)] != 0)
                    continue;
                const PhraseNote& sn = mSource.At(s);
                int32 best = -1;
                int32 bestDistance = 1000000;
                for (int32 t : targets) {
                    if (mTarget.matched[size_t(t)] != 0)
                        continue;
                    const PhraseNote& tn = mTarget.At(t);
                    // A distance of -1 rules the pair out: an absolute and a chord-relative note,
                    // or chord notes of different indexes, are not measured against each other
                    // here.
                    int32 distance = -1;
                    if (IsAbsolute(sn) && IsAbsolute(tn))
                        distance = std::abs(tn.noteindex - sn.noteindex);
                    else if (IsChordRelative(sn) && IsChordRelative(tn) && sn.noteindex == tn.noteindex)
                        distance = std::abs(tn.noteoffsetsteps - sn.noteoffsetsteps) +
                                   std::abs(tn.noteoffsetsemi - sn.noteoffsetsemi);
                    if (distance >= 0 && distance < bestDistance) {
                        bestDistance = distance;
                        best = t;
                    }
                }
                if (best >= 0)
                    Pair(kSlidePitch, s, best);
            }
        }
        for (int32 s : sources)
            if (mSource.matched[size_t(s)] == 0)
                mChanges.push_back({kRemoval, s, -1});
        for (int32 t : targets)
            if (mTarget.matched[size_t(t)] == 0)
                mChanges.push_back({kAddition, -1, t});
    }

    void MatchByNearest() {
        for (int32 i = 0; i < mSource.Count(); ++i) {
            if (!mSource.Free(i))
                continue;
            const int32 j = FindNearestNote(mSource.At(i), mTarget);
            if (j < 0)
                continue;
            // The choice is checked from the target's side, so a source does not simply take a
            // target that lies nearer to another source.
            const int32 i2 = FindNearestNote(mTarget.At(j), mSource);
            if (i2 == i) {
                const uint32 kind = SlideKind(mSource.At(i), mTarget.At(j));
                // A slide in pitch where notes may not move vertically: both stay unmatched.
                if ((kind & kSlidePitch) == 0 || Vertical())
                    Pair(kind, i, j);
            } else if (i2 >= 0 && Vertical()) {
                // Target j prefers another source, i2. If i2 also wants j, those two are paired
                // and i is left out for good; if i2 wants another target, both pairs can be made,
                // since j and j2 differ.
                const int32 j2 = FindNearestNote(mSource.At(i2), mTarget);
                if (j2 == j) {
                    Pair(SlideKind(mSource.At(i2), mTarget.At(j)), i2, j);
                    mSource.visited[size_t(i)] = 1;
                } else {
                    Pair(SlideKind(mSource.At(i), mTarget.At(j)), i, j);
                    if (j2 >= 0)
                        Pair(SlideKind(mSource.At(i2), mTarget.At(j2)), i2, j2);
                }
            }
        }
        for (int32 i = 0; i < mSource.Count(); ++i)
            if (mSource.matched[size_t(i)] == 0)
                mChanges.push_back({kRemoval, i, -1});
        for (int32 j = 0; j < mTarget.Count(); ++j)
            if (mTarget.matched[size_t(j)] == 0)
                mChanges.push_back({kAddition, -1, j});
    }

    void Pair(uint32 kind, int32 s, int32 t) {
        mSlides.push_back({kind, s, t});
        mSource.matched[size_t(s)] = 1;
        mTarget.matched[size_t(t)] = 1;
    }

    Side& mSource;
    Side& mTarget;
    uint32 mOptions;
    std::vector<Operation>& mSlides;
    std::vector<Operation>& mChanges;
};

// The order decides when each change takes effect. Each entry has an even chance of being swapped
// with a random one, so how many values are drawn from the state varies with the draws themselves.
void Shuffle(std::vector<Operation>& changes, RandomState* state) {
    const int32 count = int32(changes.size());
    for (int32 i = 0; i < count; ++i) {
        if (RandomUnit(state) >= 0.5f)
            continue;
        int32 j = int32(RandomUnit(state) * float(count));
        // The product can round up to count in float, which would be one past the end.
        if (j == count)
            j = count - 1;
        if (j != i)
            std::swap(changes[size_t(i)], changes[size_t(j)]);
    }
}

// Additions become moves with a removal: first one at the same onset, then the nearest one.
void PairChanges(std::vector<Operation>& changes, const Side& source, const Side& target) {
    for (int32 pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < changes.size(); ++i) {
            size_t a = i;
            while (a < changes.size() && changes[a].kind != kAddition)
                ++a;
            if (a >= changes.size())
                break;
            const PhraseNote& added = target.At(changes[a].target);
            size_t chosen = changes.size();
            double best = kFar;
            for (size_t r = 0; r < changes.size(); ++r) {
                if (changes[r].kind != kRemoval)
                    continue;
                const PhraseNote& removed = source.At(changes[r].source);
                if (pass == 0 && Onset(removed) == Onset(added)) {
                    chosen = r;
                    break;
                }
                if (pass == 1) {
                    const double distance = Distance(removed, added);
                    if (distance < best) {
                        best = distance;
                        chosen = r;
                    }
                }
            }
            if (chosen == changes.size()) {
                // No removal fits: the search goes on after this addition, which stays one until
                // the second pass or for good.
                i = a;
                continue;
            }
            const Operation move{kMove, changes[chosen].source, changes[a].target};
            // The higher index is erased first, so that the lower one still points to its entry.
            // The list gets one shorter: a removal and an addition now take effect together as one
            // change.
            changes.erase(changes.begin() + std::ptrdiff_t(std::max(a, chosen)));
            changes.erase(changes.begin() + std::ptrdiff_t(std::min(a, chosen)));
            changes.insert(changes.begin() + std::ptrdiff_t(std::min(i, changes.size())), move);
        }
    }
}

// The chord at the tick on the track, placed at octave 5 when it has no octave of its own; false when the
// track holds no chord there.
bool ChordAt(PhraseTrack* track, int32 tick, Chord& chord, const Scale*& scale) {
    const HarmonySection* section = track != nullptr ? track->HarmonyAt(tick, -1) : nullptr;
    if (section == nullptr || section->SectionChord() == nullptr)
        return false;
    chord = *section->SectionChord();
    if (chord.Octave() < 0)
        chord.SetOctave(5);
    scale = section->SectionScale();
    return true;
}

// The note in chord-relative form over the harmony at the tick, its octave folded into semitones.
PhraseNote RelativeForm(const PhraseNote& note, PhraseTrack* track, int32 tick) {
    PhraseNote out = note;
    if (!IsAbsolute(note) && note.noteoffsetsteps == 0)
        return out;
    Chord chord;
    const Scale* scale = nullptr;
    if (!ChordAt(track, tick, chord, scale))
        return out;
    // An absolute note has its pitch in noteindex; for a chord-relative one the rendered pitch is
    // used.
    const int32 pitch = IsAbsolute(note) ? note.noteindex : note.pitch;
    // Mode 1: a chord note and a semitone offset.
    PitchToRelativeNote(1, pitch, scale, &chord, &out.noteflags, &out.noteindex, &out.noteoffsetsteps,
                        &out.noteoffsetsemi, &out.octaveoffset);
    // An offset of 2 and one octave become 14; the clamp keeps the sum within int8.
    out.noteoffsetsemi = int8(std::clamp(out.noteoffsetsemi + 12 * out.octaveoffset, -127, 127));
    out.octaveoffset = 0;
    return out;
}

// The pitch as the chord note of the index plus semitones, over the harmony at the tick; false (the note
// untouched) without a chord there or a pitch that sounds.
bool OnChordNote(PhraseNote& note, int32 pitch, int32 index, PhraseTrack* track, int32 tick) {
    Chord chord;
    const Scale* scale = nullptr;
    if (pitch < 0 || pitch > 127 || !ChordAt(track, tick, chord, scale))
        return false;
    // No scale: the slide moves by semitones, never by scale steps.
    PitchToChordNoteOffset(pitch, index, false, nullptr, &chord, &note.noteflags, &note.noteindex,
                           &note.noteoffsetsemi);
    note.noteoffsetsteps = 0;
    note.octaveoffset = 0;
    return true;
}

// The pitch the target note sounds over the harmony at its own position.
int32 TargetPitch(const PhraseNote& t, PhraseTrack* track, int32 tick) {
    Chord chord;
    const Scale* scale = nullptr;
    if (!ChordAt(track, tick, chord, scale))
        return t.pitch;
    // Resolving works on a copy, so the target's note stays as it is for the later repetitions.
    PhraseNote copy = t;
    return ResolveNotePitch(copy, &chord, scale, false, false, 0, 0, true);
}

// The share f is how far the note has come from source to target. The result stays on one chord
// note with the source's flags and slides only in its semitone offset: from offset 0 to 7, an f of
// 0.5 gives 3.5, rounded to 4.
void InterpolatePitch(PhraseNote& note, const PhraseNote& s, const PhraseNote& t, float f, uint32 options,
                      PhraseTrack* track, int32 sourceTick, int32 targetTick) {
    PhraseNote from = RelativeForm(s, track, sourceTick);
    PhraseNote to = RelativeForm(t, track, targetTick);
    // Both notes are told as the lower of their two chord notes plus semitones, so the slide runs between
    // the two pitches on one chord note.
    bool moved = false;
    if (from.noteindex < to.noteindex)
        moved = OnChordNote(to, TargetPitch(t, track, targetTick), from.noteindex, track, targetTick);
    else if (to.noteindex < from.noteindex)
        moved = OnChordNote(from, s.pitch, to.noteindex, track, sourceTick);
    // Otherwise the distance in semitones: by the rendered pitches when both sound, else by the offsets on a
    // shared chord note.
    const bool rendered = s.IsSounding() && t.IsSounding();
    const float exact = moved      ? float(to.noteoffsetsemi - from.noteoffsetsemi) * f
                        : rendered ? float(t.pitch - s.pitch) * f
                                   : float(t.noteoffsetsemi - s.noteoffsetsemi) * f;
    // Halves round upwards on both sides of zero: 3.5 gives 4 and -3.5 gives -3.
    const float rounded = std::floor(exact + 0.5f);
    note.noteindex = from.noteindex;
    note.noteoffsetsteps = 0;
    note.octaveoffset = 0;
    note.noteflags = from.noteflags;
    note.noteoffsetsemi = int8(std::clamp(int32(from.noteoffsetsemi) + int32(rounded), -127, 127));
    if ((options & kMorphSnapToScale) != 0) {
        note.noteflags |= PhraseNote::kSnapToScale;
        // When rounding went down, snapping leans back up: an exact 3.3 rounded to 3 prefers the
        // higher note.
        if (rounded < exact)
            note.noteflags |= PhraseNote::kSnapPrefersUp;
    }
}

struct Output {
    PhraseDefinition* notes;
    int32 length;
    // False once a note starts at or after the morpher's end.
    bool Insert(PhraseNote note) {
        if (note.startbeat >= length)
            return false;
        // Cuts the note at the morpher's end: with a length of 1024, a note at 960 lasting 128
        // keeps 64. The sum is taken in 64 bits because a long note could overflow 32.
        if (int64(note.startbeat) + note.notelength > length)
            note.notelength = length - note.startbeat;
        notes->InsertNote(note, false);
        return true;
    }
};

// The other chord notes of the note's onset without offsets, placed with it.
void InsertChordCompanions(Output& out, const Side& side, int32 index, int32 offset) {
    const PhraseNote& first = side.At(index);
    for (int32 i = 0; i < side.Count(); ++i) {
        const PhraseNote& other = side.At(i);
        if (i == index || other.startbeat != first.startbeat || !IsChordRelative(other) ||
            other.noteoffsetsteps != 0 || other.noteoffsetsemi != 0)
            continue;
        PhraseNote copy = other;
        copy.startbeat += offset;
        if (!out.Insert(copy))
            return;
    }
}

} // namespace

// Gives the place in the list of changes that each repetition reaches. From a source at 0 with
// length 1024 to a target at 4096, 8 changes give 2, 4 and 6 for the repetitions at 1024, 2048 and
// 3072. The result is empty when the length is not positive or the target does not start after the
// source.
std::vector<int32> MorphStepThresholds(int32 sourceStart, int32 sourceLength, int32 targetStart,
                                       int32 changes) {
    std::vector<int32> thresholds;
    if (sourceLength <= 0 || targetStart <= sourceStart)
        return thresholds;
    for (int64 t = int64(sourceStart) + sourceLength; t < targetStart; t += sourceLength)
        thresholds.push_back(
            int32(float(t - sourceStart) / float(int64(targetStart) - sourceStart) * float(changes)));
    return thresholds;
}

// Rewrites the morpher's notes. A missing morpher, source or source track, or a source without
// length, returns before anything is cleared, so the old notes stay.
void MorphPhrases(Phrase* morpher, Phrase* source, Phrase* target, uint32 options, RandomState* state) {
    if (morpher == nullptr || source == nullptr || source->track == nullptr)
        return;
    const int32 sourceLength = source->SourceLength();
    const int32 morpherLength = morpher->SourceLength();
    if (sourceLength <= 0)
        return;
    const int32 sourceStart = source->Start();
    const int64 sourceEnd = int64(sourceStart) + sourceLength;

    // The effective target: a copy of its notes (this call's own) when it has to be moved onto the
    // source's grid.
    PhraseDefinition copied;
    const PhraseDefinition* targetNotes = nullptr;
    int64 targetStart = 0;
    if (target == nullptr) {
        copied.Copy(source->processed);
        targetNotes = &copied;
        // Without a target the source morphs into a copy of itself, which means it repeats. The
        // end is set after the whole source lengths that fit: 2000 for a morpher of 2500 and a
        // source of 1000.
        targetStart =
            sourceEnd + (morpherLength >= 1 ? morpherLength - morpherLength % sourceLength : sourceLength);
    } else {
        const int64 gap = int64(target->Start()) - sourceEnd;
        // How far the target lies off the source's grid: a gap of 2500 with a source of 1000
        // leaves 500. The target then counts as starting at the next grid point, 3000 after the
        // source's end, with its notes rotated by 500 to match.
        const int64 rest = gap - int64(sourceLength) * (gap / sourceLength);
        const int32 targetLength = target->SourceLength();
        if (rest < 1 && targetLength >= sourceLength) {
            targetNotes = &target->processed;
            targetStart = target->Start();
        } else {
            copied.Copy(target->processed);
            targetNotes = &copied;
            targetStart = sourceEnd + (gap / sourceLength + 1) * sourceLength;
            // Repeating comes before rotating, because the rotation runs over the whole source
            // length and a shorter target must fill it first.
            if (targetLength < sourceLength && targetLength > 0)
                copied.RepeatNotes(targetLength, sourceLength);
            if (rest != 0)
                copied.RotateNotes(int32(rest), sourceLength, 1);
        }
    }

    Side sourceSide;
    sourceSide.notes = &source->processed;
    Side targetSide;
    targetSide.notes = targetNotes;
    std::vector<Operation> slides;
    std::vector<Operation> changes;
    Matcher(sourceSide, targetSide, options, slides, changes).Match();
    // Shuffled once for all repetitions: a fresh order each time would make changes already made
    // come and go.
    Shuffle(changes, state);
    if ((options & kMorphPairChanges) != 0)
        PairChanges(changes, sourceSide, targetSide);

    const int32 grid = int32(options & kMorphNoTimeMovement);
    const int32 m = int32(changes.size());
    const double span = double(targetStart - sourceStart);
    PhraseDefinition* out = morpher->Definition();
    out->ClearNotes();
    Output output{out, morpherLength};
    // Marks the source notes still to be heard because their removal or move has not come yet.
    // Notes in slides are not marked, as the slide loop places them.
    std::vector<uint8> sounding(size_t(sourceSide.Count()), 0);
    for (int64 t = sourceEnd; t < targetStart && t - sourceEnd < morpherLength; t += sourceLength) {
        const int32 offset = int32(t - sourceEnd);
        // Neither 0 nor 1 is reached, since the source and target phrases are themselves the two
        // ends: from 0 to 4096 with a length of 1024 it is 0.25, 0.5 and 0.75. Inside the loop
        // span is above 0, so the division holds.
        const float f = float(double(t - sourceStart) / span);
        const int32 threshold = int32(f * float(m));
        std::fill(sounding.begin(), sounding.end(), uint8(0));
        for (const Operation& op : changes)
            if (op.kind == kRemoval || op.kind == kMove)
                sounding[size_t(op.source)] = 1;

        for (const Operation& op : slides) {
            const PhraseNote& s = sourceSide.At(op.source);
            const PhraseNote& tn = targetSide.At(op.target);
            PhraseNote note = s;
            if ((op.kind & kSlideTime) != 0) {
                // A start moving from 0 to 256 stands at 64 when f is 0.25. The repetition's
                // offset is added after the snapping, so the grid counts from the start of the
                // repetition.
                note.startbeat = s.startbeat + int32(float(tn.startbeat - s.startbeat) * f);
                note.notelength = s.notelength + int32(float(tn.notelength - s.notelength) * f);
                if (grid >= 1 && grid <= 256)
                    note.startbeat = SnapTimeRound(note.startbeat, grid);
            }
            note.startbeat += offset;
            // Each end is measured over its own harmony, the source note's at its place and the
            // target note's at its later one. A target position beyond 32 bits is held at the
            // limit.
            if ((op.kind & kSlidePitch) != 0)
                InterpolatePitch(note, s, tn, f, options, source->track, sourceStart + Onset(s),
                                 int32(std::clamp<int64>(targetStart + Onset(tn), INT32_MIN, INT32_MAX)));
            if (!output.Insert(note))
                break;
        }

        // Starts from the first change every time, because each repetition is built afresh from
        // the source. The threshold itself is included: 2 applies changes 0, 1 and 2, and the
        // first repetition already applies one if there are any.
        for (int32 c = 0; threshold >= 0 && c <= threshold && c < m; ++c) {
            const Operation& op = changes[size_t(c)];
            bool placed = true;
            if (op.kind == kAddition || op.kind == kMove) {
                PhraseNote note = targetSide.At(op.target);
                note.startbeat += offset;
                // A move whose new note would start at or past the morpher's end does not count as
                // made, and its source note goes on sounding.
                placed = note.startbeat < morpherLength;
                if (placed) {
                    out->InsertNote(note, false);
                    if ((options & kMorphChordNotesTogether) != 0)
                        InsertChordCompanions(output, targetSide, op.target, offset);
                }
            }
            if ((op.kind == kRemoval || op.kind == kMove) && placed)
                sounding[size_t(op.source)] = 0;
        }

        for (int32 i = 0; i < sourceSide.Count(); ++i) {
            if (sounding[size_t(i)] == 0)
                continue;
            PhraseNote note = sourceSide.At(i);
            note.startbeat += offset;
            if (!output.Insert(note))
                break;
            if ((options & kMorphChordNotesTogether) != 0)
                InsertChordCompanions(output, sourceSide, i, offset);
        }
    }
    if ((options & kMorphTranspose) != 0)
        out->flags |= kMorphTranspose;
    // A chord note can come in twice, once by its own operation and once as the companion of
    // another, so the doubles are taken out at the end.
    out->RemoveDuplicateNotes();
}
