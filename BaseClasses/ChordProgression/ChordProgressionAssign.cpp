// Placing a progression on the master track: on one fragment (a line, normally) by consonance-weighted
// beats, and spread over the lines of a part.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int32 kTicksPerBeat = 256;
constexpr int32 kMaxTries = 10000;
// Marks a weight as used for PickLeastConsonant, which skips everything above 100.
// PickMostConsonant would take the same 1000 for the highest weight, so one weight array must go
// to only one of the two functions.
constexpr float kMarkedLow = 1000.0f;
constexpr float kMarkedHigh = -1000.0f;

ProgressionNotifier gNotifier = nullptr;
void* gNotifierCookie = nullptr;

void Notify(const char* title, const char* text) {
    if (gNotifier != nullptr)
        gNotifier(title, text, gNotifierCookie);
    else
        std::fprintf(stderr, "%s: %s\n", title, text);
}

float RandomFraction() {
    return float(RandomNext() & 0x7FFF) / 32767.0f;
}

// A random one of the k tied indexes.
int32 PickTie(const std::vector<int32>& ties) {
    const int32 k = int32(ties.size());
    // RandomFraction can return exactly 1, which would give index k; the minimum brings that back
    // to k - 1. The list must not be empty, which both callers check first.
    return ties[size_t(std::min(k - 1, int32(RandomFraction() * float(k))))];
}

float Consonance(const Chord& chord) {
    // A harmony of 0 counts as not yet computed. The computing is done on a copy, as the chord is
    // const and belongs to the progression.
    if (chord.harmony != 0.0f)
        return chord.harmony;
    Chord copy = Chord::ChordCopy(&chord);
    copy.ComputeHarmony();
    return copy.harmony;
}

void RemoveChildren(SongFragment* fragment) {
    while (fragment->CountChildren() > 0) {
        SongFragment* child = fragment->ChildAt(0);
        fragment->RemoveChild(child);
        if (fragment->song != nullptr)
            fragment->song->DetachFragment(child);
        else
            delete child;
    }
}

void StructureChanged(SongFragment* fragment) {
    if (fragment->song != nullptr) {
        fragment->song->InvalidateStructure();
        fragment->song->InvalidateFragmentLayout();
    }
}

// The beats per chord of one new-sections assignment.
class BeatDistribution {
public:
    BeatDistribution(const ChordProgression& progression, int32 beats, int32 beatsPerBar, int32 beatsArgument)
        : n(progression.CountChords()), b(beats), s(beatsPerBar), argument(beatsArgument),
          weights(size_t(progression.CountChords())), counts(size_t(progression.CountChords()), 1),
          name(progression.GetName()) {
        for (int32 i = 0; i < n; ++i)
            weights[size_t(i)] = Consonance(*progression.ChordAt(i));
    }

    // Runs once per object, since the picks mark the weights as used. Whichever way it goes, only
    // one of the two pick functions touches them.
    void Distribute() {
        if (s == 4)
            DistributeInFour();
        else
            DistributeOther();
    }

    int32 At(int32 i) const { return i >= 0 && i < n ? counts[size_t(i)] : 0; }

    const int32 n;
    const int32 b;
    const int32 s;
    const int32 argument;
    std::vector<float> weights;
    std::vector<int32> counts;
    const char* name;

private:
    void Fill(int32 value) { std::fill(counts.begin(), counts.end(), value); }
    int32 Neighbour(int32 i) const { return i == 0 ? 1 : i - 1; }

    void ReportTriesUsedUp(int32 remained) const {
        const CxString text(
            "Progression '%s' could not be assigned!\nSignature:%d  Chords:%d  Beats:%d  LFI:%d  "
            "Remained:%d",
            name, s, n, b, argument, remained);
        Notify("Progression Error", text.Text());
    }

    // Both callers pass fewer than n * unit beats, so no chord is picked twice. Three chords on 8
    // beats in four start at 2 each, and the 2 beats left over go to the most consonant one, which
    // ends with 4.
    void GrowMostConsonant(int32 unit, int32 remaining) {
        while (remaining >= 1 && unit >= 1) {
            const int32 i = PickMostConsonant(weights.data(), n);
            counts[size_t(i)] += unit;
            remaining -= unit;
        }
    }

