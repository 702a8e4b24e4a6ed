/*
 * Answers two kinds of question by trying library scales on the twelve bases: which scales leave
 * the least note weight outside, and which contain given chords. The weight searches share Score,
 * where lower is better, and differ in how many results they keep and how they settle ties. The
 * chord searches build on AppendContaining, and FindMatchingScales intersects the answers for the
 * single chords. Library walks run until ScaleAt returns null, and results are always copies, so
 * the library stays unchanged.
 */
#include "BaseClasses/Libraries/ScaleFinder.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <cstring>

namespace {

constexpr int32 kReferenceCount = 6;
// The order matters twice: PassesMode picks major and natural minor by index 0 and 1, and
// kReferenceKinds runs parallel to these rows.
constexpr int16 kReferenceSets[kReferenceCount][7] = {
    {0, 2, 4, 5, 7, 9, 11}, // major
    {0, 2, 3, 5, 7, 8, 10}, // natural minor
    {0, 2, 4, 5, 7, 8, 11}, // harmonic major
    {0, 2, 3, 5, 7, 8, 11}, // harmonic minor
    {0, 2, 4, 5, 7, 8, 10}, // melodic major
    {0, 2, 3, 5, 7, 9, 11}, // melodic minor
};
// The bits do not follow the row index: natural minor is row 1 but has bit value 8.
constexpr int32 kReferenceKinds[kReferenceCount] = {
    ScaleFinder::kKindMajor,         ScaleFinder::kKindNaturalMinor, ScaleFinder::kKindHarmonicMajor,
    ScaleFinder::kKindHarmonicMinor, ScaleFinder::kKindMelodicMajor, ScaleFinder::kKindMelodicMinor};

// A scale with all twelve pitch classes would fit any notes or chord on every base and tell
// nothing. Names are compared exactly, including case.
bool IsNeverCandidate(const Scale& scale) {
    return std::strcmp(scale.name, "None") == 0 || std::strcmp(scale.name, "Chromatic") == 0;
}

// Sums the weight of the pitch classes missing from the candidate; 0 is a perfect fit. With 5 on C
// and 3 on F sharp, C major scores 3 and G major 0.
int64 Score(const Scale& candidate, const int64* weights) {
    int64 score = 0;
    for (int16 k = 0; k < 12; ++k) {
        if (!candidate.ContainsPitchClass(k))
            score += weights[k];
    }
    return score;
}

// Compares the stored order too: the same seven notes in another sequence do not match. The base
// plays no part.
bool EqualsReference(const Scale& scale, int32 reference) {
    return scale.count == 7 &&
           std::memcmp(scale.intervals, kReferenceSets[reference], sizeof(int16) * 7) == 0;
}

bool IsMajorOrMinorName(const Scale& scale) {
    return CompareNoCase(scale.name, "Major") == 0 || CompareNoCase(scale.name, "Minor") == 0;
}

// Intervals and name must both fit, so a scale with the major notes under a name such as "Ionian"
// is rejected in the two restricted modes. Any mode value other than those two lets everything
// pass.
bool PassesMode(const Scale& scale, uint32 mode) {
    if (mode == ScaleFinder::kOnlyMajorAndMinor)
        return (EqualsReference(scale, 0) || EqualsReference(scale, 1)) && IsMajorOrMinorName(scale);
    if (mode == ScaleFinder::kMajorAndMinorFamilies) {
        bool reference = false;
        for (int32 i = 0; i < kReferenceCount && !reference; ++i)
            reference = EqualsReference(scale, i);
        return reference && (IsMajorOrMinorName(scale) || std::strstr(scale.name, "Harmonic") != nullptr ||
                             std::strstr(scale.name, "Melodic") != nullptr);
    }
    return true;
}

const Scale* FindNamed(const ScaleLibrary& library, const char* name) {
    for (int32 index = 0;; ++index) {
        const Scale* scale = library.ScaleAt(index);
        if (scale == nullptr)
            return nullptr;
        if (std::strcmp(scale->name, name) == 0)
            return scale;
    }
}

// Moves one working copy through the bases and appends a new heap copy for each fit, so the
// results of one scale come in ascending base order.
void AppendContaining(const Scale& source, const Chord& chord, ScaleList& out) {
    Scale candidate(source);
    for (int16 b = 0; b < 12; ++b) {
        candidate.SetBase(b);
        if (candidate.ContainsChord(chord))
            out.AddItem(new Scale(candidate));
    }
}

void AppendNone(const ScaleLibrary& library, ScaleList& out) {
    if (const Scale* none = FindNamed(library, "None"))
        out.AddItem(new Scale(*none));
}

} // namespace

