// Walks that act on every chord of a subtree, each with the scale in force at its fragment.

#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>

namespace {

// Runs chord operations over whole subtrees: scale-degree conversion, refitting to a target scale,
// transposition, and the setup of links, levels and rendering. A fragment takes part with its
// chord only when the chord's name is not empty, so this test guards the chord work in each walk.
// Refitting reduces a chord to intervals the target scale holds, looks that set up in the chord
// library, and replaces the chord only on a match. PrepareTree recurses by itself; the other walks
// go through ForEach.
bool HasChord(const SongFragment& fragment) {
    return fragment.chord.name[0] != '\0';
}

// The first candidate interval above the root that the scale holds; -1 when none does.
int32 FirstInScale(const Scale& scale, int32 root, std::initializer_list<int32> candidates) {
    for (const int32 interval : candidates) {
        if (scale.ContainsPitchClass(int16(root + interval)))
            return interval;
    }
    return -1;
}

// The interval set of the chord with its tones moved into the scale, ascending.
int32 FittedIntervals(const Chord& chord, const Scale& scale, int16* out) {
    int32 count = 0;
    // Takes -1 as "no such tone" and drops it. Writing stops at kMaxNotes, so out must have room
    // for that many.
    auto add = [&](int32 interval) {
        if (interval >= 0 && count < Chord::kMaxNotes)
            out[count++] = int16(interval);
    };
    const int32 root = chord.RootPitch(&scale);
    auto in = [&](int32 interval) { return scale.ContainsPitchClass(int16(root + interval)); };
    int32 own = 0;
    add(0);
    // A second missing from the scale moves to 3, and a fourth to 4, only when the chord has no
    // third; otherwise the tone is dropped.
    const bool second = chord.HasExtension(2, nullptr);
    bool secondAdded = false;
    if (second && in(2)) {
        add(2);
        secondAdded = true;
    }
    const bool third = chord.HasExtension(3, nullptr);
    if (third)
        add(in(3) ? 3 : (in(4) ? 4 : -1));
    else if (second && !secondAdded && in(3))
        add(3);
    if (chord.HasExtension(4, nullptr))
        add(in(5) ? 5 : (!third && in(4) ? 4 : -1));
    // Elements with an own interval keep it when the scale holds it. The ninth, eleventh and thirteenth
    // are tried natural first and never as a compound fifth.
    struct Element {
        int32 kind;
        std::initializer_list<int32> candidates;
    };
    const Element elements[] = {
        {5, {6, 7, 8}}, {7, {10, 11}}, {9, {14, 13, 15}}, {11, {17, 16, 18}}, {13, {21, 20, 22}}};
    for (const Element& element : elements) {
        if (element.kind == 7 && chord.HasExtension(6, nullptr) && in(9))
            add(9);
        // Reset each round, so an interval reported for one element cannot pass for the next
        // one's.
        own = -1;
        if (!chord.HasExtension(element.kind, &own))
            continue;
        add(own >= 0 && in(own) ? own : FirstInScale(scale, root, element.candidates));
    }
    // unique removes only neighbouring equals, so the sort must come first. The sixth and a
    // seventh whose own interval is 9, for example, leave one 9.
    std::sort(out, out + count);
    return int32(std::unique(out, out + count) - out);
}

} // namespace

// A null node means the outermost call: it starts at this fragment and refreshes the song's change
// marks once, after the whole tree is done. GetScale climbs parent links, so the tree must be
// linked beforehand.
void SongFragment::PrepareTree(SongFragment* node, Song* owner, int32 atLevel) {
    if (node == nullptr) {
        PrepareTree(this, owner, atLevel);
        if (owner != nullptr)
            owner->RefreshChangeMarks();
        return;
    }
    node->selected = 0;
    node->collapsed = 0;
    node->song = owner;
    node->level = atLevel;
    for (int32 i = 0; i < node->CountChildren(); ++i)
        PrepareTree(node->ChildAt(i), owner, atLevel + 1);
    if (HasChord(*node))
        node->chord.Render(node->GetScale());
}

int32 SongFragment::ChordsFromScaleDegrees(int32* failures, int32* successes) {
    ForEach([successes](SongFragment* each) {
        if (!HasChord(*each))
            return;
        each->chord.FromScaleDegrees(each->GetScale(), false);
        if (successes != nullptr)
            ++*successes;
    });
    (void)failures;
    return 0;
}

int32 SongFragment::ChordsToScaleDegrees(int32 unused, int32* failures, int32* successes) {
    (void)unused;
    ForEach([failures, successes](SongFragment* each) {
        if (!HasChord(*each))
            return;
        if (each->chord.ToScaleDegrees(each->GetScale(), true)) {
            if (successes != nullptr)
                ++*successes;
        } else if (failures != nullptr) {
            ++*failures;
        }
    });
    // The counters are added to, not reset, so the caller sets them to zero first. Without a
    // failures counter the result is 0 even when a chord could not be converted.
    return failures != nullptr && *failures > 0 ? -1 : 0;
}

int32 SongFragment::FitChordsToScale(const Scale& target) {
    const ChordLibrary* library = ChordLibrary::Current();
    ForEach([&target, library](SongFragment* each) {
        if (!HasChord(*each) || library == nullptr)
            return;
        int16 intervals[Chord::kMaxNotes];
        const int32 count = FittedIntervals(each->chord, target, intervals);
        // Only the interval set is matched; a chord whose fitted set is not in the library stays
        // as it was.
        const Chord* match = library->FindByIntervals(intervals, count);
        if (match == nullptr)
            return;
        Chord fitted(*match);
        fitted.SetRoot(int16(each->chord.RootPitch(&target) % 12));
        fitted.ClearOctave();
        each->chord.ChangeChord(fitted, true);
    });
    return 0;
}

int32 SongFragment::Transpose(int32 semitones, bool transposeScales) {
    ForEach([semitones, transposeScales](SongFragment* each) {
        if (HasChord(*each))
            each->chord.TransposeRoot(semitones);
        if (transposeScales && each->scale.name[0] != '\0') {
            // The second modulo handles downward moves, where % gives a negative: base 1 moved by
            // -3 gives -2, then 10.
            const int32 base = ((int32(each->scale.base) + semitones) % 12 + 12) % 12;
            each->scale.base = int16(base);
        }
    });
    return 0;
}