    // Finds u, the largest power of two that all chords can get within b beats, then either
    // lengthens some chords from u or shortens pairs from 2 * u.
    void DistributeInFour() {
        int64 d = 1;
        while (int64(n) * d <= b)
            d *= 2;
        const int32 u = int32(d / 2);
        if (u == 0) {
            Fill(1);
            return;
        }
        // True when u beats each fill less than about three quarters of b. Five chords on 16
        // beats: u is 2 and 10 - 8 is below 4, so all start at 4, and 20 - 16 leaves 4 beats to
        // take away.
        if (n * u - b / 2 < b / 4) {
            const int32 v = 2 * u;
            Fill(v);
            int32 remaining = n * v - b;
            int32 tries = kMaxTries;
            while (remaining >= 1 && tries > 0) {
                --tries;
                // The pick marks its chord even when the chord is then skipped because it or its
                // neighbour is already shorter than v. Once all are marked the pick keeps
                // returning 0, so the loop needs the limit on tries to end.
                const int32 i = PickLeastConsonant(weights.data(), n);
                if (counts[size_t(i)] < v)
                    continue;
                const int32 j = Neighbour(i);
                if (At(j) < v)
                    continue;
                if (v == 2) {
                    counts[size_t(i)] = counts[size_t(j)] = 1;
                } else if (0.5f > RandomFraction()) {
                    counts[size_t(i)] = 1;
                    counts[size_t(j)] = v - 1;
                } else {
                    counts[size_t(i)] = counts[size_t(j)] = u;
                }
                // The pair held 2 * v beats and now holds v, whichever split was used. With the
                // five chords above, one pair drops from 4 and 4 to 1 and 3 or to 2 and 2, which
                // makes 16 in all.
                remaining -= v;
            }
            if (remaining >= 1)
                ReportTriesUsedUp(remaining);
            return;
        }
        Fill(u);
        GrowMostConsonant(u, b - n * u);
    }

    void DistributeOther() {
        if (b <= n) {
            Fill(1);
            return;
        }
        if (b < n * s) {
            Shrink(s);
            return;
        }
        int64 d = s;
        while (int64(n) * d <= b)
            d *= 2;
        const int32 u = int32(d / 2);
        const int32 remaining = b - n * u;
        // Compares the beats missing at u with the excess at 2 * u, both in units of u, and goes
        // the way with less. With s 3, five chords on 24 beats have u 3 and 9 / 3 = 3 against 6 /
        // 3 = 2, so they start at 6 and shrink; four chords on 18 beats tie at 2 and grow.
        if (remaining / u > (2 * n * u - b) / u) {
            Shrink(2 * u);
            return;
        }
        Fill(u);
        GrowMostConsonant(u, remaining);
    }

    void Shrink(int32 v) {
        Fill(v);
        int32 remaining = n * v - b;
        const int32 m = remaining % s;
        if (m > 0) {
            // The part that is no multiple of s comes off the last chord. Four chords on 7 beats
            // with s 3 start 5 beats over; 5 % 3 = 2, so the last chord drops to 1 and 3 beats
            // remain to be taken away.
            counts[size_t(n - 1)] -= m;
            remaining -= m;
        }
        if (remaining < 1)
            return;
        const int32 h = v / 2;
        const int32 g = v - h;
        const bool odd = v % 2 != 0;
        int32 tries = kMaxTries;
        while (tries > 0 && remaining >= 1) {
            --tries;
            const int32 i = PickLeastConsonant(weights.data(), n);
            if (counts[size_t(i)] < v)
                continue;
            const int32 j = Neighbour(i);
            if (At(j) >= v) {
                // With an odd v, g is the longer part. For s 3 it goes to whichever chord of the
                // pair comes first, otherwise to the picked chord. In the example of 7 beats,
                // picking chord 2 leaves 3, 2, 1, 1.
                if (odd && s == 3 && i > 0) {
                    counts[size_t(j)] = g;
                    counts[size_t(i)] = h;
                } else if (odd) {
                    counts[size_t(i)] = g;
                    counts[size_t(j)] = h;
                } else {
                    counts[size_t(i)] = counts[size_t(j)] = h;
                }
                remaining -= v;
                continue;
            }
            // The neighbour was shortened before, so the v beats come from two places: the picked
            // chord falls from v to t, and another chord k that has more than t gives up t. With v
            // 6 both lose 3.
            const int32 t = odd ? 1 : h;
            counts[size_t(i)] = t;
            int32 k = -1;
            if (i == 0) {
                for (int32 c = i + 1; c < n && k < 0; ++c)
                    k = counts[size_t(c)] > t ? c : -1;
            } else {
                for (int32 c = i - 1; c >= 0 && k < 0; --c)
                    k = counts[size_t(c)] > t ? c : -1;
                for (int32 c = 0; c < n && k < 0; ++c)
                    k = counts[size_t(c)] > t ? c : -1;
            }
            if (k < 0)
                break;
            counts[size_t(k)] -= t;
            remaining -= v;
        }
        if (remaining >= 1 && tries == 0)
            ReportTriesUsedUp(remaining);
    }
};