void ScaleFinder::BestScaleForNotes(const ScaleLibrary& library, const int64* weights, Scale* out,
                                    const int32* basePriorities) {
    // Without weights, out is not touched; when no scale qualifies, it receives an empty scale.
    if (weights == nullptr)
        return;
    Scale best;
    int64 bestScore = kStartScore;
    for (int32 index = 0;; ++index) {
        const Scale* scale = library.ScaleAt(index);
        if (scale == nullptr)
            break;
        if (IsNeverCandidate(*scale) || !scale->IsHeptatonic())
            continue;
        Scale candidate(*scale);
        for (int16 b = 0; b < 12; ++b) {
            candidate.SetBase(b);
            const int64 score = Score(candidate, weights);
            bool take = score < bestScore;
            // With weight on C, E and G alone, "Major" scores 0 on bases 0, 5 and 7; without
            // priorities 7 wins as the last one. Priorities must be strictly higher to replace the
            // holder, so equal ones keep the earlier find.
            if (score == bestScore)
                take = basePriorities == nullptr ||
                       basePriorities[b] > basePriorities[(best.base % 12 + 12) % 12];
            if (take) {
                best = candidate;
                bestScore = score;
            }
        }
    }
    if (out != nullptr)
        *out = best;
}

void ScaleFinder::CandidateScalesForNotes(const ScaleLibrary& library, const int64* weights, ScaleList& out,
                                          const int32* basePriorities, uint32 mode) {
    if (weights == nullptr)
        return;
    // Set before emptying, so that the list deletes what it already holds; those items must be
    // heap scales too.
    out.ownsItems = true;
    out.MakeEmpty();
    int16 bestBase = 0;
    int64 bestScore = kStartScore;
    for (int32 index = 0;; ++index) {
        const Scale* scale = library.ScaleAt(index);
        if (scale == nullptr)
            return;
        if (IsNeverCandidate(*scale) || !scale->IsHeptatonic() || !PassesMode(*scale, mode))
            continue;
        Scale candidate(*scale);
        for (int16 b = 0; b < 12; ++b) {
            candidate.SetBase(b);
            const int64 score = Score(candidate, weights);
            // A strictly better score makes all earlier candidates worthless, so the list starts
            // again with this one.
            if (score < bestScore) {
                out.MakeEmpty();
                out.AddItem(new Scale(candidate));
                bestBase = b;
                bestScore = score;
            } else if (score == bestScore) {
                // bestBase is the base of the item at the front. A tie goes to the front when
                // there are no priorities or its own is higher, else to the end, which matches the
                // tie rule of BestScaleForNotes.
                if (basePriorities != nullptr && basePriorities[b] <= basePriorities[bestBase]) {
                    out.AddItem(new Scale(candidate));
                } else {
                    out.AddItem(new Scale(candidate), 0);
                    bestBase = b;
                }
            }
        }
    }
}

void ScaleFinder::BestMajorKeys(const ScaleLibrary& library, const int64* weights, Scale* first,
                                Scale* second, Scale* third) {
    if (weights == nullptr)
        return;
    Scale ranks[3];
    int64 scores[3] = {kStartScore, kStartScore, kStartScore};
    const Scale* major = FindNamed(library, "Major");
    Scale candidate = major != nullptr ? *major : Scale();
    for (int16 b = 0; b < 12; ++b) {
        candidate.SetBase(b);
        const int64 score = Score(candidate, weights);
        int32 rank = 3;
        // Ends at the best place whose score is beaten. With 4, 7, 9 held, a 5 takes rank 1, 7
        // moves to third and 9 drops out. Equal scores stay behind the earlier base.
        for (int32 r = 2; r >= 0; --r) {
            if (score < scores[r])
                rank = r;
        }
        if (rank == 3)
            continue;
        // Runs from the bottom up, so each entry is copied before it is overwritten.
        for (int32 r = 2; r > rank; --r) {
            ranks[r] = ranks[r - 1];
            scores[r] = scores[r - 1];
        }
        ranks[rank] = candidate;
        scores[rank] = score;
    }
    // If only C, D, E, G, A and B carry weight, C and G major both score 0 and C is found first; G
    // moves ahead when its own weight is larger. The third place takes no part in this.
    if (scores[0] == scores[1] &&
        weights[(ranks[1].base % 12 + 12) % 12] > weights[(ranks[0].base % 12 + 12) % 12]) {
        const Scale swapped = ranks[0];
        ranks[0] = ranks[1];
        ranks[1] = swapped;
    }
    if (first != nullptr)
        *first = ranks[0];
    if (second != nullptr)
        *second = ranks[1];
    if (third != nullptr)
        *third = ranks[2];
}

// The list is added to, not emptied. Unlike the weight searches, this one also accepts scales that
// do not have seven notes.
void ScaleFinder::ScalesForChord(const ScaleLibrary& library, const Chord& chord, ScaleList& out,
                                 bool majorMinorOnly, bool addNone) {
    out.ownsItems = true;
    if (majorMinorOnly) {
        for (const char* name : {"Major", "Minor"}) {
            if (const Scale* scale = FindNamed(library, name))
                AppendContaining(*scale, chord, out);
        }
    } else {
        for (int32 index = 0;; ++index) {
            const Scale* scale = library.ScaleAt(index);
            if (scale == nullptr)
                break;
            if (!IsNeverCandidate(*scale))
                AppendContaining(*scale, chord, out);
        }
    }
    // Looks at the whole list, so items from before the call also keep "None" out.
    if (out.CountItems() == 0 && addNone)
        AppendNone(library, out);
}

void ScaleFinder::FindMatchingScales(const ScaleLibrary& library, const Chord* chords, int32 chordCount,
                                     ScaleList& out, uint32 flags, bool addNone) {
    if (chords == nullptr || chordCount <= 0)
        return;
    out.ownsItems = true;
    const bool majorMinorOnly = (flags & 0xFF) != 0;
    // Asks without "None", here and for the later chords, so that the placeholder cannot take part
    // in the intersection.
    ScalesForChord(library, chords[0], out, majorMinorOnly, false);
    for (int32 c = 1; c < chordCount; ++c) {
        ScaleList fitting;
        ScalesForChord(library, chords[c], fitting, majorMinorOnly, false);
        // Goes backwards because removing an item shifts those behind it, which have already been
        // checked.
        for (int32 i = out.CountItems() - 1; i >= 0; --i) {
            const Scale* kept = out.ItemAt(i);
            bool found = false;
            for (int32 j = 0; j < fitting.CountItems() && !found; ++j) {
                const Scale* other = fitting.ItemAt(j);
                // Both lists hold separate copies, so name and base identify a scale, not the
                // pointer. For C major followed by G7, "Major" starts with bases 0, 5 and 7, and
                // only 0 remains.
                found = std::strcmp(other->name, kept->name) == 0 && other->base == kept->base;
            }
            // RemoveItem hands the scale back without deleting it, so it is freed here.
            if (!found)
                delete static_cast<Scale*>(out.RemoveItem(i));
        }
    }
    if (out.CountItems() == 0 && addNone)
        AppendNone(library, out);
}

// Tests containment, not equality: 0 2 4 5 7 8 9 11 holds both the major and the harmonic major
// set and gives 1 + 2 = 3.
int32 ScaleFinder::ScaleKind(const Scale& scale) {
    bool present[12] = {};
    for (int32 i = 0; i < scale.UsedIntervalCount(); ++i)
        present[(scale.intervals[i] % 12 + 12) % 12] = true;
    int32 kind = 0;
    for (int32 r = 0; r < kReferenceCount; ++r) {
        bool contained = true;
        for (const int16 interval : kReferenceSets[r])
            contained = contained && present[interval];
        if (contained)
            kind |= kReferenceKinds[r];
    }
    return kind == 0 ? kKindOther : kind;
}