void AssignToSections(const ChordProgression& progression, SongFragment* fragment) {
    const int32 n = fragment->CountChildren();
    const int32 chordCount = progression.CountChords();
    if (n == 0 || chordCount == 0)
        return;
    if (n <= chordCount) {
        for (int32 i = 0; i < n; ++i)
            fragment->ChildAt(i)->chord.ChangeChord(*progression.ChordAt(i), false);
        return;
    }
    // Runs of consecutive children, one per chord; each surplus child joins the run with the most beats.
    std::vector<int32> runSizes(size_t(chordCount), 1);
    auto runBeats = [&](int32 run) {
        int32 first = 0;
        for (int32 r = 0; r < run; ++r)
            first += runSizes[size_t(r)];
        int64 beats = 0;
        for (int32 c = first; c < first + runSizes[size_t(run)]; ++c)
            beats += fragment->ChildAt(c)->length / kTicksPerBeat;
        return beats;
    };
    for (int32 surplus = 0; surplus < n - chordCount; ++surplus) {
        int32 best = 0;
        int64 bestBeats = runBeats(0);
        for (int32 run = 1; run < chordCount; ++run) {
            const int64 beats = runBeats(run);
            // On a tie the earlier run wins. Four children of 1024 ticks and two chords: both runs
            // begin with 4 beats, the first grows to 8 and then grows again, so chord 0 lands on
            // three children and chord 1 on the last.
            if (beats > bestBeats) {
                best = run;
                bestBeats = beats;
            }
        }
        runSizes[size_t(best)] += 1;
    }
    int32 child = 0;
    for (int32 run = 0; run < chordCount; ++run) {
        for (int32 c = 0; c < runSizes[size_t(run)]; ++c)
            fragment->ChildAt(child++)->chord.ChangeChord(*progression.ChordAt(run), false);
    }
}

void AssignNewSections(const ChordProgression& progression, SongFragment* fragment, int32 beats) {
    const int32 n = progression.CountChords();
    if (n == 0) {
        const CxString text("No chords found in progression '%s'", progression.GetName());
        Notify("Fatal Error", text.Text());
        return;
    }
    const int32 b = beats >= 1 ? beats : fragment->length / kTicksPerBeat;
    // An empty progression was turned away above and leaves the old sections in place. With less
    // than one beat to fill they are removed all the same.
    RemoveChildren(fragment);
    StructureChanged(fragment);
    if (b < 1)
        return;
    BeatDistribution distribution(progression, b, std::max(1, fragment->GetBeatsPerBar()), beats);
    distribution.Distribute();
    int64 a = 0;
    for (int32 i = 0; i < n && a < b; ++i) {
        auto* section = new SongFragment();
        section->chord.ChangeChord(*progression.ChordAt(i), false);
        const bool last = i == n - 1;
        // The last chord takes whatever is left, which makes up for counts that add up to less
        // than b.
        const int64 length =
            last ? (int64(b) - a) * kTicksPerBeat : int64(distribution.At(i)) * kTicksPerBeat;
        section->length = int32(std::clamp<int64>(length, 0, INT32_MAX));
        section->SetName(CxString("M%d", i).Text());
        fragment->AddChild(section);
        a += distribution.At(i);
    }
}

} // namespace

void SetProgressionNotifier(ProgressionNotifier notifier, void* cookie) {
    gNotifier = notifier;
    gNotifierCookie = cookie;
}

// Weights 3, 1, 1 yield index 1 or 2 at random, then the other, then 0; a fourth call finds all
// marked and returns 0 as well.
int32 PickLeastConsonant(float* weights, int32 n) {
    if (weights == nullptr || n < 1)
        return 0;
    float lowest = 0.0f;
    std::vector<int32> ties;
    for (int32 i = 0; i < n; ++i) {
        if (weights[i] > 100.0f)
            continue;
        if (ties.empty() || weights[i] < lowest) {
            lowest = weights[i];
            ties.assign(1, i);
        } else if (weights[i] == lowest) {
            ties.push_back(i);
        }
    }
    if (ties.empty())
        return 0;
    const int32 chosen = PickTie(ties);
    weights[chosen] = kMarkedLow;
    return chosen;
}

int32 PickMostConsonant(float* weights, int32 n) {
    if (weights == nullptr || n < 1)
        return 0;
    float highest = 0.0f;
    std::vector<int32> ties;
    for (int32 i = 0; i < n; ++i) {
        if (weights[i] < -100.0f)
            continue;
        if (ties.empty() || weights[i] > highest) {
            highest = weights[i];
            ties.assign(1, i);
        } else if (weights[i] == highest) {
            ties.push_back(i);
        }
    }
    if (ties.empty())
        return 0;
    const int32 chosen = PickTie(ties);
    weights[chosen] = kMarkedHigh;
    return chosen;
}

void AssignProgression(const ChordProgression* progression, SongFragment* fragment, int32 beats,
                       bool ignoreLengths) {
    if (progression == nullptr || fragment == nullptr)
        return;
    if (beats < 0) {
        AssignToSections(*progression, fragment);
        return;
    }
    if (!ignoreLengths && progression->CountChords() > 0 && progression->ChordAt(0)->length > 0) {
        if (fragment->song != nullptr)
            fragment->song->InsertChordsAt(fragment->position, progression->chords);
        return;
    }
    AssignNewSections(*progression, fragment, beats);
}

void AssignProgressionToLines(const ChordProgression* progression, SongFragment* part, int32 beats,
                              bool copyWhole) {
    if (progression == nullptr || part == nullptr || part->Children() == nullptr)
        return;
    std::vector<SongFragment*> lines;
    for (int32 i = 0; i < part->CountChildren(); ++i) {
        if (part->ChildAt(i)->IsNotReference())
            lines.push_back(part->ChildAt(i));
    }
    if (copyWhole) {
        for (SongFragment* line : lines)
            AssignProgression(progression, line, beats, true);
        return;
    }
    const int32 n = int32(lines.size());
    const int32 c = progression->CountChords();
    // With no line to fill there is nothing to divide.
    if (n == 0)
        return;
    // A share is the number of chords a line receives; a chord repeated on two lines counts 0.5 on
    // each.
    std::vector<float> shares;
    if (c == n) {
        shares.assign(size_t(n), 1.0f);
    } else if (c > n) {
        const int32 base = c / n;
        shares.assign(size_t(n), float(base));
        for (int32 extra = 0; extra < c % n; ++extra) {
            // Drawn until a line without an extra chord comes up; bounded, then the first such line.
            int32 line = -1;
            for (int32 attempt = 0; attempt < kMaxTries && line < 0; ++attempt) {
                const int32 j = std::min(n - 1, int32(RandomFraction() * float(n)));
                if (shares[size_t(j)] <= float(base))
                    line = j;
            }
            // c % n is less than n, so in each round some line without an extra chord is left for
            // this scan to find.
            for (int32 j = 0; j < n && line < 0; ++j)
                line = shares[size_t(j)] <= float(base) ? j : -1;
            shares[size_t(line)] += 1.0f;
        }
    } else {
        std::vector<int32> counts(size_t(c), 1);
        std::vector<float> weights(static_cast<size_t>(c));
        for (int32 i = 0; i < c; ++i)
            weights[size_t(i)] = Consonance(*progression->ChordAt(i));
        // A chord is doubled once at most, so two chords serve four lines at most, and lines
        // beyond the shares stay untouched. With no chords shares stays empty and no line changes.
        for (int32 surplus = 0; surplus < n - c; ++surplus) {
            const bool anyLeft =
                std::any_of(weights.begin(), weights.end(), [](float w) { return w >= -100.0f; });
            if (!anyLeft)
                break;
            counts[size_t(PickMostConsonant(weights.data(), c))] = 2;
        }
        for (int32 i = 0; i < c; ++i) {
            for (int32 k = 0; k < counts[size_t(i)]; ++k)
                shares.push_back(1.0f / float(counts[size_t(i)]));
        }
    }
    float s = 0.0f;
    for (size_t j = 0; j < lines.size() && j < shares.size(); ++j) {
        ChordProgression share;
        // Seven chords with shares 2, 3, 2 start at chords 0, 2 and 5. Two chords with shares 1,
        // 0.5, 0.5 start at 0, 1 and 1: 1.51 is cut down to 1, and the share rounded up takes one
        // whole chord.
        const int32 first = int32(s + 0.01f);
        const int32 take = int32(std::ceil(shares[j]));
        for (int32 i = first; i < first + take && i < c; ++i)
            share.AddChord(*progression->ChordAt(i));
        AssignProgression(&share, lines[j], beats, true);
        s += shares[j];
    }
}
